// Socket layer over the descriptor stream: the socket base, the TCP socket,
// the address-and-port pair and the TCP stream exceptions.
#pragma once

#include <cerrno>
#include <cstdint>
#include <exception>

#include <vyrn/inet/hostaddr.h>
#include <vyrn/io/file.h>

namespace vyrn::inet {

struct netaddr {
    netaddr() = default;
    netaddr(hostaddr a, uint16_t p) : addr(a), port(p) {}
    hostaddr addr;
    int32_t port = 0;
};

class tcp_stream_error : public std::exception {
public:
    const char* what() const noexcept override { return "tcp_stream_error"; }
};
class tcp_write_error : public tcp_stream_error {
public:
    const char* what() const noexcept override { return "tcp_write_error"; }
};
class tcp_connect_error : public tcp_stream_error {
public:
    const char* what() const noexcept override { return "tcp_connect_error"; }
};
class tcp_timeout_error : public tcp_stream_error {
public:
    const char* what() const noexcept override { return "tcp_timeout_error"; }
};
class tcp_disconnect_error : public tcp_stream_error {
public:
    const char* what() const noexcept override { return "tcp_disconnect_error"; }
};

// A socket handle held as the descriptor of vyrn::file. Copies share the
// handle: a close through one is seen by all. A TCP socket is also closed when
// the last copy that holds it ends; the plain datagram sockets are released
// only by close.
class socket : public vyrn::file {
public:
    socket() = default;
    ~socket() override = default;

    // Creates a socket whose handle replaces the descriptor (the previous one
    // is not closed). Failure: the system error on standard error with the
    // prefix "socket::init" and std::runtime_error("socket::init"), the
    // object unchanged.
    int init(int domain, int type, int proto);

    // 1 on success, 0 on failure.
    int nonblock(bool on);

    // The system call's result (0, or -1 with errno set).
    int connect(const hostaddr& addr, uint16_t port, int family);
    int bind(const hostaddr& addr, uint16_t port, int family);
    int listen(int n);

    // Shuts the socket down in both directions, closes the handle for every
    // copy and leaves the descriptor -1. A second close returns -1.
    int close() override;
    int close_socket();
    bool is_closed() const { return fd() < 0; }

    int nodelay(bool on);
    int dontroute(bool on);
    int reusing(bool on);

    // One system call each; the raw result is the value, never an error.
    expected<int64_t, output_error> send(const void* data, size_t n, int flags);
    expected<int64_t, input_error> recv(void* buf, size_t n, int flags);

protected:
    // init with a choice of ownership of the new handle.
    int create(int domain, int type, int proto, detail::fd_handle::ownership own);
    int set_int_option(int level, int name, int value);

    // Runs call(fd) with the descriptor held for the length of the call.
    // Without a socket it fails as the system would: -1 with errno EBADF.
    template <typename Call> auto with_fd(Call call) -> decltype(call(0)) {
        decltype(call(0)) r = -1;
        int err = EBADF;
        {
            detail::fd_use use(m_handle);
            if (use.fd >= 0) {
                r = call(static_cast<int>(use.fd));
                err = errno;
            }
        }
        errno = err; // giving the descriptor back must not hide the call's error
        return r;
    }
};

class tcp_socket : public socket {
public:
    tcp_socket() = default;
    tcp_socket(hostaddr addr, uint16_t port);

    // A new socket, owned by this object and its copies; the one held before
    // is let go (closed unless another copy still holds it).
    int init();
    int connect(hostaddr addr, uint16_t port);
    // The peer's address and port.
    netaddr getaddr();
};

} // namespace vyrn::inet
