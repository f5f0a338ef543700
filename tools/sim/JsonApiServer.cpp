/*
 * Serves the JSON API port. Each line is made strict JSON, appended to the request log, answered
 * from the stored correction tables or a scripted reply, and replied to only when it asks for an
 * answer. One mutex guards the tables, the scripted replies and the request log, because callers
 * on other threads read and set them while lineReceived handles lines.
 */
#include "JsonApiServer.h"

#include <mutex>

#include <QJsonDocument>

namespace sim {

namespace {

// ASCII letters, digits and underscore; nil is replaced only when no such byte touches it on
// either side, so "nils" or "vanil" stay as they are.
bool isWordByte(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
}

} // namespace

JsonApiServer::JsonApiServer(quint16 port) : SimServer(QStringLiteral("jsonapi"), port) {}

QByteArray JsonApiServer::toStrictJson(const QByteArray& line) {
    QByteArray out;
    // Room for a little growth, since each nil becomes a byte longer and escapes add bytes.
    out.reserve(line.size() + 16);
    bool inString = false;
    for (int i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (inString) {
            // Inside a string, a quote always closes it: a backslash is doubled rather than read
            // as the start of an escape.
            if (ch == '"') {
                inString = false;
                out += ch;
            } else if (ch == '\\') {
                out += "\\\\";
            } else if (static_cast<unsigned char>(ch) < 0x20) {
                out +=
                    QByteArray("\\u00") +
                    QByteArray::number(static_cast<unsigned char>(ch), 16).rightJustified(2, '0');
            } else {
                out += ch;
            }
            continue;
        }
        if (ch == '"') {
            inString = true;
            out += ch;
        } else if (ch == 'n' && i + 3 <= line.size() && line[i + 1] == 'i' && line[i + 2] == 'l' &&
                   (i == 0 || !isWordByte(line[i - 1])) &&
                   (i + 3 >= line.size() || !isWordByte(line[i + 3]))) {
            out += "null";
            i += 2;
        } else {
            out += ch;
        }
    }
    return out;
}

QJsonObject JsonApiServer::oneAxisTable(const QString& axis) const {
    std::unique_lock<std::mutex> lock(_mutex);
    // QMap::value gives an empty object for an axis that has none.
    return _oneAxis.value(axis);
}

void JsonApiServer::setOneAxisTable(const QString& axis, const QJsonObject& table) {
    std::unique_lock<std::mutex> lock(_mutex);
    _oneAxis[axis] = table;
}

QJsonObject JsonApiServer::multiAxisTable(const QString& group) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _multiAxis.value(group);
}

void JsonApiServer::setMultiAxisTable(const QString& group, const QJsonObject& table) {
    std::unique_lock<std::mutex> lock(_mutex);
    _multiAxis[group] = table;
}

void JsonApiServer::loadTables(const QJsonObject& tables) {
    std::unique_lock<std::mutex> lock(_mutex);
    // Tables are merged into the ones already stored; an entry that is not an object is stored as
    // an empty object.
    const QJsonObject one = tables.value("oneaxis").toObject();
    for (auto it = one.begin(); it != one.end(); ++it)
        _oneAxis[it.key()] = it.value().toObject();
    const QJsonObject multi = tables.value("multiaxes").toObject();
    for (auto it = multi.begin(); it != multi.end(); ++it)
        _multiAxis[it.key()] = it.value().toObject();
}

void JsonApiServer::setReply(const QString& cmd, const QByteArray& line) {
    std::unique_lock<std::mutex> lock(_mutex);
    _replies[cmd] = line;
}

void JsonApiServer::clearReplies() {
    std::unique_lock<std::mutex> lock(_mutex);
    _replies.clear();
}

QVector<QJsonObject> JsonApiServer::requests() const {
    std::unique_lock<std::mutex> lock(_mutex);
    // A copy of its own: the list shares no storage with the one the
    // simulator's thread goes on appending to.
    QVector<QJsonObject> copy = _requests;
    copy.detach();
    return copy;
}

void JsonApiServer::lineReceived(Connection& c, const QByteArray& line) {
    if (line.trimmed().isEmpty())
        return;
    // A line that does not parse gives an empty object, which is still recorded.
    const QJsonObject request = QJsonDocument::fromJson(toStrictJson(line)).object();
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _requests.push_back(request);
    }
    // The answer is computed even when none is sent, so a set command still updates the tables.
    const QJsonObject reply = answer(request);
    if (request.value("answer").toBool(false)) {
        std::unique_lock<std::mutex> lock(_mutex);
        // A scripted reply for the command takes the place of the computed one; the lock is
        // released before sendReply so the socket write does not hold the mutex.
        const auto scripted = _replies.constFind(request.value("cmd").toString());
        const QByteArray text = scripted != _replies.cend()
                                    ? *scripted
                                    : QJsonDocument(reply).toJson(QJsonDocument::Compact);
        lock.unlock();
        sendReply(c, line, text);
    }
    transcript().touch();
}

QJsonObject JsonApiServer::answer(const QJsonObject& request) {
    const QString cmd = request.value("cmd").toString();
    std::unique_lock<std::mutex> lock(_mutex);
    if (cmd == QLatin1String("set_oneaxis_correction")) {
        _oneAxis[request.value("axis_name").toString()] = QJsonObject{
            {"points", request.value("points")},
            {"deltas", request.value("deltas")},
            {"enabled", request.value("enabled")},
        };
        // Only these three members of the request are kept as the axis table.
        return {{"success", true}};
    }
    if (cmd == QLatin1String("set_multiaxes_correction")) {
        _multiAxis[request.value("group_name").toString()] = QJsonObject{
            {"enable", request.value("enable")},
            {"grid", request.value("grid")},
            {"deltas", request.value("deltas")},
        };
        return {{"success", true}};
    }
    if (cmd == QLatin1String("get_oneaxis_correction")) {
        const auto it = _oneAxis.constFind(request.value("axis_name").toString());
        // Reading an axis that was never written reports failure.
        if (it == _oneAxis.cend())
            return {{"success", false}};
        // A one-axis read returns the table's members at the top level next to "success".
        QJsonObject reply = *it;
        reply.insert("success", true);
        return reply;
    }
    if (cmd == QLatin1String("get_multiaxes_correction")) {
        const auto it = _multiAxis.constFind(request.value("group_name").toString());
        if (it == _multiAxis.cend())
            return {{"success", false}};
        // A multi-axis read, unlike a one-axis read, nests the table under "result".
        return {{"success", true}, {"result", *it}};
    }
    // Any other command gets a failure reply.
    return {{"success", false}};
}

} // namespace sim
