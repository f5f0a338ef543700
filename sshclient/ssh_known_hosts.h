// Trust on first use for host keys, kept in an OpenSSH known-hosts file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ssh_error.h"

typedef struct _LIBSSH2_SESSION LIBSSH2_SESSION;

namespace sshclient {

struct HostKeyOutcome {
    bool stored = false;     // seen for the first time and now stored
    std::string fingerprint; // the offered key's "SHA256:..." fingerprint
};

// The OpenSSH fingerprint of a public key blob: "SHA256:" and the Base64 of
// its SHA-256 digest without padding.
std::string key_fingerprint(std::string_view blob);

// Refuses a known-hosts file that holds what libssh2's reader would take
// wrongly: markers ("@revoked", "@cert-authority"), which it reads as host
// names, and host patterns with "*", "?" or a leading "!", which it compares
// as plain names, so that a revoked key or a negated host could pass and a
// host under a pattern look new. The error's detail names the file and the
// line. A missing file is fine; one that cannot be read is left to
// trust_on_first_use.
//
// The file is read here, and by the two functions below, whole (at most
// 16 MiB) and handed to libssh2 a line at a time: a line ending in CR LF
// loses its CR, and a long line stays one line, as OpenSSH reads them.
Status check_known_hosts_lines(const std::string& path);

// The host key algorithms for session's handshake with host and port, those
// of the key types the file path holds for the host first, so that a known
// host is asked for a key that can be checked; empty when the file holds
// none for it (the handshake's own order then stands).
std::string preferred_host_key_methods(LIBSSH2_SESSION* session, const std::string& path,
                                       const std::string& host, uint16_t port);

// Checks the key that session's server offered (blob of libssh2 key type
// type) for host and port against the file path. A host that the file does
// not name is added to it (the file is made when missing and replaced as a
// whole, readable by its owner only, so a reader never sees half of it).
// Errors: HostKeyMismatch when the file holds keys for the host and none of
// them is this one, of whatever type (its detail names both fingerprints),
// HostKey when the file cannot be read or written or no path is given. Calls
// from several threads are taken one at a time.
Result<HostKeyOutcome> trust_on_first_use(LIBSSH2_SESSION* session, const std::string& path,
                                          const std::string& host, uint16_t port,
                                          std::string_view blob, int type);

} // namespace sshclient
