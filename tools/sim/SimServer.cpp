/*
 * Implements the shared machinery of a simulated port: connections are accepted on the host's
 * thread, received bytes are cut into lines and recorded, and replies pass through the fault
 * switches before they are written. Input flows onReadyRead, bytesReceived, then the subclass's
 * lineReceived; output flows sendReply, then holding, a delay timer or deliver, then writeRaw and,
 * for bytewise output, dripOne. Faults and the input-hold pattern are guarded by _faultsMutex, and
 * the held and open counts are atomics. Everything that touches sockets runs on the host's thread
 * through runOnThread, which blocks callers on other threads until it is done.
 */
#include "SimServer.h"

#include <mutex>

#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <quelt/syncxx/handover.h>

namespace sim {

SimServer::SimServer(const QString& name, quint16 port) : _name(name), _requestedPort(port) {}

// Only the reserved descriptor is closed here; connections and the listener are torn down in
// shutdown.
SimServer::~SimServer() {
    if (_reservedFd >= 0)
        ::close(_reservedFd);
}

// Returns a copy taken under the lock, so callers get a consistent set of switches while another
// thread changes them.
Faults SimServer::faults() const {
    std::unique_lock<std::mutex> lock(_faultsMutex);
    return _faults;
}

void SimServer::setFaults(const Faults& f) {
    std::unique_lock<std::mutex> lock(_faultsMutex);
    _faults = f;
}

// `change` runs with the non-recursive lock held, so it must not call faults() or setFaults().
void SimServer::changeFaults(const std::function<void(Faults&)>& change) {
    std::unique_lock<std::mutex> lock(_faultsMutex);
    change(_faults);
}

int SimServer::openConnections() const {
    return _open.load();
}

void runOnThreadOf(QObject& object, const std::function<void()>& f) {
    // Running `f` directly here is required, because a blocking queued call to the caller's own
    // thread would deadlock.
    if (QThread::currentThread() == object.thread()) {
        f();
        return;
    }
    char back = 0;
    QMetaObject::invokeMethod(&object, quelt::hand_over_and_back(f, &back),
                              Qt::BlockingQueuedConnection);
    quelt::handover_acquire(&back);
}

void SimServer::runOnThread(const std::function<void()>& f) {
    runOnThreadOf(*this, f);
}

bool SimServer::waitForHeld(int count, int timeoutMs) const {
    // The predicate is re-tested whenever the transcript is touched; changeHeld touches it for
    // exactly this reason.
    return _transcript.waitFor([this, count] { return _held.load() >= count; }, timeoutMs);
}

void SimServer::changeHeld(int by) {
    _held += by;
    _transcript.touch();
}

int SimServer::releaseHeld() {
    std::vector<Held> out;
    runOnThread([this, &out] {
        // Swapping first empties the holding list before any delivery, so a reply held during
        // delivery waits for the next release. The returned count also includes replies that
        // deliver drops because their connection is gone.
        out.swap(_holding);
        for (const Held& h : out) {
            changeHeld(-1);
            deliver(h.socket, h.bytes, h.closeMidway);
        }
    });
    return int(out.size());
}

void SimServer::dropConnections() {
    runOnThread([this] {
        for (Connection* c : connections())
            closeConnection(*c);
    });
}

void SimServer::writeToAll(const QByteArray& bytes) {
    runOnThread([this, bytes] {
        for (Connection* c : connections())
            writeRaw(*c, bytes);
    });
}

void SimServer::refuseFromNowOn() {
    runOnThread([this] {
        for (Connection* c : connections())
            closeConnection(*c);
        // With no listener (listen was off, or an earlier call already ran), only the connections
        // are closed.
        if (!_server)
            return;
        const QHostAddress address = _server->serverAddress();
        const quint16 port = _server->serverPort();
        _server->close();
        delete _server;
        _server = nullptr;
        // The same address and port stay bound but are never listened on, so a new dial is refused
        // instead of reaching another server.
        reserveRefusingPort(address, port);
    });
}

bool SimServer::startListening(const QHostAddress& address, QString* error) {
    if (!faults().listen) {
        // Hold the number bound but not listening for as long as the server
        // lives: a dial is refused, and no other server of a parallel test
        // can take the number in the meantime and answer instead.
        _port = reserveRefusingPort(address, _requestedPort);
        return true;
    }
    _server = new QTcpServer(this);
    // The listener is parented to this object, and its signal is handled on this object's thread.
    connect(_server, &QTcpServer::newConnection, this, &SimServer::onNewConnection);
    if (!_server->listen(address, _requestedPort)) {
        if (error)
            *error = QStringLiteral("%1: cannot listen on %2:%3: %4")
                         .arg(_name, address.toString())
                         .arg(_requestedPort)
                         .arg(_server->errorString());
        delete _server;
        _server = nullptr;
        return false;
    }
    _port = _server->serverPort();
    return true;
}

void SimServer::shutdown() {
    for (auto& c : _connections) {
        delete c->drip;
        c->drip = nullptr;
        if (c->socket) {
            // Signals are cut before abort, so onDisconnected cannot run for a connection that is
            // being destroyed here.
            c->socket->disconnect(this);
            c->socket->abort();
            delete c->socket;
            c->socket = nullptr;
            _transcript.closeConnection(c->index);
        }
    }
    _connections.clear();
    _open = 0;
    _holding.clear();
    delete _server;
    _server = nullptr;
    if (_reservedFd >= 0) {
        ::close(_reservedFd);
        _reservedFd = -1;
    }
}

quint16 SimServer::reserveRefusingPort(const QHostAddress& address, quint16 port) {
    // Binds without listen. For port 0, the kernel's chosen number is read back with getsockname.
    // On any failure nothing is reserved, and the requested number is returned unchanged.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return port;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address.toIPv4Address());
    socklen_t len = sizeof sa;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(fd);
        return port;
    }
    _reservedFd = fd;
    return ntohs(sa.sin_port);
}

