#include <doctest/doctest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <vyrn/fprint/fprint.h>
#include <vyrn/inet/tcp_client.h>
#include <vyrn/input/readers.h>

#include "support/fd_count.h"
#include "support/time_scale.h"

using namespace std::chrono_literals;
using vyrn::hostaddr;
using vyrn::inet::tcp_client;

namespace {

sockaddr_in loopback_sockaddr(uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

// A listening socket on 127.0.0.1 and an ephemeral port.
int make_listener(int backlog, uint16_t* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    REQUIRE(fd >= 0);
    sockaddr_in sa = loopback_sockaddr(0);
    REQUIRE(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0);
    REQUIRE(::listen(fd, backlog) == 0);
    socklen_t len = sizeof sa;
    // getsockname reads back the port the kernel chose for the port-0 bind, which is the port
    // callers dial.
    REQUIRE(::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0);
    *port = ntohs(sa.sin_port);
    return fd;
}

// Accepts one connection on a thread of the test and hands it to a handler.
struct one_shot_server {
    // The listening descriptor, which the destructor closes after the worker thread ends.
    int listener;
    uint16_t port = 0;
    std::thread worker;

    explicit one_shot_server(std::function<void(int)> handler) {
        listener = make_listener(4, &port);
        // The thread captures this, so the server object has to stay in place while it runs. If
        // accept fails, the handler is never called.
        worker = std::thread([this, handler] {
            int c = ::accept(listener, nullptr, nullptr);
            if (c >= 0) {
                handler(c);
                ::close(c);
            }
        });
    }
    // Joining waits for the handler to return. Clients declared after the server are destroyed
    // first, which ends handlers that wait for the client to close.
    ~one_shot_server() {
        worker.join();
        ::close(listener);
    }
};

void echo(int c) {
    char buf[4096];
    for (;;) {
        // Echoes until recv gives 0 (the peer closed) or an error. A short or failed send also
        // ends the loop.
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        if (::send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
            return;
    }
}

// Waits for the peer to close its side.
void wait_for_close(int c) {
    char buf[256];
    // Discards data until recv returns 0 or an error, which holds the server's end open until the
    // client leaves.
    while (::recv(c, buf, sizeof buf, 0) > 0) {
    }
}

const hostaddr loopback("127.0.0.1");

} // namespace

TEST_CASE("hostaddr reads dotted text as decimal and writes it unpadded") {
    struct row {
        const char* text;
        uint32_t addr;
        const char* back;
    };
    const row rows[] = {
        {"127.000.000.001", 0x7F000001u, "127.0.0.1"},
        {"010.000.000.001", 0x0A000001u, "10.0.0.1"},
        {"1.2.3.4", 0x01020304u, "1.2.3.4"},
        {"192.168.1.10", 0xC0A8010Au, "192.168.1.10"},
        {"255.255.255.255", 0xFFFFFFFFu, "255.255.255.255"},
        {"10.1", 0x0A010000u, "10.1.0.0"},
        {"", 0u, "0.0.0.0"},
    };
    for (const auto& r : rows) {
        CAPTURE(r.text);
        hostaddr h(r.text);
        CHECK(h.addr == r.addr);
        CHECK(h.to_string() == r.back);
        // The std::string constructor must parse the same address as the const char* one.
        CHECK(hostaddr(std::string(r.text)).addr == r.addr);
    }
}

TEST_CASE("exceptions name their class") {
    CHECK(std::string(vyrn::inet::tcp_stream_error().what()) == "tcp_stream_error");
    CHECK(std::string(vyrn::inet::tcp_write_error().what()) == "tcp_write_error");
    CHECK(std::string(vyrn::inet::tcp_connect_error().what()) == "tcp_connect_error");
    CHECK(std::string(vyrn::inet::tcp_timeout_error().what()) == "tcp_timeout_error");
    CHECK(std::string(vyrn::inet::tcp_disconnect_error().what()) == "tcp_disconnect_error");
}

TEST_CASE("client echoes lines and gives the address back unpadded") {
    one_shot_server srv(echo);
    // The zero-padded address is dialled, and ip() gives it back in plain form.
    tcp_client c = tcp_client::dial(hostaddr("127.000.000.001"), srv.port, 300ms);
    CHECK(c.is_connected());
    CHECK(c.ip() == "127.0.0.1");
    CHECK(c.getaddr().port == srv.port);

    auto w = c.write("*IDN?\r\n", 7);
    REQUIRE_FALSE(w.is_error());
    CHECK(*w == 7);
    // The last argument decides whether the line ending is kept: true returns "*IDN?\r\n" whole,
    // while false below gives the line without it.
    auto line = vyrn::readline_from(c, 1024, true);
    REQUIRE_FALSE(line.is_error());
    CHECK(*line == "*IDN?\r\n");

    // The formatting functions write to the client like to any stream.
    REQUIRE_FALSE(vyrn::fprintln_to(c, "NOT:AXIS{}:STATus 1", 3).is_error());
    line = vyrn::readline_from(c, 1024, false);
    REQUIRE_FALSE(line.is_error());
    CHECK(*line == "NOT:AXIS3:STATus 1");

    // disconnect returns 0, drops the connection and sets the descriptor to -1. A second call
    // finds nothing open and also returns 0.
    CHECK(c.disconnect() == 0);
    CHECK_FALSE(c.is_connected());
    CHECK(c.fd() == -1);
    CHECK(c.disconnect() == 0); // second time: nothing to do
}

TEST_CASE("write sends every byte, also through a full non-blocking send buffer") {
    // 8 MiB is far more than the 16 KiB send buffer set below, so one send cannot take it all, yet
    // write must report every byte.
    const size_t total = 8u << 20;
    std::atomic<size_t> received{0};
    std::atomic<bool> in_order{true};
    one_shot_server srv([&](int c) {
        std::vector<unsigned char> buf(65536);
        size_t pos = 0;
        // The server stays asleep while the client starts sending. Without this it would read as
        // fast as the client sends, and the send buffer would never fill.
        std::this_thread::sleep_for(50ms); // let the client's buffer fill up
        for (;;) {
            ssize_t n = ::recv(c, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            // Each byte is compared with its stream position modulo 251, so a lost, repeated or
            // reordered chunk breaks the sequence.
            for (ssize_t i = 0; i < n; ++i, ++pos)
                if (buf[static_cast<size_t>(i)] != static_cast<unsigned char>(pos % 251))
                    in_order = false;
        }
        received = pos;
    });
    tcp_client c = tcp_client::dial(loopback, srv.port, 300ms);
    // The test expects 1 from a successful switch to non-blocking mode.
    REQUIRE(c.nonblock(true) == 1);
    int small = 16384; // so that sends come back short or would block
    REQUIRE(::setsockopt(static_cast<int>(c.fd()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small) ==
            0);
    std::vector<unsigned char> data(total);
    for (size_t i = 0; i < total; ++i)
        data[i] = static_cast<unsigned char>(i % 251);
    auto w = c.write(data.data(), data.size());
    REQUIRE_FALSE(w.is_error());
    CHECK(*w == total);
    // Disconnecting gives the server end of stream and ends its loop. Joining makes received final
    // before the checks, and the empty thread gives the destructor something joinable.
    c.disconnect();
    srv.worker.join();
    srv.worker = std::thread([] {});
    CHECK(received == total);
    CHECK(in_order);
}

TEST_CASE("peer close: read reports end of stream and the client is disconnected") {
    // The handler returns at once, so the server closes its end right after accept.
    one_shot_server srv([](int) {});
    tcp_client c = tcp_client::dial(loopback, srv.port, 300ms);
    char b;
    // The read waits for that close and reports it as a closed error. The client then counts as
    // not connected but keeps its descriptor until disconnect.
    auto r = c.read(&b, 1);
    REQUIRE(r.is_error());
    CHECK(r.error().is_closed());
    CHECK_FALSE(c.is_connected());
    CHECK(c.fd() >= 0); // still held until released
    CHECK(c.disconnect() == 0);
    CHECK(c.fd() == -1);
}

TEST_CASE("write to a peer that has gone throws tcp_write_error") {
    one_shot_server srv([](int) {});
    tcp_client c = tcp_client::dial(loopback, srv.port, 300ms);
    // Joining first makes sure the server's end is closed before any write.
    srv.worker.join();
    srv.worker = std::thread([] {});
    bool thrown = false;
    // Writes right after the peer closed can still succeed, and only a later one fails. The loop
    // therefore retries up to 200 times, 5 ms apart, until tcp_write_error is thrown.
    for (int i = 0; i < 200 && !thrown; ++i) {
        try {
            c.write("data", 4);
            std::this_thread::sleep_for(5ms);
        } catch (const vyrn::inet::tcp_write_error& e) {
            thrown = true;
            CHECK(std::string(e.what()) == "tcp_write_error");
        }
    }
    CHECK(thrown);
    CHECK_FALSE(c.is_connected());
    c.close();
}

TEST_CASE("input time-out of the client") {
    std::atomic<bool> send_now{false};
    one_shot_server srv([&](int c) {
        while (!send_now)
            std::this_thread::sleep_for(5ms);
        ::send(c, "x", 1, MSG_NOSIGNAL);
        wait_for_close(c);
    });
    tcp_client c = tcp_client::dial(loopback, srv.port, 300ms);
    // With 150 ms and no data, read returns a time-out error that is not a close and leaves the
    // connection up.
    c.set_input_timeout(150ms);
    char b = 0;
    auto r = c.read(&b, 1);
    REQUIRE(r.is_error());
    CHECK(r.error().is_timeout());
    CHECK_FALSE(r.error().is_closed());
    CHECK(c.is_connected());

    // readline_from passes the time-out through as an error instead of returning an empty or
    // partial line.
    auto line = vyrn::readline_from(c, 1024, true);
    REQUIRE(line.is_error());
    CHECK(line.error().is_timeout());

    // Without a time-out the read waits for the data.
    c.set_input_timeout(0ms);
    // The flag rises 100 ms later on another thread, so the read with no time-out has to block
    // until the server's byte arrives.
    std::thread later([&] {
        std::this_thread::sleep_for(100ms);
        send_now = true;
    });
    r = c.read(&b, 1);
    later.join();
    REQUIRE_FALSE(r.is_error());
    CHECK(b == 'x');
    c.disconnect();
}

TEST_CASE("non-blocking read with nothing pending: end of pass, still connected") {
    std::atomic<bool> sent{false};
    one_shot_server srv([&](int c) {
        ::send(c, "abc", 3, MSG_NOSIGNAL);
        sent = true;
        wait_for_close(c);
    });
    tcp_client c = tcp_client::dial(loopback, srv.port, 300ms);
    // The bytes are there once the client's descriptor is readable.
    pollfd readable{int(c.fd()), POLLIN, 0};
    REQUIRE(::poll(&readable, 1, hangMs()) == 1);
    REQUIRE(c.nonblock(true) == 1);
    // In non-blocking mode, readall_from returns what was pending and stops when nothing more is
    // there, without waiting for the peer to close.
    auto all = vyrn::readall_from(c);
    REQUIRE_FALSE(all.is_error());
    CHECK(*all == "abc");
    CHECK(c.is_connected());

    char b;
    // A read with nothing pending carries the closed flag but, unlike the real peer close above,
    // leaves the client connected.
    auto r = c.read(&b, 1);
    REQUIRE(r.is_error());
    CHECK(r.error().is_closed());
    CHECK(c.is_connected());
    // Blocking mode is switched back before the disconnect.
    REQUIRE(c.nonblock(false) == 1);
    c.disconnect();
}

TEST_CASE("refused port: tcp_connect_error, and no descriptor is left behind") {
    uint16_t port = 0;
    // Binding a listener and then closing it leaves a port that nobody listens on, so connects
    // there are refused.
    int l = make_listener(1, &port);
    ::close(l); // nobody listens there now

    // The count taken before 20 refused attempts must match the count after, so each failed
    // connect closes the socket it made.
    const int before = open_fd_count();
    for (int i = 0; i < 20; ++i) {
        tcp_client c;
        try {
            c.connect(loopback, port, 300ms);
            FAIL("connected to a closed port");
        } catch (const std::exception& e) {
            CHECK(std::string(e.what()) == "tcp_connect_error");
        }
        CHECK_FALSE(c.is_connected());
        CHECK(c.fd() == -1);
        CHECK(c.ip() == "127.0.0.1"); // the attempted address is kept
        CHECK(c.port() == port);
    }
    // The constructor that takes an address and a port connects as well and throws the same error.
    CHECK_THROWS_AS(tcp_client(loopback, port), vyrn::inet::tcp_connect_error);
    CHECK(open_fd_count() == before);
}

TEST_CASE("a listener that never accepts: tcp_timeout_error, member kept") {
    uint16_t port = 0;
    // Backlog 0 and no accept, so the accept queue soon fills.
    int l = make_listener(0, &port);
    // Fill the accept queue until a further connection hangs.
    std::vector<int> fillers;
    for (int i = 0; i < 16; ++i) {
        int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        REQUIRE(f >= 0);
        sockaddr_in sa = loopback_sockaddr(port);
        ::connect(f, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        fillers.push_back(f);
        pollfd p{f, POLLOUT, 0};
        // If POLLOUT does not arrive within 100 ms, this connect is not completing, the queue is
        // full and filling stops.
        if (::poll(&p, 1, 100) == 0)
            break;
    }

    one_shot_server other(echo);
    // member holds a working connection to another server, and the failed dials below must leave
    // it as it is.
    tcp_client member = tcp_client::dial(loopback, other.port, 300ms);
    // One round trip, so that the server side has accepted before counting.
    CHECK(*member.write("y\n", 2) == 2);
    auto first = vyrn::readline_from(member, 1024, true);
    REQUIRE_FALSE(first.is_error());
    const int before = open_fd_count();
    for (int i = 0; i < 3; ++i) {
        try {
            // dial throws before the assignment, so member keeps its old connection, and the
            // unchanged count shows the timed-out socket was closed.
            member = tcp_client::dial(loopback, port, 100ms);
            FAIL("dial did not time out");
        } catch (const std::exception& e) {
            CHECK(std::string(e.what()) == "tcp_timeout_error");
        }
    }
    CHECK(open_fd_count() == before);
    CHECK(member.is_connected());
    CHECK(member.port() == other.port);
    CHECK(*member.write("z\n", 2) == 2);
    auto line = vyrn::readline_from(member, 1024, true);
    REQUIRE_FALSE(line.is_error());
    CHECK(*line == "z\n");
    member.disconnect();

    tcp_client zero;
    // With 0 ms against the full queue, the connect still ends with tcp_timeout_error.
    CHECK_THROWS_AS(zero.connect(loopback, port, 0ms), vyrn::inet::tcp_timeout_error);

    for (int f : fillers)
        ::close(f);
    ::close(l);
}

TEST_CASE("dial, copy into a member, drop the original: the member keeps the socket") {
    one_shot_server srv(echo);
    tcp_client member;
    {
        tcp_client dialled = tcp_client::dial(loopback, srv.port, 300ms);
        // The copy shares the socket, so the connection outlives dialled leaving its scope.
        member = dialled;
    }
    CHECK(member.is_connected());
    CHECK_FALSE(member.is_closed());
    CHECK(*member.write("hello\n", 6) == 6);
    auto line = vyrn::readline_from(member, 1024, false);
    REQUIRE_FALSE(line.is_error());
    CHECK(*line == "hello");

    // A close through one copy is seen by the other, and wakes its reader.
    tcp_client reader = member;
    // got starts as a time-out, so only a read that really saw the close passes the is_closed
    // check.
    vyrn::read_result got = vyrn::input_error::timeout();
    std::thread t([&] {
        char b;
        got = reader.read(&b, 1);
    });
    // The pause lets the reader thread block in read before member disconnects.
    std::this_thread::sleep_for(50ms);
    // Disconnecting one copy closes the shared socket for every copy and wakes the reader blocked
    // on it with a closed error.
    CHECK(member.disconnect() == 0);
    t.join();
    REQUIRE(got.is_error());
    CHECK(got.error().is_closed());
    CHECK(reader.is_closed());
    CHECK_FALSE(reader.is_connected());
    CHECK(reader.disconnect() == 0);

    // The number may now go to another socket; the old copies never reach it.
    int other = ::socket(AF_INET, SOCK_STREAM, 0);
    REQUIRE(other >= 0);
    char b;
    CHECK(reader.read(&b, 1).is_error());
    CHECK_THROWS_AS(reader.write("x", 1), vyrn::inet::tcp_write_error);
    CHECK(::fcntl(other, F_GETFD) >= 0); // still open
    ::close(other);
}

TEST_CASE("no socket outlives the last client that holds it") {
    // The kernel completes connections into the backlog without accept, so
    // every descriptor counted below is a client's.
    uint16_t port = 0;
    int l = make_listener(16, &port);
    // doctest runs the case again from the top for each SUBCASE, so before is counted afresh each
    // time.
    const int before = open_fd_count();

    SUBCASE("dialled clients and their copies go out of scope") {
        for (int i = 0; i < 5; ++i) {
            tcp_client member;
            tcp_client copy = tcp_client::dial(loopback, port, 300ms);
            // Assigning a dialled client to member shares its socket, and the socket closes only
            // when both go out of scope at the end of the iteration.
            member = copy;
            CHECK(member.is_connected());
        }
    }
    SUBCASE("one client redialled: each connect lets the previous socket go") {
        tcp_client c;
        for (int i = 0; i < 5; ++i) {
            c.connect(loopback, port, 300ms);
            // Each connect lets the previous socket go when no copy holds it, so the count stays
            // one above before.
            CHECK(open_fd_count() == before + 1);
        }
    }
    SUBCASE("a redial leaves the old socket open for a copy that still holds it") {
        tcp_client c = tcp_client::dial(loopback, port, 300ms);
        tcp_client keeper = c;
        // Reassigning c drops its share of the first socket, but keeper still holds it, so two
        // sockets are open.
        c = tcp_client::dial(loopback, port, 300ms);
        CHECK(open_fd_count() == before + 2);
        CHECK(keeper.is_connected());
        CHECK_FALSE(keeper.is_closed());
        CHECK(keeper.fd() != c.fd());
    }
    // Once the subcase's clients have left scope, every socket they held is closed.
    CHECK(open_fd_count() == before);
    ::close(l);
}
