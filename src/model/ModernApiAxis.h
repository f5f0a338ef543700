// Axis record of the motion server's modern axis interface ("common_axis"):
// moved through a MoveApi, optionally scanned through a ScanApi.
#pragma once

#include "AxisRecord.h"
#include "MoveApi.h"
#include "ScanApi.h"

class ModernApiAxis : public AxisRecord {
public:
    ModernApiAxis();
    ModernApiAxis(const QString& name, AxisType type, AxisMotion motion);
    ModernApiAxis(const QString& name, AxisType type, AxisMotion motion, const MoveApi& moveApi,
                  const ScanApi& scanApi);
    // Copies keep their move interface pointing at themselves.
    ModernApiAxis(const ModernApiAxis& other);
    ModernApiAxis& operator=(const ModernApiAxis& other);

    const MoveApi& moveApi() const { return _moveApi; }
    // Stores a copy, owned by this axis whatever axis the given one named.
    void setMoveApi(const MoveApi& moveApi);
    const ScanApi& scanApi() const { return _scanApi; }
    void setScanApi(const ScanApi& scanApi) { _scanApi = scanApi; }

    double defaultRpm() const override { return _moveApi.defaultSpeedRpm(); }
    void setCalcSettings(const PulseCalcSettings& value) override {
        _moveApi.setCalcSettings(value);
    }
    const PulseCalcSettings& calcSettings() const override { return _moveApi.calcSettings(); }

    // Throws std::runtime_error when the CNC driver is empty or expired.
    QJsonObject toQJson(const ProjectState& state) const override;

    // The modern branch of AxisRecord::parse_axis.
    static std::shared_ptr<AxisRecord>
    parse(const QVariantMap& axis, const QString& name,
          const QVector<std::shared_ptr<DeviceRecord>>& newDevices,
          const QMap<QString, std::shared_ptr<DeviceRecord>>& devsTable);

private:
    MoveApi _moveApi;
    ScanApi _scanApi;
};
