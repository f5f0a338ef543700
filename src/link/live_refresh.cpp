// What the live objects ask of the server and how they follow its
// notifications: the refresh and subscriptions of devices and axes, a group's
// axes, the alarm rule and the drive commands.
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <vyrn/fprint/fprint.h>
#include <vyrn/print.h>
#include <vyrn/util/strings.h>

#include "Axis.h"
#include "Device.h"
#include "Group.h"
#include "LiveTables.h"
#include "ScpiClient.h"
#include "reply_numbers.h"

namespace {

// Runs a notification callback's work. An exception must not leave it: on
// the GUI thread it would end the program.
template <typename F> void guarded(const char* what, int index, F&& work) {
    // Any exception, typed or not, is printed with its label and index and then swallowed.
    try {
        work();
    } catch (const std::exception& e) {
        vyrn::fprintln("{} {}: {}", std::string(what), index, std::string(e.what()));
    } catch (...) {
        vyrn::fprintln("{} {}: unknown failure", std::string(what), index);
    }
}

// A comma-separated list of indexes, empty fields dropped; throws when a
// field does not begin with an integer.
std::vector<int> index_list(const std::string& reply, const char* what) {
    std::vector<int> indexes;
    for (const std::string& field : vyrn::split(reply, ','))
        indexes.push_back(live::int_reply(field, what));
    return indexes;
}

std::string first_word(const QStringList& words) {
    // words must be nonempty; every caller returns early on an empty list before calling this.
    return words.front().toStdString();
}

} // namespace

// ---------------------------------------------------------------- Device

void Device::update_status(DeviceStatus status) {
    // Subscribers see the new status before the alarm code is resolved.
    _status_subject.get_subscriber().on_next(status);
    // Outside Alarm, the alarm code is reset to -1. In Alarm, the code is fetched synchronously,
    // so this call blocks on the server.
    if (status != DeviceStatus::Alarm) {
        update_alarm(-1);
        return;
    }
    const std::string reply = server().scpi_query(vyrn::format("DEV{}:ALM?", _index));
    update_alarm(live::int_reply(reply, "alarm code"));
}

void Device::subscribe_to_notifications_and_update_information() {
    // The current state is read first and the subscriptions are made after. The api thresholds
    // differ per item: at api 506 and 507, for example, the position subscriptions are made but no
    // position is queried.
    const int api = _client->api_version();
    // The name came with the table build's "DEV{}:IDN?": asked once.
    const int status =
        live::int_reply(_client->scpi_query(vyrn::format("DEV{}:STAT?", _index)), "device status");
    // The reply is narrowed through uint8_t, which keeps its low byte: 258 becomes status 2.
    update_status(static_cast<DeviceStatus>(static_cast<uint8_t>(status)));

    const bool servo = is_servo();
    if (servo && api > 507) {
        const double pulses =
            live::real_reply(_client->scpi_query(vyrn::format("DEV{}:POS?", _index)), "position");
        const std::optional<int64_t> truncated = live::truncated_int64(pulses);
        // A position that a 64-bit integer cannot hold fails the whole refresh instead of being
        // clipped.
        if (!truncated)
            throw std::runtime_error("position: beyond a 64-bit integer");
        update_position(*truncated);
        update_unit_position(live::real_reply(
            _client->scpi_query(vyrn::format("DEV{}:UPOS?", _index)), "unit position"));
    }
    if (servo && api > 511) {
        has_left_limit_switch =
            live::int_reply(_client->scpi_query(vyrn::format("DEV{}:COMP:LSWI:BACK?", _index)),
                            "limit switch") != 0;
        has_right_limit_switch =
            live::int_reply(_client->scpi_query(vyrn::format("DEV{}:COMP:LSWI:FORW?", _index)),
                            "limit switch") != 0;
        vyrn::println("HAS LIMIT SWITCH", has_left_limit_switch, has_right_limit_switch);
    }
    if (servo && api > 507)
        update_limit_switch_status(live::int_reply(
            _client->scpi_query(vyrn::format("DEV{}:LSWI?", _index)), "limit switch state"));

    // The callbacks capture this and run on each notification. The status subscription is made at
    // every api version.
    _client->subscribe_notification(
        QString::fromStdString(vyrn::format("NOT:DEVice{}:STATus 1", _index)),
        [this](const QStringList& words) { on_status_notification(words); });
    if (servo && api > 505) {
        _client->subscribe_notification(
            QString::fromStdString(vyrn::format("NOT:DEV{}:POS SMOOTH, 0.000001", _index)),
            [this](const QStringList& words) { on_position_notification(words); });
        _client->subscribe_notification(
            QString::fromStdString(vyrn::format("NOT:DEV{}:UPOS SMOOTH, 0.000001", _index)),
            [this](const QStringList& words) { on_unit_position_notification(words); });
    }
    if (servo && api > 506)
        _client->subscribe_notification(
            QString::fromStdString(vyrn::format("NOT:DEV{}:LSWItch 1", _index)),
            [this](const QStringList& words) { on_limit_switch_notification(words); });
}

