// One SSH client: a libssh2 session over a TCP connection to the controller,
// with its commands and file transfers. A client is used by one thread at a
// time; it owns its session, its connection and the login password it keeps
// for commands run as root.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ssh_error.h"

typedef struct _LIBSSH2_SESSION LIBSSH2_SESSION;
typedef struct _LIBSSH2_CHANNEL LIBSSH2_CHANNEL;

namespace sshclient {

// The most a command may print on each of its output streams, and the
// largest file read as text: the controller's answers are a few lines, a
// netplan file a few KiB, so more than this is a fault, not data to keep.
constexpr size_t max_output_bytes = size_t{16} << 20;

// What a command left behind once it ended.
struct CommandOutput {
    std::string out;
    std::string err;
    // The exit status, or -1 when the controller sent none (the command was
    // killed by a signal).
    int exit_status = -1;
};

class SshClient {
public:
    // Every wait for the controller ends with an error after this long
    // without progress.
    static constexpr std::chrono::milliseconds default_timeout{60'000};
    // The same for the environment script, which may install packages
    // quietly for a long time.
    static constexpr std::chrono::milliseconds script_timeout{30 * 60'000};
    // How long the TCP connection may take to open.
    static constexpr std::chrono::milliseconds connect_timeout{2'000};
    // Every wait of the clean-up after a stop.
    static constexpr std::chrono::milliseconds cleanup_timeout{10'000};
    // The file in a remote folder that holds the process group of the work
    // started in it.
    static constexpr const char* process_group_file = ".process-group";

    // Makes the libssh2 session; fails only when libssh2 cannot make one.
    static Result<std::unique_ptr<SshClient>> create();
    ~SshClient();
    SshClient(const SshClient&) = delete;
    SshClient& operator=(const SshClient&) = delete;

    // Connects and logs in by password, reporting progress 10, 50 and 90.
    // The host key is checked against known_hosts (trust on first use, see
    // ssh_client_connect). Errors: InvalidHost, ConnectionTimeout, System,
    // Handshake, HostKey, HostKeyMismatch, Authentication.
    Status connect(std::string_view host, uint16_t port, std::string_view user,
                   std::string_view pass, std::string_view known_hosts);
    bool connected() const { return _authenticated; }

    // Sends the goodbye message (after a handshake) and closes the
    // connection; a client that never connected makes no call.
    void disconnect();

    void set_timeout(std::chrono::milliseconds timeout);

    // How the link to the controller was lost: not (Alive), by a wait that
    // ran out of time (NoAnswer) or by the connection dropping (Dropped).
    // Once lost, every operation fails at once: a job takes at most one
    // time-out, and the remote folders are left to the next connection with
    // the same login.
    enum class Link { Alive, NoAnswer, Dropped };
    Link link() const { return _link; }

    // Ends the connection at once; callable from any thread while another
    // uses the client. The operation under way and every later one fail
    // instead of waiting for the controller, without logging the library's
    // text for it.
    void interrupt();
    bool interrupted() const { return _interrupted.load(); }

    // After an interrupt: the client's remote folders that still exist, and
    // the work started in them as ended processes, are cleaned up over a new
    // connection with the same login; what cannot be reached now is cleaned
    // up by the next connection to the controller that logs in the same way.
    void clean_up_after_stop();

    // Runs command; input is written to its standard input, then end-of-file.
    // Both output streams are read as they arrive, so neither blocks the
    // other. Errors: Channel, Exec, Write, Read, Timeout, and Output once a
    // stream holds more than max_output_bytes (the command is then left).
    Result<CommandOutput> run(std::string_view command, std::string_view input = {});

    // run of root_command(command) with the login password on standard
    // input. The command's words must already be quoted.
    Result<CommandOutput> run_as_root(std::string_view command);
    // The line that runs command as root, its words already quoted: sudo
    // reads the password from standard input when it asks for one, and the
    // command itself reads from /dev/null, so that where sudo asks for none
    // the password never becomes the command's input.
    static std::string root_command(std::string_view command);

    // The command's standard output followed by its standard error, as UTF-8
    // text without NUL bytes (else Output). The exit status is not looked at;
    // it stays in last_exit_status().
    Result<std::string> exec(std::string_view input);
    int last_exit_status() const { return _last_exit_status; }

    // Runs command (with input on its standard input) and hands its standard
    // output, and its standard error when printerr is set, to the print
    // callback while it runs, in batches of at most 64 KiB or 50 ms (each
    // report is a queued event in the dialog); a UTF-8 character cut at a
    // chunk's end is carried over to the next. Succeeds with "all right" once
    // the output has ended. Each failure is logged as "Error: ...".
    Result<std::string> exec_and_print_stdout_in_runtime(std::string_view command, bool printerr,
                                                         std::string_view input = {});

    // "mktemp -d" on the controller: a new private folder's path. The client
    // remembers it, and remove_temp_dir removes only such folders.
    Result<std::string> make_temp_dir();
    // as_root: for a folder that holds files of root's.
    Status remove_temp_dir(const std::string& path, bool as_root = false);

    // --- file transfers
    // Errors: LocalFile when nothing exists at local_path (before any
    // progress), else Transfer or Timeout.
    Status copy_file_over_scp(const std::string& local_path, const std::string& remote_path);
    Status upload_text_to_remote_file(std::string_view text, const std::string& remote_path);
    // The file's contents, which must be UTF-8 text without NUL bytes and no
    // longer than max_output_bytes (checked before a byte is read).
    Result<std::string> download_remote_file_as_text(const std::string& remote_path);
    // Compares the tree under directory with root ("/" but in tests). It
    // changes nothing but for removing, and naming in the log, the staging
    // folders that an update which did not finish left in the folders of
    // the tree. Refused (each reason logged) when an entry that is not a
    // folder would replace a folder or a link to a folder of root (the
    // root's own link given again with the same target passes) or a mount
    // point, a folder would replace anything else, a file system has not
    // room or free inodes for what the tree brings to it and a margin (the
    // figures logged), a file to replace or a folder that takes files is
    // marked immutable or append-only, or a folder that would take files or
    // new folders cannot take a staging folder; Busy (logged, nothing
    // looked at) while another update runs on root; a mount point the tree
    // goes into, or a link it replaces or goes through, that does not
    // answer one look within some seconds (a share whose server has gone or
    // is silent) is refused too. Other failures are
    // logged as
    // "Error: ..." unless the link was lost. The remote work says it is
    // alive every quarter of the time-out (at most every 5 s), so a slow
    // disk is never taken for a lost link.
    Status check_tree_for_root(const std::string& directory, const std::string& root = "/");
    // Copies the tree under directory into root as root in one command,
    // after the checks of check_tree_for_root, keeping symbolic links,
    // modes and empty folders; folders that exist keep their owner and mode.
    // Each file is put in place by a rename, so that a failure leaves every
    // file old or new, and every file system it went to is synced before it
    // succeeds; progress is reported after each folder. The failure is
    // logged with the files already replaced and the new folders that stay
    // (new folders left empty are removed); Unchanged when it changed
    // nothing; Busy, before anything, while another update runs on root.
    // The remote work runs to its end even when the client goes, and holds
    // root against another update until then.
    Status copy_tree_to_root(const std::string& directory, const std::string& root = "/");
    // True once the last tree check (or the copy after it) said that the
    // controller cannot lock the root: a copy that goes on there after a
    // lost link does not hold off another update.
    bool tree_unlocked() const { return _tree_unlocked; }

    // Uploads script into a new private folder, runs it as root with its
    // standard output shown live (script_timeout bounds each wait) and
    // removes the folder again. Succeeds once the script's output has ended,
    // whatever its exit status. The script runs in a process group of its
    // own, recorded in the folder, so that a stop can end it.
    Status execute_environment_script(std::string_view script);

    // The login password for sudo; the caller must pass the text only to the
    // channel's standard input.
    const std::string& password() const { return _password; }

private:
    explicit SshClient(LIBSSH2_SESSION* session);

    SshError session_error(ErrorKind kind, std::string where);
    // Marks the link lost and shuts the connection, so that freeing the
    // channels and the session waits for nothing.
    void lose_link(Link how);
    // NotConnected before a login, Timeout once the link is lost.
    Status usable(const std::string& where) const;
    // Logs "Error: ..." for e, unless the client was interrupted: the job
    // that stopped it says so itself.
    void log_error(const SshError& e) const;
    // Runs, as root, the clean-up of the remote folders that stopped clients
    // with this client's login left behind.
    void clean_up_leftovers();
    // After an interrupt: hands the remote folders this client still has to
    // the next connection with its login; false when there are none.
    bool remember_leftovers();
    // The root command that ends the process group recorded in folder and
    // removes the folder.
    static std::string clean_up_command(const std::string& folder);
    // Waits until the session's socket is ready in the direction libssh2
    // waits for, at most wait: true when ready, false when the wait ran out.
    Result<bool> wait_socket(const std::string& where, std::chrono::milliseconds wait);
    Status check_host_key(const std::string& host, uint16_t port, std::string_view known_hosts);
    // Reads both streams of channel to their end, handing every piece to
    // sink(stream, bytes) (stream 0: output, 1: error), which returns false
    // when it will take no more (an Output error); then waits for the
    // channel to close and takes its exit status. Before each wait for the
    // controller idle() is called; it returns how long the wait may last
    // before idle() wants to be called again.
    template <typename Sink, typename Idle>
    Result<int> pump(LIBSSH2_CHANNEL* channel, const std::string& where, Sink&& sink, Idle&& idle);
    // Opens a channel and starts command on it; errors name where.
    Result<std::unique_ptr<LIBSSH2_CHANNEL, void (*)(LIBSSH2_CHANNEL*)>>
    start(std::string_view command, std::string_view input, const std::string& where);
    // run_as_root of a long script: its errors name where, not its text;
    // each piece of its standard output goes to on_output as it arrives
    // (and is not kept), which returns false to give up on it (an Output
    // error); NUL bytes on its standard error are its heartbeat and are
    // dropped, and the rest of it is kept up to max_output_bytes.
    Result<CommandOutput>
    run_script_as_root(std::string_view command, const std::string& where,
                       const std::function<bool(std::string_view)>& on_output);
    Status write_all(LIBSSH2_CHANNEL* channel, std::string_view data, ErrorKind kind,
                     const std::string& where);
    // The tree script of check_tree_for_root and copy_tree_to_root, run
    // as root with mode "check" or "copy"; its errors name where, and its
    // standard output goes to sink as it arrives.
    Result<CommandOutput> run_tree_script(const char* mode, const std::string& directory,
                                          const std::string& root, const std::string& where,
                                          const std::function<bool(std::string_view)>& sink);
    // The end of an SCP upload's data and the receiver's answer to it.
    Status end_upload_data(LIBSSH2_CHANNEL* channel, const std::string& where);
    // The two last steps of an SCP upload: end-of-file, then the close and
    // the remote copy's exit status.
    Status send_upload_eof(LIBSSH2_CHANNEL* channel, const std::string& where);
    Status close_upload(LIBSSH2_CHANNEL* channel, const std::string& where);

    LIBSSH2_SESSION* _session = nullptr;
    int _socket = -1;
    // The connection as interrupt() sees it from another thread; the
    // descriptor stays open until the client is freed.
    std::atomic<int> _interrupt_socket{-1};
    std::atomic<bool> _interrupted{false};
    bool _handshaken = false;
    bool _authenticated = false;
    std::chrono::milliseconds _timeout = default_timeout;
    std::string _password;
    // The login, for the clean-up after a stop.
    std::string _address;
    uint16_t _port = 0;
    std::string _user;
    std::string _known_hosts;
    bool _report_progress = true;
    Link _link = Link::Alive;
    std::set<std::string> _temp_dirs;
    int _last_exit_status = -1;
    bool _tree_unlocked = false;
};

} // namespace sshclient
