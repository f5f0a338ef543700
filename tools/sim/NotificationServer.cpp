/*
 * Serves the notification port: clients send key lines to subscribe or unsubscribe, and the server
 * keeps each connection's key list under _subsMutex. Lines can be pushed to all connections, to
 * subscribers of a key, or as key-value lines matched by normalised header. A rate timer repeats a
 * line, and a flood timer writes generated values for each subscribed key of a known kind at a set
 * number of lines per second. The push and timer methods hand their work to runOnThread, so
 * sockets and timers are touched on the server's thread; shutdown stops both timers and clears
 * subscriptions before the base class shuts down.
 */
#include "NotificationServer.h"

#include "SimModel.h"

#include <QTcpSocket>
#include <QTimer>

#include <mutex>
#include <chrono>
#include <cmath>

namespace sim {

NotificationServer::NotificationServer(quint16 port)
    : SimServer(QStringLiteral("notification"), port) {}

void NotificationServer::lineReceived(Connection& c, const QByteArray& line) {
    // "KEY" or "KEY 1" subscribes and "KEY 0" unsubscribes; only the last word is compared with
    // "0". For example, "NOT:DEV1:POS 0" removes that key, and a repeated subscription is not
    // added twice.
    const QStringList words = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString key = words.first().trimmed();
    {
        std::unique_lock<std::mutex> lock(_subsMutex);
        // operator[] creates the connection's list on its first line.
        QStringList& keys = _subs[c.index];
        if (words.size() > 1 && words.last().trimmed() == QLatin1String("0"))
            keys.removeAll(key);
        else if (!keys.contains(key))
            keys << key;
    }
    transcript().touch();
}

void NotificationServer::connectionClosed(Connection& c) {
    // The connection's flood progress goes together with its subscriptions.
    _floodTargets.remove(c.index);
    std::unique_lock<std::mutex> lock(_subsMutex);
    _subs.remove(c.index);
}

QStringList NotificationServer::subscriptions() const {
    std::unique_lock<std::mutex> lock(_subsMutex);
    // Connections are visited in index order so the result is stable; a key that several
    // connections hold appears once.
    QList<int> conns = _subs.keys();
    std::sort(conns.begin(), conns.end());
    QStringList out;
    for (int c : conns)
        for (const QString& k : _subs[c])
            if (!out.contains(k))
                out << k;
    return out;
}

bool NotificationServer::isSubscribed(const QString& key) const {
    std::unique_lock<std::mutex> lock(_subsMutex);
    for (const QStringList& keys : _subs)
        if (keys.contains(key))
            return true;
    return false;
}

bool NotificationServer::waitForSubscription(const QString& key, bool subscribed,
                                             int timeoutMs) const {
    // Returns whether the subscription reached the wanted state within the timeout.
    return transcript().waitFor([&] { return isSubscribed(key) == subscribed; }, timeoutMs);
}

void NotificationServer::push(const QByteArray& line) {
    // Goes to every connection regardless of subscriptions.
    writeToAll(line + '\n');
}

void NotificationServer::pushTo(const QString& key, const QByteArray& line) {
    runOnThread([this, key, line] {
        for (Connection* c : connections()) {
            // The lock is held only to read the list and is released before the write.
            std::unique_lock<std::mutex> lock(_subsMutex);
            const bool wanted = _subs.value(c->index).contains(key);
            lock.unlock();
            if (wanted)
                writeRaw(*c, line + '\n');
        }
    });
}

void NotificationServer::pushValue(const QString& key, const QString& value) {
    // Keys are compared in normalised form, and the line sent uses the subscriber's own key text
    // k.
    const QString wanted = parseHeader(key).normalized();
    runOnThread([this, wanted, value] {
        for (Connection* c : connections()) {
            std::unique_lock<std::mutex> lock(_subsMutex);
            const QStringList keys = _subs.value(c->index);
            lock.unlock();
            for (const QString& k : keys)
                if (parseHeader(k).normalized() == wanted)
                    writeRaw(*c, (k + QLatin1Char(' ') + value).toUtf8() + '\n');
        }
    });
}

void NotificationServer::setPushRate(double perSecond, const QByteArray& line, const QString& key) {
    runOnThread([this, perSecond, line, key] {
        // A new rate replaces the old timer; zero or a negative rate only stops it.
        delete _rate;
        _rate = nullptr;
        if (perSecond <= 0)
            return;
        _rate = new QTimer(this);
        _rate->setTimerType(Qt::PreciseTimer);
        // The interval is 1000 / rate in whole milliseconds, at least 1: 3 per second gives 333
        // ms, and 2000 per second gives 1 ms, about 1000 lines per second at most.
        _rate->setInterval(qMax(1, int(1000.0 / perSecond)));
        connect(_rate, &QTimer::timeout, this, [this, line, key] {
            if (key.isEmpty())
                push(line);
            else
                pushTo(key, line);
        });
        _rate->start();
    });
}

NotificationServer::FloodKind NotificationServer::floodKind(const QString& key) {
    static const QHash<QString, FloodKind> kinds = {
        {"NOT:DEV{}:STAT", FloodKind::Status},
        {"NOT:DEV{}:POS", FloodKind::Pulses},
        {"NOT:DEV{}:UPOS", FloodKind::Units},
        {"NOT:DEV{}:LSWI", FloodKind::LimitSwitch},
        {"NOT:DEV{}:TORQ", FloodKind::Torque},
        {"NOT:AXIS{}:UPOS", FloodKind::Units},
        {"NOT:AXIS{}:UPOS:NCOR", FloodKind::Units},
        {"NOT:AXIS{}:STAT", FloodKind::AxisStatus},
        {"NOT:AXIS{}:STAT:TANDEM:SYNC", FloodKind::Tandem},
        {"NOT:SYST:MSGCHAN", FloodKind::Message},
    };
    // The table is keyed by the canonical form parseHeader gives; any other key has no flood kind.
    return kinds.value(parseHeader(key).canonical, FloodKind::None);
}

QByteArray NotificationServer::floodValue(FloodKind kind, quint64 turn) {
    using namespace std::chrono;
    // Positions come from the steady clock in microseconds.
    const qint64 micros =
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    switch (kind) {
    case FloodKind::None:
        return QByteArray();
    case FloodKind::Status: {
        // Ready, Refuse, Unknown: every status but Alarm.
        static const char* const statuses[] = {"0", "2", "3"};
        return statuses[turn % 3];
    }
    case FloodKind::Pulses:
        return QByteArray::number(micros);
    case FloodKind::Units:
        // Seconds with six decimals: 12345678 µs becomes "12.345678".
        return QByteArray::number(micros / 1000000) + '.' +
               QByteArray::number(micros % 1000000).rightJustified(6, '0');
    case FloodKind::LimitSwitch: {
        static const char* const states[] = {"0", "1", "2", "10"};
        return states[turn % 4];
    }
    case FloodKind::Torque:
        // A sine with amplitude 20 and a period of about 314 turns (2π·50), printed with two
        // decimals.
        return QByteArray::number(20.0 * std::sin(double(turn) / 50.0), 'f', 2);
    case FloodKind::AxisStatus:
        // Axis status and tandem sync alternate in opposite phase.
        return turn % 2 ? "1" : "0";
    case FloodKind::Tandem:
        return turn % 2 ? "0" : "1";
    case FloodKind::Message:
        return "flood message " + QByteArray::number(turn);
    }
    return QByteArray();
}

QByteArray NotificationServer::floodValue(const QString& key, quint64 turn) {
    return floodValue(floodKind(key), turn);
}

void NotificationServer::setFlood(double linesPerSecond) {
    runOnThread([this, linesPerSecond] {
        delete _flood;
        _flood = nullptr;
        _floodTargets.clear();
        if (linesPerSecond <= 0)
            return;
        _floodRate = linesPerSecond;
        _floodDue = 0;
        _floodClock.start();
        _flood = new QTimer(this);
        _flood->setTimerType(Qt::PreciseTimer);
        _flood->setInterval(1);
        connect(_flood, &QTimer::timeout, this, &NotificationServer::floodTick);
        _flood->start();
    });
}

void NotificationServer::floodTick() {
    // due is the total number of lines owed since the flood started: at 1000 per second after 2.5
    // s it is 2500.
    const quint64 due = quint64(_floodRate * double(_floodClock.nsecsElapsed()) / 1e9);
    // After a stall the flood goes on at its rate instead of making up
    // for more than a tenth of a second at once.
    const quint64 batch = qMin(due - _floodDue, quint64(qMax(1.0, _floodRate / 10)));
    _floodDue = due;
    if (batch == 0)
        return;
    for (Connection* c : connections()) {
        // A connection with no socket or more than 1 MiB waiting to be written is skipped, and its
        // share of this batch is not resent.
        if (!c->socket || c->socket->bytesToWrite() > (1 << 20))
            continue;
        QStringList subscribed;
        {
            std::unique_lock<std::mutex> lock(_subsMutex);
            subscribed = _subs.value(c->index);
        }
        FloodTarget& target = _floodTargets[c->index];
        // A change in subscriptions rebuilds the target, which resets its turn counters and
        // round-robin position.
        if (target.subscribed != subscribed) {
            target = FloodTarget();
            target.subscribed = subscribed;
            for (const QString& key : subscribed) {
                const FloodKind kind = floodKind(key);
                if (kind != FloodKind::None)
                    target.keys.push_back({key.toUtf8(), kind, 0});
            }
        }
        if (target.keys.isEmpty())
            continue;
        QByteArray out;
        out.reserve(int(batch) * 40);
        // The batch is spread round-robin over the connection's keys, and each key's own turn
        // count drives its value.
        for (quint64 i = 0; i < batch; ++i) {
            FloodKey& k = target.keys[target.next];
            target.next = (target.next + 1) % target.keys.size();
            out += k.key;
            out += ' ';
            out += floodValue(k.kind, k.turns++);
            out += '\n';
        }
        writeRaw(*c, out);
        // Counts lines per connection, so one batch to two connections adds twice the batch.
        _floodSent += batch;
    }
}

// Both timers are deleted before the subscriptions are cleared and the base server shuts down.
void NotificationServer::shutdown() {
    delete _rate;
    _rate = nullptr;
    delete _flood;
    _flood = nullptr;
    _floodTargets.clear();
    {
        std::unique_lock<std::mutex> lock(_subsMutex);
        _subs.clear();
    }
    SimServer::shutdown();
}

} // namespace sim