void Device::on_status_notification(const QStringList& words) {
    if (words.isEmpty())
        return;
    guarded("Status notification of device", _index, [&] {
        // An unreadable first word becomes status 0.
        const auto status = static_cast<DeviceStatus>(
            static_cast<uint8_t>(live::leading_int(first_word(words)).value_or(0)));
        _status_subject.get_subscriber().on_next(status);
        // A newer status makes the answer to an older alarm query stale.
        _alarm_request.cancel();
        if (status != DeviceStatus::Alarm) {
            update_alarm(-1);
            return;
        }
        // This runs on the GUI thread: the code is asked on the client's job
        // thread and published when it comes, into the device of the same
        // tables, looked up again then (the answer holds no pointer to it).
        const int index = _index;
        // Only plain values and pointers to the client and its tables go into the lambdas, never
        // this.
        ScpiClient* client = &server();
        LiveTables* tables = &client->live_tables();
        const uint64_t built = tables->generation();
        // The first lambda runs on the client's job thread with the ticket; the second receives
        // its outcome.
        _alarm_request = client->ask<int>(
            client,
            [client, index](const request::Ticket& ticket) {
                try {
                    const std::string reply =
                        client->scpi_query(vyrn::format("DEV{}:ALM?", index), ticket);
                    if (const std::optional<int> read = live::leading_int(reply))
                        return *read;
                    vyrn::fprintln("Alarm code of device {} is not a number: \"{}\"", index, reply);
                } catch (const request::Cancelled&) {
                    // Cancellation is passed on, so the outcome is not ok and nothing is
                    // published.
                    throw;
                } catch (const std::exception& e) {
                    // Any other failure, like an unreadable code, is logged and published as -1,
                    // the same value used when there is no alarm.
                    vyrn::fprintln("Alarm query of device {} failed: {}", index,
                                   std::string(e.what()));
                }
                return -1;
            },
            [tables, built, index](const request::Outcome<int>& outcome) {
                if (!outcome.ok())
                    return; // withdrawn by a newer status, or the link's session ended
                // The device is looked up by the table generation captured at request time
                // together with its index, and only a device found that way is updated.
                if (Device* device = tables->device_of(built, index))
                    device->update_alarm(outcome.get());
            });
    });
}

void Device::on_position_notification(const QStringList& words) {
    if (words.isEmpty())
        return;
    guarded("Position notification of device", _index, [&] {
        // A missing or out-of-range position becomes 0.
        update_position(live::truncated_int64(live::leading_real(first_word(words))).value_or(0));
    });
}

void Device::on_unit_position_notification(const QStringList& words) {
    if (words.isEmpty())
        return;
    guarded("Unit position notification of device", _index,
            [&] { update_unit_position(live::leading_real(first_word(words)).value_or(0.0)); });
}

void Device::on_limit_switch_notification(const QStringList& words) {
    if (words.isEmpty())
        return;
    guarded("Limit switch notification of device", _index, [&] {
        // The state arrives as a real number and is truncated to an int; anything unreadable gives
        // 0.
        update_limit_switch_status(
            live::truncated_int(live::leading_real(first_word(words))).value_or(0));
    });
}

ScpiClient& Device::server() const {
    // Throws instead of dereferencing a missing client. Every drive command reaches the server
    // through here.
    if (!_client)
        throw std::runtime_error("the device has no server client");
    return *_client;
}

void Device::check_drive_commands() const {
    // Drive commands are sent only from api 509 on.
    if (server().api_version() <= 508)
        throw std::runtime_error(
            "Servo commands are not supported by this version of the server's API");
}

namespace {

void check_finite(double value) {
    // NaN and infinities are refused before anything is sent. Pulse moves need no such check,
    // since they take integers.
    if (!std::isfinite(value))
        throw std::runtime_error("Drive command refused: the value is not a finite number");
}

} // namespace

void Device::absolute_move(int64_t pulses) {
    check_drive_commands();
    // Both checks throw before anything is sent.
    server().scpi_send(vyrn::format("DEV{}:MOVE:ABS {}", _index, pulses));
}

void Device::absolute_unit_move(double units) {
    check_drive_commands();
    check_finite(units);
    // A unit move passes both the version check and the finiteness check before sending.
    server().scpi_send(vyrn::format("DEV{}:UMOVE:ABS {}", _index, units));
}

void Device::relative_move(int64_t pulses) {
    check_drive_commands();
    server().scpi_send(vyrn::format("DEV{}:MOVE {}", _index, pulses));
}

void Device::relative_unit_move(double units) {
    check_drive_commands();
    check_finite(units);
    server().scpi_send(vyrn::format("DEV{}:UMOVE {}", _index, units));
}

