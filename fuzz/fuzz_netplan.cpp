// The netplan reader on arbitrary text (the file comes from the controller,
// which anyone with its password can rewrite).
#include <cstdint>
#include <cstdlib>
#include <string>

#include <vyrn/io/stream.h>

#include "sshclient/netplan.h"

namespace {

bool same(const NetplanParseResult& a, const NetplanParseResult& b) {
    if (a.version != b.version || a.ethernets.size() != b.ethernets.size())
        return false;
    for (size_t i = 0; i < a.ethernets.size(); ++i) {
        const auto& x = a.ethernets[i];
        const auto& y = b.ethernets[i];
        if (x.name != y.name || x.dhcp4 != y.dhcp4 || x.addresses != y.addresses ||
            x.gateway4 != y.gateway4)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader writes what it parsed to the console.
    static vyrn::test_width_ostream discard;
    vyrn::current_ostream = &discard;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const NetplanParseResult first = parse_netplan_yaml(text);
    // Reading never depends on anything but the text.
    if (!same(first, parse_netplan_yaml(text)))
        std::abort();
    // A file the reader could not use yields nothing half-read.
    if (first.version == 0 && !first.ethernets.empty() && text.find("version") == std::string::npos)
        std::abort();
    return 0;
}
