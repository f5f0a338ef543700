// One transfer of servo parameters between the engineer and a drive: a read
// of named parameters, or a write of values each acknowledged by a status
// reply. It counts the replies the server owes, reports progress, and ends
// when the last reply is in, at the time-out, or at a cancel.
//
// Wiring. The requests go out as signals (paramRequested,
// paramWriteRequested, statusRequested), to be connected, queued, to the
// server client's requestDevParam, devWriteParam and requestSysStatus. The
// owner feeds the client's replies in: deviceParamLoaded to paramLoaded and
// sysStatusLoaded to statusLoaded. Everything here runs on the thread the
// object lives on (the GUI thread); the client is only asked whether it is
// connected and told to drop pending expectations, which are safe anywhere.
//
// Counting. A read counts one parameter reply of its own device per name;
// replies of another device, or of no running read, are neither counted nor
// passed on. A write counts one status reply per value. The time-out runs
// from the start and again from each counted reply; when it strikes, the
// client forgets what it still expects, so a late answer is never paired
// with a name.
//
// Cancel. The client still pairs the server's answers with what was asked,
// so a cancelled transfer drains: the replies still owed are neither passed
// on nor counted, and no new transfer may start (its replies could be taken
// for the old ones) until the last is in or the time-out passes.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ScpiClient.h"

class QTimer;

class ServoParamTransfer : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Read, Write, Drain };

    // One value to write and the format word it goes with.
    struct ParamWrite {
        QString name;
        QString value;
        ParamType type;
    };

    static constexpr int kDefaultTimeoutMs = 5000;

    // client may be null (no link); a write's acknowledgements are counted
    // only while it is connected.
    explicit ServoParamTransfer(ScpiClient* client, QObject* parent = nullptr);

    // Milliseconds without a counted reply before a transfer ends.
    void setTimeout(int ms);
    int timeout() const;

    State state() const { return state_; }
    // A transfer runs, or a cancelled one is draining: no new one may start.
    bool busy() const { return state_ != State::Idle; }
    bool draining() const { return state_ == State::Drain; }
    // The device of the running read or write; -1 otherwise.
    int device() const { return transferDevice; }
    // Replies counted and expected by the running transfer. After a time-out
    // they keep what was reached until the next transfer starts.
    int transferred() const { return paramsTransferred; }
    int toTransfer() const { return paramsToTransfer; }

    // Starts reading the named parameters of device dev: paramRequested for
    // each name in order. False, and nothing sent, while busy or without
    // names.
    bool read(int dev, const QStringList& names);
    // Starts writing the values to device dev: for each, in order,
    // paramWriteRequested and then statusRequested. False, and nothing
    // sent, while busy or without values.
    bool write(int dev, const QList<ParamWrite>& values);
    // Stops counting the running read or write. With replies still owed the
    // transfer drains; otherwise it ends at once. Nothing while idle or
    // draining.
    void cancel();
    // The client built its tables on a new link, which owes nothing of what
    // the old one was asked: a drain ends.
    void linkRenewed();

    // The client's replies.
    void paramLoaded(int dev, const QString& name, const QString& value);
    void statusLoaded();
    // The client dropped a reply line for its length in place of the reply
    // to a query of this kind (ScpiClient::replyDropped). A running read or
    // write it belongs to stops counting (it drains what is still owed, as
    // after a cancel) and says so with replyTooLong.
    void replyDropped(ScpiQueryId kind, int dev);

signals:
    void paramRequested(int dev, const QString& name);
    void paramWriteRequested(int dev, const QString& name, const QString& value, ParamType type);
    // Its reply acknowledges the writes sent before it.
    void statusRequested();

    // A counted read reply, before the progress it makes.
    void valueRead(int dev, const QString& name, const QString& value);
    // After each counted reply: the share of the transfer done, 0 to 100.
    // The state is up to date by then (Idle after the last reply), so a slot
    // may run the event loop.
    void progress(int percent);
    // A running read or write ended at the time-out (a drain ends there
    // silently). Emitted once the transfer is over.
    void timedOut();
    // A running read or write of device dev stopped: one of its replies was
    // longer than the client reads (ScpiClient::kMaxPendingLine).
    void replyTooLong(int dev);
    // Entering Read, Write or Drain, and back to Idle.
    void stateChanged(ServoParamTransfer::State state);

private:
    void start(State kind, int dev, int count);
    // One counted reply of the running transfer.
    void progressStep();
    // One reply of a cancelled transfer.
    void drainStep();
    void onTimeout();
    void finish(bool resetCounters = true);
    void setState(State state);

    // The window deletes its client before its pages.
    QPointer<ScpiClient> scpiClient;
    QTimer* paramTransferTimeoutTimer;
    State state_ = State::Idle;
    int transferDevice = -1;
    int paramsTransferred = 0;
    int paramsToTransfer = 0;
    // Replies the server still owes for this object's requests, as far as
    // the client still expects them.
    int repliesOwed = 0;
};

Q_DECLARE_METATYPE(ServoParamTransfer::State)
