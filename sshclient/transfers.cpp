// File transfers of SshClient: SCP uploads and downloads and the copy of a
// folder tree into the controller's root file system.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > max_output_bytes)
        return SshError{ErrorKind::Output, where, 0,
                        "the file is larger than " + std::to_string(max_output_bytes >> 20) +
                            " MiB"};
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
// tree brings there: the larger of these two, and of the inodes the larger
// of the same share and this count.
constexpr long long tree_margin_bytes = 1 << 20;
constexpr int tree_margin_percent = 5;
constexpr int tree_margin_inodes = 64;

// Compares the tree (the current folder) with the root it goes to and,
// with "copy", installs it. Run as root with bash: "$1" check or copy, "$2"
// the tree, "$3" the root, "$4" and "$5" the margin (bytes, percent), "$6"
// the margin of inodes, "$7" the seconds between two heartbeats.
//
// The client may go away at any time (a lost link, a closed program): the
// script then runs on to its end instead of dying at its next write half-way
// through a folder, and each write to the client ignores a failure. While it
// runs, a NUL byte goes to standard error every "$7" seconds, so that a
// long cp or sync is not taken for a controller that stopped answering.
//
// The check comes first. It removes the staging folders that an update
// which did not finish left in the folders of the tree (each reported as
// "leftover <path> <1 removed, 0 not, 2 left: no lock is held, and a copy
// that goes on may still use it>"), and changes nothing else: an entry
// that is not a folder where the root has a folder or a link to one (which
// would be replaced, and a merged-/usr system lose /lib or /bin; the root's
// own link given again with the same target changes nothing and passes), a
// file over a mount point, a folder that is a mount point or a link the
// tree replaces or goes through which does not answer a look within some
// seconds, a folder where the root has anything else, a
// file system without room for what the tree brings to it (every file
// rounded up to 4 KiB, every new folder 4 KiB, and the margin, against what
// an ordinary user may still use) or without as many free inodes (one for
// each entry and each staging folder, and the margin), a file to replace or
// a folder that receives files marked immutable or append-only, and a
// folder that cannot take a staging folder (made and removed again) are
// reported on standard output as NUL-separated records and end the script
// with 1:
//   refuse <path> <find's type letter> <what the root has there>
//   space <a folder on that file system> <bytes free> <bytes needed> <margin>
//   inodes <a folder on that file system> <inodes free> <needed> <margin>
//   fixed <path on the controller> <file or folder> <immutable or append-only>
//   unwritable <folder> <the reason>
//   silent <path> <the seconds it had>
// Before all that, each run takes a lock on the root folder for as long as
// it and what it started live: a second run while one holds it (a copy that
// goes on after its client left) changes nothing, reports "busy" and ends
// with 1; where the controller has no flock that runs or that can lock the
// root, it reports "unlocked <flock's words>" and goes on without the lock.
// Nothing is looked at outside the folders that the tree goes to: the mount
// points are read from the mount table's text, and every entry is compared
// with them before anything looks at it.
// The copy then makes the new folders with their modes, and puts the files
// of each folder in place so that none is ever half there: they are copied
// (modes, owners and times kept; links as links) into a private folder
// beside the old ones, on the same file system, synced, and renamed over the
// old ones; a failure leaves each file old or new. Folders that exist keep
// their owner and mode, and a link to a folder stays and is gone through.
// Each file put in place is reported as "replaced <path>", each folder done
// as "progress <files done> <files>"; after the last folder every file
// system the tree went to is synced, so that the renames are on disk before
// the client hears of success ("unsynced" and 1 when that fails; a sync
// that knows no file-system form is called plainly). A failure is reported
// as "failed <folder>", removes the staging folder under way and then the
// new folders that stayed empty, names those that stay as "kept <path>",
// and ends with 1; so does a
// TERM or INT, after the folder under way. Paths are relative to the tree,
// in the order of their names. Exit 2: the script could not work (the reason
// on standard error).
const char* const tree_script = R"sh(set -o pipefail
mode=$1 tree=$2 margin=$4 share=$5 spare=$6 beat=$7
r=${3%/}
top=${r:-/}
trap '' PIPE HUP
say() {
    printf "$@" 2>/dev/null
}
(
    exec 3>&2 2>/dev/null
    while sleep "$beat" </dev/null >/dev/null 3>&- && kill -0 $$; do printf '\0' >&3 || exit; done
) &
ticker=$!
stage=
finish() {
    kill "$ticker" 2>/dev/null
    [ -z "$stage" ] || rm -rf -- "$stage"
}
trap finish EXIT
ending=0
trap 'ending=1' TERM INT
cd -- "$tree" || exit 2
if [ ! -d "$top" ]; then
    echo "$top: no such folder" >&2
    exit 2
