/*
 * Base64 and its URL-safe variant. Encoding maps three bytes to four characters and pads the tail
 * with "="; decoding stops at the first character outside the alphabet. The URL forms swap "+" and
 * "/" for "-" and "_" around the standard routines.
 */
#include <quelt/util/base64.h>

namespace quelt {

// Indexed by 6-bit values 0 to 63; position 64 holds the pad character.
const char base64_charset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

namespace {

// The character's position in base64_charset; 64 (the pad's) for "=" and
// for every character outside the alphabet.
uint8_t value_of(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return 64;
}

bool is_base64(unsigned char c) {
    return value_of(c) < 64;
}

// s with every character a replaced by b and c by d.
std::string swap_chars(std::string s, char a, char b, char c, char d) {
    for (char& ch : s) {
        if (ch == a)
            ch = b;
        else if (ch == c)
            ch = d;
    }
    return s;
}

} // namespace

std::string base64_encode(const uint8_t* indata, size_t size) {
    std::string ret;
    // Approximates the output size: 3 input bytes reserve 6 characters, and the output is 4.
    ret.reserve(8 * size / 6 + 2);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        uint8_t b0 = indata[i], b1 = indata[i + 1], b2 = indata[i + 2];
        ret += base64_charset[b0 >> 2];
        // The low 2 bits of b0, then the high 4 bits of b1: for "Ma", (1<<4)|6 = 22, which is "W".
        ret += base64_charset[((b0 & 3) << 4) | (b1 >> 4)];
        ret += base64_charset[((b1 & 15) << 2) | (b2 >> 6)];
        ret += base64_charset[b2 & 63];
    }
    // Two leftover bytes fill three characters, with zero bits at the end, followed by one pad.
    if (size - i == 2) {
        uint8_t b0 = indata[i], b1 = indata[i + 1];
        ret += base64_charset[b0 >> 2];
        ret += base64_charset[((b0 & 3) << 4) | (b1 >> 4)];
        ret += base64_charset[(b1 & 15) << 2];
        ret += '=';
    } else if (size - i == 1) {
        uint8_t b0 = indata[i];
        ret += base64_charset[b0 >> 2];
        ret += base64_charset[(b0 & 3) << 4];
        ret += "==";
    }
    return ret;
}

std::string base64_encode(const std::string& str) {
    return base64_encode(reinterpret_cast<const uint8_t*>(str.data()), str.size());
}

std::string base64_decode(const std::string& encoded_string) {
    std::string ret;
    uint8_t group[4];
    int k = 0;
    auto emit = [&](int count) {
        uint8_t bytes[3] = {
            static_cast<uint8_t>((group[0] << 2) | ((group[1] >> 4) & 3)),
            static_cast<uint8_t>(((group[1] & 15) << 4) | ((group[2] >> 2) & 15)),
            static_cast<uint8_t>(((group[2] & 3) << 6) | group[3]),
        };
        ret.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    };
    for (char ch : encoded_string) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Decoding ends at the first pad or other invalid character, whitespace included;
        // everything after it is ignored.
        if (!is_base64(c)) // "=" included
            break;
        group[k++] = value_of(c);
        if (k == 4) {
            emit(3);
            k = 0;
        }
    }
    // A partial group of k characters carries k-1 bytes: "QQ==" stops at "=" with k=2 and yields
    // the one byte "A". A single leftover character holds only 6 bits and is dropped.
    if (k > 1) {
        for (int j = k; j < 4; ++j)
            group[j] = 0;
        emit(k - 1);
    }
    return ret;
}

std::string base64url_encode(const uint8_t* indata, size_t size) {
    // The URL-safe form keeps the "=" padding.
    return swap_chars(base64_encode(indata, size), '+', '-', '/', '_');
}

std::string base64url_encode(const std::string& str) {
    return swap_chars(base64_encode(str), '+', '-', '/', '_');
}

std::string base64url_decode(const std::string& s) {
    // The characters are swapped back first, so the standard decoder applies; input mixing both
    // alphabets is accepted too.
    return base64_decode(swap_chars(s, '-', '+', '_', '/'));
}

} // namespace quelt
