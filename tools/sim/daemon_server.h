// The simulated service daemon: a TCP server that reads request frames,
// records them, and answers each with one reply frame built from the shared
// DaemonState. Its replies can be damaged or paced by fault switches, so that
// a client can be tested against everything a real link does to frames.
//
// The object lives on the thread that runs its sockets; every public member
// may be called from any thread.
#pragma once

#include "daemon_frame.h"
#include "daemon_model.h"

#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace sim {

// One request frame as received.
struct DaemonRequest {
    int connection = 0;          // accept order, from 0
    QByteArray raw;              // header and payload
    bool crcOk = false;
    bool malformed = false;      // the payload is shorter than its counts announce
    quint8 direction = 0;
    QVector<quint16> codes;
    QVector<QByteArray> blocks;
    bool answered = false;       // a reply frame was sent (or held for a merge)
};

// Damage done to reply frames. The switches apply to every reply frame whose
// request carries `targetCode` (-1: every reply, polls included), for the next
// `count` such replies (-1: until changed); then they clear themselves.
struct DaemonFaults {
    int targetCode = -1;
    int count = -1;

    // How the frame is written.
    QVector<int> splitAt;        // write in pieces that end at these byte offsets
    bool byteByByte = false;     // write one byte per piece
    int chunkSize = 0;           // write in pieces of this size (0: whole)
    bool mergeWithNext = false;  // hold the frame and write it in one write with the next one
    int closeMidFrameAt = -1;    // write only this many bytes of the frame, then close
    bool noReply = false;        // answer nothing

    // What the frame holds.
    QByteArray garbageBefore;    // bytes written before the header
    std::optional<quint32> preamble; // a preamble other than the request's
    bool zeroSize = false;       // the header announces a size of 0
    bool badCrc = false;         // the header's CRC does not match
    QMap<quint16, QByteArray> rawBlocks;  // a command's block replaced by these bytes
    std::optional<QByteArray> rawPayload; // the whole payload replaced
    bool shortAppsList = false;  // the application list unpadded, under 32 bytes
};

enum class PollMode {
    All,      // answer every GET_APPS_INFO poll
    None,     // answer none
    Interval, // answer at most one per interval
};

class DaemonServer : public QObject {
    Q_OBJECT
public:
    explicit DaemonServer(std::shared_ptr<DaemonState> state = nullptr, QObject* parent = nullptr);
    ~DaemonServer() override;

    // Listens on `address`:`port` (0: an ephemeral port). Returns the bound
    // port, or 0 when listening failed.
    quint16 listen(quint16 port, const QHostAddress& address = QHostAddress::LocalHost);
    void close();
    quint16 port() const;
    std::shared_ptr<DaemonState> state() const { return state_; }

    // Recording. A request of the single command GET_APPS_INFO is a poll: polls
    // are only counted, every other request frame is kept.
    QVector<DaemonRequest> requests() const;
    int pollCount() const;
    int answeredPollCount() const;
    int connectionCount() const; // accepted so far
    int openConnections() const;
    void clearRecording();
    // Wait (up to `timeoutMs`) until so many requests, polls or connections
    // have been seen since the last clearRecording(); true when they have.
    bool waitForRequests(int n, int timeoutMs = 5000) const;
    bool waitForPolls(int n, int timeoutMs = 5000) const;
    bool waitForConnections(int n, int timeoutMs = 5000) const;
    bool waitForClosedConnections(int timeoutMs = 5000) const; // until none is open

    // Switches.
    void setFaults(const DaemonFaults& f);
    void clearFaults() { setFaults({}); }
    void setPollMode(PollMode mode, int intervalMs = 0);
    void setSetConfigStatus(quint8 status); // 0: saved; other values: not saved
    // Close a connection once it has been sent n reply frames in all (-1: never).
    void setCloseAfterFrames(int n);
    void setPieceGap(int ms);               // pause between the pieces of a split frame

    // Closes every open connection.
    void dropConnections();

private:
    struct Piece {
        QByteArray bytes;
        bool closeAfter = false;
    };
    struct Connection {
        int id = 0;
        QTcpSocket* socket = nullptr;
        DaemonFrameReader reader;
        QByteArray held; // a frame waiting to be merged with the next one
        QList<Piece> queue;
        QTimer* pacer = nullptr;
        int framesSent = 0;
    };

    template <class F> void runHere(F f);
    void onNewConnection();
    void onReadyRead(Connection* c);
    void handleFrame(Connection* c, const DaemonRawFrame& f);
    QByteArray replyPayload(const DaemonRequest& r, const DaemonFaults& faults, quint8 configStatus);
    QVector<Piece> cutFrame(QByteArray frame, const DaemonFaults& faults, bool closeAfter);
    void enqueue(Connection* c, const QVector<Piece>& pieces);
    void writeNextPiece(Connection* c);
    void removeConnection(Connection* c);
    bool waitUntil(int timeoutMs, const std::function<bool()>& done) const;

    std::shared_ptr<DaemonState> state_;
    QTcpServer* server_ = nullptr;
    QList<Connection*> connections_; // server thread only

    mutable QMutex mutex_;
    mutable QWaitCondition changed_;
    quint16 port_ = 0;
    QVector<DaemonRequest> requests_;
    int polls_ = 0;
    int answeredPolls_ = 0;
    int accepted_ = 0;
    int acceptedSinceClear_ = 0;
    int open_ = 0;
    DaemonFaults faults_;
    PollMode pollMode_ = PollMode::All;
    int pollIntervalMs_ = 0;
    qint64 lastAnsweredPollMs_ = -1;
    quint8 setConfigStatus_ = 0;
    int closeAfterFrames_ = -1;
    int pieceGapMs_ = 20;
};

} // namespace sim
