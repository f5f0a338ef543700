// Base64 decoding of arbitrary bytes (the daemon's linked-file replies), and
// the round trip of arbitrary bytes through the encoder.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <quelt/util/base64.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string decoded = quelt::base64_decode(input);
    // Four characters give at most three bytes.
    if (decoded.size() > (size / 4) * 3 + 2)
        std::abort();
    const std::string url = quelt::base64url_decode(input);
    if (url.size() > (size / 4) * 3 + 2)
        std::abort();

    // Whatever the bytes, encoding and decoding gives them back.
    if (quelt::base64_decode(quelt::base64_encode(data, size)) != input)
        std::abort();
    if (quelt::base64url_decode(quelt::base64url_encode(data, size)) != input)
        std::abort();
    return 0;
}
