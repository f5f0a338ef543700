#include "frame_reassembler.h"

#include <algorithm>
#include <utility>

#include "model/crc.h"

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

FrameReassembler::FrameReassembler(uint32_t preamble, Handlers handlers)
    : _preamble(preamble), _on(std::move(handlers)) {}

void FrameReassembler::reset() {
    _buf.clear();
    _pos = 0;
}

void FrameReassembler::consume(size_t n) {
    _pos += n;
    if (_pos == _buf.size()) {
        _buf.clear();
        _pos = 0;
    }
}

bool FrameReassembler::syncToHeader() {
    for (;;) {
        size_t at = _pos;
        while (at + 4 <= _buf.size() && le32(&_buf[at]) != _preamble)
            ++at;
        if (at + 4 > _buf.size()) {
            // No preamble; its first bytes may be the last ones held.
            consume(pending() - std::min<size_t>(3, pending()));
            return false;
        }
        consume(at - _pos);
        if (pending() < PacketHeader::Size)
            return false;
        const PacketHeader h = PacketHeader::read(&_buf[_pos]);
        if (h.size == 0)
            consume(PacketHeader::Size);
        else if (h.size > MaxPayload) {
            consume(4);
            if (_oversized)
                _oversized(h.size);
        } else
            return true;
    }
}

void FrameReassembler::feed(const uint8_t* data, size_t size) {
    // A whole header held before this chunk means the chunk continues a frame
    // that spans reads: that frame reports progress.
    bool continuing = pending() >= PacketHeader::Size;
    if (size)
        _buf.insert(_buf.end(), data, data + size);

    while (syncToHeader()) {
        const PacketHeader h = PacketHeader::read(&_buf[_pos]);
        const size_t held = pending() - PacketHeader::Size;
        const bool complete = held >= h.size;
        if (continuing && _on.progress) {
            const uint64_t collected = complete ? h.size : held;
            _on.progress(int(collected * 100 / h.size));
        }
        continuing = false;
        if (!complete)
            break;
        const uint8_t* payload = &_buf[_pos + PacketHeader::Size];
        if (crc32(payload, h.size, 0) == h.crc32) {
            if (_on.payload)
                _on.payload(payload, h.size);
        } else if (_on.crcError) {
            _on.crcError();
        }
        consume(PacketHeader::Size + h.size);
    }

    // Give back the room of what was handed out once it is most of the buffer.
    if (_pos > 65536 && _pos * 2 > _buf.size()) {
        _buf.erase(_buf.begin(), _buf.begin() + std::ptrdiff_t(_pos));
        _pos = 0;
    }
}
