/*
 * Gives the move interface's type text, its unit ratio and its "moveapi" object. toQJson needs a
 * live CNC driver and writes the sub-axes, the gear and the optional ratio in the shape that
 * ModernApiAxis::parse reads.
 */
#include "MoveApi.h"

#include <stdexcept>

#include <QJsonArray>

#include <vyrn/print.h>

#include "AxisRecord.h"
#include "DeviceRecord.h"
#include "configmanager.h"

MoveApi::MoveApi(AxisRecord* axis) : _axis(axis) {}

std::string MoveApi::type_as_string() const {
    if (_type == CncTandem)
        return "cnc_tandem";
    // CncTandem is the only kind with a text; any other value throws, which also aborts toQJson.
    throw std::logic_error("String for given MoveApiType is undefined");
}

const QString MoveApi::CurrentMoveApiTypeToString() const {
    return QString::fromStdString(type_as_string());
}

double MoveApi::unitRatio() const {
    // Always uses the linear form, even for a round axis, unlike OldApiAxis.
    return ConfigManager::calcUnitRatio(calcSettings(), false);
}

QJsonObject MoveApi::toQJson() const {
    const auto driver = _cncDriver.lock();
    // The driver is held weakly, so both a deleted device record and a driver that parse never
    // found end up here.
    if (!driver)
        throw std::runtime_error(
            vyrn::format("CNC driver is expired\r\nMoveApiType: {}\r\nAxis name: {}",
                         type_as_string(), _axis ? _axis->name().toStdString() : std::string()));

    QJsonObject o;
    o["type"] = CurrentMoveApiTypeToString();
    o["cnc_driver"] = driver->name();
    o["defaultSpeed_rpm"] = _defaultSpeedRpm;
    o["defaultAccelTime_ms"] = _defaultAccelMs;
    o["maxSpeed_rpm"] = _maxSpeedRpm;
    o["minAccelTime_ms"] = _minAccelTimeMs;
    o["tandemSyncLimit"] = _tandemSyncLimit;
    o["use_cnc_feedback"] = _useCncFeedback;
    QJsonArray subaxes;
    for (const SubAxis& s : _subAxes) {
        QJsonObject so;
        so["servo_name"] = QString::fromStdString(s.servoName());
        so["symbol"] = QString::fromStdString(s.symbol());
        // Matches parse, which treats only -1.0 as reversed.
        so["multiplier"] = s.reverse() ? -1.0 : 1.0;
        subaxes.append(so);
    }
    o["subaxes"] = subaxes;
    if (!_calcSettings.fully_closed_sensor.empty())
        o["fully_closed_sensor"] = QString::fromStdString(_calcSettings.fully_closed_sensor);
    o["gear"] = _calcSettings.toQJson();
    // An explicit ratio overrides the gear fields; dropping it would rescale
    // the axis on the next save or send.
    if (!(_calcSettings.value == 0.0))
        o["unitRatio"] = _calcSettings.value;
    return o;
}
