// A peer that is not an SSH server: it answers every connection on the given
// address and port with an HTTP error line and closes it.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <address> <port>\n", argv[0]);
        return 2;
    }
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
    if (::inet_pton(AF_INET, argv[1], &sa.sin_addr) != 1 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listener, 16) != 0) {
        std::perror("banner");
        return 1;
    }
    static const char reply[] = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n";
    for (;;) {
        int c = ::accept(listener, nullptr, nullptr);
        if (c < 0)
            continue;
        (void)!::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
    }
}
