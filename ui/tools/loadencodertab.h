// What the load-encoder set-up dialog needs of the servo-parameter page: the
// selected drive's Value cells, the axis that drives it and that axis' gear.
// The page implements it; tests give the dialog a small stand-in page.
#pragma once

#include <QString>

class PulseCalcSettings;
class RemoteStand;

class LoadEncoderTab {
public:
    virtual ~LoadEncoderTab() = default;

    // Index of the selected drive in the device list, -1 when none.
    virtual int current_device_no() const = 0;
    // Sets the Value cell of every row named `name`; the table is not
    // marked as changed.
    virtual void update_parameter(const QString& name, const QString& value) = 0;
    // The Value cell of the first row named `name`; throws
    // std::runtime_error("undefined parameter name") when there is none.
    virtual QString get_parameter_value(const QString& name) const = 0;
    // The first live axis linking the selected drive; throws
    // std::runtime_error("axis not found").
    virtual QString get_paired_axis_name() const = 0;
    // Gear settings of the project's axis record of that name; throws
    // std::runtime_error("axis not found").
    virtual PulseCalcSettings get_gear_settings() const = 0;
    // Holder of the project the gear settings come from.
    virtual RemoteStand* stand() const = 0;
};
