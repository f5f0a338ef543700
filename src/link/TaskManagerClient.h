// The daemon's task-manager line connection: one text command per line, and
// for every command but "set_apps_config_b64" one reply line back. It learns
// the daemon's task-manager API version, fetches the files linked to a task,
// starts and stops one task by its index, and reads and writes the startup
// configuration text.
//
// Blocking and used from one thread only (the task page's job thread), but
// for interrupt() and generation(), which any thread may call:
// a dial waits at most 1000 ms per port, a reply at most 2000 ms for each
// piece of it.
//
// Sessions (request.h): the line keeps one generation counter, changed under
// its own lock by interrupt(). Calls made for a request (bind()) check it
// before every dial and every write, the fallback port's included: once the
// request's session has ended they dial and write nothing more and throw
// request::Cancelled, so an interrupted open never goes on to the other port. A reply line is read
// whole up to its line feed; one longer than 1 MiB, or one that does not come in time, is an error
// and never handed out cut. After either the connection is out of step with the daemon (the late or
// remaining bytes would answer the next command), so it is closed and the next request runs the
// connect procedure again.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include <vyrn/inet/tcp_client.h>

#include "request.h"

class TaskManagerClient {
public:
    static constexpr uint16_t PrimaryPort = 15129;
    static constexpr uint16_t FallbackPort = 5000;
    static constexpr std::chrono::milliseconds ConnectTimeout{1000};
    static constexpr std::chrono::milliseconds DefaultReplyTimeout{2000};
    // Bytes before the line feed (a carriage return counted) a reply may hold.
    static constexpr size_t ReplyCap = size_t(1) << 20;
    // The version assumed until a daemon has told its own.
    static constexpr int DefaultApiVersion = 50;

    explicit TaskManagerClient(uint16_t primaryPort = PrimaryPort,
                               uint16_t fallbackPort = FallbackPort,
                               std::chrono::milliseconds replyTimeout = DefaultReplyTimeout);
    // Closes the connection quietly.
    ~TaskManagerClient();
    TaskManagerClient(const TaskManagerClient&) = delete;
    TaskManagerClient& operator=(const TaskManagerClient&) = delete;

    // The connect procedure: dials ip (dotted decimal) on the primary port
    // and asks for the API version; when either fails, the same on the
    // fallback port. Each failure prints "TASK MANAGER: connect to <port>:"
    // with its reason, success "TASK MANAGER: connected". Returns whether a
    // connection is up; the version stays as it was when none is. A text that
    // is not a dotted IPv4 address dials nothing and counts as two failures.
    bool open(const std::string& ip);
    // Closes the connection when it is up ("Error disconnecting socket" when
    // that fails); it is down afterwards in every case, and no request
    // reconnects until the next open().
    void close();
    bool isConnected() const;
    // The ports of the next open().
    void setPorts(uint16_t primaryPort, uint16_t fallbackPort) {
        _primaryPort = primaryPort;
        _fallbackPort = fallbackPort;
    }
    // Ends the line's session: the generation changes, and the connection is
    // closed under a request in progress on the client's own thread, which
    // then fails at once instead of waiting for its time-out, and dials
    // nothing more. Any thread.
    void interrupt();
    // The line's generation counter, shared with the requests on their way.
    const request::Generation& generation() const { return _generation; }
    // The calls that follow are made for a request asked under ticket (the
    // job thread, before the request's work); an empty ticket makes them
    // unbound again (the direct calls of tests).
    void bind(const request::Ticket& ticket) { _bound = ticket.generation; }
    void unbind() { _bound = 0; }
    // The daemon's task-manager API version, replaced at every successful open.
    int apiVersion() const { return _apiVersion; }

    // Sends "api_version" and returns the number at the start of the reply.
    // A reply that does not start with one throws std::invalid_argument, one
    // beyond int std::out_of_range; a reply that cannot be read
    // std::runtime_error; a failed send vyrn::inet::tcp_write_error.
    int request_orbisd_api_version();
    // "linkeds_b64 <task>": the decoded JSON list of the task's linked files.
    // Failures as above.
    std::string get_linked_files_for(int task);
    // "read_linked_b64 <task> <name>": the decoded text of that file. A name
    // holding a carriage return or a line feed would end the request line
    // early: it throws std::invalid_argument and sends nothing.
    std::string get_linked_text(int task, const std::string& name);
    // "start_id <task>" / "stop_id <task>", the reply read and dropped. A
    // failed send prints "Error sending command" (start) or "Error writing to
    // socket" (stop); a failed read is not reported. Throws only request::Cancelled.
    void start_task(int task);
    void stop_task(int task);
    // "apps_config_b64": the decoded startup configuration text. Failures as
    // for the version.
    std::string get_apps_config();
    // "set_apps_config_b64 <Base64 of text>"; no reply is read. A failed send
    // throws vyrn::inet::tcp_write_error.
    void set_apps_config(const std::string& text);

private:
    // One attempt on one port; throws what the dial or the version throws.
    void attach(uint16_t port);
    // Redials when an earlier reply left the connection out of step.
    void resync();
    // Writes the whole line and its line feed in one go.
    void send(const std::string& line);
    // The next reply line without its line feed; throws std::runtime_error
    // naming the command, after closing the connection.
    std::string readReply(const std::string& command);
    // Closes the socket without a console line.
    void drop();

    uint16_t _primaryPort;
    uint16_t _fallbackPort;
    const std::chrono::milliseconds _replyTimeout;
    // Throws request::Cancelled when the bound request's session has ended.
    // Under _socketMutex.
    void check_bound(const char* what) const;
    // Replaced only under _socketMutex, so that interrupt() can take a copy
    // that shares the connection; the generation is changed under it too.
    vyrn::inet::tcp_client _socket;
    mutable std::mutex _socketMutex;
    request::Generation _generation = request::make_generation();
    uint64_t _bound = 0;     // the generation the calls are made for; 0: none
    std::string _ip;         // the daemon's address while the link to it is wanted
    bool _outOfStep = false; // closed after a bad reply; redial before the next request
    std::string _pending;    // bytes received after the last reply line
    int _apiVersion = DefaultApiVersion;
};
