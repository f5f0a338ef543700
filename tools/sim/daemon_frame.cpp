/*
 * Encodes and decodes the daemon's framed binary protocol for the simulator. The builders nest a
 * payload of coded blocks inside a header carrying the preamble, CRC and size; parseDaemonPayload
 * reads that payload layout back with bounds checks. DaemonFrameReader buffers fed bytes, and
 * next() cuts out one frame per call. It skips garbage before a preamble and flags CRC mismatches
 * rather than dropping the frame.
 */
#include "daemon_frame.h"

namespace sim {

quint32 daemonCrc32(const QByteArray& data) {
    constexpr quint32 poly = 0x04C11DB7;
    quint32 crc = 0;
    const int n = data.size();
    // Example: 5 bytes give two words, the second holding byte 4 in its low byte with zeros above;
    // empty data yields 0.
    for (int at = 0; at < n; at += 4) {
        // Little-endian word; missing bytes of a short tail are zero.
        quint32 word = 0;
        for (int k = 0; k < 4 && at + k < n; ++k)
            word |= quint32(quint8(data[at + k])) << (8 * k);
        for (int bit = 31; bit >= 0; --bit) {
            // Each step takes one data bit, from bit 31 down, against the register's top bit.
            const bool feedback = ((crc >> 31) ^ (word >> bit)) & 1u;
            crc <<= 1;
            if (feedback)
                crc ^= poly;
        }
    }
    return crc;
}

void appendLe16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void appendLe32(QByteArray& out, quint32 v) {
    for (int k = 0; k < 4; ++k)
        out.append(char((v >> (8 * k)) & 0xFF));
}

void appendLe64(QByteArray& out, quint64 v) {
    for (int k = 0; k < 8; ++k)
        out.append(char((v >> (8 * k)) & 0xFF));
}

quint16 readLe16(const char* p) {
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}

quint32 readLe32(const char* p) {
    quint32 v = 0;
    for (int k = 0; k < 4; ++k)
        v |= quint32(quint8(p[k])) << (8 * k);
    return v;
}

quint64 readLe64(const char* p) {
    quint64 v = 0;
    for (int k = 0; k < 8; ++k)
        v |= quint64(quint8(p[k])) << (8 * k);
    return v;
}

QByteArray buildDaemonPayload(quint8 direction, const QVector<DaemonBlock>& blocks) {
    QByteArray out;
    out.append(char(direction));
    // The block count takes one byte; codes, then lengths, then data follow, each in the same
    // block order.
    out.append(char(quint8(blocks.size())));
    for (const DaemonBlock& b : blocks)
        appendLe16(out, b.code);
    for (const DaemonBlock& b : blocks)
        appendLe32(out, quint32(b.data.size()));
    for (const DaemonBlock& b : blocks)
        out.append(b.data);
    return out;
}

std::optional<DaemonPayload> parseDaemonPayload(const QByteArray& payload) {
    if (payload.size() < 2)
        return std::nullopt;
    DaemonPayload out;
    out.direction = quint8(payload[0]);
    const int n = quint8(payload[1]);
    // For n = 2, codes sit at offsets 2 to 5, lengths at 6 to 13, and the first block starts at
    // 14; qint64 keeps these sums from overflowing.
    const qint64 tableEnd = 2 + 6 * qint64(n);
    if (payload.size() < tableEnd)
        return std::nullopt;
    qint64 at = tableEnd;
    for (int i = 0; i < n; ++i) {
        const quint16 code = readLe16(payload.constData() + 2 + 2 * i);
        const quint32 len = readLe32(payload.constData() + 2 + 2 * n + 4 * i);
        // Compares against what remains rather than at + len, so a huge length cannot wrap.
        if (payload.size() - at < qint64(len))
            return std::nullopt;
        out.blocks.append({code, payload.mid(int(at), int(len))});
        at += len;
    }
    return out;
}

QByteArray buildDaemonFrame(const QByteArray& payload, quint32 preamble) {
    QByteArray out;
    out.reserve(kDaemonHeaderSize + payload.size());
    appendLe32(out, preamble);
    appendLe32(out, daemonCrc32(payload));
    appendLe32(out, quint32(payload.size()));
    out.append(payload);
    return out;
}

void DaemonFrameReader::skip(int n) {
    buffer_.remove(0, n);
    skipped_ += n;
}

std::optional<DaemonRawFrame> DaemonFrameReader::next() {
    QByteArray marker;
    appendLe32(marker, preamble_);
    for (;;) {
        // Drop everything before the first possible start of a preamble,
        // keeping a partial preamble at the end of the buffer.
        const int found = buffer_.indexOf(marker);
        if (found < 0) {
            int keep = 0;
            // Keeps the longest tail, up to 3 bytes, that could begin the preamble: a buffer
            // ending with its first two bytes keeps those two for the next feed.
            for (int k = qMin(3, buffer_.size()); k > 0; --k) {
                if (buffer_.endsWith(marker.left(k))) {
                    keep = k;
                    break;
                }
            }
            skip(buffer_.size() - keep);
            return std::nullopt;
        }
        skip(found);
        if (buffer_.size() < kDaemonHeaderSize)
            return std::nullopt;
        const quint32 size = readLe32(buffer_.constData() + 8);
        // Only one byte is dropped, so a real preamble overlapping this false one is still found.
        if (size > maxPayload_) {
            skip(1); // not a real header: look for the next preamble
            continue;
        }
        const qint64 total = kDaemonHeaderSize + qint64(size);
        // Too short: the buffer stays, starting at the preamble, until more bytes are fed.
        if (buffer_.size() < total)
            return std::nullopt;
        DaemonRawFrame f;
        f.raw = buffer_.left(int(total));
        f.preamble = preamble_;
        f.crc = readLe32(buffer_.constData() + 4);
        f.payload = f.raw.mid(kDaemonHeaderSize);
        // A frame with a bad CRC is still consumed and returned, flagged, and the caller decides.
        f.crcOk = daemonCrc32(f.payload) == f.crc;
        buffer_.remove(0, int(total));
        return f;
    }
}

} // namespace sim
