// A live device: the client-side image of one device the motion server
// reports (a servo drive, a synchronisation device, a simulated drive or the
// CNC driver). The server client builds one per device index on every
// connect, refreshes it, subscribes it to its notifications and drops it when
// the link goes down.
//
// State is published through behaviour subjects (behavior_subject.h): a
// subscriber gets the current value at once, then every later value on the
// publishing thread. The refresh publishes on the client thread before the
// tables are announced; every later publication comes from a notification
// callback on the GUI thread.
//
// Copies and moves share the six subjects (a value published through either
// reaches the subscribers of both) and copy the parameter map, which has a
// lock of its own: the client thread stores parameter replies in it while the
// GUI thread reads it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "model/DeviceBase.h"
#include "behavior_subject.h"
#include "model/status.h"
#include "request.h"

class ScpiClient;

class Device : public DeviceBase {
public:
    // No client, index -1, empty name, type Unknown.
    Device();
    // The table build's form, with the server's name and type texts.
    Device(ScpiClient* client, int index, const std::string& name, const std::string& type);
    Device(ScpiClient* client, int index, const QString& name, DeviceType type);
    Device(const Device& other);
    Device(Device&& other) noexcept;
    Device& operator=(const Device& other);
    Device& operator=(Device&& other) noexcept;
    ~Device();

    int index() const { return _index; }
    ScpiClient* client() const { return _client; }

    // --- observables
    krx::observable<DeviceStatus> status_observable() const {
        return _status_subject.get_observable();
    }
    // -1 while the device is not in alarm.
    krx::observable<int> alarm_observable() const { return _alarm_subject.get_observable(); }
    // Drive pulses.
    krx::observable<int64_t> position_observable() const {
        return _position_subject.get_observable();
    }
    // Axis units.
    krx::observable<double> unit_position_observable() const {
        return _unit_position_subject.get_observable();
    }
    // Both limit subjects carry the same combined value: the left side reads
    // Backward and Both as active, the right side Forward and Both.
    krx::observable<LimitSwitchStatus> left_limit_status_observable() const {
        return _left_limit_status_subject.get_observable();
    }
    krx::observable<LimitSwitchStatus> right_limit_status_observable() const {
        return _right_limit_status_subject.get_observable();
    }

    DeviceStatus status() const { return _status_subject.get_value(); }
    int alarm() const { return _alarm_subject.get_value(); }

    // --- publishers
    // Publishes the status, then the alarm code: for Alarm the reply of
    // "DEV{}:ALM?" on the query link, for every other status -1. Throws when
    // the query fails or its reply does not begin with an integer (the status
    // is published by then, the alarm code not).
    void update_status(DeviceStatus status);
    void update_alarm(int code);
    void update_position(int64_t pulses);
    void update_unit_position(double units);
    // The low 8 bits as a LimitSwitchStatus, on the left subject, then on
    // the right one.
    void update_limit_switch_status(int value);

    // Queries the device's state and subscribes its notifications, in the
    // server's order (status, positions, switch presence, limit state, then
    // the subscriptions); its name is the table build's. Client thread,
    // during the table build. Throws when a query fails or a reply that must
    // be a number is not one.
    void subscribe_to_notifications_and_update_information();

    // --- drive commands: need an API version above 508, else they throw
    // std::runtime_error and send nothing. A target or distance that is not
    // finite throws std::runtime_error too, and nothing is sent.
    void absolute_move(int64_t pulses);
    void absolute_unit_move(double units);
    void relative_move(int64_t pulses);
    void relative_unit_move(double units);
    void stop();
    void setzer();

    // --- servo parameters
    // The stored value text, empty when the name is absent; adds nothing.
    QString getParamValue(const QString& name) const;
    // Adds the entry or replaces its value.
    void setParamValue(const QString& name, const QString& value);
    int getParamValuesCount() const;
    // Only type-A drives have a parameter table.
    bool has_parameter_table() const { return _type == DeviceType::ServoTypeA; }

    // The parameter file: one line per entry in name order, the name, one
    // space, the value and a line feed, all UTF-8. Empty for an empty map.
    QByteArray exportParams() const;
    // Replaces the whole map from a parameter file. A last line without its
    // line feed counts, and one carriage return ending a line is dropped.
    // False, with the map unchanged, when a line has no space, or when a
    // name or value holds a double quote, ";" or a control character (it
    // could not be written back to the drive as one command).
    bool importParams(const QByteArray& data);
    // Replaces the whole map with these names and values: a parameter file
    // already read and checked (check_params_file), stored as it was checked.
    void replaceParams(QMap<QString, QString> table);
    // {"name": <device name>, "parameters": {<name>: <value>, ...}}; prints
    // one console line per entry.
    QJsonObject parametersToQJson() const;
    // Reads every type-A catalogue parameter over the client's query link
    // into this device, under a request's ticket, calling progress(k / n *
    // 100) after the k-th of n replies; any other device type does nothing.
    // The caller keeps the device alive throughout (the client's
    // download_all_parameters is the form for the live tables from other
    // threads). A failed query throws (request::Cancelled once the ticket's
    // session has ended); the values read before it stay.
    void download_all_parameters(std::function<void(double)> progress,
                                 const request::Ticket& ticket);

    bool has_left_limit_switch = false;
    bool has_right_limit_switch = false;

    // The fuzz target of the reply and notification paths drives them
    // without sockets.
    friend struct ScpiLinesProbe;

private:
    // The assignments' common part: everything but the parameter map is
    // taken from other, the map from params, under this device's lock.
    void take_state(const Device& other, QMap<QString, QString> params);
    // The owning client; throws std::runtime_error for a device made
    // without one.
    ScpiClient& server() const;
    // Throws unless the server's API takes drive commands.
    void check_drive_commands() const;
    // The notification callbacks, which run on the GUI thread: a word that is
    // not a number publishes 0, a line without a word publishes nothing, and
    // no exception leaves them. For the status Alarm the code is asked on the
    // client's job thread and published when it comes (-1 when the query
    // fails), unless a newer status came first.
    void on_status_notification(const QStringList& words);
    void on_position_notification(const QStringList& words);
    void on_unit_position_notification(const QStringList& words);
    void on_limit_switch_notification(const QStringList& words);

    ScpiClient* _client = nullptr;
    int _index = -1;
    krx::behavior<DeviceStatus> _status_subject{DeviceStatus::Unknown};
    krx::behavior<int> _alarm_subject{0};
    // The alarm query of the newest status, on the GUI thread: a newer
    // status withdraws it, so a late answer never overwrites a newer state.
    request::Handle _alarm_request;
    krx::behavior<int64_t> _position_subject{0};
    krx::behavior<double> _unit_position_subject{0.0};
    krx::behavior<LimitSwitchStatus> _left_limit_status_subject{LimitSwitchStatus::Unknown};
    krx::behavior<LimitSwitchStatus> _right_limit_status_subject{LimitSwitchStatus::Unknown};
    mutable std::mutex _paramMutex;
    QMap<QString, QString> paramTable;
};

// Queued signals carry devices (and QVector<Device>) between threads.
Q_DECLARE_METATYPE(Device)
