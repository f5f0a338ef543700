#include "ssh_known_hosts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Writes every entry of hosts as the new file path, made readable by its
// owner only before anything is written to it.
bool write_owner_only(LIBSSH2_KNOWNHOSTS* hosts, const std::string& path) {
    std::string text;
    libssh2_knownhost* entry = nullptr;
    std::vector<char> line(4096);
    while (libssh2_knownhost_get(hosts, &entry, entry) == 0) {
        size_t length = 0;
        int written = libssh2_knownhost_writeline(hosts, entry, line.data(), line.size(), &length,
                                                  LIBSSH2_KNOWNHOST_FILE_OPENSSH);
        if (written == LIBSSH2_ERROR_BUFFER_TOO_SMALL && length >= line.size()) {
            line.resize(length + 1);
            written = libssh2_knownhost_writeline(hosts, entry, line.data(), line.size(), &length,
                                                  LIBSSH2_KNOWNHOST_FILE_OPENSSH);
        }
        if (written != 0)
            return false;
        text.append(line.data(), length);
    }
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// The handshake's names of the host key algorithms, by the key types of a
// known-hosts file, in the order a handshake prefers them.
struct KeyMethod {
    int key_type;
    const char* method;
};
const KeyMethod key_methods[] = {
    {LIBSSH2_KNOWNHOST_KEY_ED25519, "ssh-ed25519"},
    {LIBSSH2_KNOWNHOST_KEY_ECDSA_256, "ecdsa-sha2-nistp256"},
    {LIBSSH2_KNOWNHOST_KEY_ECDSA_384, "ecdsa-sha2-nistp384"},
    {LIBSSH2_KNOWNHOST_KEY_ECDSA_521, "ecdsa-sha2-nistp521"},
    {LIBSSH2_KNOWNHOST_KEY_SSHRSA, "rsa-sha2-512"},
    {LIBSSH2_KNOWNHOST_KEY_SSHRSA, "rsa-sha2-256"},
    {LIBSSH2_KNOWNHOST_KEY_SSHRSA, "ssh-rsa"},
    {LIBSSH2_KNOWNHOST_KEY_SSHDSS, "ssh-dss"},
};

// The host key algorithms that session's libssh2 was built with.
std::set<std::string> supported_host_key_methods(LIBSSH2_SESSION* session) {
    std::set<std::string> names;
    const char** algorithms = nullptr;
    const int count = libssh2_session_supported_algs(session, LIBSSH2_METHOD_HOSTKEY, &algorithms);
    for (int i = 0; i < count; ++i)
        names.insert(algorithms[i]);
    if (count > 0)
        libssh2_free(session, algorithms);
    return names;
}

// A known-hosts file is at most this long: it holds a line per host.
constexpr size_t max_known_hosts_bytes = 16 << 20;

// The file's lines, each without its line end: a line feed, or a carriage
// return and a line feed as an editor on Windows writes them (libssh2 would
// keep the carriage return in the key, which then never matches). Read
// whole, so that no line is cut where libssh2's own reader cuts one (at 4091
// bytes) and a comment's end becomes an entry of its own. No file: no
// lines.
Result<std::vector<std::string>> read_known_hosts(const std::string& path) {
    std::vector<std::string> lines;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return lines;
        return file_error(path, std::strerror(errno), errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return file_error(path, std::strerror(errno), errno);
    if (!S_ISREG(st.st_mode))
        return file_error(path, "not a regular file");
    if (static_cast<unsigned long long>(st.st_size) > max_known_hosts_bytes)
        return file_error(path, "longer than " + std::to_string(max_known_hosts_bytes) + " bytes");
    std::string all;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return file_error(path, std::strerror(errno), errno);
        if (n == 0)
            break;
        all.append(buf, static_cast<size_t>(n));
        if (all.size() > max_known_hosts_bytes)
            return file_error(path,
                              "longer than " + std::to_string(max_known_hosts_bytes) + " bytes");
    }
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        const size_t next = end == std::string::npos ? all.size() : end + 1;
        if (end == std::string::npos)
            end = all.size();
        if (end > start && all[end - 1] == '\r')
            --end;
        lines.push_back(all.substr(start, end - start));
        start = next;
    }
    return lines;
}

