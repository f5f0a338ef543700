/*
 * Implements the live axis: each update call hands one value to its behaviour subject,
 * linked_servos filters the stored device pointers, and the configuration accessors give fixed
 * answers in place of stored settings.
 */
#include "Axis.h"

#include <stdexcept>
#include <utility>

#include "Device.h"
#include "model/PulseCalcSettings.h"
#include "reply_numbers.h"

Axis::Axis(ScpiClient* client, int index, std::string name)
    : AxisBase(std::move(name)), _client(client), _index(index) {}

Axis::~Axis() = default;

std::vector<Device*> Axis::linked_servos() const {
    std::vector<Device*> servos;
    // The result keeps the order of _linkedDevs and holds only the entries whose is_servo() is
    // true.
    for (Device* d : _linkedDevs)
        if (d->is_servo())
            servos.push_back(d);
    return servos;
}

void Axis::update_status(AxisStatus status) {
    _status_subject.get_subscriber().on_next(status);
}

void Axis::update_position(double position) {
    _position_subject.get_subscriber().on_next(position);
}

void Axis::update_position_not_corrected(double position) {
    _position_not_corrected_subject.get_subscriber().on_next(position);
}

void Axis::update_tandem_synced(const std::string& text) {
    // Any nonzero integer reply, for example 2, publishes true; only 0 publishes false.
    _is_tandem_synced_subject.get_subscriber().on_next(
        live::int_reply(text, "tandem synchronisation") != 0);
}

double Axis::defaultRpm() const {
    return 0.0;
}

void Axis::setCalcSettings(const PulseCalcSettings&) {}

const PulseCalcSettings& Axis::calcSettings() const {
    // One default-constructed instance, made on the first call and shared by every axis, so the
    // returned reference stays valid for the rest of the program.
    static const PulseCalcSettings defaults;
    return defaults;
}
