// What one simulated port has received: its connections in accept order, each
// with its lines in arrival order and the raw bytes it sent. Written on the
// simulator's thread, read and waited on from any thread.
#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QVector>

#include <mutex>
#include <condition_variable>
#include <functional>

namespace sim {

// Generous on purpose: a loaded CI machine under the sanitizers is slow, and
// a wait that succeeds returns as soon as its line is there.
constexpr int kDefaultWaitMs = 20000;

class Transcript {
public:
    struct Entry {
        int connection;
        QByteArray line;
    };

    int connectionCount() const;
    // Lines of one connection (without their terminator), in order; empty for
    // an index that does not exist.
    QVector<QByteArray> lines(int connection) const;
    // Every line of every connection in arrival order.
    QVector<Entry> entries() const;
    QVector<QByteArray> allLines() const;
    // Every byte a connection sent, terminators included.
    QByteArray received(int connection) const;
    bool isOpen(int connection) const;
    // How many recorded lines equal `line`.
    int count(const QByteArray& line) const;

    // Each wait returns true as soon as the condition holds (also when it held
    // before the call) and false after `timeoutMs`.
    bool waitForLine(const QByteArray& line, int timeoutMs = kDefaultWaitMs) const;
    bool waitForMatch(const QRegularExpression& pattern, int timeoutMs = kDefaultWaitMs) const;
    bool waitForConnections(int count, int timeoutMs = kDefaultWaitMs) const;
    bool waitForClosed(int connection, int timeoutMs = kDefaultWaitMs) const;
    // Waits until `condition` holds; it is tested at once and after every
    // change of this transcript (see touch), without the transcript's lock.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = kDefaultWaitMs) const;

    void clear();

    // Recording side, used by the servers.
    int openConnection();
    void addBytes(int connection, const QByteArray& bytes);
    void addLine(int connection, const QByteArray& line);
    void closeConnection(int connection);
    // Wakes the waiters after a change that is not a line (a subscription).
    void touch();

private:
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    QVector<QVector<QByteArray>> _lines;
    QVector<QByteArray> _raw;
    QVector<bool> _open;
    QVector<Entry> _entries;
    quint64 _changes = 0;
};

} // namespace sim
