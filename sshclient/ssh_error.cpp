/*
 * Maps each error kind to its short description and builds an SshError's text from where, detail
 * and code, falling back to the kind's description when both strings are empty.
 */
#include "ssh_error.h"

namespace sshclient {

const char* summary(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::InvalidHost:
        return "Invalid host";
    case ErrorKind::ConnectionTimeout:
        return "Connection timeout";
    case ErrorKind::System:
        return "System error";
    case ErrorKind::Session:
        return "Session failed";
    case ErrorKind::Handshake:
        return "Handshake failed";
    case ErrorKind::HostKey:
        return "Host key check failed";
    case ErrorKind::HostKeyMismatch:
        return "Host key mismatch";
    case ErrorKind::Authentication:
        return "Authentication failed";
    case ErrorKind::NotConnected:
        return "Not connected";
    case ErrorKind::Channel:
        return "Error creating channel";
    case ErrorKind::Exec:
        return "Error executing command";
    case ErrorKind::Write:
        return "Error writing stdin";
    case ErrorKind::Read:
        return "Error reading stdout";
    case ErrorKind::ReadErr:
        return "Error reading stderr";
    case ErrorKind::Timeout:
        return "Timeout";
    case ErrorKind::Output:
        return "Output is not text";
    case ErrorKind::Status:
        return "Command failed";
    case ErrorKind::LocalFile:
        return "Local file error";
    case ErrorKind::Transfer:
        return "Transfer failed";
    case ErrorKind::Refused:
        return "Refused";
    case ErrorKind::Unchanged:
        return "Failed, nothing changed";
    case ErrorKind::Busy:
        return "Busy";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an int.
    return "Error";
}

std::string SshError::text() const {
    std::string s = where;
    if (!detail.empty()) {
        // The separator goes in only after a non-empty where, so a lone detail has no leading
        // colon.
        if (!s.empty())
            s += ": ";
        s += detail;
    }
    if (s.empty())
        s = summary(kind);
    // The code follows even the summary: kind System, code 13, empty strings gives "System error
    // (13)".
    if (code != 0)
        s += " (" + std::to_string(code) + ")";
    return s;
}

} // namespace sshclient