void Device::stop() {
    check_drive_commands();
    // Stopping needs the same api version as the moves.
    server().scpi_send(vyrn::format("DEV{}:STOP", _index));
}

void Device::setzer() {
    // Like the moves, this is sent only from api 509 on.
    check_drive_commands();
    server().scpi_send(vyrn::format("DEV{}:SETZER", _index));
}

// ---------------------------------------------------------------- Axis

bool Axis::has_tandem_synchronization() const {
    // True only with a client, an api above 509, and a Common axis whose moving type is
    // HelixTandem.
    return _client && _client->api_version() > 509 && _type == AxisType::Common &&
           _commonMovingApiType == CommonMovingApiType::HelixTandem;
}

void Axis::subscribe_to_notifications_and_update_information() {
    const int api = _client->api_version();
    // The name and the linked devices came with the table build's
    // "AXIS{}:STAT:IDN?" and "AXIS{}:STAT:DEVS?": each asked once.
    if (api > 506)
        setType(_client->scpi_query(vyrn::format("AXIS{}:STAT:TYPE?", _index)));
    else
        setType(AxisType::Unknown);
    // The correction flag and the uncorrected-position subscription both appear only from api 514
    // on.
    if (api > 513)
        _used_not_corrected_position_notify =
            live::int_reply(
                _client->scpi_query(vyrn::format("AXIS{}:SETTINGS:USECORRECTION?", _index)),
                "correction use") != 0;
    const int status =
        live::int_reply(_client->scpi_query(vyrn::format("AXIS{}:STAT?", _index)), "axis status");
    // Only the low byte of the reply is kept, as with devices.
    update_status(static_cast<AxisStatus>(static_cast<uint8_t>(status)));

    _client->subscribe_notification(
        QString::fromStdString(vyrn::format("NOT:AXIS{}:UPOSition SMOOTH, 0.000001", _index)),
        [this](const QStringList& words) { on_position_notification(words); });
    if (api > 513)
        _client->subscribe_notification(
            QString::fromStdString(
                vyrn::format("NOT:AXIS{}:UPOSition:NCOR SMOOTH, 0.000001", _index)),
            [this](const QStringList& words) { on_position_not_corrected_notification(words); });
    _client->subscribe_notification(
        QString::fromStdString(vyrn::format("NOT:AXIS{}:STATus 1", _index)),
        [this](const QStringList& words) { on_status_notification(words); });

    if (has_tandem_synchronization()) {
        // The tandem state is read once here, then followed by notification.
        update_tandem_synced(_client->scpi_query(vyrn::format("AXIS{}:STAT:TANDEM:SYNC?", _index)));
        _client->subscribe_notification(
            QString::fromStdString(vyrn::format("NOT:AXIS{}:STATus:TANDEM:SYNC 1", _index)),
            [this](const QStringList& words) { on_tandem_notification(words); });
    }
}

void Axis::on_position_notification(const QStringList& words) {
    if (words.isEmpty())
        return;
    guarded("Position notification of axis", _index,
            [&] { update_position(live::leading_real(first_word(words)).value_or(0.0)); });
}

void Axis::on_position_not_corrected_notification(const QStringList& words) {
    if (words.isEmpty())
        return;
    guarded("Uncorrected position notification of axis", _index, [&] {
        update_position_not_corrected(live::leading_real(first_word(words)).value_or(0.0));
    });
}

void Axis::on_status_notification(const QStringList& words) {
    if (words.isEmpty())
        return;
    guarded("Status notification of axis", _index, [&] {
        // The status arrives as a real number, is truncated, then narrowed to its low byte;
        // anything unreadable gives 0.
        const int value = live::truncated_int(live::leading_real(first_word(words))).value_or(0);
        const auto status = static_cast<AxisStatus>(static_cast<uint8_t>(value));
        // A flood repeats the same status thousands of times a second: the
        // console shows changes only.
        if (status != _status_subject.get_value())
            vyrn::fprintln("status: {} {}", _index, first_word(words));
        // The status is published whether or not it changed; only the console print is filtered.
        update_status(status);
    });
}

void Axis::on_tandem_notification(const QStringList& words) {
    if (words.isEmpty())
        return;
    guarded("Tandem notification of axis", _index,
            [&] { update_tandem_synced(first_word(words)); });
}

// ---------------------------------------------------------------- Group

void Group::update(const std::vector<std::unique_ptr<Axis>>& axes) {
    // A bad index field throws from index_list before either member is changed.
    const std::string reply = _client->scpi_query(vyrn::format("IGRP{}:AXIDXS?", _index));
    vyrn::println("indexes", reply);
    _axis_indexes = index_list(reply, "axis index");
    // Names are resolved against the axes passed in, in the order of the indexes.
    _axis_names = live::names_for_axes_by_index(axes, _axis_indexes);
}
