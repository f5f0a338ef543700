/*
 * Reads and writes legacy axis records. parse checks the four speed and acceleration values before
 * building anything, then looks up the servo and sync device by name in the device table. toQJson
 * writes them back by name and falls back to "none" for a missing servo. Unlike MoveApi, it writes
 * either the explicit ratio or the gear, never both, and it always writes both limits as 0.
 */
#include "OldApiAxis.h"

#include <stdexcept>

#include "DeviceRecord.h"
#include "configmanager.h"

OldApiAxis::OldApiAxis(const QString& name, AxisType type, AxisMotion motion) {
    setName(name);
    setType(type);
    setMotionType(motion);
}

double OldApiAxis::unitRatio() const {
    return ConfigManager::calcUnitRatio(calcSettings(), motionType() == AxisMotion::Round);
}

QJsonObject OldApiAxis::toQJson(const ProjectState& /*state*/) const {
    QJsonObject o;
    o["name"] = name();
    o["type"] = type() == AxisType::Simple ? "simple" : "sync_axis";
    o["motionType"] = motionType() == AxisMotion::Round ? "round" : "linear";
    o["defaultSpeed_rpm"] = _defaultRpm;
    o["defaultAccel_ms"] = _defaultAcc;
    o["maxSpeed_rpm"] = _maxRpm;
    o["minAccel_ms"] = _minAcc;
    o["backwardLimit"] = 0;
    o["forwardLimit"] = 0;
    o["reverse"] = reverse ? 1 : 0;
    // A NaN ratio is "not 0.0" too.
    if (!(_calcSettings.value == 0.0))
        o["unitRatio"] = _calcSettings.value;
    else
        o["gear"] = _calcSettings.toQJson();
    if (!_calcSettings.fully_closed_sensor.empty())
        o["fully_closed_sensor"] = QString::fromStdString(_calcSettings.fully_closed_sensor);

    // Only the first linked device is written; with no links, or an expired first link, the servo
    // is written as "none".
    QString servo = QStringLiteral("none");
    if (!_linkedDevs.empty())
        if (const auto dev = _linkedDevs.front().lock())
            servo = dev->name();
    o["servo"] = servo;
    // A Simple axis never writes syncro, even when a sync device is set.
    if (type() == AxisType::Sync)
        if (const auto dev = _syncDev.lock())
            o["syncro"] = dev->name();
    return o;
}

std::shared_ptr<AxisRecord>
OldApiAxis::parse(const QVariantMap& axis, const QString& name, const QString& type,
                  const QMap<QString, std::shared_ptr<DeviceRecord>>& devsTable) {
    // Any type text other than "simple" gives a Sync axis.
    const AxisType kind = type == QLatin1String("simple") ? AxisType::Simple : AxisType::Sync;
    const AxisMotion motion =
        axis.value(QStringLiteral("motionType")).toString() == QLatin1String("round")
            ? AxisMotion::Round
            : AxisMotion::Linear;
    const QString servoName = axis.value(QStringLiteral("servo")).toString();
    const QString syncName = axis.value(QStringLiteral("syncro")).toString();

    // toInt gives 0 for a missing or non-numeric value, so a missing speed or acceleration fails
    // the check below.
    const int defaultSpeed = axis.value(QStringLiteral("defaultSpeed_rpm")).toInt();
    const int defaultAccel = axis.value(QStringLiteral("defaultAccel_ms")).toInt();
    const int maxSpeed = axis.value(QStringLiteral("maxSpeed_rpm")).toInt();
    const int minAccel = axis.value(QStringLiteral("minAccel_ms")).toInt();
    const int reverse = axis.value(QStringLiteral("reverse")).toInt();
    // All four values must be at least 1, and the element is rejected before any record is
    // created.
    if (defaultSpeed < 1 || defaultAccel < 1 || maxSpeed < 1 || minAccel < 1)
        throw std::runtime_error("Invalid axis settings");

    auto rec = std::make_shared<OldApiAxis>(name, kind, motion);
    rec->setCalcSettings(parse_gear_from(axis));
    rec->_defaultRpm = defaultSpeed;
    rec->_defaultAcc = defaultAccel;
    rec->_maxRpm = maxSpeed;
    rec->_minAcc = minAccel;
    // Any non-zero number reverses the axis, for example 2 or -1.
    rec->reverse = reverse != 0;
    // A name missing from the table stores an empty pointer; toQJson then omits syncro, and for
    // the servo writes "none".
    if (!syncName.isEmpty())
        rec->setSyncDevice(devsTable.value(syncName));
    if (!servoName.isEmpty())
        rec->setLinkedDevices({devsTable.value(servoName)});
    return rec;
}
