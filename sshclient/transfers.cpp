// File transfers of SshClient: SCP uploads and downloads and the copy of a
// folder tree into the controller's root file system.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libssh2.h>

#include "ssh_client.h"
#include "sshlib_callbacks.h"
#include "ssh_text.h"

namespace sshclient {

namespace {

// A local file descriptor closed when it goes.
class LocalFile {
public:
    explicit LocalFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~LocalFile() {
        if (fd >= 0)
            ::close(fd);
    }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    int fd;
};

using ChannelPtr = std::unique_ptr<LIBSSH2_CHANNEL, decltype(&libssh2_channel_free)>;

SshError local_error(const std::string& path, int err) {
    return SshError{ErrorKind::Transfer, path, err, std::strerror(err)};
}

// The command's failure as an error: its standard error, else its status.
SshError status_error(const std::string& where, const CommandOutput& out) {
    std::string detail = out.err;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r'))
        detail.pop_back();
    if (detail.empty())
        detail = "exit status " + std::to_string(out.exit_status);
    return SshError{ErrorKind::Status, where, out.exit_status, detail};
}

} // namespace

Status SshClient::end_upload_data(LIBSSH2_CHANNEL* channel, const std::string& where) {
    // SCP: a zero byte ends the file's data; the receiver answers with a
    // zero byte once the file is written, or 1 or 2 and a message line.
    if (libssh2_channel_write(channel, "", 1) != 1)
        return session_error(ErrorKind::Transfer, where);
    char answer = 0;
    ssize_t n = libssh2_channel_read(channel, &answer, 1);
    if (n < 0)
        return session_error(ErrorKind::Transfer, where);
    if (n == 0)
        return SshError{ErrorKind::Transfer, where, 0, "the remote copy ended without an answer"};
    if (answer != 0) {
        std::string message;
        char c;
        while (message.size() < 1024 && libssh2_channel_read(channel, &c, 1) == 1 && c != '\n')
            message.push_back(c);
        return SshError{ErrorKind::Transfer, where, answer, message};
    }
    return Done{};
}

Status SshClient::send_upload_eof(LIBSSH2_CHANNEL* channel, const std::string& where) {
    if (libssh2_channel_send_eof(channel) != 0 || libssh2_channel_wait_eof(channel) != 0)
        return session_error(ErrorKind::Transfer, where);
    return Done{};
}

Status SshClient::close_upload(LIBSSH2_CHANNEL* channel, const std::string& where) {
    if (libssh2_channel_close(channel) != 0 || libssh2_channel_wait_closed(channel) != 0)
        return session_error(ErrorKind::Transfer, where);
    // The remote copy reports a failed write only through its exit status.
    int status = libssh2_channel_get_exit_status(channel);
    if (status != 0)
        return SshError{ErrorKind::Transfer, where, status, "the remote copy failed"};
    return Done{};
}

Status SshClient::copy_file_over_scp(const std::string& local_path,
                                     const std::string& remote_path) {
    const std::string where = "scp " + local_path + " -> " + remote_path;
    struct stat st;
    if (::stat(local_path.c_str(), &st) != 0)
        return SshError{ErrorKind::LocalFile, local_path, errno, std::strerror(errno)};
    if (auto ready = usable(where); !ready)
        return ready.error();
    set_percentage(0);

    LocalFile file(local_path);
    if (file.fd < 0)
        return local_error(local_path, errno);
    if (::fstat(file.fd, &st) != 0)
        return local_error(local_path, errno);
    if (!S_ISREG(st.st_mode))
        return local_error(local_path, EISDIR);
    const auto size = static_cast<libssh2_int64_t>(st.st_size);
    ChannelPtr channel(libssh2_scp_send64(_session, remote_path.c_str(), 0644, size, 0, 0),
                       libssh2_channel_free);
    if (!channel)
        return session_error(ErrorKind::Transfer, where);

    // Progress at most every 64 KiB or 1 %, whichever is more: each report
    // is a queued event in the dialog.
    const libssh2_int64_t report_step = std::max<libssh2_int64_t>(64 * 1024, size / 100);
    libssh2_int64_t reported = 0;
    char buf[16 * 1024];
    libssh2_int64_t total = 0;
    for (;;) {
        ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return local_error(local_path, errno);
        if (n == 0)
            break;
        auto written = write_all(channel.get(), std::string_view(buf, static_cast<size_t>(n)),
                                 ErrorKind::Transfer, where);
        if (!written)
            return written;
        total += n;
        if (total - reported >= report_step || total == size) {
            reported = total;
            set_percentage(static_cast<float>(total) / static_cast<float>(size) * 100.0f);
        }
    }
    if (total != size)
        return SshError{ErrorKind::Transfer, where, 0, "the local file changed size"};
    Status step = end_upload_data(channel.get(), where);
    if (step)
        step = send_upload_eof(channel.get(), where);
    if (step)
        step = close_upload(channel.get(), where);
    return step;
}

Status SshClient::upload_text_to_remote_file(std::string_view text,
                                             const std::string& remote_path) {
    const std::string where = "upload " + remote_path;
    if (auto ready = usable(where); !ready)
        return ready.error();
    libssh2_session_set_blocking(_session, 1);
    println_callback("Uploading file...");
    ChannelPtr channel(libssh2_scp_send64(_session, remote_path.c_str(), 0644,
                                          static_cast<libssh2_int64_t>(text.size()), 0, 0),
                       libssh2_channel_free);
    if (!channel)
        return session_error(ErrorKind::Transfer, where);
    // Each step is logged before it runs, so a failure's log ends with it.
    println_callback("Writing file...");
    Status step = write_all(channel.get(), text, ErrorKind::Transfer, where);
    if (step)
        step = end_upload_data(channel.get(), where);
    if (!step)
        return step;
    println_callback("Sending EOF...");
    if (!(step = send_upload_eof(channel.get(), where)))
        return step;
    println_callback("Closing...");
    if (!(step = close_upload(channel.get(), where)))
        return step;
    println_callback("Done");
    return Done{};
}

Result<std::string> SshClient::download_remote_file_as_text(const std::string& remote_path) {
    const std::string where = "download " + remote_path;
    if (auto ready = usable(where); !ready)
        return ready.error();
    libssh2_struct_stat info{};
    ChannelPtr channel(libssh2_scp_recv2(_session, remote_path.c_str(), &info),
                       libssh2_channel_free);
    if (!channel)
        return session_error(ErrorKind::Transfer, where);
    // SCP sends a status byte after the file: read exactly the file's size.
    std::string text;
    const auto size = static_cast<size_t>(info.st_size);
    char buf[4096];
    while (text.size() < size) {
        ssize_t n =
            libssh2_channel_read(channel.get(), buf, std::min(sizeof buf, size - text.size()));
        if (n < 0)
            return session_error(ErrorKind::Transfer, where);
        if (n == 0)
            return SshError{ErrorKind::Transfer, where, 0, "the file ended early"};
        text.append(buf, static_cast<size_t>(n));
    }
    if (!is_utf8_text(text))
        return SshError{ErrorKind::Output, where, 0, "not UTF-8 text without NUL bytes"};
    return text;
}

Status SshClient::copy_tree_to_root(const std::string& directory, const std::string& root) {
    set_percentage(0);
    // One root command for the whole tree: symbolic links, modes and empty
    // folders arrive as they are, and the files belong to root. Folders that
    // exist already (/, /usr, ...) keep their own owner and mode, a link to a
    // folder that exists (/lib -> usr/lib on a merged-/usr system) stays a
    // link and the tree's files go through it, and a file that is replaced
    // is unlinked first, so that a running program is not written over.
    const std::string where = "copy " + shell_quote(directory) + " to " + root;
    println_callback("Copying " + directory + " -> " + root);
    // The tree's top entries are named one by one: its own folder would
    // give "/" its mode.
    const std::string words = "bash -c 'set -o pipefail; cd -- \"$1\" && "
                              "find . -mindepth 1 -maxdepth 1 -print0 | tar --null -T - -cf - | "
                              "tar -C \"$2\" -xpf - --no-same-owner --no-overwrite-dir "
                              "--keep-directory-symlink' bash " +
                              shell_quote(directory) + " " + shell_quote(root);
    auto copied = run_as_root(words);
    if (copied && copied.value().exit_status == 0) {
        set_percentage(100);
        return Done{};
    }
    SshError e = copied ? status_error(where, copied.value()) : copied.error();
    log_error(e);
    return e;
}

} // namespace sshclient
