// Datagram sockets: the UDP broadcast socket with sender-aware receive, and
// plain datagram sockets over the socket base.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include <vyrn/inet/socket.h>

namespace vyrn::inet {

// An IPv4 UDP socket that owns its handle: the destructor closes it.
class udp_broadcast_socket : public socket {
public:
    // (datagram bytes, sender's dotted address, sender's port)
    using datagram = std::tuple<std::string, std::string, uint16_t>;

    udp_broadcast_socket();
    explicit udp_broadcast_socket(uint16_t port);
    ~udp_broadcast_socket() override;
    // Owning a handle, it is not copied: a copy's end would close the
    // socket under the original.
    udp_broadcast_socket(const udp_broadcast_socket&) = delete;
    udp_broadcast_socket& operator=(const udp_broadcast_socket&) = delete;

    // Creates a new socket; one held before is closed first.
    int init();
    // Binds to port on every local address. A failure is reported on
    // standard error and not thrown.
    void bind(uint16_t port);
    // Throws std::runtime_error("setsockopt failed").
    void allow_broadcast();
    // One datagram to ip:port (dotted text, octal and hexadecimal parts
    // accepted); the bytes sent. Throws std::runtime_error("sendto failed").
    int sendto(const void* data, size_t n, std::string ip, uint16_t port);
    int send_broadcast(const void* data, size_t n, uint16_t port);
    // One datagram of at most maxsize bytes with its sender; the empty triple
    // when none is waiting on a non-blocking socket. Throws
    // std::runtime_error("recvfrom failed") on other errors.
    datagram recvfrom(size_t maxsize);

private:
    int send_to_ne(const void* data, size_t n, uint32_t ne_addr, uint16_t port);
};

class datagramm_socket : public socket {
public:
    datagramm_socket(int domain, int type, int proto);

    // One datagram; the system call's result, no exception.
    int sendto(hostaddr addr, uint16_t port, const char* data, size_t n);
    // The same with address and port already in network order.
    int ne_sendto(uint32_t addr, uint16_t port, const char* data, size_t n);
    // One receive; with a result of 0 or more and from given, the sender's
    // address and port (host order) are stored there.
    int recvfrom(char* buf, size_t maxsize, netaddr* from);
};

class udp_socket : public datagramm_socket {
public:
    udp_socket();
    udp_socket(hostaddr addr, uint16_t port);
    int bind(hostaddr addr, uint16_t port);
};

// Reliably delivered messages; not every platform offers the kind, and
// creating one there throws the error of socket creation.
class rdm_socket : public datagramm_socket {
public:
    rdm_socket();
    rdm_socket(hostaddr addr, uint16_t port);
};

} // namespace vyrn::inet
