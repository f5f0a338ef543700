// The simulated daemon's task-manager line server: one text command per line
// (LF-ended), at most one reply line per command. It listens on the primary
// port, the fallback port or both, and answers from the DaemonState it shares
// with the DaemonServer.
//
// The object lives on the thread that runs its sockets; every public member
// may be called from any thread.
#pragma once

#include "daemon_model.h"

#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <memory>

class QTcpServer;
class QTcpSocket;

namespace sim {

constexpr quint16 kTaskPrimaryPort = 15129;
constexpr quint16 kTaskFallbackPort = 5000;

enum class TaskPorts { Primary, Fallback, Both };

// One command line as received (without its line end).
struct TaskmanLine {
    int connection = 0; // accept order over both ports, from 0
    quint16 port = 0;   // the local port it arrived on
    QByteArray line;
};

struct TaskmanFaults {
    bool silent = false;  // record every line, answer none
    int longReply = 0;    // pad every reply line with "=" to this many characters before its LF
    QByteArray closeOn;   // close the connection, unanswered, on this command word ("*": any)
};

class TaskmanServer : public QObject {
    Q_OBJECT
public:
    explicit TaskmanServer(std::shared_ptr<DaemonState> state = nullptr, QObject* parent = nullptr);
    ~TaskmanServer() override;

    // Listens on the chosen ports of `address` (a port of 0: ephemeral).
    // False when a chosen port cannot be bound; then nothing listens.
    bool listen(TaskPorts which, quint16 primary = kTaskPrimaryPort,
                quint16 fallback = kTaskFallbackPort,
                const QHostAddress& address = QHostAddress::LocalHost);
    void close();
    // The bound ports; 0 for a port not listened on.
    quint16 primaryPort() const;
    quint16 fallbackPort() const;
    std::shared_ptr<DaemonState> state() const { return state_; }

    QVector<TaskmanLine> lines() const;
    int connectionCount() const;
    void clearRecording();
    bool waitForLines(int n, int timeoutMs = 5000) const;
    bool waitForConnections(int n, int timeoutMs = 5000) const;

    void setFaults(const TaskmanFaults& f);
    // The reply to "api_version", sent as it stands followed by an LF
    // ("120\r" gives a CR LF ending, letters a reply that is not a number).
    void setApiVersionText(const QByteArray& text);
    void dropConnections();

    // The reply line (without LF) to a command line, applying its effect on
    // the state; nullopt for a command that gets no reply.
    static std::optional<QByteArray> answer(DaemonState& state, const QByteArray& line);

private:
    template <class F> void runHere(F f);
    void onNewConnection(QTcpServer* server);
    void onReadyRead(QTcpSocket* s);
    bool waitUntil(int timeoutMs, const std::function<bool()>& done) const;

    std::shared_ptr<DaemonState> state_;
    QTcpServer* primary_ = nullptr;
    QTcpServer* fallback_ = nullptr;

    mutable QMutex mutex_;
    mutable QWaitCondition changed_;
    quint16 primaryPort_ = 0;
    quint16 fallbackPort_ = 0;
    QVector<TaskmanLine> lines_;
    int accepted_ = 0;
    int acceptedSinceClear_ = 0;
    TaskmanFaults faults_;
};

} // namespace sim
