/*
 * Reads daemon frames from each connection's bytes, records each request, runs its commands
 * against the shared DaemonState, and writes one reply frame back, which may be damaged or cut.
 * For each connection, a FrameLink holds the frame reader, a frame held for merging, and a queue
 * of pieces paced by a single-shot timer; the link lives from connectionOpened until shutdown.
 * Settings and recordings sit under _mutex. That lock is released before any command touches the
 * state, so the state's own lock is never taken while _mutex is held. Each request is recorded
 * after its reply is built, and then the transcript is touched.
 */
#include "daemon_server.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <mutex>
#include <algorithm>

namespace sim {

namespace {

// One clock for the whole process, started by its first call, which the constructor makes. Times
// are therefore never negative, which leaves -1 free as the mark for "no poll answered yet".
qint64 monotonicMs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// A frame that carries GET_APPS_INFO together with any other command is not a poll and is recorded
// as a request.
bool isPoll(const DaemonRequest& r) {
    return !r.malformed && r.crcOk && r.codes.size() == 1 && r.codes[0] == GET_APPS_INFO;
}

} // namespace

DaemonServer::DaemonServer(DaemonState& state, quint16 port)
    : SimServer(QStringLiteral("daemon"), port), _state(state) {
    monotonicMs();
}

DaemonServer::~DaemonServer() = default;

QVector<DaemonRequest> DaemonServer::requests() const {
    std::unique_lock<std::mutex> lock(_mutex);
    // A copy of its own: the list shares no storage with the one the
    // simulator's thread goes on appending to.
    QVector<DaemonRequest> copy = _requests;
    copy.detach();
    return copy;
}

int DaemonServer::pollCount() const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _polls;
}

int DaemonServer::answeredPollCount() const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _answeredPolls;
}

// Resets what waitForRequests and waitForPolls count against; the transcript is not touched.
void DaemonServer::clearRecording() {
    std::unique_lock<std::mutex> lock(_mutex);
    _requests.clear();
    _polls = 0;
    _answeredPolls = 0;
}

bool DaemonServer::waitForRequests(int n, int timeoutMs) const {
    // The predicate reads the recording under _mutex. A request therefore shows up only after
    // handleFrame has appended it, which happens after its commands have run.
    return transcript().waitFor([&] { return requests().size() >= n; }, timeoutMs);
}

bool DaemonServer::waitForPolls(int n, int timeoutMs) const {
    return transcript().waitFor([&] { return pollCount() >= n; }, timeoutMs);
}

DaemonFaults DaemonServer::frameFaults() const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _faults;
}

void DaemonServer::setFrameFaults(const DaemonFaults& f) {
    std::unique_lock<std::mutex> lock(_mutex);
    _faults = f;
}

void DaemonServer::setPollMode(PollMode mode, int intervalMs) {
    std::unique_lock<std::mutex> lock(_mutex);
    _pollMode = mode;
    _pollIntervalMs = intervalMs;
    // Forgetting the last answered poll means the first poll after a mode change is answered, even
    // in Interval mode.
    _lastAnsweredPollMs = -1;
}

void DaemonServer::setSetConfigStatus(quint8 status) {
    std::unique_lock<std::mutex> lock(_mutex);
    _setConfigStatus = status;
}

void DaemonServer::setCloseAfterFrames(int n) {
    std::unique_lock<std::mutex> lock(_mutex);
    _closeAfterFrames = n;
}

void DaemonServer::setPieceGap(int ms) {
    std::unique_lock<std::mutex> lock(_mutex);
    _pieceGapMs = qMax(0, ms);
}

// The pacers are children of this server, but they are deleted here along with the links, before
// the base shuts down. Without this, a pending timer could fire into a freed link.
void DaemonServer::shutdown() {
    for (auto& entry : _links)
        delete entry.second->pacer;
    _links.clear();
    SimServer::shutdown();
}

void DaemonServer::connectionOpened(Connection& c) {
    auto link = std::make_unique<FrameLink>();
    link->pacer = new QTimer(this);
    link->pacer->setSingleShot(true);
    FrameLink* l = link.get();
    // The callback keeps raw pointers to the connection and the link. They stay valid because
    // links are removed only in shutdown, which deletes this timer first.
    connect(link->pacer, &QTimer::timeout, this, [this, &c, l] { writeNextPiece(c, *l); });
    _links[&c] = std::move(link);
}