QList<SimServer::Connection*> SimServer::connections() {
    QList<Connection*> out;
    // Entries stay in _connections after a disconnect, with socket set to null, so Connection
    // pointers captured by timers stay valid until shutdown.
    for (auto& c : _connections)
        if (c->socket)
            out.push_back(c.get());
    return out;
}

SimServer::Connection* SimServer::connection(QTcpSocket* s) {
    for (auto& c : _connections)
        if (c->socket == s)
            return c.get();
    return nullptr;
}

void SimServer::onNewConnection() {
    // Several connections may be pending for one signal.
    while (QTcpSocket* s = _server->nextPendingConnection()) {
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto c = std::make_unique<Connection>();
        c->socket = s;
        c->index = _transcript.openConnection();
        Connection* raw = c.get();
        _connections.push_back(std::move(c));
        ++_open;
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { onDisconnected(s); });
        connectionOpened(*raw);
        const int dropAfter = faults().dropAfterMs;
        if (dropAfter > 0) {
            // The guard keeps the timer from acting on a socket that was already deleted.
            QPointer<QTcpSocket> guard(s);
            QTimer::singleShot(dropAfter, this, [this, guard] {
                if (Connection* dropped = guard ? connection(guard.data()) : nullptr)
                    closeConnection(*dropped);
            });
        }
    }
}

void SimServer::onReadyRead(QTcpSocket* s) {
    Connection* c = connection(s);
    if (!c)
        return;
    const QByteArray bytes = s->readAll();
    if (bytes.isEmpty())
        return;
    _transcript.addBytes(c->index, bytes);
    bytesReceived(*c, bytes);
}

void SimServer::bytesReceived(Connection& c, const QByteArray& bytes) {
    c.buffer += bytes;
    int end;
    // The loop stops as soon as lineReceived closes the socket. For example, "A\r\nB" hands on "A"
    // and leaves "B" buffered until its line feed arrives.
    while (c.socket && (end = c.buffer.indexOf('\n')) >= 0) {
        QByteArray line = c.buffer.left(end);
        c.buffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        _transcript.addLine(c.index, line);
        // Once a connection starts holding, it keeps holding without re-matching until
        // releaseInput.
        if (!c.holdingInput) {
            std::unique_lock<std::mutex> lock(_faultsMutex);
            c.holdingInput = !_holdInput.pattern().isEmpty() &&
                             _holdInput.match(QString::fromUtf8(line)).hasMatch();
        }
        if (c.holdingInput) {
            c.heldInput.push_back(line);
            continue;
        }
        lineReceived(c, line);
    }
}

void SimServer::holdInputFrom(const QRegularExpression& pattern) {
    std::unique_lock<std::mutex> lock(_faultsMutex);
    _holdInput = pattern;
}

void SimServer::releaseInput() {
    {
        std::unique_lock<std::mutex> lock(_faultsMutex);
        // The pattern is cleared first, so lines that arrive during the replay are not held again.
        _holdInput = QRegularExpression();
    }
    runOnThread([this] {
        for (Connection* c : connections()) {
            c->holdingInput = false;
            // The list is copied and cleared before replaying, and `alive` ends the replay if a
            // replayed line closes the connection.
            const QList<QByteArray> lines = c->heldInput;
            c->heldInput.clear();
            QPointer<QTcpSocket> alive(c->socket);
            for (const QByteArray& line : lines) {
                if (!alive)
                    break;
                lineReceived(*c, line);
            }
        }
    });
}

