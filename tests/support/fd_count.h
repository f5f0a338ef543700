// Number of open descriptors of this process, to show that repeated failures
// leak none.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

#include <doctest/doctest.h>

inline int open_fd_count() {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    REQUIRE(d);
    while (::readdir(d))
        ++n;
    ::closedir(d);
    return n;
}

// Number of this process's TCP sockets whose peer is the given port: the
// client ends of links to a server in the same process. The server's own
// descriptors (accepted sockets, which it closes on its own schedule) do not
// count, so the figure does not move with how fast the server tidies up.
inline int sockets_to_port(unsigned short port) {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    REQUIRE(d);
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        if (::getpeername(std::atoi(e->d_name), reinterpret_cast<sockaddr*>(&peer), &size) != 0)
            continue;
        if (peer.ss_family == AF_INET &&
            ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port) == port)
            ++n;
        else if (peer.ss_family == AF_INET6 &&
                 ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port) == port)
            ++n;
    }
    ::closedir(d);
    return n;
}
