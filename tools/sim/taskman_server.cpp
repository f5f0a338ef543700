/*
 * Answers the task-manager line protocol from a shared DaemonState. lineReceived hands each line
 * to answer, which splits off the command word, reads or edits the state, and returns the reply if
 * there is one; lineReceived then sends it back. A task argument that is not a decimal number
 * becomes -1, which task() rejects, so a list comes out as "[]", a text comes out empty and start
 * or stop replies "no such task".
 */
#include "taskman_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sim {

namespace {

QByteArray commandWord(const QByteArray& line) {
    const int space = line.indexOf(' ');
    // A line with no blank is all command word.
    return space < 0 ? line : line.left(space);
}

// The task index argument: a decimal number, or -1 when it is not one.
int taskIndex(const QByteArray& arg) {
    bool ok = false;
    const int i = arg.toInt(&ok);
    return ok ? i : -1;
}

const DaemonApp* task(const DaemonModel& m, int index) {
    // Rejects negative indices, including the -1 from taskIndex, and any index past the last app.
    return index >= 0 && index < m.apps.size() ? &m.apps[index] : nullptr;
}

QByteArray linkedList(const DaemonModel& m, int index) {
    QJsonArray list;
    if (const DaemonApp* app = task(m, index)) {
        for (const DaemonLinkedFile& f : app->linked) {
            list.append(QJsonObject{{QStringLiteral("editable"), f.editable},
                                    {QStringLiteral("name"), f.name},
                                    {QStringLiteral("path"), f.path}});
        }
    }
    // An unknown task gives the empty list "[]", and linkeds_b64 sends its Base64.
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QByteArray linkedText(const DaemonModel& m, int index, const QByteArray& name) {
    if (const DaemonApp* app = task(m, index)) {
        for (const DaemonLinkedFile& f : app->linked) {
            // Names compare byte for byte in UTF-8. With no match, or no task, the text is empty
            // and so is its Base64 reply.
            if (f.name.toUtf8() == name)
                return f.text;
        }
    }
    return {};
}

} // namespace

TaskManagerServer::TaskManagerServer(DaemonState& state, const QString& name, quint16 port)
    : SimServer(name, port), _state(state) {}

std::optional<QByteArray> TaskManagerServer::answer(DaemonState& state, const QByteArray& line) {
    const QByteArray word = commandWord(line);
    // With no blank the argument would start past the end of the line, so args is empty and
    // taskIndex gives -1.
    const QByteArray args = line.mid(word.size() + 1);
    if (word == "api_version")
        return state.snapshot().apiVersion;
    if (word == "linkeds_b64")
        return linkedList(state.snapshot(), taskIndex(args)).toBase64();
    if (word == "read_linked_b64") {
        // The file name is the rest of the line: it may hold blanks.
        const QByteArray index = commandWord(args);
        // For "read_linked_b64 3 my notes.txt" the index is "3" and the name is "my notes.txt".
        return linkedText(state.snapshot(), taskIndex(index), args.mid(index.size() + 1))
            .toBase64();
    }
    if (word == "start_id" || word == "stop_id") {
        bool found = false;
        state.edit(
            [&](DaemonModel& m) { found = m.setRunning(taskIndex(args), word == "start_id"); });
        return found ? QByteArray("ok") : QByteArray("no such task");
    }
    if (word == "apps_config_b64")
        return state.snapshot().startupText.toBase64();
    if (word == "set_apps_config_b64") {
        const QByteArray text = QByteArray::fromBase64(args);
        // The decoded text replaces the startup text, then control falls through to nullopt, so
        // this command gets no reply.
        state.edit([&](DaemonModel& m) { m.startupText = text; });
    }
    return std::nullopt;
}

void TaskManagerServer::lineReceived(Connection& c, const QByteArray& line) {
    const std::optional<QByteArray> reply = answer(_state, line);
    // The line is recorded before it acts: wake the waiters again, so that a
    // test waiting for an effect sees it.
    transcript().touch();
    if (reply)
        sendReply(c, line, *reply);
}

} // namespace sim
