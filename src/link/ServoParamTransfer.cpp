/*
 * Drives one read or write of servo parameters through a small state machine. read() and write()
 * call start(), which records the device and count, adds the count to repliesOwed and arms the
 * single-shot timer, then emit the requests. Each reply fed in through paramLoaded, statusLoaded
 * or replyDropped first pays off one owed reply, then either advances the running transfer through
 * progressStep or, in Drain, checks through drainStep whether the debt is cleared. finish()
 * returns to Idle; onTimeout, cancel and linkRenewed are the other ways out, and setState emits
 * stateChanged only on a real change.
 */
#include "ServoParamTransfer.h"

#include <algorithm>

#include <QTimer>

ServoParamTransfer::ServoParamTransfer(ScpiClient* client, QObject* parent)
    : QObject(parent), scpiClient(client), paramTransferTimeoutTimer(new QTimer(this)) {
    // Registering State lets stateChanged carry it over queued connections.
    qRegisterMetaType<ServoParamTransfer::State>();
    paramTransferTimeoutTimer->setInterval(kDefaultTimeoutMs);
    // Single-shot and restarted on each counted reply, so it measures silence since the last
    // reply, not the length of the whole transfer.
    paramTransferTimeoutTimer->setSingleShot(true);
    connect(paramTransferTimeoutTimer, &QTimer::timeout, this, &ServoParamTransfer::onTimeout);
}

void ServoParamTransfer::setTimeout(int ms) {
    paramTransferTimeoutTimer->setInterval(ms);
}

int ServoParamTransfer::timeout() const {
    return paramTransferTimeoutTimer->interval();
}

void ServoParamTransfer::setState(State state) {
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

void ServoParamTransfer::start(State kind, int dev, int count) {
    transferDevice = dev;
    paramsTransferred = 0;
    paramsToTransfer = count;
    // Added to rather than set, so any replies already owed stay in the count.
    repliesOwed += count;
    paramTransferTimeoutTimer->start();
    setState(kind);
}

bool ServoParamTransfer::read(int dev, const QStringList& names) {
    if (busy() || names.isEmpty())
        return false;
    start(State::Read, dev, names.size());
    for (const QString& name : names)
        emit paramRequested(dev, name);
    return true;
}

bool ServoParamTransfer::write(int dev, const QList<ParamWrite>& values) {
    if (busy() || values.isEmpty())
        return false;
    start(State::Write, dev, values.size());
    for (const ParamWrite& v : values) {
        emit paramWriteRequested(dev, v.name, v.value, v.type);
        emit statusRequested();
    }
    return true;
}

void ServoParamTransfer::finish(bool resetCounters) {
    paramTransferTimeoutTimer->stop();
    transferDevice = -1;
    if (resetCounters) {
        paramsTransferred = 0;
        paramsToTransfer = 0;
    }
    setState(State::Idle);
}

void ServoParamTransfer::progressStep() {
    ++paramsTransferred;
    // Integer percent: 1 of 3 gives 33, 3 of 4 gives 75; zero expected gives 100, and min caps it
    // at 100 if more replies arrive than expected.
    const int percent =
        paramsToTransfer > 0 ? std::min(100, paramsTransferred * 100 / paramsToTransfer) : 100;
    if (paramsTransferred >= paramsToTransfer)
        finish();
    else
        paramTransferTimeoutTimer->start();
    // Last: a modal progress dialog runs the event loop while it takes the
    // value, and further replies may be handled there.
    emit progress(percent);
}

void ServoParamTransfer::drainStep() {
    if (repliesOwed == 0)
        finish();
    else
        paramTransferTimeoutTimer->start();
}

void ServoParamTransfer::paramLoaded(int dev, const QString& name, const QString& value) {
    // Every parameter reply pays off one owed reply, whatever its device, before the state is
    // looked at.
    if (repliesOwed > 0)
        --repliesOwed;
    if (state_ == State::Drain) {
        drainStep();
        return;
    }
    if (state_ != State::Read || dev != transferDevice)
        return;
    emit valueRead(dev, name, value);
    progressStep();
}

void ServoParamTransfer::statusLoaded() {
    // The ready flag says nothing about the writes: the reply only counts.
    if (repliesOwed > 0)
        --repliesOwed;
    if (state_ == State::Drain) {
        drainStep();
        return;
    }
    // In Write a status reply counts only while the client still exists and reports itself
    // connected.
    if (state_ == State::Write && scpiClient && scpiClient->isConnected())
        progressStep();
}

void ServoParamTransfer::replyDropped(ScpiQueryId kind, int dev) {
    if (kind != ScpiQueryId::PARAM && kind != ScpiQueryId::SYS_STAT)
        return;
    if (repliesOwed > 0)
        --repliesOwed;
    if (state_ == State::Drain) {
        drainStep();
        return;
    }
    // A dropped line belongs to a read only as a PARAM reply of the read's own device; in a write,
    // any dropped SYS_STAT reply does.
    const bool ours =
        (state_ == State::Read && kind == ScpiQueryId::PARAM && dev == transferDevice) ||
        (state_ == State::Write && kind == ScpiQueryId::SYS_STAT);
    if (!ours)
        return;
    // Saved first because cancel() resets transferDevice to -1.
    const int device = transferDevice;
    cancel();
    emit replyTooLong(device);
}

void ServoParamTransfer::onTimeout() {
    // Read before finish() sets Idle: a drain that times out ends without timedOut.
    const bool cancelled = state_ == State::Drain;
    // Whatever the server still answers is no longer paired with a name.
    if (scpiClient) {
        scpiClient->clearLastQueries(ScpiQueryId::PARAM);
        scpiClient->clearLastQueries(ScpiQueryId::SYS_STAT);
    }
    // Once the client has dropped its expectations nothing more is owed, so the next transfer
    // counts from zero.
    repliesOwed = 0;
    // false keeps the counters as reached, which transferred() and toTransfer() report after a
    // time-out.
    finish(false);
    if (!cancelled)
        emit timedOut();
}

void ServoParamTransfer::cancel() {
    if (state_ != State::Read && state_ != State::Write)
        return;
    paramsTransferred = 0;
    paramsToTransfer = 0;
    transferDevice = -1;
    // With nothing owed there is nothing to drain and it goes straight to Idle; otherwise the
    // restarted timer bounds the drain.
    if (repliesOwed == 0) {
        finish();
        return;
    }
    paramTransferTimeoutTimer->start();
    setState(State::Drain);
}

void ServoParamTransfer::linkRenewed() {
    // Only the debt is cleared; a running Read or Write keeps its state and counters, and just a
    // Drain ends here.
    repliesOwed = 0;
    if (state_ == State::Drain)
        finish();
}
