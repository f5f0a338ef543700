/*
 * Keeps a thread-safe record of what one simulated port receives, and lets tests block until that
 * record meets a condition. Recording calls take the mutex, change the per-connection lines, raw
 * bytes, open flags or global entries, then advance the change counter and wake all waiters.
 * Readers take the same mutex and return copies. waitFor samples the counter, tests its condition
 * unlocked and sleeps until the counter moves or the scaled deadline passes.
 */
#include "Transcript.h"

#include <QDeadlineTimer>
#include <chrono>
#include <mutex>

namespace sim {

namespace {

// The waits' deadlines only catch a hang. On a machine loaded with other work
// the tests stretch every deadline by KESTRUM_TEST_TIME_SCALE (default 1, never
// below 1), and these with them.
double waitScale() {
    // Computed once, on first use. An unset, unparsable or out-of-range value gives 1, so "2.5"
    // stretches the 20000 ms default to 50000 ms, and "0.5" leaves it at 20000.
    static const double scale = [] {
        bool ok = false;
        const double v = qEnvironmentVariable("KESTRUM_TEST_TIME_SCALE").toDouble(&ok);
        return ok && v >= 1.0 && v <= 1000.0 ? v : 1.0;
    }();
    return scale;
}

} // namespace

int Transcript::connectionCount() const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _lines.size();
}

QVector<QByteArray> Transcript::lines(int connection) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return connection >= 0 && connection < _lines.size() ? _lines[connection]
                                                         : QVector<QByteArray>{};
}

QVector<Transcript::Entry> Transcript::entries() const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _entries;
}

QVector<QByteArray> Transcript::allLines() const {
    std::unique_lock<std::mutex> lock(_mutex);
    QVector<QByteArray> out;
    out.reserve(_entries.size());
    for (const Entry& e : _entries)
        out.push_back(e.line);
    return out;
}

QByteArray Transcript::received(int connection) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return connection >= 0 && connection < _raw.size() ? _raw[connection] : QByteArray{};
}

bool Transcript::isOpen(int connection) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return connection >= 0 && connection < _open.size() && _open[connection];
}

int Transcript::count(const QByteArray& line) const {
    std::unique_lock<std::mutex> lock(_mutex);
    int n = 0;
    for (const Entry& e : _entries)
        n += e.line == line ? 1 : 0;
    return n;
}

bool Transcript::waitFor(const std::function<bool()>& condition, int timeoutMs) const {
    // A negative timeoutMs gives a deadline that never expires; remainingTime then reports -1 and
    // the wait below has no limit.
    QDeadlineTimer deadline(qint64(timeoutMs * waitScale()));
    for (;;) {
        // The condition runs without the lock, so it may use any accessor;
        // the change counter keeps a change between the test and the wait
        // from being missed.
        quint64 seen;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            seen = _changes;
        }
        if (condition())
            return true;
        std::unique_lock<std::mutex> lock(_mutex);
        // Loops over spurious wake-ups. Any change leaves the loop and retests the condition, even
        // one that does not satisfy it. A change made after the counter was sampled but before
        // this lock makes the counter differ at once, so no sleep happens.
        while (_changes == seen) {
            if (deadline.hasExpired())
                return false;
            const qint64 left = deadline.remainingTime();
            if (left < 0)
                _changed.wait(lock);
            else
                _changed.wait_for(lock, std::chrono::milliseconds(left));
        }
    }
}

bool Transcript::waitForLine(const QByteArray& line, int timeoutMs) const {
    return waitFor([&] { return count(line) > 0; }, timeoutMs);
}

bool Transcript::waitForMatch(const QRegularExpression& pattern, int timeoutMs) const {
    return waitFor(
        [&] {
            for (const QByteArray& l : allLines())
                if (pattern.match(QString::fromUtf8(l)).hasMatch())
                    return true;
            return false;
        },
        timeoutMs);
}

bool Transcript::waitForConnections(int count, int timeoutMs) const {
    return waitFor([&] { return connectionCount() >= count; }, timeoutMs);
}

bool Transcript::waitForClosed(int connection, int timeoutMs) const {
    // The index check keeps a connection that is not open yet from passing, since isOpen is false
    // for any index out of range.
    return waitFor([&] { return connection < connectionCount() && !isOpen(connection); },
                   timeoutMs);
}

// Empties lines, raw bytes and entries but keeps every connection and its open flag, so earlier
// indices stay valid and connectionCount does not drop.
void Transcript::clear() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (auto& l : _lines)
        l.clear();
    for (auto& r : _raw)
        r.clear();
    _entries.clear();
    ++_changes;
    _changed.notify_all();
}

int Transcript::openConnection() {
    std::unique_lock<std::mutex> lock(_mutex);
    _lines.push_back({});
    _raw.push_back({});
    _open.push_back(true);
    ++_changes;
    _changed.notify_all();
    // Indices start at 0 in accept order; addBytes, addLine and closeConnection take only such an
    // index, unchecked.
    return _lines.size() - 1;
}

void Transcript::addBytes(int connection, const QByteArray& bytes) {
    std::unique_lock<std::mutex> lock(_mutex);
    // Raw bytes do not advance the change counter, so waiters see them only after the next
    // recorded change.
    _raw[connection] += bytes;
}

void Transcript::addLine(int connection, const QByteArray& line) {
    std::unique_lock<std::mutex> lock(_mutex);
    _lines[connection].push_back(line);
    _entries.push_back({connection, line});
    ++_changes;
    _changed.notify_all();
}

void Transcript::closeConnection(int connection) {
    std::unique_lock<std::mutex> lock(_mutex);
    _open[connection] = false;
    ++_changes;
    _changed.notify_all();
}

void Transcript::touch() {
    std::unique_lock<std::mutex> lock(_mutex);
    ++_changes;
    _changed.notify_all();
}

} // namespace sim
