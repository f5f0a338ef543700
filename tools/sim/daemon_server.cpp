#include "daemon_server.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace sim {

namespace {

QElapsedTimer& monotonic() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}

bool isPoll(const DaemonRequest& r) {
    return !r.malformed && r.crcOk && r.codes.size() == 1 && r.codes[0] == GET_APPS_INFO;
}

} // namespace

DaemonServer::DaemonServer(std::shared_ptr<DaemonState> state, QObject* parent)
    : QObject(parent), state_(state ? std::move(state) : std::make_shared<DaemonState>()) {
    monotonic();
}

DaemonServer::~DaemonServer() {
    for (Connection* c : connections_)
        delete c;
}

template <class F> void DaemonServer::runHere(F f) {
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
}

quint16 DaemonServer::listen(quint16 port, const QHostAddress& address) {
    quint16 bound = 0;
    runHere([&] {
        if (!server_) {
            server_ = new QTcpServer(this);
            connect(server_, &QTcpServer::newConnection, this, &DaemonServer::onNewConnection);
        }
        server_->close();
        if (server_->listen(address, port))
            bound = server_->serverPort();
    });
    QMutexLocker lock(&mutex_);
    port_ = bound;
    return bound;
}

void DaemonServer::close() {
    runHere([&] {
        if (server_)
            server_->close();
    });
    dropConnections();
    QMutexLocker lock(&mutex_);
    port_ = 0;
}

quint16 DaemonServer::port() const {
    QMutexLocker lock(&mutex_);
    return port_;
}

QVector<DaemonRequest> DaemonServer::requests() const {
    QMutexLocker lock(&mutex_);
    return requests_;
}

int DaemonServer::pollCount() const {
    QMutexLocker lock(&mutex_);
    return polls_;
}

int DaemonServer::answeredPollCount() const {
    QMutexLocker lock(&mutex_);
    return answeredPolls_;
}

int DaemonServer::connectionCount() const {
    QMutexLocker lock(&mutex_);
    return accepted_;
}

int DaemonServer::openConnections() const {
    QMutexLocker lock(&mutex_);
    return open_;
}

void DaemonServer::clearRecording() {
    QMutexLocker lock(&mutex_);
    requests_.clear();
    polls_ = 0;
    answeredPolls_ = 0;
    acceptedSinceClear_ = 0;
}

bool DaemonServer::waitUntil(int timeoutMs, const std::function<bool()>& done) const {
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&mutex_);
    while (!done()) {
        if (!changed_.wait(&mutex_, deadline))
            return done();
    }
    return true;
}

bool DaemonServer::waitForRequests(int n, int timeoutMs) const {
    return waitUntil(timeoutMs, [&] { return requests_.size() >= n; });
}

bool DaemonServer::waitForPolls(int n, int timeoutMs) const {
    return waitUntil(timeoutMs, [&] { return polls_ >= n; });
}

bool DaemonServer::waitForConnections(int n, int timeoutMs) const {
    return waitUntil(timeoutMs, [&] { return acceptedSinceClear_ >= n; });
}

bool DaemonServer::waitForClosedConnections(int timeoutMs) const {
    return waitUntil(timeoutMs, [&] { return open_ == 0; });
}

void DaemonServer::setFaults(const DaemonFaults& f) {
    QMutexLocker lock(&mutex_);
    faults_ = f;
}

void DaemonServer::setPollMode(PollMode mode, int intervalMs) {
    QMutexLocker lock(&mutex_);
    pollMode_ = mode;
    pollIntervalMs_ = intervalMs;
    lastAnsweredPollMs_ = -1;
}

void DaemonServer::setSetConfigStatus(quint8 status) {
    QMutexLocker lock(&mutex_);
    setConfigStatus_ = status;
}

void DaemonServer::setCloseAfterFrames(int n) {
    QMutexLocker lock(&mutex_);
    closeAfterFrames_ = n;
}

void DaemonServer::setPieceGap(int ms) {
    QMutexLocker lock(&mutex_);
    pieceGapMs_ = qMax(0, ms);
}

