// File transfers of SshClient: SCP uploads and downloads and the copy of a
// folder tree into the controller's root file system.
#include <algorithm>
#include <string>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

namespace {

// What is kept free on every file system the tree goes to, beyond what the
// tree brings there: the larger of these two.
constexpr long long tree_margin_bytes = 1 << 20;
constexpr int tree_margin_percent = 5;

// Compares the tree (the current folder) with the root it goes to and,
// with "copy", installs it. Run as root with bash: "$1" check or copy, "$2"
// the tree, "$3" the root, "$4" and "$5" the margin (bytes, percent).
//
// The check comes first and changes nothing: an entry that is not a folder
// where the root has a folder or a link to one (which would be replaced, and
// a merged-/usr system lose /lib or /bin), a folder where the root has
// anything else, and a file system without room for what the tree brings to
// it (every file rounded up to 4 KiB, every new folder 4 KiB, and the
// margin, against what an ordinary user may still use) are reported on
// standard output as NUL-separated records and end the script with 1:
//   refuse <path> <find's type letter> <what the root has there>
//   space <a folder on that file system> <bytes free> <bytes needed> <margin>
// The copy then makes the new folders with their modes, and puts the files
// of each folder in place so that none is ever half there: they are copied
// (modes, owners and times kept; links as links) into a private folder
// beside the old ones, on the same file system, synced, and renamed over the
// old ones; a failure leaves each file old or new. Folders that exist keep
// their owner and mode, and a link to a folder stays and is gone through.
// Each file put in place is reported as "replaced <path>"; a failure as
// "failed <folder>", ending with 1. Paths are relative to the tree, in the
// order of their names. Exit 2: the script could not work (the reason on
// standard error).
const char* const tree_script = R"sh(set -o pipefail
mode=$1 tree=$2 margin=$4 share=$5
r=${3%/}
top=${r:-/}
cd -- "$tree" || exit 2
if [ ! -d "$top" ]; then
    echo "$top: no such folder" >&2
    exit 2
fi
kind() {
    if [ -L "$1" ]; then
        if [ -d "$1" ]; then echo 'a link to a folder'; else echo 'a link'; fi
    elif [ -d "$1" ]; then echo 'a folder'
    elif [ -f "$1" ]; then echo 'a file'
    else echo 'a special file'
    fi
}
refuse() {
    printf 'refuse\0%s\0%s\0%s\0' "$1" "$2" "$(kind "$3")"
    exit 1
}
failed() {
    printf 'failed\0%s\0' "$1"
    exit 1
}
# Folders are keyed "/<path>", "/." the root, so that no key is "@" or "*".
declare -A dev place need where kids
dev[/.]=$(stat -L -c %d -- "$top") || exit 2
place[/.]=$top
dirs=() files=() ups=() regular=() order=()
mapfile -d '' recs < <(find . -mindepth 1 -printf '%y %s %P\0' | LC_ALL=C sort -z -t ' ' -k 3 &&
    printf 'end\0')
n=${#recs[@]}
if [ "$n" = 0 ] || [ "${recs[n - 1]}" != end ]; then
    echo "$tree cannot be listed" >&2
    exit 2
fi
unset "recs[n - 1]"
for rec in "${recs[@]}"; do
    y=${rec%% *} rest=${rec#* }
    size=${rest%% *} p=${rest#* }
    t=$r/$p
    case $p in */*) up=${p%/*} ;; *) up=. ;; esac
    if [ "$y" = d ]; then
        if [ -d "$t" ]; then
            dev[/$p]=$(stat -L -c %d -- "$t") || exit 2
            place[/$p]=$t
            continue
        fi
        if [ -e "$t" ] || [ -L "$t" ]; then refuse "$p" d "$t"; fi
        d=${dev[/$up]}
        dev[/$p]=$d place[/$p]=${place[/$up]}
        bytes=4096
        dirs+=("$p")
    else
        if [ -d "$t" ]; then refuse "$p" "$y" "$t"; fi
        d=${dev[/$up]}
        bytes=$(((size + 4095) / 4096 * 4096))
        [ "$bytes" -gt 0 ] || bytes=4096
        [ "$y" != f ] || regular[${#files[@]}]=1
        [ -n "${kids[/$up]+x}" ] || order+=("$up")
        kids[/$up]+="${#files[@]} "
        files+=("$p") ups+=("$up")
    fi
    need[$d]=$((${need[$d]:-0} + bytes))
    [ -n "${where[$d]+x}" ] || where[$d]=${place[/$up]}
done
short=0
for d in "${!need[@]}"; do
    f=$(stat -f -c '%a %S' -- "${where[$d]}") || exit 2
    free=$((${f% *} * ${f#* }))
    n=${need[$d]}
    m=$((n * share / 100))
    [ "$m" -ge "$margin" ] || m=$margin
    if [ $((n + m)) -gt "$free" ]; then
        printf 'space\0%s\0%s\0%s\0%s\0' "${where[$d]}" "$free" "$n" "$m"
        short=1
    fi
done
[ "$short" = 0 ] || exit 1
[ "$mode" = copy ] || exit 0

if [ ${#dirs[@]} -gt 0 ]; then
    printf '%s\0' "${dirs[@]}" | tar --null --no-recursion -T - -cf - |
        tar -C "$top" -xpf - --no-same-owner --no-overwrite-dir --keep-directory-symlink ||
        failed .
fi
for up in "${order[@]}"; do
    if [ "$up" = . ]; then dst=$top; else dst=$r/$up; fi
    stage=$(mktemp -d -- "$dst/.kestrum-update.XXXXXX") || failed "$up"
    src=() staged=() synced=()
    for i in ${kids[/$up]}; do
        src+=("${files[i]}")
        staged+=("$stage/${files[i]##*/}")
        [ -z "${regular[i]-}" ] || synced+=("$stage/${files[i]##*/}")
    done
    ok=1
    printf '%s\0' "${src[@]}" | xargs -0 cp -a -t "$stage" -- || ok=0
    if [ "$ok" = 1 ] && [ ${#synced[@]} -gt 0 ]; then
        printf '%s\0' "${synced[@]}" | xargs -0 sync -- || ok=0
    fi
    if [ "$ok" = 0 ]; then
        rm -rf -- "$stage"
        failed "$up"
    fi
    printf '%s\0' "${staged[@]}" | xargs -0 mv -f -t "$dst" --
    moved=$?
    for i in ${kids[/$up]}; do
        s=$stage/${files[i]##*/}
        [ -e "$s" ] || [ -L "$s" ] || printf 'replaced\0%s\0' "${files[i]}"
    done
    rm -rf -- "$stage"
    [ "$moved" = 0 ] || failed "$up"
done)sh";

// What the tree script reported.
struct TreeReport {
    std::vector<std::string> refusals; // log lines
    std::vector<std::string> replaced; // paths on the controller
    std::string failed_in;             // the folder where the copy failed
};

// The entry kind of find's type letter.
std::string tree_kind(const std::string& letter) {
    if (letter == "d")
        return "a folder";
    if (letter == "f")
        return "a file";
    if (letter == "l")
        return "a link";
    return "a special file";
}

// "7.0 MiB" for a number of bytes given as text.
std::string mebibytes(const std::string& bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", std::strtod(bytes.c_str(), nullptr) / (1 << 20));
    return text;
}

std::string byte_figure(const std::string& bytes) {
    return bytes + " bytes (" + mebibytes(bytes) + ")";
}

TreeReport read_tree_report(const std::string& out, const std::string& root) {
    std::vector<std::string> fields;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\0', at);
        if (end == std::string::npos)
            end = out.size();
        fields.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    // The path on the controller of an entry of the tree.
    const std::string base = root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1)
                             : root == "/"                         ? std::string()
                                                                   : root;
    const auto on_root = [&](const std::string& entry) {
        return entry == "." ? (base.empty() ? std::string("/") : base) : base + "/" + entry;
    };
    TreeReport report;
    for (size_t i = 0; i < fields.size();) {
        const auto has = [&](size_t n) { return i + n < fields.size(); };
        const std::string& record = fields[i];
        if (record == "refuse" && has(3)) {
            report.refusals.push_back("Not installed: the update's \"" + fields[i + 1] + "\" is " +
                                      tree_kind(fields[i + 2]) + " and would replace " +
                                      on_root(fields[i + 1]) + ", " + fields[i + 3] +
                                      ", on the controller. Nothing was changed.");
            i += 4;
        } else if (record == "space" && has(4)) {
            report.refusals.push_back(
                "Not installed: not enough free space on the file system of " + fields[i + 1] +
                ": " + fields[i + 2] + " bytes free (" + mebibytes(fields[i + 2]) +
                "), where the update needs " + byte_figure(fields[i + 3]) + " and keeps " +
                byte_figure(fields[i + 4]) + " free beside them. Nothing was changed.");
            i += 5;
        } else if (record == "replaced" && has(1)) {
            report.replaced.push_back(on_root(fields[i + 1]));
            i += 2;
        } else if (record == "failed" && has(1)) {
            report.failed_in = on_root(fields[i + 1]);
            i += 2;
        } else {
            ++i;
        }
    }
    return report;
}

} // namespace

Result<CommandOutput> SshClient::run_tree_script(const char* mode, const std::string& directory,
                                                 const std::string& root) {
    return run_as_root("bash -c " + shell_quote(tree_script) + " bash " + mode + " " +
                       shell_quote(directory) + " " + shell_quote(root) + " " +
                       std::to_string(tree_margin_bytes) + " " +
                       std::to_string(tree_margin_percent));
}

Status SshClient::check_tree_for_root(const std::string& directory, const std::string& root) {
    const std::string where = "check " + shell_quote(directory) + " against " + root;
    auto ran = run_tree_script("check", directory, root);
    if (!ran) {
        // A lost link is the job's to report: it says more than this would.
        if (_link == Link::Alive)
            log_error(ran.error());
        return ran.error();
    }
    const TreeReport report = read_tree_report(ran.value().out, root);
    if (ran.value().exit_status == 0)
        return Done{};
    if (ran.value().exit_status == 1 && !report.refusals.empty()) {
        for (const std::string& line : report.refusals)
            println_callback(line);
        return SshError{ErrorKind::Refused, where, 0, report.refusals.front()};
    }
    SshError e = status_error(where, ran.value());
    log_error(e);
    return e;
}

Status SshClient::copy_tree_to_root(const std::string& directory, const std::string& root) {
    set_percentage(0);
    const std::string where = "copy " + shell_quote(directory) + " to " + root;
    println_callback("Copying " + directory + " -> " + root);
    auto ran = run_tree_script("copy", directory, root);
    if (!ran) {
        log_error(ran.error());
        return ran.error();
    }
    const CommandOutput& out = ran.value();
    const TreeReport report = read_tree_report(out.out, root);
    if (out.exit_status == 0) {
        set_percentage(100);
        return Done{};
    }
    if (out.exit_status == 1 && !report.refusals.empty()) {
        for (const std::string& line : report.refusals)
            println_callback(line);
        return SshError{ErrorKind::Refused, where, 0, report.refusals.front()};
    }
    SshError e = status_error(where, out);
    log_error(e);
    // What the copy left behind: every file is its old or its new version.
    if (!report.failed_in.empty())
        println_callback("The copy stopped in " + report.failed_in + ".");
    if (report.replaced.empty()) {
        println_callback("No file was replaced: every file is still the old one.");
    } else {
        println_callback("Already replaced by the new version (" +
                         std::to_string(report.replaced.size()) + "):");
        for (const std::string& path : report.replaced)
            println_callback(path);
        println_callback("Every other file is still the old one.");
    }
    return e;
}

} // namespace sshclient
