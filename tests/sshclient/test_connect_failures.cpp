// Connect failures that need no SSH server: a bad address, a closed port, a
// listener that never accepts, a peer that does not speak SSH.
#include <doctest/doctest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <libssh2.h>
#include "sshclient/ssh_client.h"
#include "sshclient/sshclient.h"

#include "support/console_capture.h"
#include "support/ssh_reports.h"

namespace {

// A listening socket on 127.0.0.1 and an ephemeral port, closed when it goes.
struct Listener {
    int fd = -1;
    uint16_t port = 0;

    // The zeroed address leaves port 0, so bind picks an ephemeral port, which getsockname reads
    // back. backlog goes straight to listen.
    explicit Listener(int backlog) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        REQUIRE(fd >= 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        REQUIRE(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0);
        REQUIRE(::listen(fd, backlog) == 0);
        socklen_t len = sizeof sa;
        REQUIRE(::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0);
        port = ntohs(sa.sin_port);
    }
    ~Listener() { ::close(fd); }
};

struct Attempt {
    int result;
    std::string log;
    std::vector<float> progress;
    std::string console;
};

// Connects with a fixed user and password and a known-hosts path that does not exist, then
// destroys the handle. The result, reports and console text collected during the call are returned
// together.
Attempt connect_to(const char* host, uint16_t port) {
    SshReports reports;
    ConsoleCapture console;
    SshClientHandle h = ssh_client_create();
    int result = ssh_client_connect(h, host, port, "tolvar", "s3cret-pass", "/nonexistent/kh");
    ssh_client_destroy(h);
    return Attempt{result, reports.log(), reports.progress(), console.text};
}

} // namespace

TEST_CASE("an address that is not dotted IPv4 fails before any connection") {
    // A three-part address, an octet over 255, a host name and an IPv6 address must all fail with
    // 1 before any network step.
    for (const char* host : {"192.168.1", "192.168.1.300", "controller.local", "::1"}) {
        CAPTURE(host);
        Attempt a = connect_to(host, 22);
        CHECK(a.result == 1);
        CHECK(a.log == "Invalid host\n");
        CHECK(a.progress.empty());
        CHECK(a.console.find("Error: Invalid host\n") != std::string::npos);
    }
}

TEST_CASE("the console shows the connect without the password") {
    Attempt a = connect_to("192.168.1", 22);
    // rfind at position 0 tests that the console text starts with this line, where the password
    // shows as ***.
    CHECK(a.console.rfind("Connecting to 192.168.1 : 22 as tolvar (pass):***\n", 0) == 0);
    CHECK(a.console.find("s3cret-pass") == std::string::npos);
}

TEST_CASE("a closed port fails as a connection time-out") {
    uint16_t port;
    {
        // Closing the listener at the end of this block leaves its port with nobody listening.
        Listener gone(1);
        port = gone.port;
    }
    Attempt a = connect_to("127.0.0.1", port);
    CHECK(a.result == 1);
    // The refusal reaches the reports as "Connection timeout", while the console names the refusal
    // itself.
    CHECK(a.log == "Connection timeout\n");
    CHECK(a.progress.empty());
    CHECK(a.console.find("Connection refused") != std::string::npos);
}

TEST_CASE("a listener that never accepts ends the connect after its time-out") {
    // With its queue full, the kernel drops further connection requests.
    Listener full(0);
    std::vector<int> queued;
    for (int i = 0; i < 8; ++i) {
        // Non-blocking, so each connect returns at once; its result is ignored because the queued
        // sockets only need to fill the queue.
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(full.port);
        ::connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        queued.push_back(c);
    }
    Attempt a = connect_to("127.0.0.1", full.port);
    // The queued sockets are closed only after the attempt, keeping the queue full throughout.
    for (int c : queued)
        ::close(c);
    CHECK(a.result == 1);
    CHECK(a.log == "Connection timeout\n");
    CHECK(a.console.find("timed out") != std::string::npos);
}

TEST_CASE("a peer that does not speak SSH fails the handshake") {
    Listener l(4);
    // Accepts one connection and answers with an HTTP line; sizeof reply - 1 leaves out the
    // terminating NUL. MSG_NOSIGNAL keeps a closed client from raising SIGPIPE.
    std::thread peer([&] {
        int c = ::accept(l.fd, nullptr, nullptr);
        if (c < 0)
            return;
        static const char reply[] = "HTTP/1.1 400 Bad Request\r\n\r\n";
        (void)!::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
    });
    Attempt a = connect_to("127.0.0.1", l.port);
    peer.join();
    CHECK(a.result == 1);
    CHECK(a.log == "Handshake failed\n");
    // The value 10 is reported once, before the handshake fails.
    CHECK(a.progress == std::vector<float>{10});
    CHECK(a.console.find("Error: Handshake failed\n") != std::string::npos);
}

TEST_CASE("a peer that accepts and stays silent fails the handshake after the time-out") {
    Listener silent(4); // the kernel accepts; nobody ever answers
    auto client = sshclient::SshClient::create();
    REQUIRE(client);
    // A 300 ms time-out keeps the wait short; the failure must come back as a Handshake error with
    // libssh2's time-out code.
    client.value()->set_timeout(std::chrono::milliseconds(300));
    SshReports reports;
    auto connected =
        client.value()->connect("127.0.0.1", silent.port, "tolvar", "x", "/nonexistent");
    REQUIRE_FALSE(connected);
    CHECK(connected.error().kind == sshclient::ErrorKind::Handshake);
    CHECK(connected.error().code == LIBSSH2_ERROR_TIMEOUT);
    CHECK(reports.progress() == std::vector<float>{10});
}
