/*
 * Holds the simulated controller's state, loaded from a JSON model: devices, axes and groups as
 * maps of text fields and device parameters, plus system fields, scripted replies and a daemon
 * section. parseHeader() reduces a command such as "Axis2:UPosition?" to a pattern with "{}"
 * placeholders and a list of indexes. reply() uses that pattern to answer queries, and apply()
 * uses it to change fields. Every public member takes `_mutex`. object() and axisDevicesLocked()
 * take no lock and expect their caller to hold it. loadJson() checks the document and the daemon
 * section before it touches any state, so a failed load leaves the model as it was.
 */
#include "SimModel.h"

#include <mutex>

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

// Kept outside the sim namespace, because Q_INIT_RESOURCE must be used from the global namespace.
static void initSimResources() {
    Q_INIT_RESOURCE(sim);
}

namespace sim {

namespace {

// Long mnemonics that the client sends spelled out; the model is keyed by
// the short form, as a SCPI server matches either.
QString shortMnemonic(const QString& m) {
    // Only whole mnemonics are shortened; unknown ones are returned unchanged. "UPOSITION" becomes
    // "UPOS", "STAT" stays "STAT".
    static const QHash<QString, QString> shortForms = {
        {"STATUS", "STAT"},   {"DEVICE", "DEV"},  {"UPOSITION", "UPOS"},    {"POSITION", "POS"},
        {"LSWITCH", "LSWI"},  {"SYSTEM", "SYST"}, {"SPEED", "SPE"},         {"FORWARD", "FORW"},
        {"BACKWARD", "BACK"}, {"TORQUE", "TORQ"}, {"SETTINGS", "SETTINGS"},
    };
    return shortForms.value(m, m);
}

// Turns a JSON value into the text the model stores. A bool gives "1" or "0", an array is joined
// with commas (["a","b"] gives "a,b"), and null or an object gives an empty string.
QString toText(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue& e : v.toArray())
            parts << toText(e);
        return parts.join(QLatin1Char(','));
    }
    case QJsonValue::String:
    case QJsonValue::Double:
        return v.toVariant().toString();
    default:
        return QString();
    }
}

// Removes every quote, not only the outer ones; ` "VEL" ` gives `VEL`.
QString unquoted(QString s) {
    s = s.trimmed();
    s.remove(QLatin1Char('"'));
    return s;
}

// Maps a canonical query to the object kind and field that answer it. The index comes from the
// parsed header. A query missing here falls through to the default reply in reply().
const QHash<QString, QPair<Kind, QString>>& fieldQueries() {
    static const QHash<QString, QPair<Kind, QString>> table = {
        {"DEV{}:IDN?", {Kind::Device, "name"}},
        {"DEV{}:TYPE?", {Kind::Device, "type"}},
        {"DEV{}:STAT?", {Kind::Device, "status"}},
        {"DEV{}:ALM?", {Kind::Device, "alarm"}},
        {"DEV{}:POS?", {Kind::Device, "pos"}},
        {"DEV{}:UPOS?", {Kind::Device, "upos"}},
        {"DEV{}:LSWI?", {Kind::Device, "limit_switch"}},
        {"DEV{}:COMP:LSWI:BACK?", {Kind::Device, "has_backward_switch"}},
        {"DEV{}:COMP:LSWI:FORW?", {Kind::Device, "has_forward_switch"}},
        {"DEV{}:TORQ?", {Kind::Device, "torque"}},
        {"AXIS{}:STAT:IDN?", {Kind::Axis, "name"}},
        {"AXIS{}:STAT:TYPE?", {Kind::Axis, "type"}},
        {"AXIS{}:STAT:DEVS?", {Kind::Axis, "devices"}},
        {"AXIS{}:STAT?", {Kind::Axis, "status"}},
        {"AXIS{}:STAT:TANDEM:SYNC?", {Kind::Axis, "tandem_sync"}},
        {"AXIS{}:SETTINGS:USECORRECTION?", {Kind::Axis, "use_correction"}},
        {"AXIS{}:SETTINGS:UFORWLIM?", {Kind::Axis, "forward_limit"}},
        {"AXIS{}:SETTINGS:UBACKLIM?", {Kind::Axis, "backward_limit"}},
        {"AXIS{}:SETTINGS:DEFSPE?", {Kind::Axis, "default_speed"}},
        {"AXIS{}:UPOS?", {Kind::Axis, "upos"}},
        {"AXIS{}:UPOS:NCOR?", {Kind::Axis, "upos_ncor"}},
        {"AXIS{}:SPE?", {Kind::Axis, "speed"}},
        {"AXIS{}:USPE?", {Kind::Axis, "uspeed"}},
        {"IGRP{}:IDN?", {Kind::Group, "name"}},
        {"IGRP{}:AXIDXS?", {Kind::Group, "axes"}},
    };
    return table;
}

