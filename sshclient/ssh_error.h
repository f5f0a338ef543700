// Errors of the SSH library: what failed (the kind), where (the endpoint, the
// remote command or the path), the system's or libssh2's code and its
// description. The text is built once from those fields.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace sshclient {

enum class ErrorKind {
    InvalidHost,       // the address is not a dotted IPv4 address
    ConnectionTimeout, // the TCP connection could not be made in time
    System,            // a system call on the connection failed
    Session,           // libssh2 could not make a session
    Handshake,         // the SSH handshake failed
    HostKey,           // the host key could not be checked or stored
    HostKeyMismatch,   // the controller's key differs from the stored one
    Authentication,    // the password was refused
    NotConnected,      // the operation needs a connected client
    Channel,           // a channel could not be opened
    Exec,              // the command could not be started
    Write,             // writing to the channel failed
    Read,              // reading standard output failed
    ReadErr,           // reading standard error failed
    Timeout,           // the controller did not answer in time
    Output,            // the output is not UTF-8 text without NUL bytes, or too long
    Status,            // a command ended with a non-zero exit status
    LocalFile,         // a local file could not be found or read
    Transfer,          // an SCP transfer failed
    Refused,           // the work would harm the controller and was not begun
    Unchanged,         // the work failed before it changed anything
    Busy,              // another run of the same work holds the controller
};

// The short description that connect logs, e.g. "Handshake failed".
const char* summary(ErrorKind kind);

struct SshError {
    ErrorKind kind = ErrorKind::System;
    std::string where;
    int code = 0;
    std::string detail;

    // "<where>: <detail> (<code>)", leaving out what is empty or zero.
    std::string text() const;
};

struct Done {};

template <typename T> class Result {
public:
    Result(T value) : _v(std::move(value)) {}
    Result(SshError error) : _v(std::move(error)) {}

    bool ok() const { return _v.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(_v); }
    const T& value() const { return std::get<0>(_v); }
    const SshError& error() const { return std::get<1>(_v); }

private:
    std::variant<T, SshError> _v;
};

using Status = Result<Done>;

} // namespace sshclient
