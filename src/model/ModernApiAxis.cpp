/*
 * Builds, copies and writes axis records for the modern interface. Each axis owns a MoveApi that
 * holds a raw pointer back to it, and every constructor, copy, assignment and setMoveApi points it
 * at this axis, so the move interface's messages name the right axis. parse reads the element in
 * order: motion type, move interface, reverse, scan interface, then sync device. It rejects an
 * unknown moveapi type or a present scanapi of unknown type, but only logs a missing CNC driver,
 * which makes toQJson throw later.
 */
#include "ModernApiAxis.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <QVariantList>

#include <vyrn/print.h>

#include "DeviceRecord.h"
#include "config_read.h"

// The other constructors delegate here, so every axis starts with its MoveApi pointing at itself.
ModernApiAxis::ModernApiAxis() : _moveApi(this) {}

ModernApiAxis::ModernApiAxis(const QString& name, AxisType type, AxisMotion motion)
    : ModernApiAxis() {
    setName(name);
    setType(type);
    setMotionType(motion);
}

ModernApiAxis::ModernApiAxis(const QString& name, AxisType type, AxisMotion motion,
                             const MoveApi& moveApi, const ScanApi& scanApi)
    : ModernApiAxis(name, type, motion) {
    setMoveApi(moveApi);
    _scanApi = scanApi;
}

// Without re-pointing, the copy's MoveApi would still name the source axis, and would dangle once
// the source is destroyed.
ModernApiAxis::ModernApiAxis(const ModernApiAxis& other)
    : AxisRecord(other), _moveApi(other._moveApi), _scanApi(other._scanApi) {
    _moveApi._axis = this;
}

ModernApiAxis& ModernApiAxis::operator=(const ModernApiAxis& other) {
    AxisRecord::operator=(other);
    _moveApi = other._moveApi;
    _moveApi._axis = this;
    _scanApi = other._scanApi;
    return *this;
}

void ModernApiAxis::setMoveApi(const MoveApi& moveApi) {
    _moveApi = moveApi;
    _moveApi._axis = this;
}

QJsonObject ModernApiAxis::toQJson(const ProjectState& /*state*/) const {
    QJsonObject o;
    o["name"] = name();
    // Any kind other than Common is written as "undefined".
    o["type"] = type() == AxisType::Common ? "common_axis" : "undefined";
    // The reverse flag is stored on the MoveApi but written at axis level, where parse reads it.
    o["reverse"] = _moveApi.isReverse();
    o["motionType"] = motionType() == AxisMotion::Round ? "round" : "linear";
    o["moveapi"] = _moveApi.toQJson();
    // Omitted for ScanApiType::None, so an axis without a scan type is written with no scanapi
    // key.
    if (_scanApi.type() != ScanApiType::None)
        o["scanapi"] = _scanApi.toQJson();
    return o;
}

std::shared_ptr<AxisRecord>
ModernApiAxis::parse(const QVariantMap& axis, const QString& name,
                     const QVector<std::shared_ptr<DeviceRecord>>& newDevices,
                     const QMap<QString, std::shared_ptr<DeviceRecord>>& devsTable) {
    auto rec = std::make_shared<ModernApiAxis>(name, AxisType::Common, AxisMotion::Linear);
    // An absent motionType keeps Linear, and a present one other than "round" also gives Linear.
    if (isPresent(axis, QStringLiteral("motionType")))
        rec->setMotionType(axis.value(QStringLiteral("motionType")).toString() ==
                                   QLatin1String("round")
                               ? AxisMotion::Round
                               : AxisMotion::Linear);

    // The temporary already points at rec, and setMoveApi points the stored copy at rec again.
    MoveApi api(rec.get());
    const QVariantMap move = axis.value(QStringLiteral("moveapi")).toMap();

    const QString driverName = move.value(QStringLiteral("cnc_driver")).toString();
    const auto driver = name_to_device_record(driverName, newDevices);
    // A missing driver is not fatal here: the empty pointer is stored, and MoveApi::toQJson throws
    // the first time this axis is written.
    if (!driver) {
        std::vector<std::string> names;
        for (const auto& d : newDevices)
            names.push_back(d ? d->name().toStdString() : std::string());
        vyrn::fprintln("Error while parsing config: cnc_driver {} not found. Devices: {}",
                       driverName.toStdString(), names);
    }
    api.setCncDriver(driver);

    // Missing numeric keys read as 0.0, not as MoveApi's defaults such as 100 rpm.
    api.setDefaultAccelTimeMs(move.value(QStringLiteral("defaultAccelTime_ms")).toDouble());
    api.setDefaultSpeedRpm(move.value(QStringLiteral("defaultSpeed_rpm")).toDouble());
    api.setTandemSyncLimit(move.value(QStringLiteral("tandemSyncLimit")).toDouble());
    api.setMinAccelTimeMs(move.value(QStringLiteral("minAccelTime_ms")).toDouble());
    api.setMaxSpeedRpm(move.value(QStringLiteral("maxSpeed_rpm")).toDouble());

    const QVariant moveType = move.value(QStringLiteral("type"));
    // The type must be the exact text "cnc_tandem"; a number or any other word throws, and rec is
    // dropped along with the fields set above.
    if (moveType.type() != QVariant::String || moveType.toString() != QLatin1String("cnc_tandem"))
        throw std::runtime_error("Unknown moveapi type");
    api.setMoveApiType(MoveApi::CncTandem);

    api.setUseCncFeedback(move.value(QStringLiteral("use_cnc_feedback")).toBool());

    PulseCalcSettings gear = parse_gear_from(move);
    // The motion type is read first so that the gear settings know whether the axis is linear.
    gear.set_is_linear(rec->motionType() == AxisMotion::Linear);
    api.setCalcSettings(gear);

    QVector<SubAxis> subAxes;
    for (const QVariant& element : move.value(QStringLiteral("subaxes")).toList()) {
        const QVariantMap s = element.toMap();
        // Only a multiplier of exactly -1.0 marks a reversed sub-axis; 0, 1, -2 or a missing value
        // all mean forward, and the writer emits only -1.0 or 1.0.
        const double multiplier = s.value(QStringLiteral("multiplier")).toDouble();
        subAxes.append(SubAxis(s.value(QStringLiteral("servo_name")).toString().toStdString(),
                               s.value(QStringLiteral("symbol")).toString().toStdString(),
                               multiplier == -1.0));
    }
    api.setSubAxes(subAxes);

    if (isPresent(axis, QStringLiteral("reverse")))
        api.setReverse(axis.value(QStringLiteral("reverse")).toBool());
    rec->setMoveApi(api);

    ScanApi scan;
    if (isPresent(axis, QStringLiteral("scanapi"))) {
        const QVariantMap s = axis.value(QStringLiteral("scanapi")).toMap();
        scan.setAddress(s.value(QStringLiteral("address")).toInt());
        scan.setDriver(s.value(QStringLiteral("driver")).toString());
        scan.setReverse(s.value(QStringLiteral("reverse")).toBool());
        const QVariant scanType = s.value(QStringLiteral("type"));
        // Checked only when scanapi is present; the address, driver and reverse read above are
        // kept only if the type is "sync".
        if (scanType.type() != QVariant::String || scanType.toString() != QLatin1String("sync"))
            throw std::runtime_error("Unknown scanapi type");
        scan.setScanApiType(ScanApiType::Sync);
    }
    rec->setScanApi(scan);

    // QMap::value gives an empty pointer for an unknown name, so a driver missing from the table
    // leaves the axis without a sync device.
    if (const auto syncDev = devsTable.value(scan.driver()))
        rec->setSyncDevice(syncDev);
    return rec;
}
