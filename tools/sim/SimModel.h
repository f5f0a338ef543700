// The simulated motion server's state: identification, devices, axes, groups,
// drive parameters, limits and speeds, loaded from a JSON model file. Every
// value is kept as the text the server sends, so a model can hold odd replies
// (empty fields, extra blanks, a word where a number is due).
//
// Model file (top-level keys not listed here are ignored, so that further
// simulators can keep their own sections in the same file):
//   "idn"             identification reply; its fourth comma-separated field
//                     "major-minor" is the API version
//   "default_reply"   reply to a query the model does not know (default "0")
//   "quoted_params"   true: a parameter query is answered "value","FORMAT"
//   "system"          {"status": ...} for "SYST:STAT?"
//   "replies"         {"<exact query>": "<reply>"} scripted replies
//   "devices"         [{"name", "type", "status", "alarm", "pos", "upos",
//                       "limit_switch", "has_backward_switch",
//                       "has_forward_switch", "torque", "pulses_per_unit",
//                       "params": {"PA01": "1000" or {"value", "format"}}}]
//   "axes"            [{"name", "type", "status", "devices" ("0,1"), "upos",
//                       "upos_ncor", "forward_limit", "backward_limit",
//                       "default_speed", "speed", "uspeed",
//                       "use_correction", "tandem_sync"}]
//   "groups"          [{"name", "axes" ("0,1")}]
//   "daemon"          the service daemon's section (see DaemonModel::fromJson)
//   "correction"      correction tables the JSON API port starts with:
//                     {"oneaxis": {"<axis>": {"points", "deltas", "enabled"}},
//                      "multiaxes": {"<group>": {"enable", "grid", "deltas"}}}
// A value may be a string, a number, a boolean (1 or 0) or a list (joined
// with ","). All members are safe to call from any thread.
#pragma once

#include "daemon_model.h"

#include <mutex>

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

namespace sim {

enum class Kind { Device, Axis, Group };

// A protocol line taken apart: the first word in its canonical form (upper
// case, long mnemonics shortened, each index replaced by "{}"), the indexes
// in order, and the text after the first blank.
struct Header {
    QString canonical;
    QVector<int> indexes;
    QString argument;
    bool isQuery() const { return canonical.endsWith(QLatin1Char('?')); }
    // The canonical form with the indexes put back: "NOT:AXIS0:UPOSition"
    // and "not:axis0:upos" both give "NOT:AXIS0:UPOS".
    QString normalized() const;
};
Header parseHeader(const QString& line);

class SimModel {
public:
    SimModel();
    SimModel(const SimModel&) = delete;
    SimModel& operator=(const SimModel&) = delete;

    // Replace the whole model. On failure the model is unchanged.
    bool loadJson(const QByteArray& json, QString* error = nullptr);
    bool loadFile(const QString& path, QString* error = nullptr);
    // The model built into the simulator (tools/sim/models/default.json).
    static QByteArray defaultJson();
    void loadDefault();

    // A top-level member of the last document loaded, for servers that keep
    // a section of their own in the model file; empty when it is absent.
    QJsonValue section(const QString& key) const;

    QString idn() const;
    void setIdn(const QString& idn);
    QString defaultReply() const;
    void setDefaultReply(const QString& reply);
    bool quotedParams() const;
    void setQuotedParams(bool quoted);
    // A scripted reply for one exact query line; it wins over the model.
    void setReply(const QString& query, const QString& reply);
    void clearReplies();

    int count(Kind kind) const;
    // Empty when the object or the field does not exist.
    QString field(Kind kind, int index, const QString& name) const;
    void setField(Kind kind, int index, const QString& name, const QString& value);
    QString systemField(const QString& name) const;
    void setSystemField(const QString& name, const QString& value);
    QString param(int device, const QString& name) const;
    QString paramFormat(int device, const QString& name) const;
    void setParam(int device, const QString& name, const QString& value,
                  const QString& format = QStringLiteral("DEC"));
    // The service daemon's applications, configuration, logs and startup
    // text, shared by the daemon's frame and task-manager ports.
    DaemonState& daemon() { return _daemon; }

    // Device indexes of an axis's "devices" field that exist.
    QVector<int> axisDevices(int axis) const;

    // The one reply line (without its line end) to a query line.
    QString reply(const QString& query) const;
    // Applies a command line that sets something the model holds (parameter
    // write, speed, limits, reference, set-zero); false when it changes nothing.
    bool apply(const QString& command);

private:
    using Fields = QMap<QString, QString>;
    struct Param {
        QString value;
        QString format;
    };
    struct Object {
        Fields fields;
        QMap<QString, Param> params;
    };

    const Object* object(Kind kind, int index) const;
    Object* object(Kind kind, int index);
    QVector<int> axisDevicesLocked(int axis) const;

    mutable std::mutex _mutex;
    QJsonObject _document;
    QString _idn;
    QString _defaultReply;
    bool _quotedParams = false;
    Fields _system;
    QMap<QString, QString> _replies;
    QVector<Object> _devices;
    QVector<Object> _axes;
    QVector<Object> _groups;
    DaemonState _daemon;
};

} // namespace sim
