/*
 * Connects to the controller over TCP with a bounded wait, then does the libssh2 handshake, checks
 * the host key and logs in by password. Commands run over channels whose two output streams pump
 * reads in non-blocking mode until both end. run, run_as_root, run_script_as_root, exec and
 * exec_and_print_stdout_in_runtime all go through start and pump, and differ in the sink that
 * takes the output and the idle callback that sets how long a wait may last. A time-out or dropped
 * connection is recorded once in _link, and usable then fails every later command at once. Remote
 * temporary folders are tracked in _temp_dirs; after a stop or a lost link they are handed to a
 * process-wide table keyed by login, so that the next connection with that login cleans them up.
 */
#include "ssh_client.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libssh2.h>

#include "ssh_console.h"
#include "ssh_known_hosts.h"
#include "sshlib_callbacks.h"
#include "ssh_text.h"

namespace sshclient {

using namespace std::chrono;

namespace {

// call_once makes libssh2_init run once per process, however many clients are made and from
// however many threads.
void init_libssh2() {
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
}

// The errno value stays in the error's code and its strerror text becomes the detail, so a caller
// can log both.
SshError system_error(ErrorKind kind, std::string where, int err) {
    return SshError{kind, std::move(where), err, std::strerror(err)};
}

// A TCP connection to addr:port made within timeout; the descriptor, in
// blocking mode.
Result<int> connect_tcp(const std::string& addr, uint16_t port, milliseconds timeout) {
    const std::string where = "connect to " + addr + ":" + std::to_string(port);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // inet_pton returns 1 only for valid dotted IPv4 text; both 0 (bad text) and -1 end here.
    if (::inet_pton(AF_INET, addr.c_str(), &sa.sin_addr) != 1)
        return SshError{ErrorKind::InvalidHost, where, 0, "not an IPv4 address"};
    // The socket is non-blocking so that connect returns at once with EINPROGRESS and the wait
    // below can be bounded by timeout; SOCK_CLOEXEC keeps the descriptor out of child processes.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return system_error(ErrorKind::ConnectionTimeout, where, errno);
    // Each failure after the socket exists closes it and is reported as ConnectionTimeout with the
    // errno of the step that failed.
    auto fail = [&](int err) -> Result<int> {
        ::close(fd);
        return system_error(ErrorKind::ConnectionTimeout, where, err);
    };
    // A connect that succeeds at once skips the wait entirely.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
        if (errno != EINPROGRESS)
            return fail(errno);
        // POLLOUT signals that the connect attempt has finished, whether it succeeded or not.
        pollfd p{fd, POLLOUT, 0};
        int ready;
        // A signal restarts the poll with the full timeout, so the total wait can be longer than
        // timeout.
        do
            ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
        while (ready < 0 && errno == EINTR);
        if (ready < 0)
            return fail(errno);
        if (ready == 0)
            return fail(ETIMEDOUT);
        int pending = 0;
        socklen_t len = sizeof pending;
        // SO_ERROR holds the outcome of the asynchronous connect: a refused port ends as
        // fail(ECONNREFUSED), and 0 means connected.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len) < 0)
            return fail(errno);
        if (pending != 0)
            return fail(pending);
    }
    // The descriptor goes back to blocking mode before libssh2 gets it, because the session's own
    // blocking calls expect a blocking socket.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        return SshError{ErrorKind::System, where, errno, std::strerror(errno)};
    return fd;
}

// Deleter for ChannelPtr; a null channel makes no libssh2 call.
void free_channel(LIBSSH2_CHANNEL* channel) {
    if (channel)
        libssh2_channel_free(channel);
}

using ChannelPtr = std::unique_ptr<LIBSSH2_CHANNEL, void (*)(LIBSSH2_CHANNEL*)>;

// Overwrites a secret before its memory is given back.
void wipe(std::string& secret) {
    // Writes through a volatile pointer so that the zeroing is not optimised away, even though the
    // string is cleared right after.
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

// Switches a session to non-blocking calls for a scope.
class NonBlocking {
public:
    // Inside pump this makes libssh2 return LIBSSH2_ERROR_EAGAIN instead of blocking. The
    // destructor restores blocking on every exit from the scope, including the early error
    // returns.
    explicit NonBlocking(LIBSSH2_SESSION* s) : _s(s) { libssh2_session_set_blocking(_s, 0); }
    ~NonBlocking() { libssh2_session_set_blocking(_s, 1); }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

private:
    LIBSSH2_SESSION* _s;
};

// The bytes of both streams that libssh2 has received for channel and not
// yet handed out.
unsigned long bytes_queued(LIBSSH2_CHANNEL* channel) {
    // The function's return value, the window size, is ignored; only the count of queued bytes
    // written to available is used.
    unsigned long available = 0;
    libssh2_channel_window_read_ex(channel, &available, nullptr);
    return available;
}

} // namespace

// A session that libssh2 cannot make becomes an error here, so no client is ever built around a
// null session.
Result<std::unique_ptr<SshClient>> SshClient::create() {
    init_libssh2();
    LIBSSH2_SESSION* session = libssh2_session_init();
    if (!session)
        return SshError{ErrorKind::Session, "libssh2_session_init", 0, "no session"};
    return std::unique_ptr<SshClient>(new SshClient(session));
}

// Blocking mode and the default time-out are set right away, so every blocking libssh2 call is
// bounded from the first use.
SshClient::SshClient(LIBSSH2_SESSION* session) : _session(session) {
    libssh2_session_set_blocking(_session, 1);
    set_timeout(_timeout);
}

// The order matters. Leftovers are handed on while _temp_dirs and the login are still set, the
// goodbye is sent before the session is freed, and the socket is closed only after libssh2 no
// longer uses it.
SshClient::~SshClient() {
    remember_leftovers();
    disconnect();
    libssh2_session_free(_session);
    if (_socket >= 0)
        ::close(_socket);
    wipe(_password);
}

void SshClient::disconnect() {
    // Before a handshake libssh2 knows no socket of ours: a goodbye would be
    // written to whatever descriptor its zeroed session holds. A lost link
    // takes no goodbye.
    if (_handshaken && _link == Link::Alive) {
        libssh2_session_disconnect_ex(_session, SSH_DISCONNECT_BY_APPLICATION, "Client destroyed",
                                      "");
        // Clearing the flag means the destructor's call after an explicit disconnect sends no
        // second goodbye.
        _handshaken = false;
    }
    _authenticated = false;
}

// The flag is set before the shutdown. A thread blocked in poll or in a libssh2 call then sees the
// connection end and fails at once, and interrupted() tells the failing code why.
void SshClient::interrupt() {
    _interrupted = true;
    const int fd = _interrupt_socket.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void SshClient::set_timeout(milliseconds timeout) {
    // libssh2 bounds its blocking calls with this value in milliseconds; pump uses _timeout for
    // its own waits.
    _timeout = timeout;
    libssh2_session_set_timeout(_session, static_cast<long>(timeout.count()));
}

SshError SshClient::session_error(ErrorKind kind, std::string where) {
    char* message = nullptr;
    int len = 0;
    int code = libssh2_session_last_error(_session, &message, &len, 0);
    // With 0 as the last argument the message stays owned by the session, so its text is copied
    // here.
    std::string detail = message ? std::string(message, len) : "";
    // A connect step keeps its own kind, which is what its caller logs.
    if (code == LIBSSH2_ERROR_TIMEOUT && kind != ErrorKind::Handshake &&
        kind != ErrorKind::Authentication) {
        // A time-out outside connect gives up the link: from then on usable fails every command at
        // once.
        kind = ErrorKind::Timeout;
        detail = "no answer from the controller";
        lose_link(Link::NoAnswer);
    } else if (_authenticated &&
               (code == LIBSSH2_ERROR_SOCKET_DISCONNECT || code == LIBSSH2_ERROR_SOCKET_SEND ||
                code == LIBSSH2_ERROR_SOCKET_RECV || code == LIBSSH2_ERROR_SOCKET_TIMEOUT)) {
        // Socket errors count as a lost link only after login; during connect they are just the
        // failure of that step.
        lose_link(Link::Dropped);
    }
    return SshError{kind, std::move(where), code, detail};
}

void SshClient::lose_link(Link how) {
    // The first way the link was lost is kept, so a later drop does not overwrite NoAnswer.
    if (_link == Link::Alive)
        _link = how;
    // Shutdown rather than close: the descriptor stays valid until the destructor closes it after
    // libssh2 is freed.
    if (_socket >= 0)
        ::shutdown(_socket, SHUT_RDWR);
}

// Checked at the start of each command, so that after a lost link a job costs at most the one
// time-out already spent.
Status SshClient::usable(const std::string& where) const {
    if (!_authenticated)
        return SshError{ErrorKind::NotConnected, where, 0, "the client is not connected"};
    if (_link == Link::NoAnswer)
        return SshError{ErrorKind::Timeout, where, ETIMEDOUT,
                        "no answer from the controller earlier: the link is given up"};
    if (_link == Link::Dropped)
        return SshError{ErrorKind::NotConnected, where, 0, "the connection has dropped"};
    return Done{};
}

Result<bool> SshClient::wait_socket(const std::string& where, milliseconds wait) {
    // In non-blocking mode libssh2 reports which direction it is waiting for. Polling only that
    // direction avoids waking on a writable socket while it waits to read.
    int directions = libssh2_session_block_directions(_session);
    pollfd p{_socket, 0, 0};
    if (directions & LIBSSH2_SESSION_BLOCK_INBOUND)
        p.events |= POLLIN;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND)
        p.events |= POLLOUT;
    // When no direction is reported, waiting for input is the default.
    if (p.events == 0)
        p.events = POLLIN;
    int ready;
    do
        ready = ::poll(&p, 1, static_cast<int>(std::max<milliseconds::rep>(wait.count(), 0)));
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return system_error(ErrorKind::System, where, errno);
    // true when the socket is ready, false when the wait ran out.
    return ready > 0;
}

Status SshClient::connect(std::string_view host, uint16_t port, std::string_view user,
                          std::string_view pass, std::string_view known_hosts) {
    // _socket stays set after any connect that got this far, even a failed one, so a second
    // connect on the same client is refused with EISCONN.
    if (_socket >= 0)
        return SshError{ErrorKind::System, std::string(host), EISCONN,
                        "a client connects once; make a new one"};
    std::string reason;
    // When host is refused, reason receives the text that explains why.
    auto address = normalize_ip_address(host, &reason);
    if (!address)
        return SshError{ErrorKind::InvalidHost, std::string(host), 0, reason};
    auto fd = connect_tcp(*address, port, connect_timeout);
    if (!fd)
        return fd.error();
    _socket = fd.value();
    // Either interrupt() sees the descriptor or this sees its flag.
    _interrupt_socket = _socket;
    if (_interrupted)
        ::shutdown(_socket, SHUT_RDWR);
    if (_report_progress)
        set_percentage(10);

    const std::string endpoint = *address + ":" + std::to_string(port);
    const std::string methods =
        preferred_host_key_methods(_session, std::string(known_hosts), *address, port);
    // An empty answer leaves libssh2's own order of host-key methods.
    if (!methods.empty())
        libssh2_session_method_pref(_session, LIBSSH2_METHOD_HOSTKEY, methods.c_str());
    // On failure _handshaken stays false, so disconnect sends no goodbye on this session.
    if (libssh2_session_handshake(_session, _socket) != 0)
        return session_error(ErrorKind::Handshake, "handshake with " + endpoint);
    _handshaken = true;
    if (_report_progress)
        set_percentage(50);

    // The key is checked after the handshake, when libssh2 holds the server's key, and before the
    // password is sent.
    auto key = check_host_key(*address, port, known_hosts);
    if (!key)
        return key.error();

    std::string user_text(user);
    // The password is kept because run_as_root and clean_up_after_stop need it later; a failed
    // login wipes it at once.
    _password.assign(pass.data(), pass.size());
    if (libssh2_userauth_password_ex(_session, user_text.data(),
                                     static_cast<unsigned>(user_text.size()), _password.data(),
                                     static_cast<unsigned>(_password.size()), nullptr) != 0) {
        wipe(_password);
        return session_error(ErrorKind::Authentication,
                             "login as " + user_text + " at " + endpoint);
    }
    _authenticated = true;
    // The login is stored only after it succeeded, so leftovers and clean-ups are keyed by logins
    // that worked.
    _address = *address;
    _port = port;
    _user = user_text;
    _known_hosts.assign(known_hosts.data(), known_hosts.size());
    // Folders that stopped clients left under this same login are cleaned as root here, before
    // connect reports success.
    clean_up_leftovers();
    if (_report_progress)
        set_percentage(90);
    return Done{};
}

Status SshClient::check_host_key(const std::string& host, uint16_t port,
                                 std::string_view known_hosts) {
    // A known_hosts file that fails the line check stops the connect, and its reason is also
    // printed.
    auto lines = check_known_hosts_lines(std::string(known_hosts));
    if (!lines) {
        println_callback(lines.error().detail);
        return lines.error();
    }
    size_t len = 0;
    int type = 0;
    // The key is passed on as a view of the session's own buffer, using len and type.
    const char* key = libssh2_session_hostkey(_session, &len, &type);
    if (!key)
        return session_error(ErrorKind::HostKey, "host key of " + host);
    auto outcome = trust_on_first_use(_session, std::string(known_hosts), host, port,
                                      std::string_view(key, len), type);
    if (!outcome)
        return outcome.error();
    // stored is set when a new key was saved; a key that was already known passes without a
    // message.
    if (outcome.value().stored)
        println_callback("Host key of " + host + " stored: " + outcome.value().fingerprint);
    return Done{};
}

Status SshClient::write_all(LIBSSH2_CHANNEL* channel, std::string_view data, ErrorKind kind,
                            const std::string& where) {
    while (!data.empty()) {
        // A write may take fewer bytes than offered, e.g. 40000 bytes taken as 32768 and then
        // 7232, so the loop goes on until everything is written.
        ssize_t n = libssh2_channel_write(channel, data.data(), data.size());
        if (n < 0)
            return session_error(kind, where);
        data.remove_prefix(static_cast<size_t>(n));
    }
    return Done{};
}

Result<ChannelPtr> SshClient::start(std::string_view command, std::string_view input,
                                    const std::string& where) {
    // Checked first, so a lost link fails before any channel is opened.
    auto ready = usable(where);
    if (!ready)
        return ready.error();
    // The deleter frees the channel on each early return below.
    ChannelPtr channel(libssh2_channel_open_session(_session), free_channel);
    if (!channel)
        return session_error(ErrorKind::Channel, where);
    // The copy gives libssh2 a NUL-terminated command.
    if (libssh2_channel_exec(channel.get(), std::string(command).c_str()) != 0)
        return session_error(ErrorKind::Exec, where);
    auto written = write_all(channel.get(), input, ErrorKind::Write, where);
    if (!written)
        return written.error();
    // The end-of-file follows the input so that the command sees its standard input end; with
    // empty input it is sent at once.
    if (libssh2_channel_send_eof(channel.get()) != 0)
        return session_error(ErrorKind::Write, where);
    return Result<ChannelPtr>(std::move(channel));
}

template <typename Sink, typename Idle>
Result<int> SshClient::pump(LIBSSH2_CHANNEL* channel, const std::string& where, Sink&& sink,
                            Idle&& idle) {
    {
        // This scope ends before the close below, which then runs blocking and is bounded by the
        // session's time-out.
        NonBlocking nb(_session);
        char buf[1024];
        // ended[0] is standard output (stream 0), ended[1] is standard error (stream 1).
        bool ended[2] = {false, false};
        bool skipped_wait = false;
        while (!(ended[0] && ended[1])) {
            bool progress = false;
            for (int stream = 0; stream < 2; ++stream) {
                if (ended[stream])
                    continue;
                // Each round reads up to 1024 bytes from each stream that has not ended, taking
                // them in turn, so a full window on one stream cannot stall the other.
                ssize_t n = libssh2_channel_read_ex(channel, stream, buf, sizeof buf);
                if (n > 0) {
                    // When the sink refuses, pump returns before the close, and the caller's
                    // ChannelPtr frees the channel.
                    if (!sink(stream, std::string_view(buf, static_cast<size_t>(n))))
                        return SshError{ErrorKind::Output, where, 0,
                                        "more output than the command can give"};
                    progress = true;
                } else if (n == 0) {
                    // A zero-byte read ends a stream only once the channel has its end-of-file;
                    // before that it means no data yet.
                    ended[stream] = libssh2_channel_eof(channel) != 0;
                } else if (n != LIBSSH2_ERROR_EAGAIN) {
                    // Errors on stream 0 are reported as Read, errors on stream 1 as ReadErr.
                    return session_error(stream == 0 ? ErrorKind::Read : ErrorKind::ReadErr, where);
                }
            }
            // After any progress the streams are read again without waiting.
            if (progress || (ended[0] && ended[1])) {
                skipped_wait = false;
                continue;
            }
            // Reading one stream drains the socket into libssh2's queue, so
            // the other stream's data, the end of file or the close may
            // already be held there while the socket stays silent for good.
            // Such a state needs another round of reads, not a wait; once
            // only, so that queued packets no read takes cannot spin here.
            if (!skipped_wait && (bytes_queued(channel) > 0 || libssh2_channel_eof(channel))) {
                skipped_wait = true;
                continue;
            }
            skipped_wait = false;
            // The time-out counts from the last progress; idle() may ask to
            // be woken earlier (to hand on output it holds back).
            const auto deadline = steady_clock::now() + _timeout;
            for (;;) {
                // idle may flush output it holds back; it returns when it wants to run again, and
                // milliseconds::max() means it has no such wish.
                const milliseconds wake = idle();
                // The deadline is set once per wait. Loops that end because idle wanted to wake do
                // not move it, so idle wakes do not stretch the time-out.
                const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
                if (left.count() <= 0) {
                    lose_link(Link::NoAnswer);
                    return SshError{ErrorKind::Timeout, where, ETIMEDOUT,
                                    "no answer from the controller"};
                }
                // Example: with _timeout of 60 s and idle asking for 50 ms, the loop waits 50 ms,
                // calls idle again, and so on until the socket is ready or 60 s pass without data.
                auto waited = wait_socket(where, std::min(wake, left));
                if (!waited)
                    return waited.error();
                // Readiness ends only this inner loop; the outer loop then reads again.
                if (waited.value())
                    break;
            }
        }
    }
    // The exit status comes with the close; blocking here is bounded by the
    // session's time-out.
    if (libssh2_channel_close(channel) != 0 || libssh2_channel_wait_closed(channel) != 0)
        return session_error(ErrorKind::Read, where);
    char* signal = nullptr;
    size_t signal_len = 0;
    // A command killed by a signal reports the signal's name instead of a status. libssh2
    // allocates that name, and it is freed with the session's allocator.
    libssh2_channel_get_exit_signal(channel, &signal, &signal_len, nullptr, nullptr, nullptr,
                                    nullptr);
    if (signal) {
        libssh2_free(_session, signal);
        // -1 is the value CommandOutput documents for a command killed by a signal.
        return -1;
    }
    return libssh2_channel_get_exit_status(channel);
}

Result<CommandOutput> SshClient::run(std::string_view command, std::string_view input) {
    // The command's text names every error of this run.
    const std::string where(command);
    auto channel = start(command, input, where);
    if (!channel)
        return channel.error();
    CommandOutput output;
    auto status = pump(
        channel.value().get(), where,
        [&](int stream, std::string_view bytes) {
            std::string& kept = stream == 0 ? output.out : output.err;
            // Each stream has its own cap. Example: stdout holding max_output_bytes minus 10 bytes
            // plus a chunk of 1024 bytes is refused, and run fails with Output.
            if (kept.size() + bytes.size() > max_output_bytes)
                return false;
            kept.append(bytes);
            return true;
        },
        [] { return milliseconds::max(); });
    if (!status)
        return status.error();
    output.exit_status = status.value();
    _last_exit_status = output.exit_status;
    return output;
}

std::string SshClient::root_command(std::string_view command) {
    // The trailing "sh" becomes $0 of the inner shell and the command's words become "$@". The -p
    // '' option makes sudo print no prompt into the output.
    return "sudo -S -p '' -- sh -c 'exec \"$@\" </dev/null' sh " + std::string(command);
}

Result<CommandOutput> SshClient::run_as_root(std::string_view command) {
    // The password plus a newline is the line sudo reads; the copy is wiped after the run,
    // whatever its result.
    std::string input = _password + "\n";
    auto result = run(root_command(command), input);
    wipe(input);
    return result;
}

Result<CommandOutput>
SshClient::run_script_as_root(std::string_view command, const std::string& where,
                              const std::function<bool(std::string_view)>& on_output) {
    std::string input = _password + "\n";
    auto channel = start(root_command(command), input, where);
    // The copy can be wiped right after start, because start writes all of the input before it
    // returns.
    wipe(input);
    if (!channel)
        return channel.error();
    CommandOutput output;
    auto status = pump(
        channel.value().get(), where,
        [&](int stream, std::string_view bytes) {
            // Standard output is not kept: it goes straight to on_output.
            if (stream == 0)
                return on_output(bytes);
            // Each byte is checked against the cap; once err reaches max_output_bytes the sink
            // refuses and the run fails with Output.
            for (char c : bytes) {
                if (c == '\0')
                    continue;
                if (output.err.size() >= max_output_bytes)
                    return false;
                output.err.push_back(c);
            }
            return true;
        },
        [] { return milliseconds::max(); });
    if (!status)
        return status.error();
    output.exit_status = status.value();
    _last_exit_status = output.exit_status;
    return output;
}

Result<std::string> SshClient::exec(std::string_view input) {
    auto result = run(input);
    if (!result)
        return result.error();
    // Standard output comes first, then standard error; the exit status is not checked here.
    std::string text = std::move(result.value().out) + result.value().err;
    if (!is_utf8_text(text))
        return SshError{ErrorKind::Output, std::string(input), 0,
                        "the output is not UTF-8 text without NUL bytes"};
    return text;
}

Result<std::string> SshClient::exec_and_print_stdout_in_runtime(std::string_view command,
                                                                bool printerr,
                                                                std::string_view input) {
    const std::string where(command);
    // Each failure passes through fail and so is logged once, unless the client was interrupted.
    auto fail = [this](const SshError& e) -> Result<std::string> {
        log_error(e);
        return e;
    };
    auto channel = start(command, input, where);
    if (!channel)
        return fail(channel.error());
    // Output is handed on in batches, at most one per 64 KiB or 50 ms: each
    // report becomes a queued event in the dialog. A character cut at a
    // chunk's end waits for the rest of its bytes.
    constexpr size_t batch_size = 64 * 1024;
    constexpr milliseconds batch_time{50};
    // pending[0] holds standard output and pending[1] standard error, each with the bytes not yet
    // printed.
    std::string pending[2];
    auto last = steady_clock::now();
    auto flush = [&] {
        for (std::string& p : pending) {
            // Only whole characters are printed. Example: 100 bytes ending in the first 2 bytes of
            // a 3-byte character print 98 and keep 2.
            const size_t whole = p.size() - utf8_incomplete_tail(p);
            if (whole == 0)
                continue;
            print_callback(std::string_view(p).substr(0, whole));
            p.erase(0, whole);
        }
        // last is reset even when nothing was printed, which starts a new 50 ms period.
        last = steady_clock::now();
    };
    // Both streams together count against batch_size.
    auto held = [&] { return pending[0].size() + pending[1].size(); };
    auto status = pump(
        channel.value().get(), where,
        [&](int stream, std::string_view bytes) {
            // Standard error is still read when printerr is off, so the command does not block on
            // it; its bytes are just dropped.
            if (stream == 1 && !printerr)
                return true;
            pending[stream].append(bytes);
            // A flush here happens only when data arrives; during silence the idle callback below
            // flushes.
            if (held() >= batch_size || steady_clock::now() - last >= batch_time)
                flush();
            return true;
        },
        [&] {
            // With nothing held there is no reason to wake early.
            if (held() == 0)
                return milliseconds::max();
            const auto waited = duration_cast<milliseconds>(steady_clock::now() - last);
            if (waited >= batch_time) {
                flush();
                // What is left is a cut character: it waits for its rest.
                return held() == 0 ? milliseconds::max() : batch_time;
            }
            // Example: 20 ms after the last flush, the next wake comes in 30 ms.
            return batch_time - waited;
        });
    // The final flush runs after the output ended or failed. Bytes still held after it, a cut
    // character, are printed as they are, so no byte is lost.
    flush();
    for (const std::string& rest : pending)
        if (!rest.empty())
            print_callback(rest);
    if (!status)
        return fail(status.error());
    // The exit status is only recorded; success means the output has ended.
    _last_exit_status = status.value();
    return std::string("all right");
}

Result<std::string> SshClient::make_temp_dir() {
    auto made = run("mktemp -d");
    if (!made)
        return made.error();
    std::string path = made.value().out;
    // Trailing CR and LF are stripped. The path must then be absolute, hold no newline and come
    // with exit status 0; otherwise a Status error carries stderr, or "no folder made" when stderr
    // is empty.
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    if (made.value().exit_status != 0 || path.empty() || path.front() != '/' ||
        path.find('\n') != std::string::npos)
        return SshError{ErrorKind::Status, "mktemp -d", made.value().exit_status,
                        made.value().err.empty() ? "no folder made" : made.value().err};
    // Recording the folder lets remove_temp_dir accept it and lets a stop hand it to the
    // leftovers.
    _temp_dirs.insert(path);
    return path;
}

Status SshClient::remove_temp_dir(const std::string& path, bool as_root) {
    const std::string command = "rm -rf -- " + shell_quote(path);
    // Paths this client did not make are refused before any command runs.
    if (_temp_dirs.count(path) == 0)
        return SshError{ErrorKind::Exec, command, 0, "not a folder made by this client"};
    auto removed = as_root ? run_as_root(command) : run(command);
    if (!removed)
        return removed.error();
    if (removed.value().exit_status != 0)
        return SshError{ErrorKind::Status, command, removed.value().exit_status,
                        removed.value().err};
    // The folder is forgotten only after a removal that exited 0.
    _temp_dirs.erase(path);
    return Done{};
}

Status SshClient::execute_environment_script(std::string_view script) {
    // The failure is logged here because the caller gets only the Status back.
    auto folder = make_temp_dir();
    if (!folder) {
        log_error(folder.error());
        return folder.error();
    }
    const std::string path = folder.value() + "/environment.sh";
    Status outcome = upload_text_to_remote_file(script, path);
    if (outcome) {
        std::string input = _password + "\n";
        // script_timeout applies only while the script runs; the saved time-out is restored before
        // the clean-up.
        const auto saved = _timeout;
        set_timeout(script_timeout);
        // A session and process group of its own, its id in the folder: a
        // stop ends the script with everything it started.
        const std::string command = "setsid -w sh -c 'echo $$ >\"$1\"; exec bash \"$2\"' sh " +
                                    shell_quote(folder.value() + "/" + process_group_file) + " " +
                                    shell_quote(path);
        // setsid makes the inner sh the leader of a new session and process group, so the $$ it
        // writes is that group's id. -w makes setsid wait for the script to end.
        auto ran = exec_and_print_stdout_in_runtime(root_command(command), false, input);
        set_timeout(saved);
        wipe(input);
        if (!ran)
            outcome = ran.error();
    }
    if (_interrupted)
        return outcome; // the clean-up after the stop ends the script
    // The script may have left files of root's in the folder.
    auto removed = run_as_root(clean_up_command(folder.value()));
    // The folder is forgotten only when the clean-up exits 0; otherwise it stays in _temp_dirs and
    // the failure is logged.
    if (removed && removed.value().exit_status == 0)
        _temp_dirs.erase(folder.value());
    else
        log_error(removed ? SshError{ErrorKind::Status, "rm -rf -- " + shell_quote(folder.value()),
                                     removed.value().exit_status, removed.value().err}
                          : removed.error());
    // outcome is the upload's or the script's error; a failed clean-up does not change it.
    return outcome;
}

void SshClient::log_error(const SshError& e) const {
    if (!_interrupted)
        println_callback("Error: " + e.text());
}

namespace {

// The remote folders that stopped clients left, by their login.
struct Leftovers {
    // The mutex guards folders, which every client in the process shares across threads.
    std::mutex mutex;
    std::map<std::string, std::set<std::string>> folders;
};

Leftovers& leftovers() {
    // The table is never freed, so clients destroyed during static destruction still find it.
    static Leftovers* l = new Leftovers; // never destroyed: used at exit
    return *l;
}

std::string login_key(const std::string& user, const std::string& address, uint16_t port) {
    return user + "@" + address + ":" + std::to_string(port);
}

} // namespace

// The folder is $1. When the group file is not empty, TERM goes to the whole group (the negative
// id), kill -0 checks up to 30 times, 0.1 s apart (about 3 s), then KILL is sent; the folder is
// removed in every case.
std::string SshClient::clean_up_command(const std::string& folder) {
    // TERM first, so that the work can end cleanly; what is still running
    // after a short grace (a script that ignores TERM) is killed.
    return "sh -c 'f=\"$1/" + std::string(process_group_file) +
           "\"; if [ -s \"$f\" ]; then g=$(cat \"$f\"); "
           "if kill -TERM \"-$g\" 2>/dev/null; then i=0; "
           "while [ $i -lt 30 ] && kill -0 \"-$g\" 2>/dev/null; do sleep 0.1; i=$((i+1)); done; "
           "kill -KILL \"-$g\" 2>/dev/null; fi; fi; rm -rf -- \"$1\"' sh " +
           shell_quote(folder);
}

void SshClient::clean_up_leftovers() {
    // The folders are taken out under the lock and cleaned without it, since run_as_root waits on
    // the controller.
    std::set<std::string> folders;
    {
        Leftovers& l = leftovers();
        std::lock_guard<std::mutex> lock(l.mutex);
        auto it = l.folders.find(login_key(_user, _address, _port));
        if (it == l.folders.end())
            return;
        folders = std::move(it->second);
        l.folders.erase(it);
    }
    std::set<std::string> left;
    for (const std::string& folder : folders) {
        // Each folder gets its own clean-up command; the ones that fail are kept.
        auto cleaned = run_as_root(clean_up_command(folder));
        if (cleaned && cleaned.value().exit_status == 0)
            console_line("Cleaned up after a stopped job: " + folder);
        else
            left.insert(folder);
    }
    if (!left.empty()) {
        Leftovers& l = leftovers();
        std::lock_guard<std::mutex> lock(l.mutex);
        // Folders that failed are put back and merged with any added meanwhile by other clients.
        l.folders[login_key(_user, _address, _port)].insert(left.begin(), left.end());
    }
}

bool SshClient::remember_leftovers() {
    // Only after an interrupt or a lost link, with folders to hand on, and after a successful
    // login (so _address is set).
    if (!(_interrupted || _link != Link::Alive) || _temp_dirs.empty() || _address.empty())
        return false;
    {
        Leftovers& l = leftovers();
        std::lock_guard<std::mutex> lock(l.mutex);
        l.folders[login_key(_user, _address, _port)].insert(_temp_dirs.begin(), _temp_dirs.end());
    }
    // Cleared, so the destructor's call to this finds nothing and returns false.
    _temp_dirs.clear();
    return true;
}

void SshClient::clean_up_after_stop() {
    // A controller that stopped answering or dropped the link is not asked
    // again now: the next connection with the login cleans up.
    if (!remember_leftovers() || !_interrupted)
        return;
    // A new client with a new session and socket is needed, because this one's connection is shut.
    auto fresh = create();
    if (!fresh)
        return;
    SshClient& c = *fresh.value();
    // The new client reports no progress, and cleanup_timeout bounds each of its waits.
    c._report_progress = false;
    c.set_timeout(cleanup_timeout);
    // Its log in runs the clean-up; a failure leaves it to the next one.
    if (c.connect(_address, _port, _user, _password, _known_hosts))
        c.disconnect();
}

} // namespace sshclient
