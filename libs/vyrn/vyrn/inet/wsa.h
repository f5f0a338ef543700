// Start-up of the platform's socket layer. Windows needs WSAStartup before
// any socket call; POSIX needs nothing but SIGPIPE ignored, so that a write to
// a peer that has gone away reports an error instead of ending the process.
#pragma once

#include <cstdint>

namespace vyrn::inet {

// Returns 0 on success, else the platform's error code.
int socket_layer_startup(uint16_t version);

} // namespace vyrn::inet
