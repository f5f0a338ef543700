// The simulated service daemon's frame port: reads request frames, records
// them, and answers each with one reply frame built from the shared
// DaemonState. Reply frames can be damaged or paced by the frame fault
// switches below, so that a client can be tested against everything a real
// link does to frames; the switches of the SimServer base (not listening,
// byte-by-byte drip, dropping connections) apply as well.
//
// Public calls are safe from any thread.
#pragma once

#include "SimServer.h"
#include "daemon_frame.h"
#include "daemon_model.h"

#include <QMap>

#include <map>
#include <memory>
#include <optional>

namespace sim {

constexpr quint16 kDaemonPort = 27015; // the controller's daemon port

// One request frame as received.
struct DaemonRequest {
    int connection = 0; // the transcript's connection index
    QByteArray raw;     // header and payload
    bool crcOk = false;
    bool malformed = false; // the payload is shorter than its counts announce
    quint8 direction = 0;
    QVector<quint16> codes;
    QVector<QByteArray> blocks;
    bool answered = false; // a reply frame was sent (or held for a merge)
};

// Damage done to reply frames. The switches apply to every reply frame whose
// request carries `targetCode` (-1: every reply, polls included), for the next
// `count` such replies (-1: until changed); then they clear themselves.
struct DaemonFaults {
    int targetCode = -1;
    int count = -1;

    // How the frame is written.
    QVector<int> splitAt;       // write in pieces that end at these byte offsets
    bool byteByByte = false;    // write one byte per piece
    int chunkSize = 0;          // write in pieces of this size (0: whole)
    bool mergeWithNext = false; // hold the frame and write it in one write with the next one
    int closeMidFrameAt = -1;   // write only this many bytes of the frame, then close
    bool noReply = false;       // answer nothing

    // What the frame holds.
    QByteArray garbageBefore;             // bytes written before the header
    std::optional<quint32> preamble;      // a preamble other than the request's
    bool zeroSize = false;                // the header announces a size of 0
    std::optional<quint32> announcedSize; // the header announces this size (not the payload's)
    bool badCrc = false;                  // the header's CRC does not match
    QMap<quint16, QByteArray> rawBlocks;  // a command's block replaced by these bytes
    std::optional<QByteArray> rawPayload; // the whole payload replaced
    bool shortAppsList = false;           // the application list unpadded, under 32 bytes
};

enum class PollMode {
    All,      // answer every GET_APPS_INFO poll
    None,     // answer none
    Interval, // answer at most one per interval
};

class DaemonServer : public SimServer {
    Q_OBJECT
public:
    explicit DaemonServer(DaemonState& state, quint16 port = 0);
    ~DaemonServer() override;

    DaemonState& state() { return _state; }

    // Recording. A request of the single command GET_APPS_INFO is a poll: polls
    // are only counted, every other request frame is kept. The raw bytes of
    // each connection are in the transcript as well.
    QVector<DaemonRequest> requests() const;
    int pollCount() const;
    int answeredPollCount() const;
    void clearRecording();
    // Wait until so many requests or polls have been seen since the last
    // clearRecording(); a command's effect on the state is in place by then.
    bool waitForRequests(int n, int timeoutMs = kDefaultWaitMs) const;
    bool waitForPolls(int n, int timeoutMs = kDefaultWaitMs) const;

    // Switches.
    DaemonFaults frameFaults() const;
    void setFrameFaults(const DaemonFaults& f);
    void setPollMode(PollMode mode, int intervalMs = 0);
    void setSetConfigStatus(quint8 status); // 0: saved; other values: not saved
    // Close a connection once it has been sent n reply frames in all (-1: never).
    void setCloseAfterFrames(int n);
    void setPieceGap(int ms); // pause between the pieces of a cut frame

    void shutdown() override;

protected:
    void bytesReceived(Connection& c, const QByteArray& bytes) override;
    void lineReceived(Connection&, const QByteArray&) override {} // frames have no lines
    void connectionOpened(Connection& c) override;
    void connectionClosed(Connection& c) override;

private:
    struct Piece {
        QByteArray bytes;
        bool closeAfter = false;
    };
    // What the frame port keeps per connection, beside the base's record.
    struct FrameLink {
        DaemonFrameReader reader;
        QByteArray held; // a frame waiting to be merged with the next one
        QList<Piece> queue;
        QTimer* pacer = nullptr;
        int framesSent = 0;
    };

    void handleFrame(Connection& c, FrameLink& link, const DaemonRawFrame& f);
    QByteArray replyPayload(const DaemonRequest& r, const DaemonFaults& faults,
                            quint8 configStatus);
    QVector<Piece> cutFrame(QByteArray frame, const DaemonFaults& faults, bool closeAfter) const;
    void enqueue(Connection& c, FrameLink& link, const QVector<Piece>& pieces);
    void writeNextPiece(Connection& c, FrameLink& link);

    DaemonState& _state;
    std::map<Connection*, std::unique_ptr<FrameLink>> _links; // host thread only

    mutable std::mutex _mutex;
    QVector<DaemonRequest> _requests;
    int _polls = 0;
    int _answeredPolls = 0;
    DaemonFaults _faults;
    PollMode _pollMode = PollMode::All;
    int _pollIntervalMs = 0;
    qint64 _lastAnsweredPollMs = -1;
    quint8 _setConfigStatus = 0;
    int _closeAfterFrames = -1;
    int _pieceGapMs = 20;
};

} // namespace sim
