/*
 * Holds the simulated daemon's scripted state and turns it into the reply blocks the protocol
 * sends. DaemonModel::fromJson reads a test script into applications, logs, configuration and list
 * texts. Commands then change the model through setRunning, startAll, stopAll and storeAppsList,
 * and the block functions encode it. DaemonState guards one model with a mutex and advances a
 * simulated uptime clock on each snapshot, edit or clock switch.
 */
#include "daemon_model.h"

#include "daemon_frame.h"

#include <mutex>

#include <QJsonArray>
#include <QJsonDocument>

namespace sim {

namespace {

// A text value: a string, or a list of lines joined with line feeds (each
// line ended by one).
bool readText(const QJsonValue& v, QByteArray* out) {
    if (v.isString()) {
        *out = v.toString().toUtf8();
        return true;
    }
    if (!v.isArray())
        return false;
    out->clear();
    // Example: ["a", "b"] gives "a\nb\n", and [] gives empty text; a non-string line fails with
    // out partly filled.
    for (const QJsonValue& line : v.toArray()) {
        if (!line.isString())
            return false;
        out->append(line.toString().toUtf8());
        out->append('\n');
    }
    return true;
}

// A document given as an object, or as text.
bool readDocument(const QJsonValue& v, QByteArray* out) {
    if (v.isObject()) {
        *out = QJsonDocument(v.toObject()).toJson(QJsonDocument::Indented);
        return true;
    }
    return readText(v, out);
}

struct Reader {
    QString* error;
    bool ok = true;

