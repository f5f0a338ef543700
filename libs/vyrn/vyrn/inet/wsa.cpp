/*
 * Starts the socket layer: WSAStartup on Windows; elsewhere SIGPIPE is ignored and 0 is returned.
 */
#include <vyrn/inet/wsa.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <csignal>
#endif

namespace vyrn::inet {

int socket_layer_startup(uint16_t version) {
#ifdef _WIN32
    WSADATA data;
    return WSAStartup(version, &data);
#else
    (void)version;
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
#endif
}

} // namespace vyrn::inet
