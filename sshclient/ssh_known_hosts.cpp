#include "ssh_known_hosts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include <libssh2.h>
#include <openssl/evp.h>
#include <quelt/util/base64.h>

namespace sshclient {

namespace {

std::mutex& file_mutex() {
    static std::mutex m;
    return m;
}

int knownhost_key_type(int hostkey_type) {
    switch (hostkey_type) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return LIBSSH2_KNOWNHOST_KEY_ED25519;
    default:
        return LIBSSH2_KNOWNHOST_KEY_UNKNOWN;
    }
}

// The name a known-hosts file gives the host: "[host]:port" off port 22.
std::string entry_name(const std::string& host, uint16_t port) {
    return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

SshError file_error(const std::string& path, std::string detail, int code = 0) {
    return SshError{ErrorKind::HostKey, "known hosts " + path, code, std::move(detail)};
}

} // namespace

std::string key_fingerprint(std::string_view blob) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(blob.data(), blob.size(), digest, &len, EVP_sha256(), nullptr) != 1)
        return "SHA256:?";
    std::string b64 = quelt::base64_encode(digest, len);
    while (!b64.empty() && b64.back() == '=')
        b64.pop_back();
    return "SHA256:" + b64;
}

Result<HostKeyOutcome> trust_on_first_use(LIBSSH2_SESSION* session, const std::string& path,
                                          const std::string& host, uint16_t port,
                                          std::string_view blob, int type) {
    HostKeyOutcome outcome;
    outcome.fingerprint = key_fingerprint(blob);
    if (path.empty())
        return file_error(path, "no known-hosts file given: the host key cannot be checked");
    const int key_type = knownhost_key_type(type);
    if (key_type == LIBSSH2_KNOWNHOST_KEY_UNKNOWN)
        return file_error(path, "unknown host key type " + std::to_string(type));

    std::lock_guard<std::mutex> lock(file_mutex());
    std::unique_ptr<LIBSSH2_KNOWNHOSTS, void (*)(LIBSSH2_KNOWNHOSTS*)> hosts(
        libssh2_knownhost_init(session), libssh2_knownhost_free);
    if (!hosts)
        return file_error(path, "no known-hosts store");
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        // A file that cannot be read in full is never rewritten: its other
        // entries would be lost.
        if (libssh2_knownhost_readfile(hosts.get(), path.c_str(), LIBSSH2_KNOWNHOST_FILE_OPENSSH) <
            0)
            return file_error(path, "cannot be read");
    } else if (errno != ENOENT) {
        return file_error(path, std::strerror(errno), errno);
    }

    const int typemask = LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | key_type;
    libssh2_knownhost* found = nullptr;
    int check = libssh2_knownhost_checkp(hosts.get(), host.c_str(), port, blob.data(), blob.size(),
                                         typemask, &found);
    switch (check) {
    case LIBSSH2_KNOWNHOST_CHECK_MATCH:
        return outcome;
    case LIBSSH2_KNOWNHOST_CHECK_MISMATCH: {
        std::string stored = found && found->key
                                 ? key_fingerprint(quelt::base64_decode(found->key))
                                 : std::string("SHA256:?");
        return SshError{ErrorKind::HostKeyMismatch, entry_name(host, port), 0,
                        "host key mismatch: " + path + " holds " + stored + ", the host offers " +
                            outcome.fingerprint};
    }
    case LIBSSH2_KNOWNHOST_CHECK_NOTFOUND:
        break;
    default:
        return file_error(path, "the host key cannot be checked");
    }

    const std::string name = entry_name(host, port);
    if (libssh2_knownhost_addc(hosts.get(), name.c_str(), nullptr, blob.data(), blob.size(),
                               nullptr, 0, typemask, nullptr) != 0)
        return file_error(path, "cannot add " + name);
    const std::string temporary = path + ".new";
    if (libssh2_knownhost_writefile(hosts.get(), temporary.c_str(),
                                    LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0) {
        std::remove(temporary.c_str());
        return file_error(temporary, "cannot be written");
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        int err = errno;
        std::remove(temporary.c_str());
        return file_error(path, std::strerror(err), err);
    }
    outcome.stored = true;
    return outcome;
}

} // namespace sshclient
