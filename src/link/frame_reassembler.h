// Turns the daemon's byte stream, in whatever pieces the socket delivers it,
// back into frame payloads. Knows nothing of sockets or threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "daemon_protocol.h"

class FrameReassembler {
public:
    // The largest payload a header may announce. A peer that announces more
    // is not followed: the header counts as bad, so no reply can make us
    // reserve gigabytes.
    static constexpr uint32_t MaxPayload = 64u * 1024 * 1024;

    struct Handlers {
        // A complete payload whose CRC matched. The bytes are valid for the
        // length of the call.
        std::function<void(const uint8_t* data, uint32_t size)> payload;
        // A complete payload whose CRC did not match; it is dropped.
        std::function<void()> crcError;
        // Percent of a frame collected (0 to 100), once for every chunk after
        // the one that completed its header, as long as that frame is open.
        std::function<void(int percent)> progress;
    };

    FrameReassembler(uint32_t preamble, Handlers handlers);

    // Called with the announced size whenever a header announces more than
    // MaxPayload: the frame itself is not followed (see feed), but whoever
    // waits for its reply must learn why none comes.
    void onOversized(std::function<void(uint32_t announced)> handler) {
        _oversized = std::move(handler);
    }

    // Feeds the next bytes of the stream. Every frame completed by them is
    // handed out, in order, before this returns.
    //  - Bytes before a preamble are skipped (the stream resynchronises).
    //  - A header announcing 0 bytes is dropped.
    //  - A header announcing more than MaxPayload is dropped as bad (and
    //    reported to the onOversized handler); the search for a preamble goes
    //    on right after its own.
    //  - A CRC mismatch drops that frame only.
    void feed(const uint8_t* data, size_t size);

    // Forgets every byte held (a new connection starts a new stream).
    void reset();

    // Bytes held while waiting for the rest of a header or frame.
    size_t pending() const { return _buf.size() - _pos; }

private:
    // Drops bytes up to the next possible preamble. True when a whole header
    // is then held.
    bool syncToHeader();
    void consume(size_t n);

    const uint32_t _preamble;
    Handlers _on;
    std::function<void(uint32_t)> _oversized;
    std::vector<uint8_t> _buf;
    size_t _pos = 0; // start of the unread bytes in _buf
};
