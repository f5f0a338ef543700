// Daemon frames built the long way, for the tests of the frame protocol and
// its replies: the CRC bit by bit from its definition, every field written
// byte by byte, so that they check the code rather than repeat it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include <QByteArray>

namespace daemon_test {

constexpr uint32_t Preamble = 0x69EA23BE;

// Polynomial 0x04C11DB7, initial 0, the data as little-endian 32-bit words
// (a short last word zero-filled), most significant bit first, no inversion.
inline uint32_t referenceCrc(const QByteArray& d) {
    uint32_t crc = 0;
    for (int i = 0; i < d.size(); i += 4) {
        uint32_t word = 0;
        for (int k = 0; k < 4 && i + k < d.size(); ++k)
            word |= uint32_t(uint8_t(d[i + k])) << (8 * k);
        crc ^= word;
        for (int b = 0; b < 32; ++b)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

inline QByteArray le16(uint16_t v) {
    QByteArray b;
    b.append(char(v & 0xFF)).append(char(v >> 8));
    return b;
}

inline QByteArray le32(uint32_t v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

inline QByteArray le64(uint64_t v) {
    return le32(uint32_t(v)) + le32(uint32_t(v >> 32));
}

inline QByteArray header(uint32_t preamble, uint32_t crc, uint32_t size) {
    return le32(preamble) + le32(crc) + le32(size);
}

// A whole frame around a payload.
inline QByteArray frame(const QByteArray& payload, uint32_t preamble = Preamble) {
    return header(preamble, referenceCrc(payload), uint32_t(payload.size())) + payload;
}

// A reply payload (direction 0) of (code, block) pairs; the lengths are the
// blocks' own unless given in lengths.
inline QByteArray reply(std::initializer_list<std::pair<uint16_t, QByteArray>> blocks) {
    QByteArray codes, lengths, data;
    for (const auto& b : blocks) {
        codes += le16(b.first);
        lengths += le32(uint32_t(b.second.size()));
        data += b.second;
    }
    QByteArray p;
    p.append(char(0)).append(char(blocks.size()));
    return p + codes + lengths + data;
}

inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

} // namespace daemon_test
