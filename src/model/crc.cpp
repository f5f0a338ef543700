#include "crc.h"

namespace {

// Low-nibble contributions (0..15), then high-nibble ones (16..31), of the
// reflected polynomial 0x8C.
const uint8_t dscrc2x16_table[32] = {
    0x00, 0x5E, 0xBC, 0xE2, 0x61, 0x3F, 0xDD, 0x83, 0xC2, 0x9C, 0x7E, 0x20, 0xA3, 0xFD, 0x1F, 0x41,
    0x00, 0x9D, 0x23, 0xBE, 0x46, 0xDB, 0x65, 0xF8, 0x8C, 0x11, 0xAF, 0x32, 0xCA, 0x57, 0xE9, 0x74,
};

inline uint32_t crcWord(uint32_t crc, uint32_t word) {
    // Remainder of i * 2^28 after four bit steps of 0x04C11DB7.
    static const uint32_t crcTable[16] = {
        0x00000000, 0x04C11DB7, 0x09823B6E, 0x0D4326D9, 0x130476DC, 0x17C56B6B,
        0x1A864DB2, 0x1E475005, 0x2608EDB8, 0x22C9F00F, 0x2F8AD6D6, 0x2B4BCB61,
        0x350C9B64, 0x31CD86D3, 0x3C8EA00A, 0x384FBDBD,
    };
    crc ^= word;
    for (int i = 0; i < 8; ++i)
        crc = (crc << 4) ^ crcTable[crc >> 28];
    return crc;
}

} // namespace

uint32_t crc32(const void* data, uint32_t length, uint32_t initCrc) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t crc = initCrc;
    const uint32_t words = length / 4;
    for (uint32_t w = 0; w < words; ++w, p += 4)
        crc = crcWord(crc, uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                               uint32_t(p[3]) << 24);
    const uint32_t tail = length % 4;
    if (tail) {
        uint32_t word = 0;
        for (uint32_t i = 0; i < tail; ++i)
            word |= uint32_t(p[i]) << (8 * i);
        crc = crcWord(crc, word);
    }
    return crc;
}

uint8_t crc8(const uint8_t* addr, uint8_t len) {
    uint8_t crc = 0;
    while (len--) {
        uint8_t inbyte = *addr++;
        for (int i = 0; i < 8; ++i) {
            const uint8_t mix = (crc ^ inbyte) & 0x01;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            inbyte >>= 1;
        }
    }
    return crc;
}

uint8_t crc8_table(const uint8_t* addr, uint8_t len) {
    uint8_t crc = 0;
    while (len--) {
        crc ^= *addr++;
        crc = dscrc2x16_table[crc & 0x0F] ^ dscrc2x16_table[16 + ((crc >> 4) & 0x0F)];
    }
    return crc;
}

uint16_t crc16(const void* data, uint16_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint16_t crc = 0xFFFF;
    while (length--) {
        uint8_t x = uint8_t((crc >> 8) ^ *p++);
        x ^= x >> 4;
        crc = uint16_t((crc << 8) ^ (uint16_t(x) << 12) ^ (uint16_t(x) << 5) ^ x);
    }
    return crc;
}
