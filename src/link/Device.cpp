/*
 * Implements the live device's copies, moves, publishers and locked parameter map. Copies and
 * moves take the subject handles and read the source's map under the source's mutex. The
 * assignments first copy or move the map out under that lock, and take_state then assigns the
 * other fields and installs the map under this device's own mutex, so the two locks are never held
 * together.
 */
#include "Device.h"

#include <utility>

Device::Device() = default;

Device::Device(ScpiClient* client, int index, const std::string& name, const std::string& type)
    : DeviceBase(name, type), _client(client), _index(index) {}

Device::Device(ScpiClient* client, int index, const QString& name, DeviceType type)
    : DeviceBase(name, type), _client(client), _index(index) {}

// The subjects are shared handles, so copying them shares them; the map is
// copied under the source's lock and gets a lock of its own.
Device::Device(const Device& other)
    : DeviceBase(other), has_left_limit_switch(other.has_left_limit_switch),
      has_right_limit_switch(other.has_right_limit_switch), _client(other._client),
      _index(other._index), _status_subject(other._status_subject),
      _alarm_subject(other._alarm_subject), _position_subject(other._position_subject),
      _unit_position_subject(other._unit_position_subject),
      _left_limit_status_subject(other._left_limit_status_subject),
      _right_limit_status_subject(other._right_limit_status_subject) {
    // _paramMutex and _alarm_request are left out of the initialiser list, so the copy gets its
    // own mutex and no pending alarm query.
    std::lock_guard<std::mutex> lock(other._paramMutex);
    paramTable = other.paramTable;
}

// DeviceBase is copy-constructed and the subjects are copied handles, so the parameter map is the
// only state actually moved from other.
Device::Device(Device&& other) noexcept
    : DeviceBase(other), has_left_limit_switch(other.has_left_limit_switch),
      has_right_limit_switch(other.has_right_limit_switch), _client(other._client),
      _index(other._index), _status_subject(other._status_subject),
      _alarm_subject(other._alarm_subject), _position_subject(other._position_subject),
      _unit_position_subject(other._unit_position_subject),
      _left_limit_status_subject(other._left_limit_status_subject),
      _right_limit_status_subject(other._right_limit_status_subject) {
    std::lock_guard<std::mutex> lock(other._paramMutex);
    paramTable = std::move(other.paramTable);
}

Device& Device::operator=(const Device& other) {
    if (this == &other)
        return *this;
    QMap<QString, QString> params;
    {
        std::lock_guard<std::mutex> lock(other._paramMutex);
        params = other.paramTable;
    }
    take_state(other, std::move(params));
    return *this;
}

Device& Device::operator=(Device&& other) noexcept {
    if (this == &other)
        return *this;
    QMap<QString, QString> params;
    {
        std::lock_guard<std::mutex> lock(other._paramMutex);
        params = std::move(other.paramTable);
    }
    take_state(other, std::move(params));
    return *this;
}

Device::~Device() = default;

void Device::take_state(const Device& other, QMap<QString, QString> params) {
    // _alarm_request is not assigned, so an alarm query pending on this device stays with it.
    DeviceBase::operator=(other);
    has_left_limit_switch = other.has_left_limit_switch;
    has_right_limit_switch = other.has_right_limit_switch;
    _client = other._client;
    _index = other._index;
    _status_subject = other._status_subject;
    _alarm_subject = other._alarm_subject;
    _position_subject = other._position_subject;
    _unit_position_subject = other._unit_position_subject;
    _left_limit_status_subject = other._left_limit_status_subject;
    _right_limit_status_subject = other._right_limit_status_subject;
    // Only the map write is locked; the fields above are assigned without the lock.
    std::lock_guard<std::mutex> lock(_paramMutex);
    paramTable = std::move(params);
}

void Device::update_alarm(int code) {
    _alarm_subject.get_subscriber().on_next(code);
}

void Device::update_position(int64_t pulses) {
    _position_subject.get_subscriber().on_next(pulses);
}

void Device::update_unit_position(double units) {
    _unit_position_subject.get_subscriber().on_next(units);
}

void Device::update_limit_switch_status(int value) {
    // Only the low byte survives: 0x102 becomes 2 before the cast to LimitSwitchStatus.
    const auto state = static_cast<LimitSwitchStatus>(static_cast<uint8_t>(value));
    // Left is published before right, so a subscriber to both sees the left value first.
    _left_limit_status_subject.get_subscriber().on_next(state);
    _right_limit_status_subject.get_subscriber().on_next(state);
}

QString Device::getParamValue(const QString& name) const {
    std::lock_guard<std::mutex> lock(_paramMutex);
    // The value is returned as a copy, so it stays valid after the lock is released.
    return paramTable.value(name);
}

void Device::setParamValue(const QString& name, const QString& value) {
    std::lock_guard<std::mutex> lock(_paramMutex);
    paramTable.insert(name, value);
}

int Device::getParamValuesCount() const {
    std::lock_guard<std::mutex> lock(_paramMutex);
    return paramTable.size();
}
