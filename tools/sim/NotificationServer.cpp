#include "NotificationServer.h"

#include "SimModel.h"

#include <QMutexLocker>
#include <QTcpSocket>
#include <QTimer>

namespace sim {

NotificationServer::NotificationServer(quint16 port) : SimServer(QStringLiteral("notification"), port) {}

void NotificationServer::lineReceived(Connection& c, const QByteArray& line) {
    const QStringList words = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString key = words.first().trimmed();
    {
        QMutexLocker lock(&_subsMutex);
        QStringList& keys = _subs[c.index];
        if (words.size() > 1 && words.last().trimmed() == QLatin1String("0"))
            keys.removeAll(key);
        else if (!keys.contains(key))
            keys << key;
    }
    transcript().touch();
}

void NotificationServer::connectionClosed(Connection& c) {
    QMutexLocker lock(&_subsMutex);
    _subs.remove(c.index);
}

QStringList NotificationServer::subscriptions() const {
    QMutexLocker lock(&_subsMutex);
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
    QMutexLocker lock(&_subsMutex);
    for (const QStringList& keys : _subs)
        if (keys.contains(key))
            return true;
    return false;
}

bool NotificationServer::waitForSubscription(const QString& key, bool subscribed, int timeoutMs) const {
    return transcript().waitFor([&] { return isSubscribed(key) == subscribed; }, timeoutMs);
}

void NotificationServer::push(const QByteArray& line) { writeToAll(line + '\n'); }

void NotificationServer::pushTo(const QString& key, const QByteArray& line) {
    runOnThread([this, key, line] {
        for (Connection* c : connections()) {
            QMutexLocker lock(&_subsMutex);
            const bool wanted = _subs.value(c->index).contains(key);
            lock.unlock();
            if (wanted)
                writeRaw(*c, line + '\n');
        }
    });
}

void NotificationServer::pushValue(const QString& key, const QString& value) {
    const QString wanted = parseHeader(key).normalized();
    runOnThread([this, wanted, value] {
        for (Connection* c : connections()) {
            QMutexLocker lock(&_subsMutex);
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
        delete _rate;
        _rate = nullptr;
        if (perSecond <= 0)
            return;
        _rate = new QTimer(this);
        _rate->setTimerType(Qt::PreciseTimer);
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

void NotificationServer::shutdown() {
    delete _rate;
    _rate = nullptr;
    {
        QMutexLocker lock(&_subsMutex);
        _subs.clear();
    }
    SimServer::shutdown();
}

} // namespace sim
