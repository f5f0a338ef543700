// Blocking TCP client with a connect time-out; a byte stream for the line
// readers and the printing functions.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <vyrn/inet/socket.h>

namespace vyrn::inet {

// Copies of a client share one socket and its connection state: a close,
// disconnect or lost connection seen through one copy is seen by all. The
// socket closes when the last copy holding it ends, or when that copy
// connects anew.
class tcp_client : public tcp_socket {
public:
    tcp_client() = default;
    // Connects without a time-out (see the blocking connect).
    tcp_client(hostaddr addr, uint16_t port);
    ~tcp_client() override = default;

    // Opens a new connection, waiting at most timeout for it. Returns a
    // positive number; throws tcp_timeout_error, tcp_connect_error or the
    // std::runtime_error of socket creation. A failed attempt closes the
    // socket it created.
    int connect(hostaddr addr, uint16_t port, std::chrono::milliseconds timeout);
    // Connects without a time-out; throws tcp_connect_error on failure.
    int connect(hostaddr addr, uint16_t port);

    static tcp_client dial(hostaddr addr, uint16_t port, std::chrono::milliseconds timeout);

    // One receive of at most n bytes. With an input time-out above 0 it waits
    // at most that long and then returns the time-out error, still connected.
    // End of stream (the peer closed, or an error) marks the client
    // disconnected; no data yet on a non-blocking socket returns end of
    // stream too, but leaves it connected.
    read_result read(void* buf, size_t n) override;
    // Sends all n bytes; throws tcp_write_error when that fails.
    write_result write(const void* data, size_t n) override;

    // Closes the connection; 0 or the close status, tcp_disconnect_error when
    // the close fails. A client that is not connected returns 0.
    int disconnect();

    bool is_connected() const { return m_handle && m_handle->connected; }
    bool connected() const { return is_connected(); }
    std::string ip() const { return _addr.to_string(); }
    uint16_t port() const { return _port; }

private:
    void set_connected(bool on) {
        if (m_handle)
            m_handle->connected = on;
    }

    hostaddr _addr;
    uint16_t _port = 0;
};

} // namespace vyrn::inet
