// A blocking loopback client for the simulated daemon's frame port that reads
// by byte counts, and a reply frame decoder written from the frame layout,
// independent of the simulator's own reader.
#pragma once

#include <doctest/doctest.h>

#include "sim/daemon_frame.h"
#include "support/time_scale.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QVector>

struct FrameClient {
    QTcpSocket socket;

    explicit FrameClient(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        REQUIRE(socket.waitForConnected(scaledMs(3000)));
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    void send(const QByteArray& bytes) {
        socket.write(bytes);
        REQUIRE(socket.waitForBytesWritten(scaledMs(3000)));
    }

    // Exactly n bytes, or what came before the time-out or the close.
    QByteArray read(int n, int timeoutMs = scaledMs(3000)) {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < n) {
            if (socket.bytesAvailable() == 0 &&
                !socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - t.elapsed()))))
                break;
            out.append(socket.read(n - out.size()));
        }
        return out;
    }

    // What one wait for input brings (empty on time-out or close).
    QByteArray readSome(int timeoutMs = scaledMs(3000)) {
        if (socket.bytesAvailable() == 0)
            socket.waitForReadyRead(timeoutMs);
        return socket.readAll();
    }

    // True when nothing arrives within `ms`.
    bool silentFor(int ms) {
        return socket.bytesAvailable() == 0 && !socket.waitForReadyRead(ms) &&
               socket.bytesAvailable() == 0;
    }

    // True when the peer closes the connection within `ms` (after whatever it
    // still sends, which is dropped).
    bool closedWithin(int ms) {
        QElapsedTimer t;
        t.start();
        while (socket.state() == QAbstractSocket::ConnectedState && t.elapsed() < ms) {
            socket.waitForReadyRead(int(ms - t.elapsed()));
            socket.readAll();
        }
        return socket.state() != QAbstractSocket::ConnectedState;
    }
};

inline quint32 le32(const QByteArray& b, int at) {
    return sim::readLe32(b.constData() + at);
}

// A request frame with the daemon preamble around a payload given byte by byte.
inline QByteArray requestFrame(const QByteArray& payload) {
    QByteArray f = QByteArray::fromHex("BE23EA69");
    sim::appendLe32(f, sim::daemonCrc32(payload));
    sim::appendLe32(f, quint32(payload.size()));
    return f + payload;
}

// The payload of a request with the commands `codes` and their arguments.
inline QByteArray requestPayload(const QVector<quint16>& codes,
                                 const QVector<QByteArray>& args = {}) {
    QByteArray p;
    p.append(char(1));
    p.append(char(codes.size()));
    for (quint16 c : codes)
        sim::appendLe16(p, c);
    for (int i = 0; i < codes.size(); ++i)
        sim::appendLe32(p, quint32(args.isEmpty() ? 0 : args[i].size()));
    for (const QByteArray& a : args)
        p.append(a);
    return p;
}

inline QByteArray request(const QVector<quint16>& codes, const QVector<QByteArray>& args = {}) {
    return requestFrame(requestPayload(codes, args));
}

struct ReplyFrame {
    quint32 preamble = 0;
    bool crcOk = false;
    quint8 direction = 0xFF;
    QVector<quint16> codes;
    QVector<QByteArray> blocks;
};

// Decodes one whole reply frame; fails the test when the frame is short.
inline ReplyFrame decodeReply(const QByteArray& frame) {
    ReplyFrame r;
    REQUIRE(frame.size() >= 14);
    r.preamble = le32(frame, 0);
    const QByteArray payload = frame.mid(12);
    REQUIRE(payload.size() == int(le32(frame, 8)));
    r.crcOk = sim::daemonCrc32(payload) == le32(frame, 4);
    r.direction = quint8(payload[0]);
    const int n = quint8(payload[1]);
    int at = 2 + 6 * n;
    for (int i = 0; i < n; ++i) {
        r.codes.append(sim::readLe16(payload.constData() + 2 + 2 * i));
        const int len = int(le32(payload, 2 + 2 * n + 4 * i));
        REQUIRE(at + len <= payload.size());
        r.blocks.append(payload.mid(at, len));
        at += len;
    }
    CHECK(at == payload.size());
    return r;
}

// Reads one reply frame from the client: the header, then its payload.
inline QByteArray readFrameBytes(FrameClient& c) {
    const QByteArray header = c.read(12);
    REQUIRE(header.size() == 12);
    const QByteArray payload = c.read(int(le32(header, 8)));
    return header + payload;
}

inline ReplyFrame readReply(FrameClient& c) {
    return decodeReply(readFrameBytes(c));
}