// Commands whose argument replaces one axis field as it stands.
const QHash<QString, QString>& axisSetters() {
    // apply() also copies a SETUREF argument into "upos_ncor", so both positions agree.
    static const QHash<QString, QString> table = {
        {"AXIS{}:SPE", "speed"},
        {"AXIS{}:USPE", "uspeed"},
        {"AXIS{}:SETTINGS:UBACKLIM", "backward_limit"},
        {"AXIS{}:SETTINGS:UFORWLIM", "forward_limit"},
        {"AXIS{}:SETTINGS:DEFSPE", "default_speed"},
        {"AXIS{}:SETUREF", "upos"},
    };
    return table;
}

} // namespace

// Everything after the first space, trimmed, is the argument. A trailing '?' is removed while the
// mnemonics are split and is added back at the end. Each colon-separated mnemonic is uppercased,
// and its trailing digits become an index. For example, "Axis2:UPosition? x" gives the canonical
// form "AXIS{}:UPOS?", indexes [2] and argument "x".
Header parseHeader(const QString& line) {
    Header h;
    const QString text = line.trimmed();
    const int blank = text.indexOf(QLatin1Char(' '));
    QString word = blank < 0 ? text : text.left(blank);
    if (blank >= 0)
        h.argument = text.mid(blank + 1).trimmed();
    const bool query = word.endsWith(QLatin1Char('?'));
    if (query)
        word.chop(1);
    QStringList parts;
    for (const QString& m : word.split(QLatin1Char(':'))) {
        QString upper = m.toUpper();
        int i = upper.size();
        while (i > 0 && upper[i - 1].isDigit())
            --i;
        // A mnemonic made only of digits, or with no trailing digits, is kept whole and adds no
        // index.
        if (i > 0 && i < upper.size()) {
            h.indexes << upper.mid(i).toInt();
            parts << shortMnemonic(upper.left(i)) + QStringLiteral("{}");
        } else {
            parts << shortMnemonic(upper);
        }
    }
    h.canonical = parts.join(QLatin1Char(':')) + (query ? QStringLiteral("?") : QString());
    return h;
}

// Puts the indexes back in order. "AXIS{}:UPOS?" with [2] gives "AXIS2:UPOS?". A placeholder left
// without an index stays as "{}".
QString Header::normalized() const {
    QString out;
    int next = 0;
    for (int i = 0; i < canonical.size(); ++i) {
        if (canonical.midRef(i, 2) == QLatin1String("{}") && next < indexes.size()) {
            out += QString::number(indexes[next++]);
            ++i;
        } else {
            out += canonical[i];
        }
    }
    return out;
}

// The same defaults loadJson() applies when "idn" or "default_reply" is absent.
SimModel::SimModel()
    : _idn(QStringLiteral("Kestrum,Motion server simulator,SIM0001,5-16")), _defaultReply("0") {}

QByteArray SimModel::defaultJson() {
    initSimResources();
    QFile f(QStringLiteral(":/sim/models/default.json"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void SimModel::loadDefault() {
    QString error;
    // A built-in model that fails to load ends the process.
    if (!loadJson(defaultJson(), &error))
        qFatal("built-in simulator model: %s", qPrintable(error));
}

bool SimModel::loadFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    return loadJson(f.readAll(), error);
}

bool SimModel::loadJson(const QByteArray& json, QString* error) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (!doc.isObject()) {
        if (error)
            *error =
                pe.error != QJsonParseError::NoError
                    ? QStringLiteral("model: %1 at byte %2").arg(pe.errorString()).arg(pe.offset)
                    : QStringLiteral("model: the document is not an object");
        return false;
    }
    const QJsonObject root = doc.object();
    const QJsonValue daemonSection = root.value(QLatin1String("daemon"));
    QString daemonError = QStringLiteral("not an object");
    // A missing daemon section is parsed as an empty object. A present section that is not an
    // object fails with "not an object".
    const std::optional<DaemonModel> daemon =
        daemonSection.isUndefined() || daemonSection.isObject()
            ? DaemonModel::fromJson(daemonSection.toObject(), &daemonError)
            : std::nullopt;
    if (!daemon) {
        if (error)
            *error = QStringLiteral("model: daemon: %1").arg(daemonError);
        return false;
    }
    _daemon.setModel(*daemon);
    // A list item that is not an object still yields an empty Object, so indexes keep their
    // positions. Nested objects other than "params" are dropped. A parameter is either an object
    // with "value" and an optional "format", or a plain value; both default the format to "DEC".
    auto readObjects = [](const QJsonValue& list) {
        QVector<Object> out;
        for (const QJsonValue& item : list.toArray()) {
            Object o;
            const QJsonObject obj = item.toObject();
            for (auto it = obj.begin(); it != obj.end(); ++it) {
                if (it.key() == QLatin1String("params")) {
                    const QJsonObject params = it.value().toObject();
                    for (auto p = params.begin(); p != params.end(); ++p) {
                        const QJsonObject full = p.value().toObject();
                        if (p.value().isObject())
                            o.params[p.key()] = {
                                toText(full.value("value")),
                                full.contains("format") ? toText(full.value("format")) : "DEC"};
                        else
                            o.params[p.key()] = {toText(p.value()), QStringLiteral("DEC")};
                    }
                } else if (!it.value().isObject()) {
                    o.fields[it.key()] = toText(it.value());
                }
            }
            out.push_back(o);
        }
        return out;
    };

    // Everything below is replaced under one lock, so readers see either the old model or the new
    // one. The daemon model was set above, outside this lock.
    std::unique_lock<std::mutex> lock(_mutex);
    _document = root;
    _idn = root.contains("idn") ? toText(root.value("idn"))
                                : QStringLiteral("Kestrum,Motion server simulator,SIM0001,5-16");
    _defaultReply =
        root.contains("default_reply") ? toText(root.value("default_reply")) : QStringLiteral("0");
    _quotedParams = root.value("quoted_params").toBool(false);
    _system.clear();
    const QJsonObject system = root.value("system").toObject();
    for (auto it = system.begin(); it != system.end(); ++it)
        _system[it.key()] = toText(it.value());
    _replies.clear();
    const QJsonObject replies = root.value("replies").toObject();
    for (auto it = replies.begin(); it != replies.end(); ++it)
        _replies[it.key().trimmed()] = toText(it.value());
    _devices = readObjects(root.value("devices"));
    _axes = readObjects(root.value("axes"));
    _groups = readObjects(root.value("groups"));
    return true;
}

QJsonValue SimModel::section(const QString& key) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _document.value(key);
}

