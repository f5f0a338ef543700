/*
 * Turns bytes into hex text, high digit first, two characters per byte; the string and buffer
 * forms pass their bytes to the pointer form.
 */
#include <quelt/string/hexascii.h>

#include <quelt/util/hexascii.h>

namespace quelt {

std::string hexascii_encode(const void* data, size_t size) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    std::string ret;
    // Exactly two characters per byte, so one allocation suffices.
    ret.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        ret += half2hex(static_cast<uint8_t>(in[i] >> 4));
        ret += half2hex(in[i]);
    }
    return ret;
}

std::string hexascii_encode(const std::string& str) {
    return hexascii_encode(str.data(), str.size());
}

std::string hexascii_encode(const quelt::buffer& buf) {
    return hexascii_encode(buf.data(), buf.size());
}

} // namespace quelt