void SimServer::onDisconnected(QTcpSocket* s) {
    Connection* c = connection(s);
    if (!c)
        return;
    if (c->drip) {
        // This can run inside the drip timer's own slot.
        c->drip->stop();
        c->drip->deleteLater();
        c->drip = nullptr;
    }
    // The entry is kept with a null socket instead of being erased; see connections().
    c->socket = nullptr;
    --_open;
    // The server's own state first: the transcript's change wakes waiters
    // that may test it.
    connectionClosed(*c);
    _transcript.closeConnection(c->index);
    s->deleteLater();
}

void SimServer::closeConnection(Connection& c) {
    if (c.socket)
        c.socket->disconnectFromHost(); // may report the loss at once
}

void SimServer::sendReply(Connection& c, const QByteArray& request, const QByteArray& reply,
                          const QByteArray& terminator) {
    // Steps run in this order: silence, padding, joining, then hold, delay or immediate delivery.
    const Faults f = faults();
    const QString req = QString::fromUtf8(request);
    if (!f.silent.pattern().isEmpty() && f.silent.match(req).hasMatch())
        return;
    QByteArray bytes = reply;
    // For example, with longReplyBytes 10, reply "OK" and terminator "\n", 7 blanks are added, for
    // 10 bytes in all.
    if (f.longReplyBytes > 0 && bytes.size() + terminator.size() < f.longReplyBytes)
        bytes += QByteArray(f.longReplyBytes - bytes.size() - terminator.size(), ' ');
    QByteArray before;
    if (f.joinReplies) {
        if (c.held.isNull()) {
            // A null held value means nothing is waiting, so an empty first reply is stored as a
            // non-null empty array. The second reply then yields "first;second" plus the
            // terminator.
            c.held = bytes.isNull() ? QByteArray("") : bytes;
            return;
        }
        bytes = c.held + ';' + bytes;
        c.held = QByteArray();
    } else if (!c.held.isNull()) {
        // Joining was switched off while a reply waited for its partner.
        before = c.held + terminator;
        c.held = QByteArray();
    }
    bytes = before + bytes + terminator;
    const bool closeMidway =
        !f.closeMidReply.pattern().isEmpty() && f.closeMidReply.match(req).hasMatch();
    QPointer<QTcpSocket> s(c.socket);
    // A held reply is not also delayed: on release, it is delivered at once.
    const bool held = !f.holdOnly.pattern().isEmpty() && f.holdOnly.match(req).hasMatch();
    const bool delayed = f.replyDelayMs > 0 &&
                         (f.delayOnly.pattern().isEmpty() || f.delayOnly.match(req).hasMatch());
    if (held) {
        _holding.push_back(Held{s, bytes, closeMidway});
        changeHeld(1);
    } else if (delayed) {
        changeHeld(1);
        QTimer::singleShot(f.replyDelayMs, this, [this, s, bytes, closeMidway] {
            changeHeld(-1);
            deliver(s, bytes, closeMidway);
        });
    } else
        deliver(s, bytes, closeMidway);
}

void SimServer::deliver(const QPointer<QTcpSocket>& s, const QByteArray& bytes, bool closeMidway) {
    Connection* c = s ? connection(s.data()) : nullptr;
    if (!c)
        return;
    if (closeMidway) {
        // At least one byte, never the whole reply.
        const int half = qMax(1, (bytes.size() - 1) / 2);
        // Bytes still dripping from earlier writes are dropped, so only this cut reply reaches the
        // peer before the close.
        c->out.clear();
        c->socket->write(bytes.left(half));
        c->socket->flush();
        closeConnection(*c);
        return;
    }
    writeRaw(*c, bytes);
}

void SimServer::writeRaw(Connection& c, const QByteArray& bytes) {
    if (!c.socket)
        return;
    // Once bytes are queued, later writes join the queue even if bytewise is off, so that nothing
    // overtakes them.
    if (faults().bytewise || !c.out.isEmpty()) {
        // Behind bytes already dripping, so that the order holds.
        c.out += bytes;
        if (!c.drip) {
            c.drip = new QTimer(this);
            c.drip->setInterval(1);
            Connection* conn = &c;
            // Capturing the raw pointer works because each Connection lives in a unique_ptr that
            // is only freed in shutdown, which deletes the timer first.
            connect(c.drip, &QTimer::timeout, this, [this, conn] { dripOne(*conn); });
        }
        c.drip->start();
        return;
    }
    c.socket->write(bytes);
    c.socket->flush();
}

void SimServer::dripOne(Connection& c) {
    // The timer is only stopped, not deleted; writeRaw restarts it when more bytes come.
    if (!c.socket || c.out.isEmpty()) {
        if (c.drip)
            c.drip->stop();
        return;
    }
    c.socket->write(c.out.left(1));
    c.socket->flush();
    c.out.remove(0, 1);
    if (c.out.isEmpty() && c.drip)
        c.drip->stop();
}

} // namespace sim
