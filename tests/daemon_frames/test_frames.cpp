// Request payloads, frame writing and reassembly of the daemon's frame
// protocol, without a socket.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "link/daemon_protocol.h"
#include "link/frame_reassembler.h"
#include "support/daemon_frames.h"
#include "support/recording_ostream.h"

using namespace daemon_test;

namespace {

// Copies the bytes of a std::string into a QByteArray, so the raw writes recorded by
// recording_ostream can be compared with frames built as QByteArray.
QByteArray toBytes(const std::string& s) {
    return QByteArray(s.data(), int(s.size()));
}

// What one frame written through writeFrame looks like on the wire.
recording_ostream written(const QByteArray& payload) {
    recording_ostream out;
    // Scratch buffer of TCP_PacketSize bytes passed to writeFrame; the frame is checked only
    // through what reaches the stream, never through this buffer.
    std::vector<uint8_t> tx(TCP_PacketSize);
    REQUIRE(writeFrame(out, Preamble, payload, tx.data()));
    return out;
}

// Fills a buffer whose values come from the index, with a step added every 251 bytes, so a piece
// that is dropped, repeated or shifted changes the compared bytes.
QByteArray patterned(int size) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

} // namespace

TEST_CASE("request payloads") {
    struct Row {
        const char* name;
        QByteArray got;
        QByteArray want;
    };
    // The expected rows show the payload layout: a leading 1, the command count in one byte, a
    // 2-byte code per command, a 4-byte length per command, then the arguments back to back. For
    // SET_APPS_LIST with "ab" that is 1, 1, then code 10, length 2, then 'a' 'b'.
    const Row rows[] = {
        {"one command with its argument", buildRequest(Cmd::SET_APPS_LIST, "ab"),
         bytes({1, 1, 10, 0, 2, 0, 0, 0, 'a', 'b'})},
        {"one command without argument", buildRequest(Cmd::GET_APPS_INFO, {}),
         bytes({1, 1, 0, 0, 0, 0, 0, 0})},
        {"a list with arguments, an empty one among them",
         buildRequest({Cmd::APPS_START, Cmd::SET_CONFIG, Cmd::GET_LOGS}, {"x", "", "yz"}),
         bytes({1, 3, 1, 0, 5, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'x', 'y', 'z'})},
        {"three codes without arguments",
         buildRequest({Cmd::GET_CONFIG, Cmd::GET_APPS_LIST, Cmd::CALIBRATION_STOP}, {}),
         bytes({1, 3, 4, 0, 9, 0, 21, 0}) + QByteArray(12, '\0')},
        {"codes and lengths are little-endian",
         buildRequest(Cmd::SET_CONFIG, QByteArray(0x10203, 'q')).left(8),
         bytes({1, 1, 5, 0, 0x03, 0x02, 0x01, 0})},
        {"256 commands do not fit", buildRequest(QVector<Cmd>(256, Cmd::APPS_STOP), {}), {}},
        {"arguments for some commands only",
         buildRequest({Cmd::APPS_START, Cmd::APPS_STOP}, {"x"}),
         {}},
    };
    for (const Row& r : rows) {
        const std::string name = r.name;
        CAPTURE(name);
        CHECK(r.got.toHex(' ') == r.want.toHex(' '));
    }
    // 255 commands still fit in the count byte: 2 leading bytes plus 6 per command (2-byte code,
    // 4-byte length) gives 1,532 bytes, while 256 gave an empty payload.
    CHECK(buildRequest(QVector<Cmd>(255, Cmd::APPS_STOP), {}).size() == 2 + 6 * 255);
}

