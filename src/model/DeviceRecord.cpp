/*
 * Reads and writes the configuration record of one device and finds records by name. parse_device
 * checks the name and type, then puts the address where the kind uses it: the RS-485 address for
 * servos, the prefix for MovrixCnc, and the axis address for the rest. toQJson writes the same
 * three shapes back. The correction period is written only while its enabled flag is set, and
 * parsing sets that flag whenever the key is present.
 */
#include "DeviceRecord.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QVariantMap>

#include <vyrn/print.h>

#include "config_read.h"

DeviceRecord::DeviceRecord(const QString& name, DeviceType type) : DeviceBase(name, type) {}

DeviceRecord::DeviceRecord(const std::string& name, const std::string& type)
    : DeviceBase(name, type) {}

void DeviceRecord::setPowerOffPeriodicalCompensation(bool enabled, long long period) {
    _power_off_periodical_compensation_enabled = enabled;
    _power_off_periodical_compensation_period = period;
}

// The unsigned cast makes the uint8_t print as a number rather than a character.
QString DeviceRecord::info() const {
    switch (_type) {
    case DeviceType::ServoTypeA:
    case DeviceType::ServoTypeB:
    case DeviceType::Sync:
    case DeviceType::KollmServo:
        return QString::fromStdString(vyrn::format("addr:{}", unsigned(_rs485address)));
    default:
        return QString();
    }
}

// Kinds without a display name give an empty string; the rest are translated in the "QObject"
// context, so the map texts act as the translation source keys.
QString DeviceRecord::deviceTypeToHumanReadableString(DeviceType type) {
    const auto it = _DeviceType_str.find(type);
    if (it == _DeviceType_str.end())
        return QString();
    return QCoreApplication::translate("QObject", it->second.c_str());
}

// The branches follow parse_device's routing, so the servo-only keys are written only for servos;
// updateTime is always 50 rather than a stored value.
QJsonObject DeviceRecord::toQJson(const ProjectState& /*state*/) const {
    QJsonObject o;
    o["name"] = _name;
    o["type"] = QString::fromStdString(deviceTypeToString(_type));
    if (is_servo()) {
        o["encoderType"] = _encoderType == EncoderType::External ? "external" : "internal";
        o["address"] = int(_rs485address);
        o["updateTime"] = 50;
        if (_power_off_periodical_compensation_enabled)
            o["power_off_periodical_correction_period"] =
                qint64(_power_off_periodical_compensation_period);
        if (_limitSwitchUpdates)
            o["request_limit_switches"] = true;
    } else if (_type == DeviceType::MovrixCnc) {
        o["prefix"] = _prefix;
        o["draskel_address"] = ".12.127.0.0.1:10009";
    } else {
        o["address"] = int(_axisAddress);
        o["updateTime"] = 50;
    }
    return o;
}

DeviceRecord DeviceRecord::parse_device(const QVariant& d) {
    const QVariantMap m = d.toMap();
    const QString name = m.value(QStringLiteral("name")).toString();
    const QString typeText = m.value(QStringLiteral("type")).toString();
    // A missing key reads as an empty string, so a missing name or type rejects the element the
    // same way an empty one does.
    if (name.isEmpty() || typeText.isEmpty())
        throw std::runtime_error("device name or type is empty");

    // An unrecognised type word does not reject the element; it gives a record of kind Unknown,
    // which then takes the axis-address branch below.
    DeviceRecord rec(name, stringToDeviceType(typeText.toStdString()));

    bool ok = false;
    // ok is false when the key is missing or not a number; that case falls back to address 0 and
    // is the only one in which draskel_address is read.
    int address = m.value(QStringLiteral("address")).toInt(&ok);
    if (!ok) {
        address = 0;
        const QString draskel = m.value(QStringLiteral("draskel_address")).toString();
        if (!draskel.isEmpty()) {
            // draskel_address on any kind other than MovrixCnc rejects the element.
            if (rec._type != DeviceType::MovrixCnc)
                throw std::runtime_error("draskel address is not supported for this device type");
            rec._draskelAddress = draskel;
        }
    } else if (address < 0) {
        throw std::runtime_error("address must be positive");
    }

    if (rec.isServo()) {
        // The cast keeps the low 8 bits, so an address of 300 is stored as 44.
        rec._rs485address = uint8_t(address);
        // The key's presence alone enables the compensation, even with a period of 0.
        if (isPresent(m, QStringLiteral("power_off_periodical_correction_period")))
            rec.setPowerOffPeriodicalCompensation(
                true,
                m.value(QStringLiteral("power_off_periodical_correction_period")).toLongLong());
        if (isPresent(m, QStringLiteral("request_limit_switches")))
            rec._limitSwitchUpdates = m.value(QStringLiteral("request_limit_switches")).toBool();
    } else if (rec._type == DeviceType::MovrixCnc) {
        rec._prefix = m.value(QStringLiteral("prefix")).toString();
    } else {
        rec._axisAddress = uint8_t(address);
    }

    // Read for every kind; anything but the exact text "external" leaves Internal.
    if (m.value(QStringLiteral("encoderType")).toString() == "external")
        rec._encoderType = EncoderType::External;
    return rec;
}

std::shared_ptr<DeviceRecord>
name_to_device_record(const QString& name, const QVector<std::shared_ptr<DeviceRecord>>& devices) {
    // Null entries are skipped, and with duplicate names the earliest one wins.
    for (const auto& d : devices)
        if (d && d->name() == name)
            return d;
    return {};
}
