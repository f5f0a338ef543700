/*
 * Frames requests for the daemon: buildRequest lays out the payload as a version byte 1, a command
 * count, each command as 16 bits, each argument length as 32 bits, then the arguments, all
 * little-endian. writeFrame puts a header of three little-endian 32-bit fields (preamble, CRC-32
 * of the payload, payload size) and the first piece of the payload into txBuffer, writes them in
 * one call, then writes the rest in TCP_PacketSize pieces straight from the payload.
 */
#include "daemon_protocol.h"

#include <algorithm>
#include <cstring>

#include "model/crc.h"

namespace {

void putLe16(QByteArray& out, uint16_t v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void putLe32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

uint32_t getLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void setLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t((v >> (8 * i)) & 0xFF);
}

bool writeAll(vyrn::ostream& out, const uint8_t* p, size_t n) {
    const auto r = out.write(p, n);
    // A short write counts as a failure, just as an error does.
    return !r.is_error() && *r == n;
}

} // namespace

PacketHeader PacketHeader::forPayload(uint32_t preamble, const QByteArray& payload) {
    return {preamble, ::crc32(payload.constData(), uint32_t(payload.size()), 0),
            uint32_t(payload.size())};
}

PacketHeader PacketHeader::read(const uint8_t* p) {
    return {getLe32(p), getLe32(p + 4), getLe32(p + 8)};
}

void PacketHeader::write(uint8_t* p) const {
    setLe32(p, preamble);
    setLe32(p + 4, crc32);
    setLe32(p + 8, size);
}

QByteArray buildRequest(Cmd cmd, const QByteArray& arg) {
    return buildRequest(QVector<Cmd>{cmd}, QVector<QByteArray>{arg});
}

QByteArray buildRequest(const QVector<Cmd>& cmds, const QVector<QByteArray>& args) {
    const int n = cmds.size();
    // Past 255 commands the count would not fit its byte; an empty args list writes every length
    // as 0.
    if (n > 255 || (!args.isEmpty() && args.size() != n))
        return {};
    QByteArray out;
    // Example: two commands with 3- and 5-byte arguments give 2 + 12 + 8 = 22 bytes.
    int total = 2 + 6 * n;
    for (const QByteArray& a : args)
        total += a.size();
    out.reserve(total);
    out.append(char(1));
    out.append(char(n));
    for (Cmd c : cmds)
        putLe16(out, uint16_t(c));
    for (int i = 0; i < n; ++i)
        putLe32(out, args.isEmpty() ? 0u : uint32_t(args[i].size()));
    for (const QByteArray& a : args)
        out.append(a);
    return out;
}

bool writeFrame(vyrn::ostream& out, uint32_t preamble, const QByteArray& payload,
                uint8_t* txBuffer) {
    const auto* data = reinterpret_cast<const uint8_t*>(payload.constData());
    const size_t size = size_t(payload.size());
    PacketHeader::forPayload(preamble, payload).write(txBuffer);
    // txBuffer must hold the header plus TCP_FirstPiecePayload bytes; an empty payload sends the
    // header alone.
    const size_t first = std::min(size, TCP_FirstPiecePayload);
    if (first)
        std::memcpy(txBuffer + PacketHeader::Size, data, first);
    if (!writeAll(out, txBuffer, PacketHeader::Size + first))
        return false;
    // A failed piece stops the frame part-way; the caller treats the link as dead.
    for (size_t at = first; at < size; at += TCP_PacketSize)
        if (!writeAll(out, data + at, std::min(TCP_PacketSize, size - at)))
            return false;
    return true;
}