// Refuses what libssh2's line reader would take wrongly (see
// check_known_hosts_lines); number is the line's number in the file.
Status check_line(const std::string& path, size_t number, const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#')
        return Done{};
    const size_t end = line.find_first_of(" \t", start);
    const std::string first = line.substr(start, end == std::string::npos ? end : end - start);
    const std::string at = path + " line " + std::to_string(number) + ": ";
    const std::string advice = " is not supported; remove or change the line";
    if (first[0] == '@')
        return file_error(path, at + "the marker \"" + first + "\"" + advice);
    if (first.rfind("|1|", 0) == 0) // a hashed name holds no pattern
        return Done{};
    size_t from = 0;
    for (;;) {
        const size_t comma = first.find(',', from);
        const std::string name =
            first.substr(from, comma == std::string::npos ? comma : comma - from);
        if ((!name.empty() && name[0] == '!') || name.find_first_of("*?") != std::string::npos)
            return file_error(path, at + "the host pattern \"" + name + "\"" + advice);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return Done{};
}

// Reads the file path into hosts, line by line, each line checked first.
// A missing file gives no entries.
Status load_known_hosts(LIBSSH2_KNOWNHOSTS* hosts, const std::string& path) {
    auto text = read_known_hosts(path);
    if (!text)
        return text.error();
    const std::vector<std::string>& lines = text.value();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto checked = check_line(path, i + 1, lines[i]); !checked)
            return checked;
        if (lines[i].find_first_not_of(" \t") == std::string::npos)
            continue;
        if (libssh2_knownhost_readline(hosts, lines[i].data(), lines[i].size(),
                                       LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0)
            return file_error(path, "line " + std::to_string(i + 1) + " cannot be read");
    }
    return Done{};
}

} // namespace

Status check_known_hosts_lines(const std::string& path) {
    // A file that cannot be read fails the host key check later on.
    auto text = read_known_hosts(path);
    if (!text)
        return Done{};
    for (size_t i = 0; i < text.value().size(); ++i)
        if (auto line = check_line(path, i + 1, text.value()[i]); !line)
            return line;
    return Done{};
}

std::string preferred_host_key_methods(LIBSSH2_SESSION* session, const std::string& path,
                                       const std::string& host, uint16_t port) {
    std::lock_guard<std::mutex> lock(file_mutex());
    std::unique_ptr<LIBSSH2_KNOWNHOSTS, void (*)(LIBSSH2_KNOWNHOSTS*)> hosts(
        libssh2_knownhost_init(session), libssh2_knownhost_free);
    if (!hosts || path.empty() || !load_known_hosts(hosts.get(), path))
        return {};
    // A key of no real type: the check says "mismatch" exactly when the
    // file holds an entry of the asked type for the host.
    const char probe[] = "no key";
    // libssh2 is given only names it knows: it mishandles the others.
    const std::set<std::string> supported = supported_host_key_methods(session);
    std::string stored, others;
    for (const KeyMethod& k : key_methods) {
        if (supported.count(k.method) == 0)
            continue;
        const int check = libssh2_knownhost_checkp(
            hosts.get(), host.c_str(), port, probe, sizeof probe - 1,
            LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | k.key_type, nullptr);
        std::string& list = check == LIBSSH2_KNOWNHOST_CHECK_MISMATCH ? stored : others;
        list += (list.empty() ? "" : ",") + std::string(k.method);
    }
    if (stored.empty())
        return {};
    return others.empty() ? stored : stored + "," + others;
}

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
    // A file that cannot be read in full is never rewritten: its other
    // entries would be lost.
    if (auto loaded = load_known_hosts(hosts.get(), path); !loaded)
        return loaded.error();

    // Checked against the host's entries of every key type: a server that
    // offers a key of a type the file does not hold for a known host is not
    // new to us, and may be a man in the middle.
    libssh2_knownhost* found = nullptr;
    int check = libssh2_knownhost_checkp(
        hosts.get(), host.c_str(), port, blob.data(), blob.size(),
        LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW, &found);
    switch (check) {
    case LIBSSH2_KNOWNHOST_CHECK_MATCH:
        return outcome;
    case LIBSSH2_KNOWNHOST_CHECK_MISMATCH: {
        std::string stored = found && found->key ? key_fingerprint(quelt::base64_decode(found->key))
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

    const int typemask = LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | key_type;
    const std::string name = entry_name(host, port);
    if (libssh2_knownhost_addc(hosts.get(), name.c_str(), nullptr, blob.data(), blob.size(),
                               nullptr, 0, typemask, nullptr) != 0)
        return file_error(path, "cannot add " + name);
    const std::string temporary = path + ".new";
    if (!write_owner_only(hosts.get(), temporary)) {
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
