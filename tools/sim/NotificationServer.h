// The notification port. Each line a client sends is a subscription: its
// first word is the key; a line whose last word is "0" unsubscribes that key
// instead. Pushed lines go to every connection or only to the connections
// subscribed to a key.
#pragma once

#include "SimServer.h"

#include <QHash>
#include <QStringList>

namespace sim {

class NotificationServer : public SimServer {
    Q_OBJECT
public:
    explicit NotificationServer(quint16 port = 0);

    // Keys subscribed now on any open connection, in first-subscribed order.
    QStringList subscriptions() const;
    bool isSubscribed(const QString& key) const;
    // Waits until `key` is (or, with `subscribed` false, is no longer) subscribed.
    bool waitForSubscription(const QString& key, bool subscribed = true, int timeoutMs = kDefaultWaitMs) const;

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

    void shutdown() override;

protected:
    void lineReceived(Connection& c, const QByteArray& line) override;
    void connectionClosed(Connection& c) override;

private:
    mutable QMutex _subsMutex;
    QHash<int, QStringList> _subs;  // connection index -> keys
    QTimer* _rate = nullptr;
};

} // namespace sim
