// A bare loopback TCP client for the simulator tests: blocking calls on the
// test's thread, no client class of the program involved.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <doctest/doctest.h>

#include "support/time_scale.h"

class RawClient {
public:
    // Generous, for loaded machines; a wait that succeeds returns at once.
    static inline const int kWaitMs = scaledMs(20000);

    explicit RawClient(quint16 port) {
        _socket.connectToHost(QHostAddress::LocalHost, port);
        REQUIRE(_socket.waitForConnected(kWaitMs));
    }

    void send(const QByteArray& bytes) {
        _socket.write(bytes);
        REQUIRE(_socket.waitForBytesWritten(kWaitMs));
    }
    void sendLine(const QByteArray& line) { send(line + '\n'); }

    // Bytes up to and including the next line feed; what has arrived when
    // the wait ends otherwise.
    QByteArray readLine(int timeoutMs = kWaitMs) {
        QElapsedTimer t;
        t.start();
        while (_buffer.indexOf('\n') < 0 && t.elapsed() < timeoutMs &&
               fill(timeoutMs - int(t.elapsed()))) {
        }
        const int end = _buffer.indexOf('\n');
        const QByteArray line = end < 0 ? _buffer : _buffer.left(end + 1);
        _buffer.remove(0, line.size());
        return line;
    }

    // Everything that arrives within `ms`.
    QByteArray readFor(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && fill(ms - int(t.elapsed()))) {
        }
        QByteArray all = _buffer;
        _buffer.clear();
        return all;
    }

    // Whether the peer closed the connection within `timeoutMs`; bytes read
    // on the way are kept.
    bool waitClosed(int timeoutMs = kWaitMs) {
        QElapsedTimer t;
        t.start();
        while (_socket.state() == QAbstractSocket::ConnectedState && t.elapsed() < timeoutMs)
            fill(timeoutMs - int(t.elapsed()));
        _buffer += _socket.readAll();
        return _socket.state() != QAbstractSocket::ConnectedState;
    }

    // Each read call's bytes, for telling how a reply was cut up.
    QByteArray buffered() const { return _buffer; }
    int reads() const { return _reads; }

    QTcpSocket& socket() { return _socket; }

private:
    bool fill(int ms) {
        if (_socket.bytesAvailable() == 0 && !_socket.waitForReadyRead(qMax(1, ms)))
            return false;
        const QByteArray got = _socket.readAll();
        if (!got.isEmpty())
            ++_reads;
        _buffer += got;
        return true;
    }

    QTcpSocket _socket;
    QByteArray _buffer;
    int _reads = 0;
};
