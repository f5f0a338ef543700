// Axis record of the motion server's legacy axis interface: one servo drive,
// speeds and acceleration times, and for a scanning axis its sync device.
#pragma once

#include "AxisRecord.h"
#include "PulseCalcSettings.h"

class OldApiAxis : public AxisRecord {
public:
    OldApiAxis() = default;
    OldApiAxis(const QString& name, AxisType type, AxisMotion motion);

    double defaultRpm() const override { return _defaultRpm; }
    void setDefaultRpm(double v) { _defaultRpm = v; }
    double maxRpm() const { return _maxRpm; }
    void setMaxRpm(double v) { _maxRpm = v; }
    double defaultAcc() const { return _defaultAcc; }
    void setDefaultAcc(double v) { _defaultAcc = v; }
    double minAcc() const { return _minAcc; }
    void setMinAcc(double v) { _minAcc = v; }
    bool reversed() const { return reverse; }
    void setReversed(bool v) { reverse = v; }

    const PulseCalcSettings& calcSettings() const override { return _calcSettings; }
    void setCalcSettings(const PulseCalcSettings& value) override { _calcSettings = value; }

    // Unit ratio of the classic gear fields, rotary when the motion is Round.
    double unitRatio() const;

    QJsonObject toQJson(const ProjectState& state) const override;

    // The legacy branch of AxisRecord::parse_axis.
    static std::shared_ptr<AxisRecord>
    parse(const QVariantMap& axis, const QString& name, const QString& type,
          const QMap<QString, std::shared_ptr<DeviceRecord>>& devsTable);

private:
    PulseCalcSettings _calcSettings;
    double _maxRpm = 1500.0;
    double _defaultRpm = 100.0;
    double _defaultAcc = 3000.0;
    double _minAcc = 1000.0;
    bool reverse = false;
};
