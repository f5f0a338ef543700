#include "crc.h"

namespace {

// Low-nibble contributions (0..15), then high-nibble ones (16..31), of the
// reflected polynomial 0x8C.
const uint8_t dscrc2x16_table[32] = {
    0x00, 0x5E, 0xBC, 0xE2, 0x61, 0x3F, 0xDD, 0x83, 0xC2, 0x9C, 0x7E, 0x20, 0xA3, 0xFD, 0x1F, 0x41,
    0x00, 0x9D, 0x23, 0xBE, 0x46, 0xDB, 0x65, 0xF8, 0x8C, 0x11, 0xAF, 0x32, 0xCA, 0x57, 0xE9, 0x74,
};

// One word step is 32 shifts of (crc ^ word) through the polynomial, which is
// linear: the result is the xor of the shifted contributions of its four
// bytes. Two words at a time, the first word's bytes are shifted 64 times and
// the second's 32 times. Tables k = 0..3 hold byte k shifted 32 times, tables
// 4..7 the same bytes shifted 64 times. Built while compiling.
struct SliceTables {
    uint32_t t[8][256];
};

constexpr SliceTables makeSliceTables() {
    // Eight shifts of the top byte, then whole bytes at a time through it.
    uint32_t top[256] = {};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t crc = b << 24;
        for (int i = 0; i < 8; ++i)
            crc = (crc << 1) ^ ((crc & 0x80000000u) ? 0x04C11DB7u : 0u);
        top[b] = crc;
    }
    SliceTables s{};
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t crc = b << (8 * k);
            for (int i = 0; i < 8; ++i) {
                crc = (crc << 8) ^ top[crc >> 24];
                if (i == 3)
                    s.t[k][b] = crc;
            }
            s.t[4 + k][b] = crc;
        }
    }
    return s;
}

constexpr SliceTables kSlices = makeSliceTables();

inline uint32_t loadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t shift32(uint32_t c) {
    return kSlices.t[0][c & 0xFF] ^ kSlices.t[1][(c >> 8) & 0xFF] ^ kSlices.t[2][(c >> 16) & 0xFF] ^
           kSlices.t[3][c >> 24];
}

inline uint32_t shift64(uint32_t c) {
    return kSlices.t[4][c & 0xFF] ^ kSlices.t[5][(c >> 8) & 0xFF] ^ kSlices.t[6][(c >> 16) & 0xFF] ^
           kSlices.t[7][c >> 24];
}

inline uint32_t crcWord(uint32_t crc, uint32_t word) {
    return shift32(crc ^ word);
}

// Long data runs in kLanes interleaved lanes: lane i takes words i, i +
// kLanes, i + 2 kLanes, ..., each step shifting its value past the words of
// the other lanes (32 kLanes shifts, again linear: four byte tables). The
// lanes do not wait for one another, so the processor works on all of them
// at once instead of on one chain of table look-ups. The last block is run
// word by word with each lane's value folded into its word, which shifts
// every lane into place and gives the checksum of the whole.
constexpr int kLanes = 6;

struct BraidTables {
    uint32_t t[4][256];
};

constexpr uint32_t shiftBits(uint32_t crc, int bits) {
    for (int i = 0; i < bits; ++i)
        crc = (crc << 1) ^ ((crc & 0x80000000u) ? 0x04C11DB7u : 0u);
    return crc;
}

constexpr BraidTables makeBraidTables() {
    BraidTables s{};
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t crc = b << (8 * k);
            for (int n = 0; n < kLanes; ++n)
                crc = shiftBits(crc, 32);
            s.t[k][b] = crc;
        }
    return s;
}

constexpr BraidTables kBraid = makeBraidTables();

inline uint32_t shiftLanes(uint32_t c) {
    return kBraid.t[0][c & 0xFF] ^ kBraid.t[1][(c >> 8) & 0xFF] ^ kBraid.t[2][(c >> 16) & 0xFF] ^
           kBraid.t[3][c >> 24];
}

} // namespace

uint32_t crc32(const void* data, uint32_t length, uint32_t initCrc) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t crc = initCrc;
    uint32_t words = length / 4;
    if (words >= 2 * kLanes) {
        const uint32_t blocks = words / kLanes;
        // The lanes are written out one by one: a loop over an array of lanes
        // is not unrolled at -O2, and then the lanes live in memory and each
        // step waits for a store and a load.
        static_assert(kLanes == 6, "the block step below is written for six lanes");
        uint32_t l0 = crc, l1 = 0, l2 = 0, l3 = 0, l4 = 0, l5 = 0;
        for (uint32_t b = 1; b < blocks; ++b, p += 4 * kLanes) {
            l0 = shiftLanes(l0 ^ loadLe32(p));
            l1 = shiftLanes(l1 ^ loadLe32(p + 4));
            l2 = shiftLanes(l2 ^ loadLe32(p + 8));
            l3 = shiftLanes(l3 ^ loadLe32(p + 12));
            l4 = shiftLanes(l4 ^ loadLe32(p + 16));
            l5 = shiftLanes(l5 ^ loadLe32(p + 20));
        }
        const uint32_t lane[kLanes] = {l0, l1, l2, l3, l4, l5};
        crc = 0;
        for (int i = 0; i < kLanes; ++i)
            crc = crcWord(crc, lane[i] ^ loadLe32(p + 4 * i));
        p += 4 * kLanes;
        words -= blocks * kLanes;
    }
    for (; words >= 2; words -= 2, p += 8)
        crc = shift64(crc ^ loadLe32(p)) ^ shift32(loadLe32(p + 4));
    if (words) {
        crc = crcWord(crc, loadLe32(p));
        p += 4;
    }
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