TEST_CASE("link-up and poll frames byte for byte") {
    // GET_CONFIG and GET_APPS_LIST without arguments; GET_APPS_INFO alone.
    const QByteArray linkUp = bytes({1, 2, 4, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const QByteArray poll = bytes({1, 1, 0, 0, 0, 0, 0, 0});
    struct Row {
        const char* name;
        QByteArray payload;
        uint32_t size;
    };
    const Row rows[] = {
        {"link-up", buildRequest({Cmd::GET_CONFIG, Cmd::GET_APPS_LIST}, {}), 14},
        {"poll", buildRequest(Cmd::GET_APPS_INFO, {}), 8},
    };
    for (const Row& r : rows) {
        const std::string name = r.name;
        CAPTURE(name);
        // Expected frame: the 4 preamble bytes, the little-endian CRC of the payload, the 4-byte
        // size, then the payload. Writing the size as one byte and three zeros works only because
        // both sizes are below 256.
        const QByteArray want = bytes({0xBE, 0x23, 0xEA, 0x69}) +
                                le32(referenceCrc(r.size == 14 ? linkUp : poll)) +
                                bytes({int(r.size), 0, 0, 0}) + (r.size == 14 ? linkUp : poll);
        const recording_ostream out = written(r.payload);
        // Both frames are smaller than one piece, so each must leave in exactly one write.
        REQUIRE(out.writes.size() == 1);
        CHECK(toBytes(out.writes[0]).toHex(' ') == want.toHex(' '));
    }
}

TEST_CASE("a frame goes out in pieces of at most 65,535 bytes") {
    struct Row {
        int payload;
        std::vector<size_t> writes;
    };
    // Each piece holds at most 65,535 bytes of the frame, which is the payload plus a 12-byte
    // header. For 200,000 bytes: 200,012 = 3 × 65,535 + 3,407, hence three full pieces and one of
    // 3,407.
    const Row rows[] = {
        {1, {13}},
        {65523, {65535}},
        {65524, {65535, 1}},
        {65523 + 65535, {65535, 65535}},
        {200000, {65535, 65535, 65535, 3407}},
    };
    for (const Row& r : rows) {
        CAPTURE(r.payload);
        const QByteArray payload = patterned(r.payload);
        const recording_ostream out = written(payload);
        std::vector<size_t> sizes;
        for (const auto& w : out.writes)
            sizes.push_back(w.size());
        CHECK(sizes == r.writes);
        // Whatever the cut, the writes joined together must give the same bytes as the reference
        // frame.
        CHECK(toBytes(out.text()) == frame(payload));
    }
}

TEST_CASE("a failed piece ends the frame") {
    const QByteArray payload = patterned(200000);
    std::vector<uint8_t> tx(TCP_PacketSize);
    // A 200,000-byte payload needs four pieces, so index 3 makes the last one fail.
    for (size_t failAt : {0, 1, 3}) {
        CAPTURE(failAt);
        recording_ostream out;
        out.fail_at = failAt;
        CHECK_FALSE(writeFrame(out, Preamble, payload, tx.data()));
        // The failing write is recorded and nothing is written after it: failAt + 1 writes in all.
        CHECK(out.writes.size() == failAt + 1);
    }
}

namespace {

struct Collected {
    std::vector<QByteArray> payloads;
    int crcErrors = 0;
    std::vector<int> progress;
};

// Feeds the chunks one at a time, exactly as given, into a reassembler whose three callbacks
// collect payloads, CRC failures and progress values; maxPending, when given, keeps the largest
// buffered count seen after any feed.
Collected reassemble(const std::vector<QByteArray>& chunks, size_t* maxPending = nullptr) {
    Collected c;
    FrameReassembler r(Preamble, {[&](const uint8_t* d, uint32_t n) {
                                      c.payloads.emplace_back(reinterpret_cast<const char*>(d),
                                                              int(n));
                                  },
                                  [&] { ++c.crcErrors; }, [&](int p) { c.progress.push_back(p); }});
    for (const QByteArray& chunk : chunks) {
        r.feed(reinterpret_cast<const uint8_t*>(chunk.constData()), size_t(chunk.size()));
        if (maxPending && r.pending() > *maxPending)
            *maxPending = r.pending();
    }
    return c;
}

// The stream cut into pieces of the given sizes (the last piece takes the rest).
std::vector<QByteArray> cut(const QByteArray& stream, std::vector<int> sizes) {
    std::vector<QByteArray> out;
    int at = 0;
    for (int s : sizes) {
        out.push_back(stream.mid(at, s));
        at += s;
    }
    // Sizes that end before the stream does leave a tail, which becomes one final piece.
    if (at < stream.size())
        out.push_back(stream.mid(at));
    return out;
}

QByteArray withBadCrc(QByteArray f) {
    // Byte 4 is the first CRC byte, right after the 4-byte preamble; flipping its low bit breaks
    // the checksum and leaves the preamble and size alone.
    f[4] = char(f[4] ^ 1);
    return f;
}

} // namespace

TEST_CASE("reassembly of the byte stream") {
    const QByteArray a = reply({{4, "abc"}});
    const QByteArray b = reply({{9, patterned(40)}});
    const QByteArray c55 = reply({{9, patterned(35)}}); // a 55-byte frame
    const QByteArray big = patterned(200000);
    struct Row {
        const char* name;
        std::vector<QByteArray> chunks;
        std::vector<QByteArray> payloads;
        int crcErrors;
        std::vector<int> progress;
    };
    // In these rows progress appears only for a read that continues a payload begun in an earlier
    // read. For the 200,000-byte frame the first read also holds the header and reports nothing.
    // After two reads 131,060 payload bytes are in, which is 65.5% and is reported as 65. After
    // three reads 196,596 bytes, 98.3%, gives 98, and the last read gives 100.
    const Row rows[] = {
        {"a header arriving as 5 + 50 bytes", cut(frame(c55), {5, 50}), {c55}, 0, {}},
        {"200,000 bytes in reads of 65,536, 65,536, 65,536 and 3,404",
         cut(frame(big), {65536, 65536, 65536, 3404}),
         {big},
         0,
         {65, 98, 100}},
        {"a frame arriving as its header alone, then its payload",
         cut(frame(b), {12}),
         {b},
         0,
         {100}},
        {"two frames in one chunk", {frame(a) + frame(b)}, {a, b}, 0, {}},
        {"the end of one frame and all of the next in one chunk",
         cut(frame(a) + frame(b), {14}),
         {a, b},
         0,
         {100}},
        {"garbage, then a preamble", {"\x01\x02garbage\xBE\x23" + frame(a)}, {a}, 0, {}},
        {"garbage, then a preamble cut in two", cut("junk" + frame(a), {6}), {a}, 0, {}},
        {"a wrong preamble is skipped up to the next frame",
         {frame(b, 0x69EA23BF) + frame(a)},
         {a},
         0,
         {}},
        {"size 0 drops that header", {header(Preamble, 0, 0) + frame(a)}, {a}, 0, {}},
        {"a bad CRC drops that frame only", {withBadCrc(frame(b)) + frame(a)}, {a}, 1, {}},
        {"a bad CRC on a frame that spans reads",
         cut(withBadCrc(frame(big)) + frame(a), {70000}),
         {a},
         1,
         {100}},
        {"an oversized header is bad", {header(Preamble, 0, 0xFFFFFFFF) + frame(a)}, {a}, 0, {}},
        {"just above the cap",
         {header(Preamble, 0, FrameReassembler::MaxPayload + 1) + frame(a)},
         {a},
         0,
         {}},
    };
    for (const Row& r : rows) {
        const std::string name = r.name;
        CAPTURE(name);
        size_t maxPending = 0;
        const Collected c = reassemble(r.chunks, &maxPending);
        CHECK(c.payloads == r.payloads);
        CHECK(c.crcErrors == r.crcErrors);
        std::string progress;
        for (int p : c.progress)
            progress += std::to_string(p) + " ";
        CAPTURE(progress);
        CHECK(c.progress == r.progress);
        // The buffer may hold at most one whole largest frame plus another header's 12 bytes,
        // whatever the stream contains.
        CHECK(maxPending <= size_t(frame(big).size()) + 12);
    }
}

TEST_CASE("a stream split at every byte offset gives the same frames") {
    const QByteArray a = reply({{4, "abc"}});
    const QByteArray b = reply({{9, patterned(40)}, {5, bytes({0})}});
    // The leading bytes end with the first preamble byte, so a false start comes before the real
    // frames. Splitting at each offset from 1 on places the cut in that prefix, in a header, in a
    // payload and between the two frames.
    const QByteArray stream = "no\xBE" + frame(a) + frame(b);
    for (int at = 1; at < stream.size(); ++at) {
        CAPTURE(at);
        const Collected c = reassemble({stream.left(at), stream.mid(at)});
        CHECK(c.payloads == std::vector<QByteArray>{a, b});
        CHECK(c.crcErrors == 0);
        for (int p : c.progress)
            CHECK(p == 100);
    }
    // And byte by byte.
    std::vector<QByteArray> singles;
    for (char ch : stream)
        singles.emplace_back(1, ch);
    const Collected c = reassemble(singles);
    CHECK(c.payloads == std::vector<QByteArray>{a, b});
    // Byte by byte, payload bytes do arrive in reads after their header, so at least one progress
    // value is expected, ending at 100.
    REQUIRE_FALSE(c.progress.empty());
    CHECK(c.progress.back() == 100);
}

TEST_CASE("reset forgets a half-received frame") {
    std::vector<QByteArray> got;
    FrameReassembler r(Preamble, {[&](const uint8_t* d, uint32_t n) {
                                      got.emplace_back(reinterpret_cast<const char*>(d), int(n));
                                  },
                                  {},
                                  {}});
    const QByteArray a = reply({{4, "abc"}});
    const QByteArray f = frame(a);
    // 15 bytes are the 12-byte header and 3 payload bytes, all of them still buffered.
    r.feed(reinterpret_cast<const uint8_t*>(f.constData()), 15);
    CHECK(r.pending() == 15);
    r.reset();
    CHECK(r.pending() == 0);
    // Without the reset these bytes would be taken as the rest of the first payload, and this
    // frame would be lost.
    r.feed(reinterpret_cast<const uint8_t*>(f.constData()), size_t(f.size()));
    CHECK(got == std::vector<QByteArray>{a});
}

TEST_CASE("a header announcing more than the largest payload is reported with its size") {
    const QByteArray a = reply({{4, "abc"}});
    struct Row {
        const char* name;
        uint32_t announced;
        std::vector<uint32_t> reported;
    };
    // At exactly MaxPayload the header is accepted and its payload awaited, so the frame behind it
    // is read as payload. One byte more triggers the oversized callback with the announced size.
    const Row rows[] = {
        {"at the cap: followed, not reported", FrameReassembler::MaxPayload, {}},
        {"just above the cap",
         FrameReassembler::MaxPayload + 1,
         {FrameReassembler::MaxPayload + 1}},
        {"the largest size", 0xFFFFFFFF, {0xFFFFFFFF}},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        std::vector<uint32_t> reported;
        FrameReassembler fr(Preamble, {{}, {}, {}});
        // The oversized callback is registered apart from the three given in the constructor,
        // which are left empty here.
        fr.onOversized([&](uint32_t n) { reported.push_back(n); });
        const QByteArray stream = header(Preamble, 0, r.announced) + frame(a);
        fr.feed(reinterpret_cast<const uint8_t*>(stream.constData()), size_t(stream.size()));
        CHECK(reported == r.reported);
    }
}
