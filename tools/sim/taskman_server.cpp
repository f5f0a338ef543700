#include "taskman_server.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace sim {

namespace {

QByteArray commandWord(const QByteArray& line) {
    const int space = line.indexOf(' ');
    return space < 0 ? line : line.left(space);
}

// The task index argument: a decimal number, or -1 when it is not one.
int taskIndex(const QByteArray& arg) {
    bool ok = false;
    const int i = arg.toInt(&ok);
    return ok ? i : -1;
}

QByteArray linkedList(const DaemonModel& m, int task) {
    QJsonArray list;
    if (task >= 0 && task < m.apps.size()) {
        for (const DaemonLinkedFile& f : m.apps[task].linked) {
            list.append(QJsonObject{{QStringLiteral("editable"), f.editable},
                                    {QStringLiteral("name"), f.name},
                                    {QStringLiteral("path"), f.path}});
        }
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QByteArray linkedText(const DaemonModel& m, int task, const QByteArray& name) {
    if (task < 0 || task >= m.apps.size())
        return {};
    for (const DaemonLinkedFile& f : m.apps[task].linked) {
        if (f.name.toUtf8() == name)
            return f.text;
    }
    return {};
}

} // namespace

TaskmanServer::TaskmanServer(std::shared_ptr<DaemonState> state, QObject* parent)
    : QObject(parent), state_(state ? std::move(state) : std::make_shared<DaemonState>()) {}

TaskmanServer::~TaskmanServer() = default;

template <class F> void TaskmanServer::runHere(F f) {
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
}

std::optional<QByteArray> TaskmanServer::answer(DaemonState& state, const QByteArray& line) {
    const QByteArray word = commandWord(line);
    const QByteArray args = line.mid(word.size() + 1);
    if (word == "api_version")
        return state.snapshot().apiVersion;
    if (word == "linkeds_b64")
        return linkedList(state.snapshot(), taskIndex(args)).toBase64();
    if (word == "read_linked_b64") {
        // The file name is the rest of the line: it may hold spaces.
        const int split = args.indexOf(' ');
        const QByteArray name = split < 0 ? QByteArray() : args.mid(split + 1);
        return linkedText(state.snapshot(), taskIndex(args.left(split)), name).toBase64();
    }
    if (word == "start_id" || word == "stop_id") {
        bool found = false;
        state.edit([&](DaemonModel& m) {
            found = m.setRunning(taskIndex(args), word == "start_id");
        });
        return found ? QByteArray("ok") : QByteArray("no such task");
    }
    if (word == "apps_config_b64")
        return state.snapshot().startupText.toBase64();
    if (word == "set_apps_config_b64") {
        const QByteArray text = QByteArray::fromBase64(args);
        state.edit([&](DaemonModel& m) { m.startupText = text; });
        return std::nullopt;
    }
    return std::nullopt; // unknown commands are recorded and left unanswered
}

bool TaskmanServer::listen(TaskPorts which, quint16 primary, quint16 fallback,
                           const QHostAddress& address) {
    bool ok = true;
    quint16 boundPrimary = 0;
    quint16 boundFallback = 0;
    runHere([&] {
        auto open = [&](QTcpServer*& server, quint16 port) -> quint16 {
            if (!server) {
                server = new QTcpServer(this);
                QTcpServer* s = server;
                connect(s, &QTcpServer::newConnection, this, [this, s] { onNewConnection(s); });
            }
            server->close();
            if (!server->listen(address, port)) {
                ok = false;
                return 0;
            }
            return server->serverPort();
        };
        if (primary_)
            primary_->close();
        if (fallback_)
            fallback_->close();
        if (which != TaskPorts::Fallback)
            boundPrimary = open(primary_, primary);
        if (ok && which != TaskPorts::Primary)
            boundFallback = open(fallback_, fallback);
        if (!ok) {
            if (primary_)
                primary_->close();
            if (fallback_)
                fallback_->close();
            boundPrimary = boundFallback = 0;
        }
    });
    QMutexLocker lock(&mutex_);
    primaryPort_ = boundPrimary;
    fallbackPort_ = boundFallback;
    return ok;
}

void TaskmanServer::close() {
    runHere([&] {
        if (primary_)
            primary_->close();
        if (fallback_)
            fallback_->close();
    });
    dropConnections();
    QMutexLocker lock(&mutex_);
    primaryPort_ = fallbackPort_ = 0;
}

quint16 TaskmanServer::primaryPort() const {
    QMutexLocker lock(&mutex_);
    return primaryPort_;
}

quint16 TaskmanServer::fallbackPort() const {
    QMutexLocker lock(&mutex_);
    return fallbackPort_;
}

QVector<TaskmanLine> TaskmanServer::lines() const {
    QMutexLocker lock(&mutex_);
    return lines_;
}

int TaskmanServer::connectionCount() const {
    QMutexLocker lock(&mutex_);
    return accepted_;
}

void TaskmanServer::clearRecording() {
    QMutexLocker lock(&mutex_);
    lines_.clear();
    acceptedSinceClear_ = 0;
}

bool TaskmanServer::waitUntil(int timeoutMs, const std::function<bool()>& done) const {
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&mutex_);
    while (!done()) {
        if (!changed_.wait(&mutex_, deadline))
            return done();
    }
    return true;
}

bool TaskmanServer::waitForLines(int n, int timeoutMs) const {
    return waitUntil(timeoutMs, [&] { return lines_.size() >= n; });
}

bool TaskmanServer::waitForConnections(int n, int timeoutMs) const {
    return waitUntil(timeoutMs, [&] { return acceptedSinceClear_ >= n; });
}

void TaskmanServer::setFaults(const TaskmanFaults& f) {
    QMutexLocker lock(&mutex_);
    faults_ = f;
}

void TaskmanServer::setApiVersionText(const QByteArray& text) {
    state_->edit([&](DaemonModel& m) { m.apiVersion = text; });
}

void TaskmanServer::dropConnections() {
    runHere([&] {
        for (QTcpServer* server : {primary_, fallback_}) {
            if (!server)
                continue;
            for (QTcpSocket* s : server->findChildren<QTcpSocket*>())
                s->abort();
        }
    });
}

void TaskmanServer::onNewConnection(QTcpServer* server) {
    while (QTcpSocket* s = server->nextPendingConnection()) {
        {
            QMutexLocker lock(&mutex_);
            s->setProperty("connection", accepted_++);
            ++acceptedSinceClear_;
            changed_.wakeAll();
        }
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        if (s->bytesAvailable() > 0)
            onReadyRead(s);
    }
}

void TaskmanServer::onReadyRead(QTcpSocket* s) {
    while (s->canReadLine()) {
        QByteArray line = s->readLine();
        line.chop(1); // the LF
        if (line.endsWith('\r'))
            line.chop(1);
        TaskmanFaults faults;
        {
            QMutexLocker lock(&mutex_);
            faults = faults_;
        }
        const bool close = !faults.closeOn.isEmpty() &&
                           (faults.closeOn == "*" || faults.closeOn == commandWord(line));
        // The line is recorded after its effect, so a test that waits for it
        // sees the effect.
        std::optional<QByteArray> reply = close ? std::nullopt : answer(*state_, line);
        {
            QMutexLocker lock(&mutex_);
            lines_.append({s->property("connection").toInt(), s->localPort(), line});
            changed_.wakeAll();
        }
        if (close) {
            s->disconnectFromHost();
            return;
        }
        if (!reply || faults.silent)
            continue;
        if (reply->size() < faults.longReply)
            reply->append(QByteArray(faults.longReply - reply->size(), '='));
        reply->append('\n');
        s->write(*reply);
        s->flush();
    }
}

} // namespace sim
