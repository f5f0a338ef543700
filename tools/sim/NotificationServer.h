// The notification port. Each line a client sends is a subscription: its
// first word is the key; a line whose last word is "0" unsubscribes that key
// instead. Pushed lines go to every connection or only to the connections
// subscribed to a key.
#pragma once

#include "SimServer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <atomic>

namespace sim {

class NotificationServer : public SimServer {
    Q_OBJECT
public:
    explicit NotificationServer(quint16 port = 0);

    // Keys subscribed now on any open connection, in first-subscribed order.
    QStringList subscriptions() const;
    bool isSubscribed(const QString& key) const;
    // Waits until `key` is (or, with `subscribed` false, is no longer) subscribed.
    bool waitForSubscription(const QString& key, bool subscribed = true,
                             int timeoutMs = kDefaultWaitMs) const;

    // Each writes `line` and a line feed and returns once the bytes are handed
    // to the system.
    void push(const QByteArray& line);
    void pushTo(const QString& key, const QByteArray& line);
    // Writes "<key> <value>" to each connection subscribed to `key` in any
    // spelling of its mnemonics (see Header::normalized), with the key spelled
    // as that connection subscribed it.
    void pushValue(const QString& key, const QString& value);
    // Pushes `line` `perSecond` times a second (to the subscribers of `key`
    // when given, else to everyone); 0 stops.
    void setPushRate(double perSecond, const QByteArray& line, const QString& key = QString());

    // Flood: `linesPerSecond` lines in all, written in one batch per
    // millisecond tick, taking turns over the keys each connection has
    // subscribed that carry live values: positions, statuses, limit
    // switches, tandem state, torque and the message channel. Keys of other
    // kinds get nothing. Device statuses are never Alarm (the client answers
    // an alarm with a blocking query). Positions carry the time of writing,
    // seconds on the monotonic clock (std::chrono::steady_clock) with
    // microseconds ("NOT:DEV0:UPOS 3712.504113", pulses as microseconds),
    // so that a reader can tell each line's age. A connection with more than
    // 1 MiB still unwritten skips its batch: lines are counted as sent only
    // once handed to its socket. 0 stops.
    void setFlood(double linesPerSecond);
    // Lines the flood has written since the simulator started.
    quint64 floodLinesSent() const { return _floodSent.load(); }
    // The value a flood writes for one key: the text after the key, or empty
    // for a key of a kind the flood leaves alone. `turn` counts the lines
    // written for that key before. Exposed for the tests.
    static QByteArray floodValue(const QString& key, quint64 turn);

    void shutdown() override;

protected:
    void lineReceived(Connection& c, const QByteArray& line) override;
    void connectionClosed(Connection& c) override;

private:
    mutable std::mutex _subsMutex;
    QHash<int, QStringList> _subs; // connection index -> keys
    QTimer* _rate = nullptr;

    enum class FloodKind {
        None,
        Status,
        Pulses,
        Units,
        LimitSwitch,
        Torque,
        AxisStatus,
        Tandem,
        Message
    };
    static FloodKind floodKind(const QString& key);
    static QByteArray floodValue(FloodKind kind, quint64 turn);
    struct FloodKey {
        QByteArray key; // in the connection's spelling
        FloodKind kind = FloodKind::None;
        quint64 turns = 0;
    };
    struct FloodTarget {
        QStringList subscribed; // the list the keys below were taken from
        QVector<FloodKey> keys;
        int next = 0;
    };
    void floodTick();
    QTimer* _flood = nullptr;
    double _floodRate = 0;
    QElapsedTimer _floodClock;
    quint64 _floodDue = 0;                 // lines due since the flood started
    QHash<int, FloodTarget> _floodTargets; // connection index -> its keys
    std::atomic<quint64> _floodSent{0};
};

} // namespace sim
