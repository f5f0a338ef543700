// Move interface of a modern-API axis: a CNC driver device drives a tandem of
// sub-axes, each a servo drive named by its device name.
#pragma once

#include <memory>
#include <string>

#include <QJsonObject>
#include <QString>
#include <QVector>

#include "PulseCalcSettings.h"

class AxisRecord;
class DeviceRecord;

class SubAxis {
public:
    SubAxis() = default;
    SubAxis(std::string servoName, std::string symbol, bool reverse)
        : _servoName(std::move(servoName)), _symbol(std::move(symbol)), _reverse(reverse) {}
    SubAxis(const SubAxis&) = default;
    SubAxis& operator=(const SubAxis&) = default;

    std::string servoName() const { return _servoName; }
    std::string symbol() const { return _symbol; }
    bool reverse() const { return _reverse; }

private:
    std::string _servoName;
    std::string _symbol;
    bool _reverse = false;
};

class MoveApi {
public:
    enum MoveApiType : unsigned { CncTandem = 0 };

    // `axis` names the axis that holds this interface; the axis re-points it
    // whenever an interface is stored into it or the axis is copied.
    explicit MoveApi(AxisRecord* axis);
    MoveApi(const MoveApi&) = default;
    MoveApi& operator=(const MoveApi&) = default;

    MoveApiType type() const { return _type; }
    void setMoveApiType(const MoveApiType& type) { _type = type; }
    // "cnc_tandem"; a kind without a text throws std::logic_error.
    std::string type_as_string() const;

    std::weak_ptr<DeviceRecord> cncDriver() const { return _cncDriver; }
    void setCncDriver(std::weak_ptr<DeviceRecord> driver) { _cncDriver = std::move(driver); }

    const QVector<SubAxis>& subAxes() const { return _subAxes; }
    void setSubAxes(const QVector<SubAxis>& subAxes) { _subAxes = subAxes; }

    double defaultSpeedRpm() const { return _defaultSpeedRpm; }
    void setDefaultSpeedRpm(double v) { _defaultSpeedRpm = v; }
    double defaultAccelTimeMs() const { return _defaultAccelMs; }
    void setDefaultAccelTimeMs(double v) { _defaultAccelMs = v; }
    double maxSpeedRpm() const { return _maxSpeedRpm; }
    void setMaxSpeedRpm(double v) { _maxSpeedRpm = v; }
    double minAccelTimeMs() const { return _minAccelTimeMs; }
    void setMinAccelTimeMs(double v) { _minAccelTimeMs = v; }
    double tandemSyncLimit() const { return _tandemSyncLimit; }
    void setTandemSyncLimit(double v) { _tandemSyncLimit = v; }
    bool useCncFeedback() const { return _useCncFeedback; }
    void setUseCncFeedback(bool v) { _useCncFeedback = v; }

    const PulseCalcSettings& calcSettings() const { return _calcSettings; }
    void setCalcSettings(const PulseCalcSettings& value) { _calcSettings = value; }

    bool isReverse() const { return _is_reverse; }
    void setReverse(bool reverse) { _is_reverse = reverse; }

    // Unit ratio of the classic gear fields, linear form.
    double unitRatio() const;

    // The "moveapi" object. Throws std::runtime_error naming the axis when
    // the CNC driver is empty or expired.
    QJsonObject toQJson() const;

private:
    friend class ModernApiAxis;

    const QString CurrentMoveApiTypeToString() const;

    AxisRecord* _axis;
    MoveApiType _type = CncTandem;
    std::weak_ptr<DeviceRecord> _cncDriver;
    QVector<SubAxis> _subAxes;
    double _defaultSpeedRpm = 100.0;
    double _defaultAccelMs = 3000.0;
    double _maxSpeedRpm = 1500.0;
    double _minAccelTimeMs = 1000.0;
    double _tandemSyncLimit = 0.1;
    bool _useCncFeedback = false;
    PulseCalcSettings _calcSettings;
    bool _is_reverse = false;
};