void DaemonServer::connectionClosed(Connection& c) {
    // The link stays until shutdown, like the base's record of the
    // connection: a close can be reported from inside writeNextPiece.
    auto it = _links.find(&c);
    if (it == _links.end())
        return;
    it->second->pacer->stop();
    it->second->queue.clear();
}

void DaemonServer::bytesReceived(Connection& c, const QByteArray& bytes) {
    auto it = _links.find(&c);
    if (it == _links.end())
        return;
    FrameLink& link = *it->second;
    link.reader.feed(bytes);
    // The loop stops as soon as c.socket is null, so if one reply closes the connection, later
    // frames stay unhandled in the reader.
    while (c.socket) {
        const std::optional<DaemonRawFrame> f = link.reader.next();
        if (!f)
            break;
        handleFrame(c, link, *f);
    }
}

void DaemonServer::handleFrame(Connection& c, FrameLink& link, const DaemonRawFrame& f) {
    DaemonRequest r;
    r.connection = c.index;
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
        std::unique_lock<std::mutex> lock(_mutex);
        // Interval trace: with 1000 ms and a poll answered at 5000, a poll at 5600 goes unanswered
        // (600 < 1000), and one at 6100 is answered and becomes the new mark.
        if (poll && answer) {
            const qint64 now = monotonicMs();
            if (_pollMode == PollMode::None)
                answer = false;
            else if (_pollMode == PollMode::Interval && _lastAnsweredPollMs >= 0 &&
                     now - _lastAnsweredPollMs < _pollIntervalMs)
                answer = false;
            if (answer)
                _lastAnsweredPollMs = now;
        }
        // Only answered replies use up the fault count, and unaffected replies keep a default
        // DaemonFaults that changes nothing. With count 2, the second affected reply brings the
        // count to 0 and the switches reset; a count of -1 is never decremented.
        if (answer && _faults.count != 0 &&
            (_faults.targetCode < 0 || r.codes.contains(quint16(_faults.targetCode)))) {
            affected = true;
            faults = _faults;
            if (_faults.count > 0 && --_faults.count == 0)
                _faults = {};
        }
        // Copied under the lock so that replyPayload can run without _mutex while it takes the
        // state's lock.
        configStatus = _setConfigStatus;
        closeAfterFrames = _closeAfterFrames;
    }
    // A noReply fault has already used up one of its count, even though nothing is sent.
    if (faults.noReply)
        answer = false;
    r.answered = answer;

    // The commands act before the request is recorded, so that a test that
    // waits for the request sees their effect.
    const QByteArray payload = answer ? replyPayload(r, faults, configStatus) : QByteArray();
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // An unanswered poll still raises _polls; polls never enter _requests.
        if (poll) {
            ++_polls;
            if (answer)
                ++_answeredPolls;
        } else {
            _requests.append(r);
        }
    }
    transcript().touch();
    if (!answer)
        return;

    QByteArray header;
    const quint32 crc = daemonCrc32(payload);
    // The header is three little-endian 32-bit words: the preamble, the CRC of the payload
    // actually sent, and the size. zeroSize wins over announcedSize.
    appendLe32(header, faults.preamble.value_or(f.preamble));
    appendLe32(header, faults.badCrc ? ~crc : crc);
    appendLe32(header,
               faults.zeroSize ? 0 : faults.announcedSize.value_or(quint32(payload.size())));
    // The garbage counts as part of the frame, so it is cut, truncated and written along with it.
    QByteArray frame = faults.garbageBefore + header + payload;

    // A held frame goes out in front of the next reply, whatever that reply's own faults are. A
    // frame is held only when none is waiting, so at most one is held, and the held frame is not
    // counted in framesSent.
    if (!link.held.isEmpty()) {
        frame.prepend(link.held);
        link.held.clear();
    } else if (affected && faults.mergeWithNext) {
        link.held = frame;
        return;
    }
    ++link.framesSent;
    // With setCloseAfterFrames(2), the last piece of the second write closes the connection; with
    // 0, the first write closes it, since framesSent is already 1.
    const bool closeAfter = closeAfterFrames >= 0 && link.framesSent >= closeAfterFrames;
    enqueue(c, link, cutFrame(frame, faults, closeAfter));
}

