// Client side of the daemon's framed protocol: the connection, a receive
// thread, a 20 ms repeat timer, request framing and reply reassembly. The
// subclass says what goes out when the link comes up (onStart), on every tick
// (onRepeat), and what a reply payload means (parseReceivedData).
//
// Threads:
//  - the object's own (worker) thread runs connOpen, connClose, the timer,
//    onStart and onRepeat;
//  - the receive thread waits for data (about 10 ms at a time, so that it
//    ends promptly), reassembles frames and runs parseReceivedData; signals
//    emitted there reach their receivers queued;
//  - any thread may call the send operations (one frame is written whole
//    before another starts), getConnState() and ip().
//
// Link loss: when the daemon closes the connection (and not connClose), the
// state becomes UnconnectedState, the repeat timer stops and
// error(SERVER_SHUTDOWN) is emitted once. A failed write stops the timer at
// once; unless the daemon's close explains it, it is reported as
// error(TRANSMIT_ERROR), once per connection. No exception leaves a send.
// A frame that announces more than FrameReassembler::MaxPayload bytes is
// skipped and reported as replyTooLarge.
// Frames whose CRC fails are reported as error(CRC_ERROR), once for a run of
// them: again only after a good frame.
// A dial that finds no daemon is reported as error(SERVER_NOT_FOUND); an
// address that fails the check is not dialled and reports nothing.
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <QAbstractSocket>
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QVector>

#include <vyrn/inet/tcp_client.h>

#include "daemon_protocol.h"
#include "frame_reassembler.h"

class QTimer;

class TcpCustomClient : public QObject {
    Q_OBJECT
public:
    TcpCustomClient(QObject* parent, quint32 preamble);
    // Stops the receive thread and closes the link. A subclass whose
    // parseReceivedData uses its own members calls stopReceiving() in its
    // destructor, so that no reply is dispatched into a half-destroyed object.
    ~TcpCustomClient() override;

    // ConnectedState from a successful connOpen until connClose, a lost
    // connection or a failed write; otherwise UnconnectedState. Any thread.
    QAbstractSocket::SocketState getConnState() const;
    // The daemon's address in dotted form (empty before the first link). Any
    // thread.
    QString ip() const;

    // One frame with one command and its argument.
    Error sendCmd(Cmd cmd, const QByteArray& arg);
    // One frame with several commands: argList is empty (no command has an
    // argument) or holds one block per command. At most 255 commands; an
    // unusable list sends nothing and gives UNKNOWN_ERROR.
    Error sendCmd(const QVector<Cmd>& cmdList, const QVector<QByteArray>& argList);
    // Frames and writes a payload: OK, CONN_NOT_OPENED without a link,
    // TRANSMIT_ERROR when the write fails. A payload longer than one piece
    // first announces the stage "Sending...".
    Error sendData(const QByteArray& data);
    // Sends a file's whole content as the argument of one command. An empty
    // or unreadable file emits and returns EMPTY_FILE_SEND. A file opened
    // here is closed again; one the caller opened stays open.
    Error sendFile(Cmd cmd, QFile& f);

    // "192.168.001.010" -> "192.168.1.10": the first four dot-separated parts
    // as decimal numbers (a part that is not one counts as 0).
    static QString simplify_ip(const QString& ip);

public slots:
    // Dials the daemon (1000 ms), starts the receive thread and the repeat
    // timer, emits connected() and calls onStart(). An address that is not a
    // dotted IPv4 address, and a failed dial, print "RStand: Cannot connect
    // to server: " with the reason and emit nothing. A link or timer still
    // held is first released as connClose does, without its signal.
    void connOpen(QString ip, quint16 port);
    // Stops the timer, closes the socket (which wakes the receive thread)
    // and emits disconnected(), also when no link was open.
    void connClose();

protected slots:
    virtual void onStart() {}
    virtual void onRepeat() {}

protected:
    // On a new receive thread, before its first payload: the place to reset
    // what the receive thread owns.
    virtual void onReceiveStart() {}
    // One complete reply payload, its CRC checked; on the receive thread.
    virtual void parseReceivedData(const quint8* data, quint32 size) = 0;
    // Bytes came from the daemon (a part of a reply, perhaps of one too large
    // to be taken); on the receive thread, before they are fed on.
    virtual void onBytesReceived() {}
    // A reply frame that is not taken, on the receive thread: every frame
    // whose CRC fails (not only the first of a run, which error() reports),
    // and every frame that announces more than the client reads (reported
    // as replyTooLarge).
    enum class DroppedReply { BadCrc, TooLarge };
    virtual void onReplyDropped(DroppedReply) {}
    // A further piece of a reply frame that spans reads has come (its
    // progress); on the receive thread.
    virtual void onReplyProgress() {}

    // Ends and joins the receive thread; the link's socket is closed.
    void stopReceiving();

signals:
    void disconnected();
    void connected();
    void error(Error code);
    void multipacketProgress(int value);
    void multipacketStageChanged(QString stageTitle);
    // The daemon sent a frame announcing `announced` payload bytes, more than
    // the `limit` this client reads; the frame was skipped. Receive thread.
    void replyTooLarge(quint32 announced, quint32 limit);

private:
    struct Link;

    // Stops the timer, closes the socket, ends and joins the receive thread.
    void releaseLink();
    void rxThreadFunc(std::shared_ptr<Link> link);
    // Reports a dead link (SERVER_SHUTDOWN or TRANSMIT_ERROR, each at most
    // once per connection, nothing after the daemon's close or our own): marks
    // it unconnected, then stops the repeat timer and emits the error on the
    // worker thread.
    void reportLinkFailure(const std::shared_ptr<Link>& link, Error code);
    void markUnconnected(const std::shared_ptr<Link>& link);
    void stopPolling(const std::shared_ptr<Link>& link);
    // Runs fn on the worker thread, unless the link has been closed or
    // replaced by then.
    void onWorkerIfCurrent(const std::shared_ptr<Link>& link, std::function<void()> fn);

    const quint32 HeaderPreamble;
    QTimer* connTimer = nullptr;

    // The current link; replaced only under linkMutex, used through a copy
    // of the pointer.
    mutable std::mutex linkMutex;
    std::shared_ptr<Link> _link;
    QString _ip;

    std::atomic<int> _state{QAbstractSocket::UnconnectedState};

    // One frame at a time, with all its pieces, whichever thread sends.
    std::mutex txMutex;
    std::unique_ptr<uint8_t[]> txBuffer;

    std::thread rxThread;
};
