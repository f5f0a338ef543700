// Reply lines from a blocking link, read through a buffer: one receive takes
// whatever has arrived, where a byte at a time costs a poll and a receive per
// byte. The link's input time-out keeps its meaning: the longest wait for the
// next byte, however the bytes are grouped.
#pragma once

#include <cstddef>
#include <string>

#include <vyrn/inet/tcp_client.h>

class ReplyLineReader {
public:
    enum class Result { Line, TimedOut, Closed, TooLong };

    // The next line, its line feed included, into line. TooLong when
    // max_bytes have come without a line feed among them (as a line of
    // max_bytes that ends in its line feed is still a line). Bytes past the
    // line stay here for the next call on the same link.
    Result read_line(vyrn::inet::tcp_client& link, size_t max_bytes, std::string& line);
    // Forgets what was read past the last line: for a new link, or after a
    // failure that closed the old one.
    void reset();

private:
    std::string _pending;
    // How far _pending is known to hold no line feed.
    size_t _scanned = 0;
};
