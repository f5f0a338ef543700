#include <vyrn/inet/tcp_client.h>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include <vyrn/io/osutil.h>

namespace vyrn::inet {

using namespace std::chrono;

namespace {

// The outcome of a connection that went on in the background: 0 when it was
// made, else the error number.
int connect_outcome(int64_t fd) {
    int pending = 0;
    socklen_t len = sizeof pending;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ERROR, &pending, &len) < 0)
        return errno;
    return pending;
}

} // namespace

tcp_client::tcp_client(hostaddr addr, uint16_t port) {
    connect(addr, port);
}

int tcp_client::connect(hostaddr addr, uint16_t port, milliseconds timeout) {
    init(); // a socket held before stays open only for copies that still share it
    _addr = addr;
    _port = port;
    // Whatever goes wrong below, the socket made here is released again, so
    // that repeated failed dials leave no descriptor behind.
    auto give_up = [this](auto error) {
        close_socket();
        throw error;
    };
    if (!nonblock(true))
        give_up(tcp_connect_error());

    int rc = tcp_socket::connect(addr, port);
    if (rc < 0 && errno != EINPROGRESS && errno != EINTR)
        give_up(tcp_connect_error());

    int ready = 1;
    if (rc < 0) {
        if (timeout.count() < 0)
            timeout = milliseconds(0);
        ready = osutil::wait_for(fd(), POLLOUT, timeout);
        if (ready < 0) {
            osutil::report_system_error("tcp_client::connect");
            give_up(tcp_connect_error());
        }
        if (ready == 0)
            give_up(tcp_timeout_error());

        if (connect_outcome(fd()) != 0)
            give_up(tcp_connect_error());
    }
    if (!nonblock(false))
        give_up(tcp_connect_error());
    set_connected(true);
    return ready;
}

int tcp_client::connect(hostaddr addr, uint16_t port) {
    init();
    _addr = addr;
    _port = port;
    int rc = tcp_socket::connect(addr, port);
    if (rc < 0 && errno == EINTR) {
        // The connection goes on in the background: wait for its outcome.
        int err =
            osutil::wait_for(fd(), POLLOUT, nanoseconds(-1)) > 0 ? connect_outcome(fd()) : errno;
        rc = err ? -1 : 0;
        errno = err;
    }
    if (rc < 0) {
        osutil::report_system_error("tcp_client::connect");
        close_socket();
        throw tcp_connect_error();
    }
    set_connected(true);
    return rc;
}

tcp_client tcp_client::dial(hostaddr addr, uint16_t port, milliseconds timeout) {
    tcp_client c;
    c.connect(addr, port, timeout);
    return c;
}

read_result tcp_client::read(void* buf, size_t n) {
    detail::fd_use use(m_handle);
    if (use.fd < 0) {
        set_connected(false);
        return input_error::eof();
    }
    if (auto err = wait_for_input(use.fd)) {
        // A failed wait ends the connection; a time-out does not.
        if (!err->is_timeout())
            set_connected(false);
        return *err;
    }
    ssize_t r = osutil::restart_on_signal(
        [&] { return ::recv(static_cast<int>(use.fd), buf, osutil::clamp_count(n), 0); });
    if (r > 0)
        return static_cast<size_t>(r);
    // Nothing pending on a non-blocking socket: end of this pass for the
    // block reader, but the connection is fine.
    if (r < 0 && osutil::would_block(errno))
        return input_error::eof();
    set_connected(false);
    return input_error::eof();
}

write_result tcp_client::write(const void* data, size_t n) {
    detail::fd_use use(m_handle);
    auto p = static_cast<const char*>(data);
    size_t left = n;
    while (left > 0) {
        ssize_t r = -1;
        if (use.fd >= 0)
            r = osutil::restart_on_signal([&] {
                return ::send(static_cast<int>(use.fd), p, osutil::clamp_count(left), MSG_NOSIGNAL);
            });
        else
            errno = EBADF;
        if (r > 0) {
            p += r;
            left -= static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && osutil::would_block(errno)) {
            // A non-blocking socket with a full send buffer: wait for room.
            if (osutil::wait_for(use.fd, POLLOUT, nanoseconds(-1)) > 0)
                continue;
        }
        set_connected(false);
        osutil::report_system_error("tcp_client::write");
        throw tcp_write_error();
    }
    return n;
}

int tcp_client::disconnect() {
    if (!is_connected()) {
        // A connection lost to a read or write still holds its socket:
        // release it quietly. A client that never had one makes no call.
        if (!is_closed())
            close_socket();
        return 0;
    }
    int status = close();
    set_connected(false);
    if (status < 0)
        throw tcp_disconnect_error();
    return status;
}

} // namespace vyrn::inet
