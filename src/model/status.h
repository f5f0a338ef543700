// Shared vocabulary of devices, axes and interpolation groups. The numbers
// are fixed: the configuration reader, the live objects and the widgets that
// index lists by kind rely on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class AxisStatus : uint8_t { Ready = 0, NotReady = 1, Unknown = 2 };

enum class LimitSwitchStatus : uint8_t { Unknown = 0, Backward = 1, Forward = 2, Both = 10 };

enum class AxisType : int { Simple = 0, Sync = 1, Common = 2, Unknown = 3 };

enum class AxisMotion : int { Linear = 0, Round = 1 };

enum class CommonMovingApiType : int { None = 0, HelixTandem = 1 };

enum class ScanApiType : int { None = 0, Sync = 1 };

enum class DeviceType : uint8_t {
    ServoTypeA = 0,
    ServoTypeB = 1,
    Sync = 2,
    Simulator = 3,
    SimulatorSync = 4,
    MovrixCnc = 5,
    KollmServo = 6,
    Unknown = 7
};

enum class DeviceStatus : uint8_t { Ready = 0, Alarm = 1, Refuse = 2, Unknown = 3, Unknown2 = 10 };

// Kind of a live interpolation group; the group records use GroupTypeEnum,
// whose numbers run the other way.
enum class GroupType : uint8_t { MovrixCNC = 0, Unknown = 1 };

static inline std::string GroupType_to_string(GroupType type) {
    switch (type) {
    case GroupType::MovrixCNC:
        return "MovrixCNC";
    default:
        return "Unknown";
    }
}

// The kinds that may be chosen for a new group; Unknown is not offered.
static inline std::vector<std::string> group_type_as_string_vector() {
    return {GroupType_to_string(GroupType::MovrixCNC)};
}
