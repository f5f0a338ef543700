// The daemon channel's receiving side on arbitrary bytes: the first byte picks
// a chunk size, the rest is
//  1. handed to the reply dispatcher as a payload (configuration, states,
//     logs, application list, and every malformed block in between);
//  2. fed to the frame reassembler as a raw stream, in chunks;
//  3. wrapped in a correct frame behind the raw bytes, fed in chunks: when
//     the raw bytes hold no preamble, the reassembler hands out exactly that
//     payload, once, and keeps nothing; progress stays within 0 to 100.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <QByteArray>

#include "link/RemoteStand.h"
#include "link/frame_reassembler.h"
#include "quiet_qt_app.h"

namespace {

struct Probe : RemoteStand {
    using RemoteStand::beginLogsWait;
    using RemoteStand::parseReceivedData;
};

QByteArray frameOf(const QByteArray& payload) {
    QByteArray f(int(PacketHeader::Size), '\0');
    PacketHeader::forPayload(RemoteStand::Preamble, payload)
        .write(reinterpret_cast<uint8_t*>(f.data()));
    return f + payload;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quiet_qt_app("fuzz_daemon_reply");
    static Probe stand;

    if (size == 0)
        return 0;
    const size_t chunk = size_t(data[0]) + 1;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), int(size - 1));

    // A logs reply is taken only while a request waits for one.
    stand.beginLogsWait();
    stand.parseReceivedData(reinterpret_cast<const quint8*>(body.constData()),
                            quint32(body.size()));

    int matches = 0, others = 0, crcErrors = 0;
    FrameReassembler reassembler(RemoteStand::Preamble,
                                 {[&](const uint8_t* p, uint32_t n) {
                                      if (n == uint32_t(body.size()) &&
                                          std::memcmp(p, body.constData(), n) == 0)
                                          ++matches;
                                      else
                                          ++others;
                                  },
                                  [&] { ++crcErrors; },
                                  [&](int percent) {
                                      if (percent < 0 || percent > 100)
                                          __builtin_trap();
                                  }});
    const QByteArray stream = body + frameOf(body);
    for (int at = 0; at < stream.size(); at += int(chunk))
        reassembler.feed(reinterpret_cast<const uint8_t*>(stream.constData()) + at,
                         size_t(std::min<int>(int(chunk), stream.size() - at)));
    // Raw bytes without a preamble cannot start a frame: they are skipped and
    // the framed copy comes out once, alone, with nothing left over.
    const char preamble[] = {'\xBE', '\x23', '\xEA', '\x69'};
    if (!body.isEmpty() && !body.contains(QByteArray(preamble, 4)) &&
        (matches != 1 || others != 0 || crcErrors != 0 || reassembler.pending() != 0))
        __builtin_trap();
    return 0;
}
