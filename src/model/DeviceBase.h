// A named device of one kind: the common part of the configuration record
// (DeviceRecord) and of the live device built from the motion server.
#pragma once

#include <map>
#include <string>

#include <QString>

#include "status.h"

// Configuration word of a device kind in both directions. Unknown words give
// DeviceType::Unknown; aliases are read but never written.
DeviceType stringToDeviceType(const std::string& typeStr);
std::string deviceTypeToString(DeviceType type);

class DeviceBase {
public:
    enum class EncoderType : int { Internal = 0, External = 1 };

    DeviceBase() = default;
    DeviceBase(const QString& name, DeviceType type);
    DeviceBase(const std::string& name, const std::string& type);
    DeviceBase(const DeviceBase&) = default;
    DeviceBase& operator=(const DeviceBase&) = default;

    const QString& name() const { return _name; }
    DeviceType type() const { return _type; }
    void setName(const QString& name) { _name = name; }
    void setName(const std::string& name) { _name = QString::fromStdString(name); }
    void setType(DeviceType type) { _type = type; }
    void setType(const std::string& type) { _type = stringToDeviceType(type); }

    bool is_servo() const;
    bool isServo() const { return is_servo(); }
    bool is_scan_device() const;
    bool is_torq_servo() const;
    bool is_cnc_driver() const;

    // Display names of the kinds (translation source texts), one per kind.
    static const std::map<DeviceType, std::string> _DeviceType_str;

protected:
    QString _name;
    DeviceType _type = DeviceType::Unknown;
};