QByteArray DaemonServer::replyPayload(const DaemonRequest& r, const DaemonFaults& faults,
                                      quint8 configStatus) {
    // A raw payload returns before any command runs, so the state is left unchanged.
    if (faults.rawPayload)
        return *faults.rawPayload;
    const QByteArray ok(1, '\0');
    QVector<DaemonBlock> blocks;
    for (int i = 0; i < r.codes.size(); ++i) {
        const quint16 code = r.codes[i];
        const QByteArray& arg = r.blocks[i];
        QByteArray block;
        switch (code) {
        case GET_APPS_INFO:
            block = appsInfoBlock(_state.snapshot());
            break;
        case APPS_START:
        case APPS_STOP:
        case APPS_RESTART:
            // APPS_RESTART runs stopAll and then startAll within one locked edit.
            _state.edit([code](DaemonModel& m) {
                if (code != APPS_START)
                    m.stopAll();
                if (code != APPS_STOP)
                    m.startAll();
            });
            block = ok;
            break;
        case GET_CONFIG:
            block = configBlock(_state.snapshot());
            break;
        case SET_CONFIG: {
            const std::optional<QByteArray> text = parseSetConfig(arg);
            // An argument that fails to parse gets status 1 whatever the configured status is;
            // only status 0 stores the text.
            const quint8 status = text ? configStatus : 1;
            if (status == 0)
                _state.edit([&](DaemonModel& m) { m.config = *text; });
            block = QByteArray(1, char(status));
            break;
        }
        case GET_LOGS:
            block = logsBlock(_state.snapshot());
            break;
        case GET_APPS_LIST:
            block = appsListBlock(_state.snapshot(), faults.shortAppsList);
            break;
        case SET_APPS_LIST:
            _state.edit([&](DaemonModel& m) { m.storeAppsList(arg); });
            block = ok;
            break;
        default:
            break; // commands this daemon does not serve get an empty block
        }
        // A rawBlocks entry replaces the built block for that code, after the command has already
        // acted on the state.
        blocks.append({code, faults.rawBlocks.value(code, block)});
    }
    // Replies go out with direction 0, while only requests with direction 1 are answered.
    return buildDaemonPayload(0, blocks);
}

QVector<DaemonServer::Piece> DaemonServer::cutFrame(QByteArray frame, const DaemonFaults& faults,
                                                    bool closeAfter) const {
    // Truncation comes before cutting, so offsets past the cut are dropped, and the shortened
    // frame always closes the connection.
    if (faults.closeMidFrameAt >= 0) {
        frame.truncate(faults.closeMidFrameAt);
        closeAfter = true;
    }
    QVector<int> ends;
    // Only one cutting mode applies: byte-by-byte first, then chunkSize, then splitAt. For a
    // 12-byte frame and chunkSize 5 the ends are 5, 10 and 12, giving pieces of 5, 5 and 2 bytes.
    if (faults.byteByByte) {
        for (int at = 1; at < frame.size(); ++at)
            ends.append(at);
    } else if (faults.chunkSize > 0) {
        for (int at = faults.chunkSize; at < frame.size(); at += faults.chunkSize)
            ends.append(at);
    } else {
        // Offsets at 0 or at or past the end would make empty pieces and are skipped; sorting and
        // removing duplicates make "9,4,9" cut at 4 and 9.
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
    // Only the final piece carries the close, so the whole frame, possibly truncated, is written
    // first.
    pieces.last().closeAfter = closeAfter;
    return pieces;
}

void DaemonServer::enqueue(Connection& c, FrameLink& link, const QVector<Piece>& pieces) {
    // Only an idle queue starts writing here. A busy queue already has a pacer pending, which will
    // reach the appended pieces.
    const bool idle = link.queue.isEmpty();
    for (const Piece& p : pieces)
        link.queue.append(p);
    if (idle)
        writeNextPiece(c, link);
}

void DaemonServer::writeNextPiece(Connection& c, FrameLink& link) {
    // Returns quietly when the connection has no socket, which also covers a pacer that fires
    // after a close.
    if (!c.socket || link.queue.isEmpty())
        return;
    const Piece p = link.queue.takeFirst();
    writeRaw(c, p.bytes);
    if (p.closeAfter) {
        link.queue.clear();
        c.socket->disconnectFromHost(); // may report the close at once
        return;
    }
    if (link.queue.isEmpty())
        return;
    // _pieceGapMs is read under _mutex because setPieceGap may be called from another thread. The
    // first piece of an idle queue goes out without this gap.
    std::unique_lock<std::mutex> lock(_mutex);
    link.pacer->start(_pieceGapMs);
}

} // namespace sim
