// Frames of the service daemon's binary protocol, as the simulated daemon
// reads and writes them. Written with Qt alone and apart from the client's
// code, so that a fault on one side cannot hide on the other.
//
// A frame is a 12-byte header (preamble, CRC-32 of the payload, payload size;
// each a little-endian 32-bit word) followed by the payload:
//   direction (1 = request, 0 = reply), n, n 16-bit codes, n 32-bit block
//   lengths, then the blocks in command order.
#pragma once

#include <QByteArray>
#include <QVector>

#include <optional>

namespace sim {

constexpr quint32 kDaemonPreamble = 0x69EA23BE;
constexpr int kDaemonHeaderSize = 12;

// Command codes of the daemon protocol.
enum DaemonCmd : quint16 {
    GET_APPS_INFO = 0,
    APPS_START = 1,
    APPS_STOP = 2,
    APPS_RESTART = 3,
    GET_CONFIG = 4,
    SET_CONFIG = 5,
    UPDATE_IMG = 6,
    UPDATE_FIRMWARE = 7,
    GET_LOGS = 8,
    GET_APPS_LIST = 9,
    SET_APPS_LIST = 10,
};

// CRC-32 of frame payloads, computed one bit at a time: polynomial
// 0x04C11DB7, initial value 0, no reflection, no final inversion; the bytes
// are taken as little-endian 32-bit words fed most-significant bit first, and
// 1 to 3 trailing bytes as a last word whose upper bytes are zero.
quint32 daemonCrc32(const QByteArray& data);

// Little-endian helpers for building and reading blocks.
void appendLe16(QByteArray& out, quint16 v);
void appendLe32(QByteArray& out, quint32 v);
void appendLe64(QByteArray& out, quint64 v);
quint16 readLe16(const char* p);
quint32 readLe32(const char* p);
quint64 readLe64(const char* p);

struct DaemonBlock {
    quint16 code = 0;
    QByteArray data;
};

// A payload read into its parts.
struct DaemonPayload {
    quint8 direction = 0;
    QVector<DaemonBlock> blocks;
};

// The payload layout for `direction` and `blocks`.
QByteArray buildDaemonPayload(quint8 direction, const QVector<DaemonBlock>& blocks);

// Reads a payload; nullopt when it is shorter than its counts and lengths
// announce (nothing is read beyond `payload`). Bytes after the last block are
// ignored.
std::optional<DaemonPayload> parseDaemonPayload(const QByteArray& payload);

// Header plus payload, with the payload's CRC-32.
QByteArray buildDaemonFrame(const QByteArray& payload, quint32 preamble = kDaemonPreamble);

// One frame taken from the stream.
struct DaemonRawFrame {
    QByteArray raw; // header and payload as received
    quint32 preamble = 0;
    quint32 crc = 0;
    QByteArray payload;
    bool crcOk = false;
};

// Takes frames out of a byte stream that arrives in any pieces: the header,
// then `size` payload bytes across any number of reads. Bytes before a
// preamble are skipped (counted in skippedBytes()), so a stream
// resynchronises after garbage; a header announcing more than maxPayload
// bytes is taken for garbage as well.
class DaemonFrameReader {
public:
    explicit DaemonFrameReader(quint32 preamble = kDaemonPreamble, quint32 maxPayload = 64u << 20)
        : preamble_(preamble), maxPayload_(maxPayload) {}

    void feed(const QByteArray& bytes) { buffer_.append(bytes); }
    // The next complete frame, or nullopt until more bytes arrive.
    std::optional<DaemonRawFrame> next();
    qint64 skippedBytes() const { return skipped_; }
    int bufferedBytes() const { return buffer_.size(); }

private:
    void skip(int n);

    quint32 preamble_;
    quint32 maxPayload_;
    QByteArray buffer_;
    qint64 skipped_ = 0;
};

} // namespace sim
