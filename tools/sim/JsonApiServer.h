// The JSON API port: one request object per line (carriage return and line
// feed). The client writes bare nil tokens and strings without escapes, so a
// line is first made strict JSON (nil outside strings becomes null,
// backslashes and control characters inside strings are escaped) and then
// read with Qt's reader. The raw line is what the transcript keeps.
//
// A request is answered with exactly one line, ended by a line feed, and only
// when its "answer" member is true (so a line that does not parse gets none). Correction tables
// that are written are stored, so a read returns the last write; a scripted reply for a command
// name takes the place of the computed one.
#pragma once

#include "SimServer.h"

#include <QJsonObject>
#include <QMap>

namespace sim {

class JsonApiServer : public SimServer {
    Q_OBJECT
public:
    explicit JsonApiServer(quint16 port = 0);

    static QByteArray toStrictJson(const QByteArray& line);

    // {"points", "deltas", "enabled"} of an axis; empty when none was written.
    QJsonObject oneAxisTable(const QString& axis) const;
    void setOneAxisTable(const QString& axis, const QJsonObject& table);
    // {"enable", "grid", "deltas"} of a group; empty when none was written.
    QJsonObject multiAxisTable(const QString& group) const;
    void setMultiAxisTable(const QString& group, const QJsonObject& table);

    // Stores the tables of {"oneaxis": {axis: table}, "multiaxes": {group: table}}.
    void loadTables(const QJsonObject& tables);

    // The line sent (a line feed is added) for every request with this "cmd"
    // that asks for an answer.
    void setReply(const QString& cmd, const QByteArray& line);
    void clearReplies();

    // Every request in arrival order as read; a line that does not parse gives
    // an empty object.
    QVector<QJsonObject> requests() const;

protected:
    void lineReceived(Connection& c, const QByteArray& line) override;

private:
    QJsonObject answer(const QJsonObject& request);

    mutable std::mutex _mutex;
    QMap<QString, QJsonObject> _oneAxis;
    QMap<QString, QJsonObject> _multiAxis;
    QMap<QString, QByteArray> _replies;
    QVector<QJsonObject> _requests;
};

} // namespace sim