    bool fail(const QString& what) {
        // Only the first failure's message is kept; later ones only keep ok false, so reading goes
        // on and reports the earliest problem.
        if (ok && error)
            *error = what;
        ok = false;
        return false;
    }
    // Reads `key` when present; a value that `convert` refuses fails,
    // naming the key and the `kind` expected.
    template <class T, class Convert>
    void read(const QJsonObject& o, const char* key, const char* kind, T* out, Convert convert) {
        const QJsonValue v = o.value(QLatin1String(key));
        // An absent key leaves the default. A present null is not undefined, so it fails the type
        // check.
        if (!v.isUndefined() && !convert(v, out))
            fail(QStringLiteral("\"%1\" is not %2").arg(QLatin1String(key), QLatin1String(kind)));
    }
    template <class T> void number(const QJsonObject& o, const char* key, T* out) {
        read(o, key, "a number", out, [](const QJsonValue& v, T* t) {
            *t = T(v.toDouble());
            return v.isDouble();
        });
    }
    void boolean(const QJsonObject& o, const char* key, bool* out) {
        read(o, key, "a boolean", out, [](const QJsonValue& v, bool* b) {
            *b = v.toBool();
            return v.isBool();
        });
    }
    void string(const QJsonObject& o, const char* key, QString* out) {
        read(o, key, "a string", out, [](const QJsonValue& v, QString* t) {
            *t = v.toString();
            return v.isString();
        });
    }
    void text(const QJsonObject& o, const char* key, QByteArray* out) {
        read(o, key, "a text", out, readText);
    }
    QJsonArray objects(const QJsonObject& o, const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return {};
        bool good = v.isArray();
        // Any element that is not an object fails the whole key and yields no entries.
        for (const QJsonValue& e : v.toArray())
            good = good && e.isObject();
        if (!good) {
            fail(QStringLiteral("\"%1\" is not a list of objects").arg(QLatin1String(key)));
            return {};
        }
        return v.toArray();
    }
};

} // namespace

std::optional<DaemonModel> DaemonModel::fromJson(const QJsonObject& o, QString* error) {
    DaemonModel m;
    Reader r{error};
    for (const QJsonValue& av : r.objects(o, "applications")) {
        const QJsonObject a = av.toObject();
        DaemonApp app;
        r.string(a, "name", &app.name);
        r.boolean(a, "running", &app.running);
        r.boolean(a, "last_run_ok", &app.lastRunOk);
        r.number(a, "error", &app.error);
        r.number(a, "pid", &app.pid);
        r.number(a, "uptime", &app.uptime);
        for (const QJsonValue& lv : r.objects(a, "linked")) {
            const QJsonObject l = lv.toObject();
            DaemonLinkedFile f;
            r.boolean(l, "editable", &f.editable);
            r.string(l, "name", &f.name);
            r.string(l, "path", &f.path);
            r.text(l, "text", &f.text);
            app.linked.append(f);
        }
        m.apps.append(app);
    }
    r.number(o, "manager_error", &m.managerError);
    const QJsonValue cfg = o.value(QLatin1String("configuration"));
    // Absent or null leaves config unset, which configBlock sends as a zero flag; an object or
    // text, even an empty one, sets it.
    if (!cfg.isUndefined() && !cfg.isNull()) {
        QByteArray text;
        if (readDocument(cfg, &text))
            m.config = text;
        else
            r.fail(QStringLiteral("\"configuration\" is neither an object nor a text"));
    }
    for (const QJsonValue& lv : r.objects(o, "logs")) {
        DaemonLog log;
        r.string(lv.toObject(), "path", &log.path);
        r.text(lv.toObject(), "text", &log.content);
        m.logs.append(log);
    }
    const QJsonValue list = o.value(QLatin1String("apps_list"));
    if (!list.isUndefined() && !readDocument(list, &m.appsListText))
        r.fail(QStringLiteral("\"apps_list\" is neither an object nor a text"));
    r.text(o, "startup", &m.startupText);
    const QJsonValue version = o.value(QLatin1String("api_version"));
    // A number becomes its decimal text, so 2 gives "2"; anything else must be a string or a list
    // of lines.
    if (version.isDouble())
        m.apiVersion = QByteArray::number(version.toInt());
    else
        r.text(o, "api_version", &m.apiVersion);
    if (!r.ok)
        return std::nullopt;
    return m;
}

QByteArray DaemonModel::appsList() const {
    // Stored text wins; otherwise the list is built from the current applications as
    // {"apps":[{"name":...}]}.
    if (!appsListText.isEmpty())
        return appsListText;
    QJsonArray list;
    for (const DaemonApp& a : apps)
        list.append(QJsonObject{{QStringLiteral("name"), a.name}});
    return QJsonDocument(QJsonObject{{QStringLiteral("apps"), list}})
        .toJson(QJsonDocument::Compact);
}

void DaemonModel::startAll() {
    for (int i = 0; i < apps.size(); ++i)
        setRunning(i, true);
}

void DaemonModel::stopAll() {
    for (int i = 0; i < apps.size(); ++i)
        setRunning(i, false);
}

bool DaemonModel::setRunning(int index, bool running) {
    if (index < 0 || index >= apps.size())
        return false;
    DaemonApp& a = apps[index];
    // Already in the wanted state: nothing changes, so a second start keeps the running app's pid
    // and uptime.
    if (a.running == running)
        return true;
    a.running = running;
    // Each transition resets uptime. A start draws a fresh pid from nextPid and marks the last run
    // good; a stop clears the pid and leaves lastRunOk.
    a.uptime = 0;
    if (running) {
        a.pid = nextPid++;
        a.lastRunOk = true;
    } else {
        a.pid = 0;
    }
    return true;
}

void DaemonModel::storeAppsList(const QByteArray& text) {
    // The text is stored verbatim even when it does not parse; apps then stay as they were.
    appsListText = text;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    const QJsonValue list = doc.object().value(QLatin1String("apps"));
    if (!list.isArray())
        return;
    const QJsonArray entries = list.toArray();
    // Resizing keeps the state of the leading entries and default-constructs added ones; only
    // names change. Three apps and a list of two names drop the third app.
    apps.resize(entries.size());
    for (int i = 0; i < entries.size(); ++i)
        apps[i].name = entries[i].toObject().value(QLatin1String("name")).toString();
}

QByteArray appsInfoBlock(const DaemonModel& m) {
    QByteArray out;
    // Two header bytes, then 15 per app: three flag bytes, a 32-bit pid and a 64-bit uptime. error
    // and managerError keep only their low byte, and two apps give 32 bytes.
    out.append(char(quint8(m.apps.size())));
    out.append(char(m.managerError));
    for (const DaemonApp& a : m.apps) {
        out.append(char(a.running ? 1 : 0));
        out.append(char(a.lastRunOk ? 1 : 0));
        out.append(char(a.error));
        appendLe32(out, a.pid);
        appendLe64(out, a.uptime);
    }
    return out;
}

QByteArray configBlock(const DaemonModel& m) {
    QByteArray out;
    const QByteArray text = m.config.value_or(QByteArray());
    // Flag, 32-bit length, zero word, text: nine bytes plus the text.
    out.append(char(m.config ? 1 : 0));
    appendLe32(out, quint32(text.size()));
    appendLe32(out, 0); // reserved
    out.append(text);
    return out;
}

QByteArray logsBlock(const DaemonModel& m) {
    QVector<QByteArray> packed;
    for (const DaemonLog& log : m.logs)
        packed.append(log.content.isEmpty() ? QByteArray() : qCompress(log.content));
    QByteArray out;
    out.append(char(quint8(m.logs.size())));
    // Then all sizes, all NUL-terminated paths and all compressed data, each in log order; two
    // logs give 11 bytes before the first path.
    out.append(QByteArray(m.logs.size(), '\0')); // one reserved byte per file
    for (const QByteArray& p : packed)
        appendLe32(out, quint32(p.size()));
    for (const DaemonLog& log : m.logs) {
        out.append(log.path.toUtf8());
        out.append('\0');
    }
    for (const QByteArray& p : packed)
        out.append(p);
    return out;
}

QByteArray appsListBlock(const DaemonModel& m, bool shortList) {
    QByteArray text = m.appsList();
    // A short list is cut to 30 bytes; a full one is padded with spaces to at least 31. With the
    // closing NUL, a 20-byte list becomes 32 bytes.
    if (shortList)
        text.truncate(30);
    else if (text.size() < 31)
        text.append(QByteArray(31 - text.size(), ' '));
    text.append('\0');
    return text;
}

std::optional<QByteArray> parseSetConfig(const QByteArray& block) {
    // Needs a non-zero first byte and a length word in bytes 1 to 4. The text starts at byte 5,
    // and bytes beyond len are ignored.
    if (block.size() < 5 || block[0] == '\0')
        return std::nullopt;
    const quint32 len = readLe32(block.constData() + 1);
    if (quint32(block.size() - 5) < len)
        return std::nullopt;
    return block.mid(5, int(len));
}

DaemonState::DaemonState(DaemonModel m) : model_(std::move(m)) {}

DaemonModel DaemonState::snapshot() {
    std::unique_lock<std::mutex> lock(mutex_);
    advanceClock();
    // A copy of its own: the lists share no storage with the model the
    // simulator's thread goes on changing in place.
    DaemonModel copy = model_;
    copy.apps.detach();
    copy.logs.detach();
    return copy;
}

void DaemonState::setModel(DaemonModel m) {
    std::unique_lock<std::mutex> lock(mutex_);
    model_ = std::move(m);
}

void DaemonState::edit(const std::function<void(DaemonModel&)>& f) {
    std::unique_lock<std::mutex> lock(mutex_);
    advanceClock();
    // f runs under the lock, so it must not call back into this state; std::mutex is not
    // recursive.
    f(model_);
}

void DaemonState::setClockRunning(bool on) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Time up to now is credited under the old setting. The carry is then dropped and the timer
    // restarted, so time spent stopped never counts.
    advanceClock();
    clockRunning_ = on;
    clockCarryMs_ = 0;
    clock_.start();
}

void DaemonState::advanceClock() {
    if (!clockRunning_)
        return;
    // Called with the mutex held. Only whole seconds are added and the rest is carried: 2500 ms
    // add 2 s and carry 500; 700 ms more make 1200, adding 1 s and carrying 200.
    const qint64 ms = clock_.restart() + clockCarryMs_;
    const quint64 seconds = quint64(ms / 1000);
    clockCarryMs_ = ms % 1000;
    if (seconds == 0)
        return;
    for (DaemonApp& a : model_.apps) {
        if (a.running)
            a.uptime += seconds;
    }
}

} // namespace sim
