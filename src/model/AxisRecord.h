// Configuration record of one axis: the part both axis variants share
// (motion type, drive devices, scan device) and the reader of an element of
// the configuration document's "axes" list.
#pragma once

#include <memory>
#include <vector>

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

#include "AxisBase.h"

class DeviceRecord;
class ProjectState;
class PulseCalcSettings;

class AxisRecord : public AxisBase {
public:
    AxisRecord() = default;
    virtual ~AxisRecord() = default;

    AxisMotion motionType() const { return _motionType; }
    void setMotionType(const AxisMotion& motionType) { _motionType = motionType; }

    // The references own nothing: a device removed from the project expires.
    std::weak_ptr<DeviceRecord> syncDev() const { return _syncDev; }
    void setSyncDevice(std::weak_ptr<DeviceRecord> dev) { _syncDev = std::move(dev); }
    void clearSyncDev() { _syncDev.reset(); }

    const std::vector<std::weak_ptr<DeviceRecord>>& linked_devices() const { return _linkedDevs; }
    // One entry per element, in order; an empty element gives an expired entry.
    void setLinkedDevices(const std::vector<std::shared_ptr<DeviceRecord>>& linkedDevsIds);
    // Drops the expired entries, keeping the order of the others.
    void sanitize_linked_devices();

    virtual double defaultRpm() const;
    virtual void setCalcSettings(const PulseCalcSettings& value);
    virtual QJsonObject toQJson(const ProjectState& state) const = 0;
    virtual const PulseCalcSettings& calcSettings() const;

    // Reads one element of "axes": "common_axis" gives a ModernApiAxis,
    // every other type text an OldApiAxis. newDevices is the device list in
    // document order (lookup by list: first match); devsTable maps a name to
    // the last device of that name. Throws std::runtime_error.
    static std::shared_ptr<AxisRecord>
    parse_axis(const QVariant& a, const QVector<std::shared_ptr<DeviceRecord>>& newDevices,
               const QMap<QString, std::shared_ptr<DeviceRecord>>& devsTable);

protected:
    AxisRecord(const AxisRecord&) = default;
    AxisRecord& operator=(const AxisRecord&) = default;

    AxisMotion _motionType = AxisMotion::Linear;
    std::vector<std::weak_ptr<DeviceRecord>> _linkedDevs;
    std::weak_ptr<DeviceRecord> _syncDev;
};