fi
# One update at a time on a root: a second one must not sweep the staging
# folders of a copy that goes on after its client left, nor copy beside it.
# The lock is the root folder's own: held by this script and what it
# started, it is gone with them however they end (a kill, a reboot), and
# leaves no file behind. The ticker above does not hold it.
# util-linux's flock says a conflict with 75 here; BusyBox's knows no -E
# (its usage, 1), and says a conflict with 1 and no words without it (any
# other failure with 1 and its words). A controller where flock does not run
# or cannot lock the root (a root on NFSv4 gives no lock to a read-only
# descriptor: 65) is updated as before there was a lock, and told why.
exec 9<"$top" || exit 2
said=$(flock -n -E 75 9 2>&1)
locked=$?
if [ "$locked" != 0 ] && [ "$locked" != 75 ]; then
    said=$(flock -n 9 2>&1)
    locked=$?
    [ "$locked" != 1 ] || [ -n "$said" ] || locked=75
fi
unheld=
case $locked in
0) ;;
75)
    say 'busy\0'
    exit 1
    ;;
*)
    unheld=1
    say 'unlocked\0%s\0' "${said:-flock: exit status $locked}"
    ;;
esac
kind() {
    if [ -L "$1" ]; then
        if [ -d "$1" ]; then echo 'a link to a folder'; else echo 'a link'; fi
    elif [ -d "$1" ]; then echo 'a folder'
    elif [ -f "$1" ]; then echo 'a file'
    else echo 'a special file'
    fi
}
refuse() {
    say 'refuse\0%s\0%s\0%s\0' "$1" "$2" "$3"
    exit 1
}
# A look that may wait for good, in the kernel where no TERM reaches it (a
# network or FUSE share whose server is silent), is made once, in a child
# that holds nothing of this script's (not the lock either) and is killed
# after $bound seconds, which a share that answers never takes. REPLY: what
# kind() says of "$1", "nothing" where nothing is there (a share whose
# server has gone fails every look at once), or empty without an answer.
bound=10
look() {
    local fd pid
    REPLY=
    exec {fd}< <(
        exec 9<&- </dev/null 2>/dev/null
        echo "$BASHPID"
        if [ -e "$1" ] || [ -L "$1" ]; then kind "$1"; else echo nothing; fi
    )
    if read -r -u "$fd" pid && ! read -r -t "$bound" -u "$fd" REPLY; then
        kill -KILL "$pid" 2>/dev/null
        REPLY=
    fi
    exec {fd}<&-
}
silent() {
    say 'silent\0%s\0%s\0' "$1" "$bound"
    exit 1
}
# The canonical path of folder "$1" in REPLY, whole: $(...) alone would drop
# the line feeds that end a name.
canonical() {
    REPLY=$(cd -P -- "$1" && pwd && echo .) || return
    REPLY=${REPLY%.}
    REPLY=${REPLY%?}
}
# The staging folders of an earlier update in folder "$1" (the tree's "$2").
# Without the lock, one may be a copy's that goes on: it stays, named.
sweep() {
    local s
    for s in "$1"/.kestrum-update.??????; do
        if [ -d "$s" ] && [ ! -L "$s" ] && [ -O "$s" ]; then
            if [ -n "$unheld" ]; then
                say 'leftover\0%s\0%s\0' "$2${s##*/}" 2
            elif rm -rf -- "$s"; then
                say 'leftover\0%s\0%s\0' "$2${s##*/}" 1
            else
                say 'leftover\0%s\0%s\0' "$2${s##*/}" 0
            fi
        fi
    done
}
# Folders are keyed "/<path>", "/." the root, so that no key is "@" or "*".
declare -A dev place need inodes where kids canon mounted probed fixed fresh
dev[/.]=$(stat -L -c %d -- "$top") || exit 2
place[/.]=$top
dirs=() files=() ups=() regular=() order=() probes=() olds=()
probe() {
    [ -n "${probed[$1]+x}" ] || probes+=("$1")
    probed[$1]=1
}
# The mount points under the root, from the mount table's text alone: a
# look at one (even [ -d ]) would hang for good on a network or FUSE mount
# whose server is silent, wherever it is, and one whose server has gone
# looks like nothing at all. Every entry of the tree is compared with them
# before anything looks at it: a file bound over another cannot be
# replaced by a rename, and a folder that is a mount point is looked at
# once with a bound before the tree goes into it.
canonical "$top" || exit 2
canon_top=${REPLY%/}
# The table writes a space, tab, line feed or backslash of a name as a
# backslash and exactly three octal digits ("app 1.conf" is "app\0401.conf",
# which printf's %b would read as "app", byte 1 and ".conf").
b='\'
unmangle() {
    local in=$1 byte
    REPLY=
    while [[ $in == *"$b"* ]]; do
        REPLY+=${in%%"$b"*}
        in=${in#*"$b"}
        if [[ ${in:0:3} == [0-7][0-7][0-7] ]]; then
            printf -v byte "$b${in:0:3}"
            REPLY+=$byte
            in=${in:3}
        else
            REPLY+=$b
        fi
    done
    REPLY+=$in
}
while read -r _ _ _ _ m _; do
    unmangle "$m"
    case $REPLY in "$canon_top"/*) mounted[$REPLY]=1 ;; esac
done </proc/self/mountinfo
sweep "$top" ''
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
    d=${dev[/$up]}
    # Nothing is mounted in a new folder. An entry of a folder that answered
    # is on that folder's file system, and answers too, unless it is a
    # mount point or a link (whose far end may be anywhere): those are
    # looked at once with the bound first.
    if [ -z "${fresh[/$up]+x}" ]; then
        bounded=
        if [ ${#mounted[@]} -gt 0 ]; then
            if [ -z "${canon[/$up]+x}" ]; then
                canonical "$r/$up" || exit 2
                canon[/$up]=$REPLY
            fi
            c=${canon[/$up]%/}/${p##*/}
            if [ -n "${mounted[$c]+x}" ]; then
                [ "$y" = d ] || refuse "$p" "$y" 'a mount point'
                bounded=1
            fi
        fi
        if [ -n "$bounded" ] || [ -L "$t" ]; then
            look "$t"
            [ -n "$REPLY" ] && [ "$REPLY" != nothing ] || silent "$p"
        fi
    fi
    if [ "$y" = d ]; then
        if [ -d "$t" ]; then
            dev[/$p]=$(stat -L -c %d -- "$t") || exit 2
            place[/$p]=$t
            sweep "$t" "$p/"
            continue
        fi
        if [ -e "$t" ] || [ -L "$t" ]; then refuse "$p" d "$(kind "$t")"; fi
        dev[/$p]=$d place[/$p]=${place[/$up]} fresh[/$p]=1
        probe "${place[/$up]}"
        bytes=4096
        dirs+=("$p")
    else
        if [ -d "$t" ]; then
            # Whole targets: $(...) alone drops the line feeds that end one.
            if [ "$y" = l ] && [ -L "$t" ] &&
                [ "$(readlink -- "$p" && echo .)" = "$(readlink -- "$t" && echo .)" ]; then
                continue
            fi
            refuse "$p" "$y" "$(kind "$t")"
        fi
        if [ -f "$t" ] && [ ! -L "$t" ]; then olds+=("$t"); fi
        bytes=$(((size + 4095) / 4096 * 4096))
        [ "$bytes" -gt 0 ] || bytes=4096
        [ "$y" != f ] || regular[${#files[@]}]=1
        if [ -z "${kids[/$up]+x}" ]; then
            order+=("$up")
            probe "${place[/$up]}"
            inodes[$d]=$((${inodes[$d]:-0} + 1))
        fi
        kids[/$up]+="${#files[@]} "
        files+=("$p") ups+=("$up")
    fi
    need[$d]=$((${need[$d]:-0} + bytes))
    inodes[$d]=$((${inodes[$d]:-0} + 1))
    [ -n "${where[$d]+x}" ] || where[$d]=${place[/$up]}
done
short=0
for d in "${!need[@]}"; do
    st=($(stat -f -c '%a %S %c %d' -- "${where[$d]}")) || exit 2
    free=$((st[0] * st[1])) total=${st[2]} free_inodes=${st[3]}
    n=${need[$d]}
    m=$((n * share / 100))
    [ "$m" -ge "$margin" ] || m=$margin
    if [ $((n + m)) -gt "$free" ]; then
        say 'space\0%s\0%s\0%s\0%s\0' "${where[$d]}" "$free" "$n" "$m"
        short=1
    fi
    # A file system without a fixed number of inodes reports none at all.
    [ "$total" -gt 0 ] || continue
    n=${inodes[$d]}
    m=$((n * share / 100))
    [ "$m" -ge "$spare" ] || m=$spare
    if [ $((n + m)) -gt "$free_inodes" ]; then
        say 'inodes\0%s\0%s\0%s\0%s\0' "${where[$d]}" "$free_inodes" "$n" "$m"
        short=1
    fi
done
# A file marked immutable or append-only cannot be renamed over, and no
# rename can be made in a folder so marked: found now, while the service
# runs, and not after half of a folder was replaced. Folders are named with
# "/." so that a link to one is gone through. lsattr (left out where the
# controller has none) names each path after its flags on a line; a file
# system that keeps no flags makes it complain on standard error only.
if command -v lsattr >/dev/null; then
    while IFS= read -r line; do
        flags=${line%% *} f=${line#* }
        # Only a line of lsattr's own: a name holding a line feed goes on
        # over the next line.
        case $flags in ????????*) ;; *) continue ;; esac
        case $flags in *[!A-Za-z-]*) continue ;; esac
        case $flags in *i*) what=immutable ;; *a*) what=append-only ;; *) continue ;; esac
        kind=file
        if [ "${f%/.}" != "$f" ]; then
            f=${f%/.}
            fixed[$f]=1
            kind=folder
        fi
        say 'fixed\0%s\0%s\0%s\0' "$f" "$kind" "$what"
        short=1
    done < <({
        [ ${#olds[@]} = 0 ] || printf '%s\0' "${olds[@]}"
        [ ${#probes[@]} = 0 ] || printf '%s/.\0' "${probes[@]}"
    } | LC_ALL=C xargs -0 -r lsattr -d -- 2>/dev/null)
fi
for f in "${probes[@]}"; do
    # A probe could not be removed again from a folder marked append-only.
    [ -z "${fixed[$f]+x}" ] || continue
    if s=$(LC_ALL=C mktemp -d -- "$f/.kestrum-update.XXXXXX" 2>&1); then
        rmdir -- "$s"
    else
        say 'unwritable\0%s\0%s\0' "$f" "${s##*: }"
        short=1
    fi
done
[ "$short" = 0 ] || exit 1
[ "$mode" = copy ] || exit 0

failed() {
    local i
    say 'failed\0%s\0' "$1"
    # Undone in the reverse order of the build: the staging folder before
    # the new folders it may sit in, which would stay otherwise.
    if [ -n "$stage" ]; then
        rm -rf -- "$stage"
        stage=
    fi
    for ((i = ${#dirs[@]} - 1; i >= 0; i--)); do
        if [ -d "$r/${dirs[i]}" ] && ! rmdir -- "$r/${dirs[i]}" 2>/dev/null; then
            say 'kept\0%s\0' "${dirs[i]}"
        fi
    done
    exit 1
}
if [ ${#dirs[@]} -gt 0 ]; then
    printf '%s\0' "${dirs[@]}" | tar --null --no-recursion -T - -cf - |
        tar -C "$top" -xpf - --no-same-owner --no-overwrite-dir --keep-directory-symlink ||
        failed .
fi
copied=0
for up in "${order[@]}"; do
    [ "$ending" = 0 ] || failed "$up"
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
    [ "$ok" = 1 ] || failed "$up"
    printf '%s\0' "${staged[@]}" | xargs -0 mv -f -t "$dst" --
    moved=$?
    for i in ${kids[/$up]}; do
        s=$stage/${files[i]##*/}
        [ -e "$s" ] || [ -L "$s" ] || say 'replaced\0%s\0' "${files[i]}"
    done
    rm -rf -- "$stage"
    stage=
    [ "$moved" = 0 ] || failed "$up"
    copied=$((copied + ${#src[@]}))
    say 'progress\0%s\0%s\0' "$copied" "${#files[@]}"
done
if [ ${#where[@]} -gt 0 ]; then
    if ! said=$(LC_ALL=C sync -f -- "${where[@]}" 2>&1 >/dev/null); then
        # A sync that knows no file-system form (coreutils before 8.24,
        # small systems) syncs every file system when plainly called; a
        # sync that failed on a disk is not called again.
        case $said in
        *'invalid option'* | *'unrecognized option'* | *'unknown option'*) sync ;;
        *)
            # Its own words say why, for the log.
            printf '%s\n' "$said" >&2
            false
            ;;
        esac || {
            say 'unsynced\0'
            exit 1
        }
    fi
fi
exit 0)sh";

// Lines or paths of one kind that the tree script reported: all of them
// counted, the first max_listed kept for the log, however much the
// controller sends.
struct Listed {
    static constexpr size_t max_listed = 1000;
    std::vector<std::string> first;
    size_t count = 0;

    void add(std::string line) {
        if (first.size() < max_listed)
            first.push_back(std::move(line));
        ++count;
    }
    bool empty() const { return count == 0; }
    // Each line kept, then how many more there were.
    void log() const {
        for (const std::string& line : first)
            println_callback(line);
        if (count > first.size())
            println_callback("... and " + std::to_string(count - first.size()) + " more.");
    }
};

// What the tree script reported.
struct TreeReport {
    Listed refusals;       // log lines
    Listed leftovers;      // log lines
    Listed replaced;       // paths on the controller
    Listed kept;           // new folders left by a failed copy
    std::string failed_in; // the folder where the copy failed
    bool unsynced = false;
    bool busy = false;        // another update holds the root
    bool unlocked = false;    // the controller cannot hold off another one
    std::string unlocked_why; // flock's own words
};

const char* const busy_message =
    "Not installed: another update is still running on the controller (a copy goes on to its "
    "end there even when the link to its client was lost). Nothing was changed; try again once "
    "it has ended.";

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

// Reads the tree script's records as they arrive; a progress record is
// handed on at once.
class TreeReportReader {
public:
    TreeReportReader(const std::string& root, std::function<void(float)> on_progress)
        : _on_progress(std::move(on_progress)) {
        // The path on the controller of an entry of the tree.
        _base = root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1)
                : root == "/"                         ? std::string()
                                                      : root;
    }

    // False once a field is longer than any path the tree can hold: the
    // controller is then not running the script as it was sent.
    bool feed(std::string_view bytes) {
        for (char c : bytes) {
            if (c != '\0') {
                if (_partial.size() >= max_field)
                    return false;
                _partial.push_back(c);
                continue;
            }
            _fields.push_back(std::move(_partial));
            _partial.clear();
            take_records();
        }
        return true;
    }

    TreeReport report;

private:
    std::string on_root(const std::string& entry) const {
        return entry == "." ? (_base.empty() ? std::string("/") : _base) : _base + "/" + entry;
    }

    // The number of fields after each record's name.
    static size_t arity(const std::string& record) {
        static const std::pair<const char*, size_t> known[] = {
            {"refuse", 3},   {"space", 4},    {"inodes", 4},   {"unwritable", 2}, {"leftover", 2},
            {"replaced", 1}, {"progress", 2}, {"failed", 1},   {"kept", 1},       {"unsynced", 0},
            {"busy", 0},     {"fixed", 3},    {"unlocked", 1}, {"silent", 2}};
        for (const auto& [name, n] : known)
            if (record == name)
                return n;
        return 0;
    }

    // Takes every whole record and forgets its fields.
    void take_records() {
        size_t next = 0;
        while (next < _fields.size()) {
            const size_t n = arity(_fields[next]);
            if (_fields.size() - next - 1 < n)
                break;
            take(_fields[next], &_fields[next + 1]);
            next += 1 + n;
        }
        _fields.erase(_fields.begin(), _fields.begin() + static_cast<std::ptrdiff_t>(next));
    }

    void take(const std::string& record, const std::string* f) {
        if (record == "refuse") {
            report.refusals.add("Not installed: the update's \"" + f[0] + "\" is " +
                                tree_kind(f[1]) + " and would replace " + on_root(f[0]) + ", " +
                                f[2] + ", on the controller. Nothing was changed.");
        } else if (record == "space") {
            report.refusals.add("Not installed: not enough free space on the file system of " +
                                f[0] + ": " + f[1] + " bytes free (" + mebibytes(f[1]) +
                                "), where the update needs " + byte_figure(f[2]) + " and keeps " +
                                byte_figure(f[3]) + " free beside them. Nothing was changed.");
        } else if (record == "inodes") {
            report.refusals.add("Not installed: not enough free inodes on the file system "
                                "of " +
                                f[0] + ": " + f[1] + " free, where the update needs " + f[2] +
                                " (one for each file, new folder and staging folder) and "
                                "keeps " +
                                f[3] + " free beside them. Nothing was changed.");
        } else if (record == "fixed") {
            report.refusals.add("Not installed: " + f[0] + " on the controller is a " + f[1] +
                                " marked " + f[2] + ", and the update cannot replace " +
                                (f[1] == "folder" ? "the files in it" : "it") +
                                " (chattr -i or -a lifts the mark). Nothing was changed.");
        } else if (record == "busy") {
            report.busy = true;
            report.refusals.add(busy_message);
        } else if (record == "unwritable") {
            report.refusals.add("Not installed: the folder " + f[0] + " cannot take new files (" +
                                f[1] + "). Nothing was changed.");
        } else if (record == "silent") {
            report.refusals.add("Not installed: " + on_root(f[0]) +
                                " on the controller does not answer: a look at it (or at what "
                                "it links to) found nothing there or waited " +
                                f[1] +
                                " s in vain, as on a network or FUSE share whose server has "
                                "gone or is silent. Nothing was changed.");
        } else if (record == "leftover") {
            if (f[1] == "2")
                report.leftovers.add("Left " + on_root(f[0]) +
                                     " in place: a staging folder that another update's copy "
                                     "may still be using, since this controller cannot hold "
                                     "updates apart. Remove it once no update runs there.");
            else
                report.leftovers.add(
                    (f[1] == "1" ? "Removed " : "Could not remove ") + on_root(f[0]) +
                    ", a staging folder left by an earlier update that did not finish.");
        } else if (record == "replaced") {
            report.replaced.add(on_root(f[0]));
        } else if (record == "progress") {
            const float done = std::strtof(f[0].c_str(), nullptr);
            const float total = std::strtof(f[1].c_str(), nullptr);
            // The end is reported once the copy has ended.
            if (_on_progress && total > 0 && done < total)
                _on_progress(done / total * 100.0f);
        } else if (record == "failed") {
            report.failed_in = on_root(f[0]);
        } else if (record == "kept") {
            report.kept.add(on_root(f[0]));
        } else if (record == "unsynced") {
            report.unsynced = true;
        } else if (record == "unlocked") {
            report.unlocked = true;
            report.unlocked_why = f[0];
        }
    }

    std::function<void(float)> _on_progress;
    std::string _base;
    static constexpr size_t max_field = 64 * 1024;
    std::string _partial;
    std::vector<std::string> _fields;
};

// The seconds between two heartbeats of the tree script: a few within the
// client's time-out, so that only a dead link lets it run out.
std::string heartbeat_seconds(std::chrono::milliseconds timeout) {
    const long long ms = std::clamp<long long>(timeout.count() / 4, 100, 5000);
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", ms / 1000, ms % 1000);
    return text;
}

} // namespace

Result<CommandOutput>
SshClient::run_tree_script(const char* mode, const std::string& directory, const std::string& root,
                           const std::string& where,
                           const std::function<bool(std::string_view)>& sink) {
    return run_script_as_root(
        "bash -c " + shell_quote(tree_script) + " bash " + mode + " " + shell_quote(directory) +
            " " + shell_quote(root) + " " + std::to_string(tree_margin_bytes) + " " +
            std::to_string(tree_margin_percent) + " " + std::to_string(tree_margin_inodes) + " " +
            heartbeat_seconds(_timeout),
        where, sink);
}

Status SshClient::check_tree_for_root(const std::string& directory, const std::string& root) {
    const std::string where = "check " + shell_quote(directory) + " against " + root;
    TreeReportReader reader(root, nullptr);
    auto ran = run_tree_script("check", directory, root, where,
                               [&](std::string_view bytes) { return reader.feed(bytes); });
    _tree_unlocked = reader.report.unlocked;
    if (!ran) {
        // A lost link is the job's to report: it says more than this would.
        if (_link == Link::Alive)
            log_error(ran.error());
        return ran.error();
    }
    const TreeReport& report = reader.report;
    // Said once, by the check that comes before every copy.
    if (report.unlocked)
        println_callback("The controller cannot lock " + root + " (" + report.unlocked_why +
                         "): while this update is installed, another one started there is not "
                         "held off.");
    report.leftovers.log();
    if (ran.value().exit_status == 0)
        return Done{};
    if (ran.value().exit_status == 1 && !report.refusals.empty()) {
        report.refusals.log();
        return SshError{report.busy ? ErrorKind::Busy : ErrorKind::Refused, where, 0,
                        report.refusals.first.front()};
    }
    SshError e = status_error(where, ran.value());
    log_error(e);
    return e;
}

Status SshClient::copy_tree_to_root(const std::string& directory, const std::string& root) {
    set_percentage(0);
    const std::string where = "copy " + shell_quote(directory) + " to " + root;
    println_callback("Copying " + directory + " -> " + root);
    TreeReportReader reader(root, [](float p) { set_percentage(p); });
    auto ran = run_tree_script("copy", directory, root, where,
                               [&](std::string_view bytes) { return reader.feed(bytes); });
    _tree_unlocked = _tree_unlocked || reader.report.unlocked;
    if (!ran) {
        log_error(ran.error());
        return ran.error();
    }
    const CommandOutput& out = ran.value();
    const TreeReport& report = reader.report;
    report.leftovers.log();
    if (out.exit_status == 0) {
        set_percentage(100);
        return Done{};
    }
    if (out.exit_status == 1 && !report.refusals.empty()) {
        report.refusals.log();
        return SshError{report.busy ? ErrorKind::Busy : ErrorKind::Refused, where, 0,
                        report.refusals.first.front()};
    }
    SshError e = status_error(where, out);
    if (report.unsynced) {
        // Every file is new, but a power cut now may bring old ones back.
        log_error(e);
        println_callback("Every file was replaced by the new version, but the file systems could "
                         "not be synced: the new files may not all be on disk yet.");
        return e;
    }
    // A failure the script reported in full, before anything was replaced
    // or made, changed nothing.
    if (out.exit_status == 1 && !report.failed_in.empty() && report.replaced.empty() &&
        report.kept.empty())
        e.kind = ErrorKind::Unchanged;
    log_error(e);
    // What the copy left behind: every file is its old or its new version.
    if (!report.failed_in.empty())
        println_callback("The copy stopped in " + report.failed_in + ".");
    if (report.replaced.empty()) {
        println_callback(e.kind == ErrorKind::Unchanged
                             ? "Nothing was changed: every file is still the old one."
                             : "No file was replaced: every file is still the old one.");
    } else {
        println_callback("Already replaced by the new version (" +
                         std::to_string(report.replaced.count) + "):");
        report.replaced.log();
        println_callback("Every other file is still the old one.");
    }
    if (!report.kept.empty()) {
        println_callback("New folders that stay, holding new files (" +
                         std::to_string(report.kept.count) + "):");
        report.kept.log();
    }
    return e;
}

} // namespace sshclient
