// Base of every simulated port: a listening socket on the simulator host's
// thread, its connections, a transcript and the fault switches that shape how
// replies leave. A concrete server decides what a received line means; the
// base takes care of accepting, cutting lines, recording and delivering.
//
// Public calls are safe from any thread. Calls that touch sockets run on the
// host's thread and return when they are done there.
#pragma once

#include "Transcript.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>

#include <mutex>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace sim {

// Runs `f` on the thread of `object` and waits for it (directly when already
// there).
void runOnThreadOf(QObject& object, const std::function<void()>& f);

// Faults that apply to any server's replies. A pattern is matched against the
// request line that a reply answers; an empty pattern is off.
struct Faults {
    QRegularExpression silent;        // never answer matching requests
    int replyDelayMs = 0;             // hold every reply this long
    QRegularExpression delayOnly;     // if set, hold only the replies to matching requests
    QRegularExpression holdOnly;      // hold the replies to matching requests until
                                      // releaseHeld() (before any delay)
    QRegularExpression closeMidReply; // write half the reply, then close
    bool bytewise = false;            // write replies and pushes one byte at a time
    bool joinReplies = false;         // two replies share one line, joined by ";"
                                      // (the first waits for the second)
    int longReplyBytes = 0;           // pad replies with blanks to this length
    bool listen = true;               // false: the port is reserved but closed
    int dropAfterMs = 0;              // close each connection this long after accept
};

class SimServer : public QObject {
    Q_OBJECT
public:
    SimServer(const QString& name, quint16 port);
    ~SimServer() override;

    QString name() const { return _name; }
    // Port to listen on; 0 asks for an ephemeral port. Set before start.
    void setPort(quint16 port) { _requestedPort = port; }
    quint16 requestedPort() const { return _requestedPort; }
    // The bound port after start (with listen off, a port nothing listens on).
    quint16 port() const { return _port.load(); }

    Transcript& transcript() { return _transcript; }
    const Transcript& transcript() const { return _transcript; }

    Faults faults() const;
    void setFaults(const Faults& f);
    // Changes a copy of the switches under the lock.
    void changeFaults(const std::function<void(Faults&)>& change);

    // Number of connections open now.
    int openConnections() const;
    // Replies held back by replyDelayMs or holdOnly and not yet written (or
    // dropped with their connection): while above 0, the client has not had
    // them. Its changes wake the transcript's waiters.
    int heldReplies() const { return _held.load(); }
    // Waits until at least `count` replies are held; false after `timeoutMs`
    // (stretched like every wait of the transcript).
    // The request line reaches the transcript before its reply is held, so a
    // test waits for this, not for the line, before it counts on the hold.
    bool waitForHeld(int count, int timeoutMs = kDefaultWaitMs) const;
    // Sends every reply held by holdOnly, in the order they were held (each
    // on its own connection; one whose connection has gone is dropped), and
    // returns how many there were. The switch itself stays as it is: turn it
    // off first when the requests that follow must be answered at once.
    int releaseHeld();
    // Closes every open connection (the peer sees an orderly close).
    void dropConnections();
    // Writes raw bytes to every open connection.
    void writeToAll(const QByteArray& bytes);
    // From now on the port refuses: every open connection is closed (the
    // peer sees an orderly close) and nothing listens any more, the number
    // kept bound so that no other server takes it meanwhile.
    void refuseFromNowOn();
    // A server slow to take its input: from the first received line that
    // matches, that connection's lines are recorded as they arrive but not
    // acted on until releaseInput(), which takes them all in their order.
    // Other connections go on meanwhile. An empty pattern holds nothing.
    void holdInputFrom(const QRegularExpression& pattern);
    void releaseInput();

    // Runs `f` on the host's thread and waits for it (directly when already there).
    void runOnThread(const std::function<void()>& f);

    // Host side, on the host's thread. A server that keeps timers of its own
    // stops them in its shutdown and then calls this one.
    bool startListening(const QHostAddress& address, QString* error);
    virtual void shutdown();

protected:
    struct Connection {
        int index = -1;
        QTcpSocket* socket = nullptr;
        QByteArray buffer;
        QByteArray held;             // a reply waiting for its partner (joined replies)
        QList<QByteArray> heldInput; // lines received but not yet acted on
        bool holdingInput = false;
        QByteArray out; // bytes waiting to be written one at a time
        bool closeAfterOut = false;
        QTimer* drip = nullptr;
    };

    // Called with every complete line (terminator removed, a carriage return
    // before the line feed removed too). The line is already recorded.
    virtual void lineReceived(Connection& c, const QByteArray& line) = 0;
    // Called with every chunk of bytes; the default cuts lines at "\n".
    virtual void bytesReceived(Connection& c, const QByteArray& bytes);
    virtual void connectionOpened(Connection&) {}
    virtual void connectionClosed(Connection&) {}

    // Sends `reply` plus `terminator` as the answer to `request`, through the
    // fault switches.
    void sendReply(Connection& c, const QByteArray& request, const QByteArray& reply,
                   const QByteArray& terminator = "\n");
    // Writes bytes as they are (byte by byte when that switch is on).
    void writeRaw(Connection& c, const QByteArray& bytes);
    QList<Connection*> connections();
    Connection* connection(QTcpSocket* s);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* s);
    void onDisconnected(QTcpSocket* s);
    void deliver(const QPointer<QTcpSocket>& s, const QByteArray& bytes, bool closeMidway);
    void changeHeld(int by);
    void dripOne(Connection& c);
    void closeConnection(Connection& c);
    quint16 reserveRefusingPort(const QHostAddress& address, quint16 port);

    QString _name;
    quint16 _requestedPort;
    std::atomic<quint16> _port{0};
    Transcript _transcript;
    mutable std::mutex _faultsMutex;
    QRegularExpression _holdInput; // under _faultsMutex
    std::atomic<int> _held{0};
    // Replies held by holdOnly, in order; on the host's thread.
    struct Held {
        QPointer<QTcpSocket> socket;
        QByteArray bytes;
        bool closeMidway = false;
    };
    std::vector<Held> _holding;
    Faults _faults;
    QTcpServer* _server = nullptr;
    int _reservedFd = -1; // bound, never listening: see startListening
    std::vector<std::unique_ptr<Connection>> _connections;
    std::atomic<int> _open{0};
};

} // namespace sim
