/*
 * Converts between bytes and text of upper-case hex digit pairs, rejecting any other character
 * while decoding.
 */
#include <quelt/util/hexascii.h>

int hex2half(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char half2hex(uint8_t half) {
    // The mask keeps any argument inside the sixteen-digit table: 0x3C gives 'C'.
    return "0123456789ABCDEF"[half & 0xF];
}

int hex2byte(const char* hex) {
    int hi = hex2half(hex[0]);
    int lo = hex2half(hex[1]);
    if (hi < 0 || lo < 0)
        return -1;
    // "7F" gives hi 7 and lo 15, so (7 << 4) | 15 = 127.
    return (hi << 4) | lo;
}

void hexascii_encode(const void* indata, int size, void* out) {
    const uint8_t* in = static_cast<const uint8_t*>(indata);
    char* o = static_cast<char*>(out);
    for (int i = 0; i < size; ++i) {
        *o++ = half2hex(static_cast<uint8_t>(in[i] >> 4));
        *o++ = half2hex(in[i]);
    }
}

int hexascii_decode(const void* indata, int size, void* out) {
    const char* in = static_cast<const char*>(indata);
    uint8_t* o = static_cast<uint8_t*>(out);
    int n = 0;
    // i + 1 < size leaves an unpaired last character unread: size 5 decodes at most 2 bytes.
    for (int i = 0; i + 1 < size; i += 2) {
        int b = hex2byte(in + i);
        if (b < 0)
            break;
        o[n++] = static_cast<uint8_t>(b);
    }
    return n;
}
