/*
 * Runs a blocking line protocol with the daemon. open() tries the primary and then the fallback
 * port through attach(), which dials, installs the socket under _socketMutex and asks for the API
 * version. Each command then goes resync(), send(), readReply(): resync redials when an earlier
 * reply left the line out of step, send writes one line, and readReply hands out the next line
 * from _pending, reading more in chunks as needed. interrupt() bumps the shared generation and
 * disconnects a copy sharing the socket, so a bound request's check_bound and its blocked read
 * both stop.
 */
#include "TaskManagerClient.h"

#include <stdexcept>

#include <QString>

#include <quelt/util/base64.h>
#include <vyrn/fprint/fprint.h>
#include <vyrn/print/print.h>

#include "model/util.h"

namespace {

// A read takes what has arrived, up to this much, so that a long payload
// does not cost two system calls per byte.
constexpr size_t ReadChunk = 64 * 1024;

} // namespace

TaskManagerClient::TaskManagerClient(uint16_t primaryPort, uint16_t fallbackPort,
                                     std::chrono::milliseconds replyTimeout)
    : _primaryPort(primaryPort), _fallbackPort(fallbackPort), _replyTimeout(replyTimeout) {}

TaskManagerClient::~TaskManagerClient() {
    drop();
}

bool TaskManagerClient::open(const std::string& ip) {
    // Closes any earlier connection and clears leftover bytes before dialling anew.
    drop();
    _ip = ip;
    for (uint16_t port : {_primaryPort, _fallbackPort}) {
        try {
            attach(port);
            vyrn::println("TASK MANAGER:", "connected");
            return true;
        } catch (const request::Cancelled&) {
            // Interrupted: no further port is tried.
            drop();
            throw;
        } catch (const std::exception& e) {
            // Any other failure (bad address, dial, version reply) closes what was opened and
            // falls through to the next port.
            drop();
            vyrn::println("TASK MANAGER:", vyrn::format("connect to {}:", port), e.what());
        }
    }
    // Two attempts and no more: a request now fails rather than dialling
    // again for another two seconds.
    _outOfStep = false;
    return false;
}

void TaskManagerClient::check_bound(const char* what) const {
    // _bound 0 means unbound, which never cancels; otherwise any difference means interrupt() has
    // run since the request's ticket was taken.
    if (_bound != 0 && _bound != _generation->load())
        throw request::Cancelled(std::string("task manager line: ") + what +
                                 ": the line's session has ended");
}

void TaskManagerClient::attach(uint16_t port) {
    if (!check_ipaddress(QString::fromStdString(_ip)))
        throw std::runtime_error("not a dotted IPv4 address: '" + _ip + "'");
    {
        std::lock_guard<std::mutex> lock(_socketMutex);
        check_bound("dial");
    }
    // Dialled outside the lock, so interrupt() is never held up for the up to ConnectTimeout a
    // dial can take.
    vyrn::inet::tcp_client link =
        vyrn::inet::tcp_client::dial(vyrn::hostaddr(_ip), port, ConnectTimeout);
    link.set_input_timeout(_replyTimeout);
    {
        std::lock_guard<std::mutex> lock(_socketMutex);
        // Checked again because interrupt() may have run during the dial, and its disconnect
        // reached only the old _socket, not link.
        if (_bound != 0 && _bound != _generation->load()) {
            // Interrupted while dialling: the new connection must not stay.
            try {
                link.disconnect();
            } catch (const std::exception&) {
            }
            // The condition is known true here, so this always throws request::Cancelled.
            check_bound("dial");
        }
        _socket = link;
    }
    // A fresh connection starts in step with no buffered bytes; the version query is the first
    // command on it, and if it throws, open() drops the connection and tries the next port.
    _outOfStep = false;
    _pending.clear();
    _apiVersion = request_orbisd_api_version();
}

void TaskManagerClient::close() {
    // Clearing _outOfStep as well keeps resync() from redialling until the next open().
    _ip.clear();
    _outOfStep = false;
    _pending.clear();
    try {
        _socket.disconnect();
    } catch (const std::exception&) {
        vyrn::println("Error disconnecting socket");
    }
}

void TaskManagerClient::drop() {
    _pending.clear();
    try {
        _socket.disconnect();
    } catch (const std::exception&) {
    }
}

void TaskManagerClient::interrupt() {
    vyrn::inet::tcp_client link;
    {
        std::lock_guard<std::mutex> lock(_socketMutex);
        // The generation changes and the socket is copied under the same lock attach() installs
        // with, so either the copy is the new connection or attach() sees the new generation and
        // discards it.
        _generation->fetch_add(1);
        link = _socket;
    }
    // Shared with the copy a request reads from: this wakes it.
    try {
        link.disconnect();
    } catch (const std::exception&) {
    }
}

