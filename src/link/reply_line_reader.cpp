/*
 * Splits a blocking link's byte stream into lines that end in a line feed, keeping the bytes past
 * each line and how far they were already searched, so a later call resumes without searching them
 * again.
 */
#include "reply_line_reader.h"

#include <algorithm>

namespace {

// Enough for every reply of a connect in one or two receives.
constexpr size_t kChunkBytes = 16 * 1024;

} // namespace

ReplyLineReader::Result ReplyLineReader::read_line(vyrn::inet::tcp_client& link, size_t max_bytes,
                                                   std::string& line) {
    char chunk[kChunkBytes];
    for (;;) {
        const size_t limit = std::min(_pending.size(), max_bytes);
        const size_t end = _pending.find('\n', _scanned);
        // A line feed at or past max_bytes does not count: with max_bytes 8, "abcdefghi\n" gives
        // TooLong.
        if (end != std::string::npos && end < limit) {
            line.assign(_pending, 0, end + 1);
            _pending.erase(0, end + 1);
            _scanned = 0;
            return Result::Line;
        }
        if (_pending.size() >= max_bytes)
            return Result::TooLong;
        // Only bytes still to arrive need searching on the next pass.
        _scanned = _pending.size();
        const vyrn::read_result r =
            link.read(chunk, std::min(sizeof chunk, max_bytes - _pending.size()));
        if (r.is_error())
            return r.error().is_timeout() ? Result::TimedOut : Result::Closed;
        if (*r == 0)
            return Result::Closed;
        _pending.append(chunk, *r);
    }
}

void ReplyLineReader::reset() {
    _pending.clear();
    _scanned = 0;
}