void DaemonServer::dropConnections() {
    runHere([&] {
        const QList<Connection*> all = connections_;
        for (Connection* c : all) {
            c->queue.clear();
            c->socket->abort();
            removeConnection(c); // a no-op when abort() has reported it already
        }
    });
}

void DaemonServer::onNewConnection() {
    while (QTcpSocket* s = server_->nextPendingConnection()) {
        auto* c = new Connection;
        c->socket = s;
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        c->pacer = new QTimer(s);
        c->pacer->setSingleShot(true);
        connect(c->pacer, &QTimer::timeout, this, [this, c] { writeNextPiece(c); });
        connect(s, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
        connect(s, &QTcpSocket::disconnected, this, [this, c] { removeConnection(c); });
        connections_.append(c);
        {
            QMutexLocker lock(&mutex_);
            c->id = accepted_++;
            ++acceptedSinceClear_;
            ++open_;
            changed_.wakeAll();
        }
        // Bytes may have arrived before the handlers were connected.
        if (s->bytesAvailable() > 0)
            onReadyRead(c);
    }
}

void DaemonServer::removeConnection(Connection* c) {
    if (!connections_.removeOne(c))
        return;
    c->pacer->stop();
    c->socket->disconnect(this);
    c->pacer->disconnect(this);
    c->socket->deleteLater();
    delete c;
    QMutexLocker lock(&mutex_);
    --open_;
    changed_.wakeAll();
}

void DaemonServer::onReadyRead(Connection* c) {
    c->reader.feed(c->socket->readAll());
    while (std::optional<DaemonRawFrame> f = c->reader.next()) {
        handleFrame(c, *f);
        if (!connections_.contains(c))
            return;
    }
}

void DaemonServer::handleFrame(Connection* c, const DaemonRawFrame& f) {
    DaemonRequest r;
    r.connection = c->id;
    r.raw = f.raw;
    r.crcOk = f.crcOk;
    if (const std::optional<DaemonPayload> p = parseDaemonPayload(f.payload)) {
        r.direction = p->direction;
        for (const DaemonBlock& b : p->blocks) {
            r.codes.append(b.code);
            r.blocks.append(b.data);
        }
    } else {
        r.malformed = true;
    }
    // A damaged request, or one that is not a request, gets no answer.
    bool answer = r.crcOk && !r.malformed && r.direction == 1;
    const bool poll = isPoll(r);

    DaemonFaults faults;
    bool affected = false;
    quint8 configStatus = 0;
    int closeAfterFrames = -1;
    {
        QMutexLocker lock(&mutex_);
        if (poll && answer) {
            const qint64 now = monotonic().elapsed();
            if (pollMode_ == PollMode::None)
                answer = false;
            else if (pollMode_ == PollMode::Interval && lastAnsweredPollMs_ >= 0 &&
                     now - lastAnsweredPollMs_ < pollIntervalMs_)
                answer = false;
            if (answer)
                lastAnsweredPollMs_ = now;
        }
        if (answer && faults_.count != 0 &&
            (faults_.targetCode < 0 || r.codes.contains(quint16(faults_.targetCode)))) {
            affected = true;
            faults = faults_;
            if (faults_.count > 0 && --faults_.count == 0)
                faults_ = {};
        }
        configStatus = setConfigStatus_;
        closeAfterFrames = closeAfterFrames_;
    }
    if (answer && faults.noReply)
        answer = false;
    r.answered = answer;

    // The commands act before the request is recorded, so that a test that
    // waits for the request sees their effect.
    const QByteArray payload = answer ? replyPayload(r, faults, configStatus) : QByteArray();
    {
        QMutexLocker lock(&mutex_);
        if (poll) {
            ++polls_;
            if (answer)
                ++answeredPolls_;
        } else {
            requests_.append(r);
        }
        changed_.wakeAll();
    }
    if (!answer)
        return;

    QByteArray header;
    const quint32 crc = daemonCrc32(payload);
    appendLe32(header, faults.preamble.value_or(f.preamble));
    appendLe32(header, faults.badCrc ? ~crc : crc);
    appendLe32(header, faults.zeroSize ? 0 : quint32(payload.size()));
    QByteArray frame = faults.garbageBefore + header + payload;

    if (!c->held.isEmpty()) {
        frame.prepend(c->held);
        c->held.clear();
    } else if (affected && faults.mergeWithNext) {
        c->held = frame;
        return;
    }
    ++c->framesSent;
    const bool closeAfter = closeAfterFrames >= 0 && c->framesSent >= closeAfterFrames;
    enqueue(c, cutFrame(frame, faults, closeAfter));
}

QByteArray DaemonServer::replyPayload(const DaemonRequest& r, const DaemonFaults& faults,
                                      quint8 configStatus) {
    if (faults.rawPayload)
        return *faults.rawPayload;
    QVector<DaemonBlock> blocks;
    for (int i = 0; i < r.codes.size(); ++i) {
        const quint16 code = r.codes[i];
        const QByteArray& arg = r.blocks[i];
        QByteArray block;
        const QByteArray ok(1, '\0');
        switch (code) {
        case GET_APPS_INFO:
            block = appsInfoBlock(state_->snapshot());
            break;
        case APPS_START:
            state_->edit([](DaemonModel& m) { m.startAll(); });
            block = ok;
            break;
        case APPS_STOP:
            state_->edit([](DaemonModel& m) { m.stopAll(); });
            block = ok;
            break;
        case APPS_RESTART:
            state_->edit([](DaemonModel& m) { m.restartAll(); });
            block = ok;
            break;
        case GET_CONFIG:
            block = configBlock(state_->snapshot());
            break;
        case SET_CONFIG: {
            const std::optional<QByteArray> text = parseSetConfig(arg);
            quint8 status = text ? configStatus : 1;
            if (status == 0)
                state_->edit([&](DaemonModel& m) { m.config = *text; });
            block = QByteArray(1, char(status));
            break;
        }
        case GET_LOGS:
            block = logsBlock(state_->snapshot());
            break;
        case GET_APPS_LIST:
            block = appsListBlock(state_->snapshot(), faults.shortAppsList);
            break;
        case SET_APPS_LIST:
            state_->edit([&](DaemonModel& m) { m.storeAppsList(arg); });
            block = ok;
            break;
        default:
            break; // commands this daemon does not serve get an empty block
        }
        blocks.append({code, faults.rawBlocks.value(code, block)});
    }
    return buildDaemonPayload(0, blocks);
}

QVector<DaemonServer::Piece> DaemonServer::cutFrame(QByteArray frame, const DaemonFaults& faults,
                                                    bool closeAfter) {
    if (faults.closeMidFrameAt >= 0) {
        frame.truncate(faults.closeMidFrameAt);
        closeAfter = true;
    }
    QVector<int> ends;
    if (faults.byteByByte) {
        for (int at = 1; at < frame.size(); ++at)
            ends.append(at);
    } else if (faults.chunkSize > 0) {
        for (int at = faults.chunkSize; at < frame.size(); at += faults.chunkSize)
            ends.append(at);
    } else {
        for (int at : faults.splitAt) {
            if (at > 0 && at < frame.size())
                ends.append(at);
        }
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    }
    ends.append(frame.size());
    QVector<Piece> pieces;
    int from = 0;
    for (int end : ends) {
        pieces.append({frame.mid(from, end - from), false});
        from = end;
    }
    pieces.last().closeAfter = closeAfter;
    return pieces;
}

void DaemonServer::enqueue(Connection* c, const QVector<Piece>& pieces) {
    const bool idle = c->queue.isEmpty();
    for (const Piece& p : pieces)
        c->queue.append(p);
    if (idle)
        writeNextPiece(c);
}

void DaemonServer::writeNextPiece(Connection* c) {
    if (c->queue.isEmpty())
        return;
    const Piece p = c->queue.takeFirst();
    c->socket->write(p.bytes);
    c->socket->flush();
    if (p.closeAfter) {
        c->queue.clear();
        c->socket->disconnectFromHost();
        return;
    }
    if (c->queue.isEmpty())
        return;
    int gap;
    {
        QMutexLocker lock(&mutex_);
        gap = pieceGapMs_;
    }
    c->pacer->start(gap);
}

} // namespace sim
