/*
 * Maps device kinds to and from their configuration words and display names, and sorts a
 * DeviceBase into device classes by its kind. Both word conversions scan typeWords in order, so
 * the table's order decides which alias is written. The class tests read only _type, which the
 * string constructor and setType fill through stringToDeviceType.
 */
#include "DeviceBase.h"

namespace {

struct TypeWord {
    const char* word;
    DeviceType type;
};

// Configuration words of the kinds. Reading takes the first exact match;
// writing takes the first entry of the kind, so the later ones are aliases
// that are read but never written.
const TypeWord typeWords[] = {
    {"mitsuservo_type_A", DeviceType::ServoTypeA},
    {"mitsu_servo", DeviceType::ServoTypeA},
    {"mitsuservo", DeviceType::ServoTypeA},
    {"mitsuservo_type_B", DeviceType::ServoTypeB},
    {"sync", DeviceType::Sync},
    {"simulator_servo", DeviceType::Simulator},
    {"simulator_syncro", DeviceType::SimulatorSync},
    {"movrixcnc", DeviceType::MovrixCnc},
    {"kollmorgen_servo", DeviceType::KollmServo},
};

} // namespace

// Includes Unknown, shown as "None"; DeviceRecord passes these texts to translation.
const std::map<DeviceType, std::string> DeviceBase::_DeviceType_str = {
    {DeviceType::ServoTypeA, "MR-J4-A"},
    {DeviceType::ServoTypeB, "MR-J4-B"},
    {DeviceType::Sync, "Sync device"},
    {DeviceType::Simulator, "Simulator"},
    {DeviceType::SimulatorSync, "Simulator sync"},
    {DeviceType::MovrixCnc, "MovrixCnc"},
    {DeviceType::KollmServo, "Kollmorgen servo"},
    {DeviceType::Unknown, "None"},
};

// Linear scan with an exact, case-sensitive match: "mitsu_servo" gives ServoTypeA, while
// "Mitsu_Servo" gives Unknown.
DeviceType stringToDeviceType(const std::string& typeStr) {
    for (const auto& w : typeWords)
        if (typeStr == w.word)
            return w.type;
    return DeviceType::Unknown;
}

// ServoTypeA writes "mitsuservo_type_A", its first entry. Unknown has no entry and writes
// "unknown", which stringToDeviceType reads back as Unknown.
std::string deviceTypeToString(DeviceType type) {
    for (const auto& w : typeWords)
        if (w.type == type)
            return w.word;
    return "unknown";
}

DeviceBase::DeviceBase(const QString& name, DeviceType type) : _name(name), _type(type) {}

DeviceBase::DeviceBase(const std::string& name, const std::string& type)
    : _name(QString::fromStdString(name)), _type(stringToDeviceType(type)) {}

// Simulator counts as a servo but SimulatorSync does not; SimulatorSync is a scan device instead,
// and MovrixCnc is neither.
bool DeviceBase::is_servo() const {
    return _type == DeviceType::ServoTypeA || _type == DeviceType::ServoTypeB ||
           _type == DeviceType::Simulator || _type == DeviceType::KollmServo;
}

bool DeviceBase::is_scan_device() const {
    return _type == DeviceType::Sync || _type == DeviceType::SimulatorSync;
}

// Only ServoTypeA; ServoTypeB is a servo but not a torque servo.
bool DeviceBase::is_torq_servo() const {
    return _type == DeviceType::ServoTypeA;
}

bool DeviceBase::is_cnc_driver() const {
    return _type == DeviceType::MovrixCnc;
}
