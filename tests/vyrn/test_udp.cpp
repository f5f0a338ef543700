/*
 * Tests of the UDP wrappers over loopback. For udp_broadcast_socket they cover send and receive
 * with the sender's address, the empty non-blocking receive, failure reporting, the broadcast
 * option and descriptor ownership. For udp_socket they cover send and receive with a netaddr.
 * local_port reads the port the kernel chose after a bind to 0, and limit_receive_wait caps each
 * blocking receive.
 */
#include <doctest/doctest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <vyrn/inet/udp.h>

#include "support/fd_capture.h"
#include "support/fd_count.h"

using vyrn::hostaddr;
using vyrn::inet::udp_broadcast_socket;

namespace {

uint16_t local_port(int64_t fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    REQUIRE(::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&sa), &len) == 0);
    return ntohs(sa.sin_port);
}

// A lost datagram then fails the test instead of hanging it.
void limit_receive_wait(int64_t fd) {
    // timeval {0, 300000} is 0 seconds plus 300000 microseconds, that is 300 ms.
    timeval tv{0, 300000};
    REQUIRE(::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0);
}

} // namespace

TEST_CASE("udp: a datagram to 127.0.0.1 arrives with its sender") {
    udp_broadcast_socket rx;
    rx.bind(0);
    limit_receive_wait(rx.fd());
    const uint16_t rx_port = local_port(rx.fd());
    udp_broadcast_socket tx;
    tx.bind(0);
    const uint16_t tx_port = local_port(tx.fd());

    CHECK(tx.sendto("hello", 5, "127.0.0.1", rx_port) == 5);
    // recvfrom returns the data, the sender's IP text and the sender's port together.
    auto [data, ip, port] = rx.recvfrom(65536);
    CHECK(data == "hello");
    CHECK(ip == "127.0.0.1");
    CHECK(port == tx_port);

    // An empty datagram has a real sender; octal parts are accepted.
    CHECK(tx.sendto("", 0, "0177.0.0.1", rx_port) == 0);
    auto [empty, ip2, port2] = rx.recvfrom(65536);
    CHECK(empty.empty());
    CHECK(ip2 == "127.0.0.1");
    CHECK(port2 == tx_port);

    // A receive smaller than the datagram keeps its first bytes.
    CHECK(tx.sendto("abcdef", 6, "127.0.0.1", rx_port) == 6);
    // The rest of the datagram beyond the 3 requested bytes is discarded, as with any UDP receive
    // into a short buffer.
    auto [cut, ip3, port3] = rx.recvfrom(3);
    CHECK(cut == "abc");
}

TEST_CASE("udp: nothing queued on a non-blocking socket gives the empty triple") {
    udp_broadcast_socket rx(0);
    // With nothing queued, the non-blocking receive returns empty data, an empty IP and port 0
    // instead of throwing.
    REQUIRE(rx.nonblock(true) == 1);
    auto [data, ip, port] = rx.recvfrom(65536);
    CHECK(data.empty());
    CHECK(ip.empty());
    CHECK(port == 0);
}

TEST_CASE("udp: failures") {
    udp_broadcast_socket s;
    // Standard error, descriptor 2, is captured from here on, so the messages printed by the calls
    // below can be checked.
    fd_capture cap(2);
    CHECK_THROWS_WITH_AS(s.sendto("x", 1, "not.an.address", 9), "sendto failed",
                         std::runtime_error);
    // An empty address also fails and throws the same error.
    CHECK_THROWS_WITH_AS(s.sendto("x", 1, "", 9), "sendto failed", std::runtime_error);

    // A port already taken: the failure is printed, not thrown.
    udp_broadcast_socket first(0);
    const uint16_t taken = local_port(first.fd());
    CHECK_NOTHROW(s.bind(taken));
    // The captured text holds what the failed sendto calls and the failed bind printed.
    std::string err = cap.text();
    CHECK(err.find("sendto") != std::string::npos);
    CHECK(err.find("bind") != std::string::npos);

    s.close();
    // Once closed, the socket throws on receive.
    CHECK_THROWS_WITH_AS(s.recvfrom(16), "recvfrom failed", std::runtime_error);
}

TEST_CASE("udp: allow_broadcast sets the option") {
    udp_broadcast_socket s;
    s.allow_broadcast();
    int on = 0;
    socklen_t len = sizeof on;
    REQUIRE(::getsockopt(static_cast<int>(s.fd()), SOL_SOCKET, SO_BROADCAST, &on, &len) == 0);
    CHECK(on == 1);
}

TEST_CASE("udp: the broadcast socket owns its handle, the plain ones do not") {
    const int before = open_fd_count();
    {
        udp_broadcast_socket s;
        for (int i = 0; i < 5; ++i)
            s.init(); // each new socket replaces and closes the one before
        // The five init calls leave exactly one open socket.
        CHECK(open_fd_count() == before + 1);
        s.close();
        CHECK(s.is_closed());
    } // the destructor's second close is harmless
    { udp_broadcast_socket s; }
    CHECK(open_fd_count() == before);

    int64_t kept = -1;
    {
        vyrn::inet::udp_socket u;
        // udp_socket's destructor leaves its descriptor open, so kept is still valid here and the
        // test closes it.
        kept = u.fd();
    }
    CHECK(::fcntl(static_cast<int>(kept), F_GETFD) >= 0);
    ::close(static_cast<int>(kept));
}

TEST_CASE("udp_socket sends and receives with the sender's address") {
    vyrn::inet::udp_socket rx(hostaddr("127.0.0.1"), 0);
    vyrn::inet::udp_socket tx(hostaddr("127.0.0.1"), 0);
    const uint16_t rx_port = local_port(rx.fd());
    limit_receive_wait(rx.fd());
    // sendto takes a hostaddr and a host-order port.
    CHECK(tx.sendto(hostaddr("127.0.0.1"), rx_port, "ping", 4) == 4);
    char buf[16];
    vyrn::inet::netaddr from;
    CHECK(rx.recvfrom(buf, sizeof buf, &from) == 4);
    CHECK(std::string(buf, 4) == "ping");
    CHECK(from.addr.to_string() == "127.0.0.1");
    // from is filled with the sender's address and its bound port.
    CHECK(from.port == local_port(tx.fd()));

    // ne_sendto takes the address and port already in network byte order, hence htonl and htons.
    CHECK(tx.ne_sendto(htonl(0x7F000001), htons(rx_port), "ne", 2) == 2);
    // A null netaddr pointer means the sender is not reported.
    CHECK(rx.recvfrom(buf, sizeof buf, nullptr) == 2);
    rx.close();
    tx.close();
}
