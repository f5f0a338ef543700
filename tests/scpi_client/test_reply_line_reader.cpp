// The query link's line reader against a peer that writes its bytes in
// pieces, with pauses: lines are cut where they end whatever the pieces, the
// time-out is the wait for the next byte (not for the whole line), and bytes
// past a line wait for the next read.
#include <doctest/doctest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vyrn/inet/hostaddr.h>

#include "link/reply_line_reader.h"

using namespace std::chrono_literals;

namespace {

// A loopback peer that accepts one connection and writes each piece after
// its pause, then keeps the connection open until it ends.
class PiecePeer {
public:
    explicit PiecePeer(std::vector<std::pair<std::chrono::milliseconds, std::string>> pieces) {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        REQUIRE(::bind(_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
        REQUIRE(::listen(_listener, 1) == 0);
        REQUIRE(::getsockname(_listener, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        port = ntohs(a.sin_port);
        _writer = std::thread([this, pieces = std::move(pieces)] {
            _peer = ::accept(_listener, nullptr, nullptr);
            for (const auto& [pause, bytes] : pieces) {
                std::this_thread::sleep_for(pause);
                if (::send(_peer, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0)
                    return;
            }
        });
    }
    ~PiecePeer() {
        _writer.join();
        ::close(_peer);
        ::close(_listener);
    }
    PiecePeer(const PiecePeer&) = delete;
    PiecePeer& operator=(const PiecePeer&) = delete;

    uint16_t port = 0;

private:
    int _listener = -1;
    int _peer = -1;
    std::thread _writer;
};

vyrn::inet::tcp_client dial(const PiecePeer& peer, std::chrono::milliseconds byteTimeout) {
    vyrn::inet::tcp_client link =
        vyrn::inet::tcp_client::dial(vyrn::hostaddr("127.0.0.1"), peer.port, 2000ms);
    link.set_input_timeout(byteTimeout);
    return link;
}

using R = ReplyLineReader::Result;

} // namespace

TEST_CASE("lines are cut where they end, whatever pieces their bytes come in") {
    // Two lines and the start of a third in one piece, the rest byte by byte.
    PiecePeer peer({{0ms, "12.5\n0,1,6\n4"}, {20ms, "2"}, {20ms, "\n"}});
    vyrn::inet::tcp_client link = dial(peer, 2000ms);
    ReplyLineReader reader;
    std::string line;
    CHECK(reader.read_line(link, 64, line) == R::Line);
    CHECK(line == "12.5\n");
    CHECK(reader.read_line(link, 64, line) == R::Line);
    CHECK(line == "0,1,6\n");
    CHECK(reader.read_line(link, 64, line) == R::Line);
    CHECK(line == "42\n");
}

TEST_CASE("the time-out is the wait for the next byte, not for the whole line") {
    struct Row {
        const char* name;
        std::vector<std::pair<std::chrono::milliseconds, std::string>> pieces;
        R want;
        const char* line;
    };
    const std::vector<Row> rows = {
        // 5 pauses of 300 ms against a time-out of 1000 ms: the line takes
        // longer than the time-out and still arrives.
        {"bytes 300 ms apart",
         {{300ms, "A"}, {300ms, "B"}, {300ms, "C"}, {300ms, "D"}, {300ms, "\n"}},
         R::Line,
         "ABCD\n"},
        {"a pause longer than the time-out inside the line",
         {{0ms, "AB"}, {2500ms, "\n"}},
         R::TimedOut,
         ""},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.name));
        PiecePeer peer(r.pieces);
        vyrn::inet::tcp_client link = dial(peer, 1000ms);
        ReplyLineReader reader;
        std::string line;
        CHECK(reader.read_line(link, 64, line) == r.want);
        if (r.want == R::Line)
            CHECK(line == r.line);
    }
}

TEST_CASE("a line is at most max bytes with its line feed, and a closed link ends the read") {
    struct Row {
        const char* name;
        std::string bytes;
        R want;
    };
    const std::vector<Row> rows = {
        {"exactly max bytes with the line feed", std::string(7, 'x') + "\n", R::Line},
        {"max bytes without a line feed", std::string(8, 'x') + "\n", R::TooLong},
        {"closed before the line feed", "xyz", R::Closed},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.name));
        std::string line;
        ReplyLineReader reader;
        if (r.want == R::Closed) {
            vyrn::inet::tcp_client link;
            {
                PiecePeer peer({{0ms, r.bytes}});
                link = dial(peer, 2000ms);
            } // the peer closes
            CHECK(reader.read_line(link, 8, line) == R::Closed);
            continue;
        }
        PiecePeer peer({{0ms, r.bytes}});
        vyrn::inet::tcp_client link = dial(peer, 2000ms);
        CHECK(reader.read_line(link, 8, line) == r.want);
        if (r.want == R::Line)
            CHECK(line == r.bytes);
    }
}
