// Whether this process may send to 255.255.255.255: only inside a network
// namespace whose one interface is lo (the one scripts/test.sh makes), where
// a broadcast cannot leave the machine. There the broadcast address must be
// routed to lo; root adds that route when it is missing (the namespace is
// this test run's own). Anywhere else nothing may be sent and the test is
// skipped:
//
//     SKIP_UNLESS_PRIVATE_BROADCAST();
#pragma once

#include <doctest/doctest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace private_broadcast {

inline std::vector<std::string> interfaces() {
    std::vector<std::string> names;
    std::ifstream dev("/proc/self/net/dev");
    std::string line;
    for (int n = 0; std::getline(dev, line); ++n) {
        const size_t colon = line.find(':');
        if (n < 2 || colon == std::string::npos)
            continue;
        const size_t start = line.find_first_not_of(' ');
        names.push_back(line.substr(start, colon - start));
    }
    return names;
}

// Asks for a route to the broadcast address without sending anything: a
// datagram socket's connect only looks the route up.
inline bool broadcastRouted() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return ok;
}

// True when broadcasts stay in this namespace; otherwise the reason.
inline bool available(std::string* why) {
    const std::vector<std::string> names = interfaces();
    if (names != std::vector<std::string>{"lo"}) {
        *why = "this network namespace has other interfaces than lo (run scripts/test.sh as root)";
        return false;
    }
    if (!broadcastRouted() && ::geteuid() == 0)
        (void)std::system(
            "ip route replace broadcast 255.255.255.255 dev lo table local src 127.0.0.1");
    if (!broadcastRouted()) {
        *why = "255.255.255.255 has no route to lo in this namespace";
        return false;
    }
    return true;
}

} // namespace private_broadcast

#define SKIP_UNLESS_PRIVATE_BROADCAST()                                                            \
    do {                                                                                           \
        std::string why_;                                                                          \
        if (!private_broadcast::available(&why_)) {                                                \
            MESSAGE("skipped: " << why_);                                                          \
            return;                                                                                \
        }                                                                                          \
    } while (false)