QString SimModel::idn() const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _idn;
}

void SimModel::setIdn(const QString& idn) {
    std::unique_lock<std::mutex> lock(_mutex);
    _idn = idn;
}

QString SimModel::defaultReply() const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _defaultReply;
}

void SimModel::setDefaultReply(const QString& reply) {
    std::unique_lock<std::mutex> lock(_mutex);
    _defaultReply = reply;
}

bool SimModel::quotedParams() const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _quotedParams;
}

void SimModel::setQuotedParams(bool quoted) {
    std::unique_lock<std::mutex> lock(_mutex);
    _quotedParams = quoted;
}

void SimModel::setReply(const QString& query, const QString& reply) {
    std::unique_lock<std::mutex> lock(_mutex);
    _replies[query.trimmed()] = reply;
}

void SimModel::clearReplies() {
    std::unique_lock<std::mutex> lock(_mutex);
    _replies.clear();
}

// The caller must hold `_mutex`. An index out of range gives null. Any kind other than Device or
// Axis selects the groups.
const SimModel::Object* SimModel::object(Kind kind, int index) const {
    const QVector<Object>& list = kind == Kind::Device ? _devices
                                  : kind == Kind::Axis ? _axes
                                                       : _groups;
    return index >= 0 && index < list.size() ? &list[index] : nullptr;
}

SimModel::Object* SimModel::object(Kind kind, int index) {
    // Reuses the const lookup, so both versions apply the same bounds check.
    return const_cast<Object*>(static_cast<const SimModel*>(this)->object(kind, index));
}

int SimModel::count(Kind kind) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return kind == Kind::Device ? _devices.size()
           : kind == Kind::Axis ? _axes.size()
                                : _groups.size();
}

QString SimModel::field(Kind kind, int index, const QString& name) const {
    std::unique_lock<std::mutex> lock(_mutex);
    const Object* o = object(kind, index);
    return o ? o->fields.value(name) : QString();
}

void SimModel::setField(Kind kind, int index, const QString& name, const QString& value) {
    std::unique_lock<std::mutex> lock(_mutex);
    if (Object* o = object(kind, index))
        o->fields[name] = value;
}

QString SimModel::systemField(const QString& name) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _system.value(name);
}

void SimModel::setSystemField(const QString& name, const QString& value) {
    std::unique_lock<std::mutex> lock(_mutex);
    _system[name] = value;
}

QString SimModel::param(int device, const QString& name) const {
    std::unique_lock<std::mutex> lock(_mutex);
    const Object* o = object(Kind::Device, device);
    return o ? o->params.value(name).value : QString();
}

QString SimModel::paramFormat(int device, const QString& name) const {
    std::unique_lock<std::mutex> lock(_mutex);
    const Object* o = object(Kind::Device, device);
    return o ? o->params.value(name).format : QString();
}

