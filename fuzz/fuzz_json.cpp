// Feeds arbitrary bytes to the JSON dialect's reader, then writes whatever it
// read in both forms and reads the compact text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <vyrn/vtree/json.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vyrn::vtree tree;
    try {
        tree = vyrn::json::parse(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    std::string compact;
    try {
        compact = vyrn::json::to_string(tree, false);
        vyrn::json::to_string(tree, true);
    } catch (const std::runtime_error&) {
        return 0; // a string the dialect cannot carry
    }
    // What the writer wrote must read back to the same text, unless it holds
    // a number out of double range (written as inf, which the dialect lacks).
    if (compact.find("inf") != std::string::npos || compact.find("nan") != std::string::npos)
        return 0;
    try {
        if (vyrn::json::to_string(vyrn::json::parse(compact), false) != compact)
            std::abort();
    } catch (const std::runtime_error&) {
        std::abort();
    }
    return 0;
}
