// The frame checksum reads words through tables, several lanes at a time on
// long data; it must give the value of the plain bit-by-bit definition for
// every length, alignment and starting value.
#include <doctest/doctest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "model/crc.h"

namespace {

uint32_t crc32_bitwise(const uint8_t* p, uint32_t length, uint32_t crc) {
    for (uint32_t at = 0; at < length; at += 4) {
        uint32_t word = 0;
        for (uint32_t i = 0; i < 4 && at + i < length; ++i)
            word |= uint32_t(p[at + i]) << (8 * i);
        crc ^= word;
        for (int bit = 0; bit < 32; ++bit)
            crc = (crc << 1) ^ ((crc & 0x80000000u) ? 0x04C11DB7u : 0u);
    }
    return crc;
}

} // namespace

TEST_CASE("crc32 equals the bit-by-bit definition") {
    std::mt19937 gen(12345);
    std::vector<uint8_t> data(300);
    for (auto& b : data)
        b = uint8_t(gen());
    for (uint32_t offset = 0; offset < 4; ++offset) {
        for (uint32_t length = 0; length + offset <= 80; ++length) {
            for (uint32_t init : {0u, 0xFFFFFFFFu, 0x12345678u}) {
                CAPTURE(offset);
                CAPTURE(length);
                CAPTURE(init);
                CHECK(crc32(data.data() + offset, length, init) ==
                      crc32_bitwise(data.data() + offset, length, init));
            }
        }
    }
    CHECK(crc32(data.data(), 299, 7) == crc32_bitwise(data.data(), 299, 7));
    // Long data runs in interleaved lanes: every block count and remainder.
    std::vector<uint8_t> large(5000);
    for (auto& b : large)
        b = uint8_t(gen());
    for (uint32_t length = 3000; length < 3100; ++length) {
        CAPTURE(length);
        CHECK(crc32(large.data() + 1, length, 0xA5A5A5A5u) ==
              crc32_bitwise(large.data() + 1, length, 0xA5A5A5A5u));
    }
    // A frame checked in two parts at a word boundary gives the same value.
    CHECK(crc32(data.data() + 64, 236, crc32(data.data(), 64, 0)) ==
          crc32_bitwise(data.data(), 300, 0));
}