void SimModel::setParam(int device, const QString& name, const QString& value,
                        const QString& format) {
    std::unique_lock<std::mutex> lock(_mutex);
    if (Object* o = object(Kind::Device, device))
        o->params[name] = {value, format};
}

QVector<int> SimModel::axisDevices(int axis) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return axisDevicesLocked(axis);
}

// The caller must hold `_mutex`. Entries that are not numbers, and indexes with no device, are
// dropped. With two devices, "0, 3,x" gives [0].
QVector<int> SimModel::axisDevicesLocked(int axis) const {
    QVector<int> out;
    const Object* o = object(Kind::Axis, axis);
    if (!o)
        return out;
    for (const QString& f :
         o->fields.value("devices").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int d = f.trimmed().toInt(&ok);
        if (ok && object(Kind::Device, d))
            out << d;
    }
    return out;
}

QString SimModel::reply(const QString& query) const {
    std::unique_lock<std::mutex> lock(_mutex);
    const QString q = query.trimmed();
    auto scripted = _replies.constFind(q);
    // Matched on the exact trimmed text, case included, before any parsing. This lets a scripted
    // reply override a built-in answer such as "*IDN?".
    if (scripted != _replies.cend())
        return *scripted;
    const Header h = parseHeader(q);
    const int index = h.indexes.value(0, -1);
    if (h.canonical == QLatin1String("*IDN?"))
        return _idn;
    if (h.canonical == QLatin1String("SYST:DEVSTOTAL?"))
        return QString::number(_devices.size());
    if (h.canonical == QLatin1String("SYST:AXESTOTAL?"))
        return QString::number(_axes.size());
    if (h.canonical == QLatin1String("SYST:IGRPSTOTAL?"))
        return QString::number(_groups.size());
    if (h.canonical == QLatin1String("SYST:STAT?"))
        return _system.value("status", _defaultReply);
    // The parameter name is taken from the argument with its quotes removed. With `_quotedParams`
    // set, the value and format come back quoted and separated by a comma.
    if (h.canonical == QLatin1String("DEV{}:PARAM?")) {
        const Object* o = object(Kind::Device, index);
        const QString name = unquoted(h.argument);
        if (!o || !o->params.contains(name))
            return _defaultReply;
        const Param& p = o->params[name];
        return _quotedParams ? QStringLiteral("\"%1\",\"%2\"").arg(p.value, p.format) : p.value;
    }
    auto known = fieldQueries().constFind(h.canonical);
    if (known != fieldQueries().cend()) {
        const Object* o = object(known->first, index);
        // A missing object or field gives the default reply, not an empty string.
        if (o && o->fields.contains(known->second))
            return o->fields.value(known->second);
    }
    return _defaultReply;
}

bool SimModel::apply(const QString& command) {
    // Parsed before locking; parseHeader() touches no model state. The return value is true only
    // when something was changed.
    const Header h = parseHeader(command);
    const int index = h.indexes.value(0, -1);
    std::unique_lock<std::mutex> lock(_mutex);
    auto setter = axisSetters().constFind(h.canonical);
    if (setter != axisSetters().cend()) {
        Object* axis = object(Kind::Axis, index);
        if (!axis)
            return false;
        // Stored verbatim, without checking that it is a number.
        axis->fields[*setter] = h.argument;
        if (*setter == QLatin1String("upos"))
            axis->fields["upos_ncor"] = h.argument;
        return true;
    }
    if (h.canonical == QLatin1String("AXIS{}:SETZER")) {
        Object* axis = object(Kind::Axis, index);
        if (!axis)
            return false;
        axis->fields["upos"] = axis->fields["upos_ncor"] = QStringLiteral("0");
        // Zeroing an axis also zeroes the pulses and unit position of each device listed for it.
        for (int d : axisDevicesLocked(index))
            _devices[d].fields["pos"] = _devices[d].fields["upos"] = QStringLiteral("0");
        return true;
    }
    if (h.canonical == QLatin1String("DEV{}:SETZER")) {
        Object* dev = object(Kind::Device, index);
        if (!dev)
            return false;
        dev->fields["pos"] = dev->fields["upos"] = QStringLiteral("0");
        return true;
    }
    if (h.canonical == QLatin1String("DEV{}:PARAM")) {
        // "NAME","VALUE","FORMAT"
        Object* dev = object(Kind::Device, index);
        // `"VEL","100"` gives parameter VEL with value 100 and format DEC. Fewer than two fields,
        // or an empty name, changes nothing.
        const QStringList fields = h.argument.split(QLatin1Char(','));
        if (!dev || fields.size() < 2 || unquoted(fields[0]).isEmpty())
            return false;
        dev->params[unquoted(fields[0])] = {
            unquoted(fields[1]), fields.size() > 2 ? unquoted(fields[2]) : QStringLiteral("DEC")};
        return true;
    }
    return false;
}

} // namespace sim