bool TaskManagerClient::isConnected() const {
    return _socket.connected();
}

void TaskManagerClient::resync() {
    // After a reply time-out _outOfStep is true, and the next request first reruns open() with the
    // same address; open() leaves the flag false whether or not it connects.
    if (!_outOfStep)
        return;
    _outOfStep = false;
    open(_ip);
}

void TaskManagerClient::send(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(_socketMutex);
        check_bound("write");
    }
    // The line and its line feed go out in a single write.
    const std::string bytes = line + "\n";
    _socket.write(bytes.data(), bytes.size());
}

std::string TaskManagerClient::readReply(const std::string& command) {
    const std::string where = vyrn::format("{}:{}", _socket.ip(), _socket.port());
    // Always throws; the string return type only lets it stand in return statements. drop() also
    // clears _pending, and outOfStep decides whether the next request redials.
    auto fail = [&](const std::string& why, bool outOfStep) -> std::string {
        drop();
        _outOfStep = outOfStep;
        throw std::runtime_error("Task manager " + where + ": " + why + " the reply to \"" +
                                 command + "\"");
    };
    // Where the line-feed search resumes, so bytes already scanned are not scanned again: after 10
    // bytes without one, the next search starts at offset 10.
    size_t searched = 0;
    for (;;) {
        const size_t end = _pending.find('\n', searched);
        if (end != std::string::npos) {
            // A line feed past ReplyCap is an oversize reply: with the cap at 1048576, a line feed
            // at offset 1048577 fails, one at 1048576 passes.
            if (end > ReplyCap)
                break;
            std::string line = _pending.substr(0, end);
            _pending.erase(0, end + 1);
            return line;
        }
        // No line feed yet but already more than the cap buffered: no later read can make the line
        // fit.
        if (_pending.size() > ReplyCap)
            break;
        searched = _pending.size();
        char chunk[ReadChunk];
        auto r = _socket.read(chunk, sizeof chunk);
        // A zero read is the peer closing; that or a non-timeout error fails without marking the
        // line out of step, and only a time-out marks it.
        if (r.is_error() || *r == 0) {
            if (!r.is_error() || !r.error().is_timeout())
                return fail("the connection closed before", false);
            return fail(vyrn::format("no data for {} ms in", _replyTimeout.count()), true);
        }
        _pending.append(chunk, *r);
    }
    return fail(vyrn::format("more than {} bytes in", ReplyCap), true);
}

int TaskManagerClient::request_orbisd_api_version() {
    vyrn::println("request_orbisd_api_version");
    resync();
    send("api_version");
    // Base 10; leading digits are taken and anything after them is ignored.
    return std::stoi(readReply("api_version"), nullptr, 10);
}

std::string TaskManagerClient::get_linked_files_for(int task) {
    resync();
    const std::string command = vyrn::format("linkeds_b64 {}", task);
    send(command);
    return quelt::base64_decode(readReply(command));
}

std::string TaskManagerClient::get_linked_text(int task, const std::string& name) {
    vyrn::println("get_linked_text {} {}", task, name);
    if (name.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("A linked file name must not hold a line break");
    resync();
    const std::string command = vyrn::format("read_linked_b64 {} {}", task, name);
    send(command);
    return quelt::base64_decode(readReply(command));
}

void TaskManagerClient::start_task(int task) {
    const std::string command = vyrn::format("start_id {}", task);
    try {
        resync();
        send(command);
    } catch (const request::Cancelled&) {
        throw;
    } catch (const std::exception&) {
        vyrn::println("Error sending command");
        return;
    }
    // Whatever the read throws is swallowed; readReply has already dropped the connection on
    // failure.
    try {
        readReply(command);
    } catch (const std::exception&) {
        // The reply carries nothing the page uses.
    }
}

void TaskManagerClient::stop_task(int task) {
    const std::string command = vyrn::format("stop_id {}", task);
    try {
        resync();
        send(command);
    } catch (const request::Cancelled&) {
        throw;
    } catch (const std::exception&) {
        vyrn::println("Error writing to socket");
        return;
    }
    try {
        readReply(command);
    } catch (const std::exception&) {
    }
}

std::string TaskManagerClient::get_apps_config() {
    vyrn::println("get_apps_config");
    resync();
    send("apps_config_b64");
    return quelt::base64_decode(readReply("apps_config_b64"));
}

void TaskManagerClient::set_apps_config(const std::string& text) {
    vyrn::println("set_apps_config");
    resync();
    // No reply is read for this command.
    send("set_apps_config_b64 " + quelt::base64_encode(text));
}
