// Configuration record of one device of the project and its element of the
// configuration document's "devices" list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include "DeviceBase.h"

class ProjectState;

class DeviceRecord : public DeviceBase {
public:
    DeviceRecord() = default;
    DeviceRecord(const QString& name, DeviceType type);
    DeviceRecord(const std::string& name, const std::string& type);
    DeviceRecord(const DeviceRecord&) = default;
    DeviceRecord(DeviceRecord&&) = default;
    DeviceRecord& operator=(const DeviceRecord&) = default;
    DeviceRecord& operator=(DeviceRecord&&) = default;

    double measuredValue() const { return _measuredValue; }

    DeviceBase::EncoderType getEncoderType() const { return _encoderType; }
    void setEncoderType(DeviceBase::EncoderType type) { _encoderType = type; }

    uint8_t rs485address() const { return _rs485address; }
    void setRs485address(unsigned char address) { _rs485address = address; }

    uint8_t axisAddress() const { return _axisAddress; }
    void setAxisAddress(unsigned char address) { _axisAddress = address; }

    const QString& prefix() const { return _prefix; }
    void setPrefix(const QString& prefix) { _prefix = prefix; }

    const QString& draskelAddress() const { return _draskelAddress; }
    void setDraskelAddress(const QString& address) { _draskelAddress = address; }

    void setPowerOffPeriodicalCompensation(bool enabled, long long period);
    bool powerOffPeriodicalCompensationEnabled() const {
        return _power_off_periodical_compensation_enabled;
    }
    int64_t powerOffPeriodicalCompensationPeriod() const {
        return _power_off_periodical_compensation_period;
    }

    void setLimitSwitchUpdates(bool enabled) { _limitSwitchUpdates = enabled; }
    bool limitSwitchUpdatesEnabled() const { return _limitSwitchUpdates; }

    // Text of the device's list row: "addr:N" for the bus devices, else empty.
    QString info() const;

    static QString deviceTypeToHumanReadableString(DeviceType type);

    // The record's element of "devices". The correction period is written as
    // a 64-bit number.
    QJsonObject toQJson(const ProjectState& state) const;

    // Reads one element of "devices"; throws std::runtime_error.
    static DeviceRecord parse_device(const QVariant& d);

private:
    double _measuredValue = 0.0;
    DeviceBase::EncoderType _encoderType = DeviceBase::EncoderType::Internal;
    uint8_t _rs485address = 0;
    uint8_t _axisAddress = 0;
    QString _prefix;
    QString _draskelAddress;
    bool _power_off_periodical_compensation_enabled = false;
    int64_t _power_off_periodical_compensation_period = 0;
    bool _limitSwitchUpdates = false;
};

// The first record of the list with exactly this name, or an empty pointer.
std::shared_ptr<DeviceRecord>
name_to_device_record(const QString& name, const QVector<std::shared_ptr<DeviceRecord>>& devices);
