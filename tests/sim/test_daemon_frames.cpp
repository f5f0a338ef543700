#include <doctest/doctest.h>

#include "sim/daemon_frame.h"

#include <QVector>

#include <string>

using namespace sim;

namespace {

QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

} // namespace

TEST_CASE("daemon CRC-32 matches values worked out by hand") {
    // With initial value 0, a single word w leaves w * x^32 mod P: the word
    // 1 gives P itself (0x04C11DB7), 2 gives P shifted once, and 0x100 (the
    // bytes 00 01, little-endian) P shifted eight times with two reductions.
    // A zero word keeps the register at 0, so it may lead any of these.
    struct Row {
        const char* bytes;
        quint32 crc;
    };
    const Row rows[] = {
        {"", 0x00000000},
        {"01", 0x04C11DB7}, // one byte: zero-filled into a word
        {"02", 0x09823B6E},
        {"0001", 0xD219C1DC},           // bytes are little-endian within the word
        {"01000000", 0x04C11DB7},       // a whole word
        {"0000000001", 0x04C11DB7},     // tail of 1 byte
        {"000000000100", 0x04C11DB7},   // tail of 2 bytes
        {"00000000020000", 0x09823B6E}, // tail of 3 bytes
    };
    for (const Row& row : rows) {
        CAPTURE(std::string(row.bytes));
        CHECK(daemonCrc32(hex(row.bytes)) == row.crc);
    }
}

TEST_CASE("frame reader takes a frame out of any split of the stream") {
    const QByteArray payload = hex("01020400080004000000050000006869212121");
    const QByteArray frame = buildDaemonFrame(payload);
    REQUIRE(frame.left(4) == hex("BE23EA69"));

    for (int step : {1, 2, 5, 11, 12, 13, frame.size()}) {
        CAPTURE(step);
        DaemonFrameReader reader;
        int frames = 0;
        for (int at = 0; at < frame.size(); at += step) {
            reader.feed(frame.mid(at, step));
            while (std::optional<DaemonRawFrame> f = reader.next()) {
                ++frames;
                CHECK(at + step >= frame.size()); // only once the last byte is in
                CHECK(f->raw == frame);
                CHECK(f->payload == payload);
                CHECK(f->crcOk);
            }
        }
        CHECK(frames == 1);
        CHECK(reader.skippedBytes() == 0);
    }
}

TEST_CASE("frame reader skips garbage, keeps two frames of one read apart and flags a bad CRC") {
    const QByteArray a = buildDaemonFrame(hex("0101000000000000"));
    QByteArray b = buildDaemonFrame(hex("0101040000000000"));
    b[4] = char(b[4] ^ 0x01);
    // Garbage that holds the first bytes of a preamble, and a header whose size
    // is absurd, are both skipped.
    QByteArray absurd = hex("BE23EA6900000000FFFFFFFF");
    DaemonFrameReader reader;
    reader.feed(hex("BE23EA") + absurd + a + b.left(3));
    std::optional<DaemonRawFrame> first = reader.next();
    REQUIRE(first);
    CHECK(first->raw == a);
    CHECK(first->crcOk);
    CHECK(reader.skippedBytes() == 3 + absurd.size());
    CHECK_FALSE(reader.next());
    reader.feed(b.mid(3));
    std::optional<DaemonRawFrame> second = reader.next();
    REQUIRE(second);
    CHECK(second->raw == b);
    CHECK_FALSE(second->crcOk);
}

TEST_CASE("payload reader stops at the payload's end") {
    struct Row {
        const char* name;
        const char* bytes;
        bool ok;
        int blocks;
    };
    const Row rows[] = {
        {"no commands", "0100", true, 0},
        {"one block of 2", "010104000200000041", false, 0}, // announces 2, holds 1
        {"one block", "01010400020000004142", true, 1},
        {"two blocks, second empty", "010204000900010000000000000041", true, 2},
        {"table cut short", "0102040009000100", false, 0},
        {"shorter than the counts", "01", false, 0},
    };
    for (const Row& row : rows) {
        CAPTURE(std::string(row.name));
        const std::optional<DaemonPayload> p = parseDaemonPayload(hex(row.bytes));
        CHECK(bool(p) == row.ok);
        if (p)
            CHECK(p->blocks.size() == row.blocks);
    }
    const QVector<DaemonBlock> blocks{{4, "abc"}, {9, {}}, {5, "x"}};
    const std::optional<DaemonPayload> back = parseDaemonPayload(buildDaemonPayload(0, blocks));
    REQUIRE(back);
    CHECK(back->direction == 0);
    REQUIRE(back->blocks.size() == 3);
    for (int i = 0; i < 3; ++i) {
        CHECK(back->blocks[i].code == blocks[i].code);
        CHECK(back->blocks[i].data == blocks[i].data);
    }
}
