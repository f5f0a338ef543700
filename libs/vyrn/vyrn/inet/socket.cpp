/*
 * Wraps the POSIX socket calls for the socket and TCP socket classes. Each operation builds a
 * sockaddr_in or an option value and runs the system call through with_fd, which holds the shared
 * descriptor for the length of the call and keeps the call's errno. Creation adds close-on-exec
 * and installs the new descriptor with the chosen ownership: init borrows it and the TCP socket
 * owns it. Sends add MSG_NOSIGNAL, so a peer that has gone away gives an error rather than a
 * signal.
 */
#include <vyrn/inet/socket.h>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>

#include <vyrn/io/osutil.h>

namespace vyrn::inet {

namespace {

sockaddr_in make_sockaddr(const hostaddr& addr, uint16_t port, int family) {
    sockaddr_in sa;
    // Zeroing clears sin_zero and any padding before the fields are set.
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = static_cast<sa_family_t>(family);
    // Port and address are kept in host order and turned to network order here; port 80, for
    // example, is stored as the bytes 0x00 0x50.
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(addr.addr);
    return sa;
}

} // namespace

int socket::init(int domain, int type, int proto) {
    return create(domain, type, proto, detail::fd_handle::borrowed);
}

int socket::create(int domain, int type, int proto, detail::fd_handle::ownership own) {
    // SOCK_CLOEXEC keeps the descriptor from passing into programs started with exec.
    int fd = ::socket(domain, type | SOCK_CLOEXEC, proto);
    if (fd < 0) {
        osutil::report_system_error("socket::init");
        throw std::runtime_error("socket::init");
    }
    // The handle is replaced only after the call succeeds, so a throw above leaves the object as
    // it was.
    set_fd(fd, own);
    return fd;
}

int socket::nonblock(bool on) {
    detail::fd_use use(m_handle);
    // Without a socket the result is 0, the same as a failed change.
    if (use.fd < 0)
        return 0;
    return osutil::nonblock(use.fd, on);
}

int socket::connect(const hostaddr& addr, uint16_t port, int family) {
    sockaddr_in sa = make_sockaddr(addr, port, family);
    return with_fd(
        [&](int fd) { return ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa); });
}

int socket::bind(const hostaddr& addr, uint16_t port, int family) {
    sockaddr_in sa = make_sockaddr(addr, port, family);
    return with_fd([&](int fd) { return ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa); });
}

int socket::listen(int n) {
    return with_fd([n](int fd) { return ::listen(fd, n); });
}

int socket::close() {
    return close_socket();
}

int socket::close_socket() {
    // Without a handle this fails as the system close would on a bad descriptor.
    if (!m_handle) {
        errno = EBADF;
        return -1;
    }
    // true asks for a shutdown before the close, which wakes calls of other copies that are
    // blocked on the socket.
    return m_handle->close(true);
}

int socket::set_int_option(int level, int name, int value) {
    return with_fd([&](int fd) { return ::setsockopt(fd, level, name, &value, sizeof value); });
}

int socket::nodelay(bool on) {
    return set_int_option(IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}
int socket::dontroute(bool on) {
    return set_int_option(SOL_SOCKET, SO_DONTROUTE, on ? 1 : 0);
}
int socket::reusing(bool on) {
    return set_int_option(SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}

expected<int64_t, output_error> socket::send(const void* data, size_t n, int flags) {
    // The system call's result, -1 included, becomes the value and never the error.
    return int64_t(with_fd(
        [&](int fd) { return ::send(fd, data, osutil::clamp_count(n), flags | MSG_NOSIGNAL); }));
}

expected<int64_t, input_error> socket::recv(void* buf, size_t n, int flags) {
    return int64_t(with_fd([&](int fd) { return ::recv(fd, buf, osutil::clamp_count(n), flags); }));
}

tcp_socket::tcp_socket(hostaddr addr, uint16_t port) {
    init();
    connect(addr, port);
}

int tcp_socket::init() {
    // A TCP socket closes with the last copy that holds it; a handle held
    // before is let go here and closed the same way.
    return create(AF_INET, SOCK_STREAM, IPPROTO_TCP, detail::fd_handle::owned);
}

int tcp_socket::connect(hostaddr addr, uint16_t port) {
    int rc = socket::connect(addr, port, AF_INET);
    int err = errno; // the caller looks at the connect's error, not the option's
    // The option's own result is dropped.
    reusing(true);
    errno = err;
    return rc;
}

netaddr tcp_socket::getaddr() {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    socklen_t len = sizeof sa;
    auto peer = [&](int fd) { return ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len); };
    // With no peer or no socket, the default netaddr is returned: address 0, port 0.
    if (with_fd(peer) < 0)
        return netaddr();
    return netaddr(hostaddr(ntohl(sa.sin_addr.s_addr)), ntohs(sa.sin_port));
}

} // namespace vyrn::inet
