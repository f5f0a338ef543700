/*
 * Implements the datagram sockets. The broadcast socket owns its handle, reports failures on
 * standard error and throws. The plain datagram, UDP and RDM sockets return the system call's
 * result. Both kinds use the sockaddr_in helpers, which take address and port already in network
 * order, and send and receive through osutil::restart_on_signal inside with_fd, so the descriptor
 * is held for each call. The broadcast socket closes any earlier socket before it creates one, and
 * closes again in its destructor.
 */
#include <vyrn/inet/udp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>

#include <vyrn/io/osutil.h>
#include <vyrn/io/stream.h>

namespace vyrn::inet {

namespace {

sockaddr_in ne_sockaddr(uint32_t ne_addr, uint16_t ne_port) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    // Both values are stored as given, so callers convert to network order first, as send_to_ne
    // does for the port.
    sa.sin_addr.s_addr = ne_addr;
    sa.sin_port = ne_port;
    return sa;
}

int send_datagram(int fd, const void* data, size_t n, const sockaddr_in& to) {
    return static_cast<int>(osutil::restart_on_signal([&] {
        return ::sendto(fd, data, osutil::clamp_count(n), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }));
}

int receive_datagram(int fd, void* buf, size_t n, sockaddr_in* from) {
    // The sender is zeroed first so that it has a defined value when the receive fails.
    std::memset(from, 0, sizeof *from);
    socklen_t len = sizeof *from;
    return static_cast<int>(osutil::restart_on_signal([&] {
        return ::recvfrom(fd, buf, osutil::clamp_count(n), 0, reinterpret_cast<sockaddr*>(from),
                          &len);
    }));
}

} // namespace

udp_broadcast_socket::udp_broadcast_socket() {
    init();
}

udp_broadcast_socket::udp_broadcast_socket(uint16_t port) {
    init();
    bind(port);
}

udp_broadcast_socket::~udp_broadcast_socket() {
    // Closing only an open socket keeps the destructor from a close that would just fail with
    // EBADF.
    if (!is_closed())
        close();
}

int udp_broadcast_socket::init() {
    // socket::init makes a borrowed handle, which its end never closes, so the earlier socket has
    // to be closed here.
    if (!is_closed())
        close();
    return socket::init(AF_INET, SOCK_DGRAM, 0);
}

void udp_broadcast_socket::bind(uint16_t port) {
    // INADDR_ANY is 0, so the wildcard address is the same in either byte order.
    if (socket::bind(hostaddr(INADDR_ANY), port, AF_INET) < 0)
        osutil::report_system_error("udp_broadcast_socket::bind");
}

void udp_broadcast_socket::allow_broadcast() {
    if (set_int_option(SOL_SOCKET, SO_BROADCAST, 1) < 0)
        throw std::runtime_error("setsockopt failed");
}

int udp_broadcast_socket::send_to_ne(const void* data, size_t n, uint32_t ne_addr, uint16_t port) {
    // Only the port is converted; ne_addr already comes in network order from inet_aton or htonl.
    const sockaddr_in to = ne_sockaddr(ne_addr, htons(port));
    int r = with_fd([&](int fd) { return send_datagram(fd, data, n, to); });
    if (r < 0) {
        osutil::report_system_error("sendto");
        throw std::runtime_error("sendto failed");
    }
    return r;
}

int udp_broadcast_socket::sendto(const void* data, size_t n, std::string ip, uint16_t port) {
    // inet_aton, unlike inet_addr, tells a malformed text from the valid
    // 255.255.255.255, so a typing error can never turn into a broadcast.
    in_addr a;
    // inet_aton returns 0 for text it cannot parse.
    if (::inet_aton(ip.c_str(), &a) == 0) {
        const std::string line = "sendto: invalid address \"" + ip + "\"\n";
        vyrn::cerr.write(line.data(), line.size());
        throw std::runtime_error("sendto failed");
    }
    return send_to_ne(data, n, a.s_addr, port);
}

int udp_broadcast_socket::send_broadcast(const void* data, size_t n, uint16_t port) {
    // The limited broadcast address; the system refuses to send to it unless allow_broadcast set
    // SO_BROADCAST first.
    return send_to_ne(data, n, htonl(INADDR_BROADCAST), port);
}

udp_broadcast_socket::datagram udp_broadcast_socket::recvfrom(size_t maxsize) {
    // The string is sized to maxsize so the receive can write into it, and is then cut to the
    // datagram's length.
    std::string data(maxsize, '\0');
    sockaddr_in from;
    errno = 0;
    int r = with_fd([&](int fd) { return receive_datagram(fd, data.data(), maxsize, &from); });
    // errno is saved at once, before inet_ntop or the tuple's construction can change it.
    const int err = errno;
    if (r >= 0) {
        data.resize(static_cast<size_t>(r));
        // A failed inet_ntop leaves the sender's text empty.
        char text[INET_ADDRSTRLEN] = {0};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        return datagram(std::move(data), text, ntohs(from.sin_port));
    }
    // A would-block error means nothing was waiting on a non-blocking socket, so the empty triple
    // is returned rather than an exception.
    if (osutil::would_block(err) || err == 0)
        return datagram(std::string(), std::string(), 0);
    throw std::runtime_error("recvfrom failed");
}

datagramm_socket::datagramm_socket(int domain, int type, int proto) {
    // A failed creation throws the std::runtime_error of socket::init. The handle is borrowed, so
    // only close releases it.
    socket::init(domain, type, proto);
}

int datagramm_socket::sendto(hostaddr addr, uint16_t port, const char* data, size_t n) {
    // Host-order values are converted here, because ne_sendto expects network order.
    return ne_sendto(htonl(addr.addr), htons(port), data, n);
}

int datagramm_socket::ne_sendto(uint32_t addr, uint16_t port, const char* data, size_t n) {
    const sockaddr_in to = ne_sockaddr(addr, port);
    return with_fd([&](int fd) { return send_datagram(fd, data, n, to); });
}

int datagramm_socket::recvfrom(char* buf, size_t maxsize, netaddr* from) {
    sockaddr_in sa;
    int r = with_fd([&](int fd) { return receive_datagram(fd, buf, maxsize, &sa); });
    // from is filled only after a successful receive, and only when it is not null.
    if (r >= 0 && from)
        *from = netaddr(hostaddr(ntohl(sa.sin_addr.s_addr)), ntohs(sa.sin_port));
    return r;
}

udp_socket::udp_socket() : datagramm_socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP) {}

udp_socket::udp_socket(hostaddr addr, uint16_t port) : udp_socket() {
    // The result of the bind is dropped, so a failure leaves the socket unbound without an error.
    bind(addr, port);
}

int udp_socket::bind(hostaddr addr, uint16_t port) {
    return socket::bind(addr, port, AF_INET);
}

rdm_socket::rdm_socket() : datagramm_socket(AF_INET, SOCK_RDM, 0) {}

rdm_socket::rdm_socket(hostaddr addr, uint16_t port) : rdm_socket() {
    // As with the UDP socket, a failed bind is not reported.
    socket::bind(addr, port, AF_INET);
}

} // namespace vyrn::inet
