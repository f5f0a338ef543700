// A live axis: the client-side image of one axis the motion server reports.
// The server client builds one per axis index on every connect, links it to
// its live devices, refreshes and subscribes it, and drops it when the link
// goes down. It publishes its status, corrected and uncorrected position and,
// for tandem axes, whether the tandem is synchronised, through behaviour
// subjects (behavior_subject.h); the refresh publishes on the client thread
// before the tables are announced, notification callbacks on the GUI thread.
#pragma once

#include <string>
#include <vector>

#include <QStringList>

#include "model/AxisBase.h"
#include "behavior_subject.h"
#include "model/status.h"

class Device;
class PulseCalcSettings;
class ScpiClient;

class Axis : public AxisBase {
public:
    // Name set, type Unknown, moving interface None; talks to nobody.
    Axis(ScpiClient* client, int index, std::string name);
    Axis(const Axis&) = delete;
    Axis& operator=(const Axis&) = delete;
    virtual ~Axis();

    int index() const { return _index; }
    ScpiClient* client() const { return _client; }

    AxisMotion motionType() const { return _motionType; }
    void setMotionType(const AxisMotion& motion) { _motionType = motion; }

    // Pointers into the device table the axis was built with.
    std::vector<Device*> linked_devices() const { return _linkedDevs; }
    void setLinkedDevices(const std::vector<Device*>& devices) { _linkedDevs = devices; }
    // The linked devices that are servos, in list order.
    std::vector<Device*> linked_servos() const;

    // API above 509, type Common and moving interface HelixTandem.
    bool has_tandem_synchronization() const;
    bool used_not_corrected_position_notify() const { return _used_not_corrected_position_notify; }

    krx::observable<AxisStatus> status_observable() const {
        return _status_subject.get_observable();
    }
    krx::observable<double> position_observable() const {
        return _position_subject.get_observable();
    }
    krx::observable<double> position_not_corrected_observable() const {
        return _position_not_corrected_subject.get_observable();
    }
    krx::observable<bool> tandem_synced_observable() const {
        return _is_tandem_synced_subject.get_observable();
    }

    void update_status(AxisStatus status);
    void update_position(double position);
    void update_position_not_corrected(double position);
    // The text's leading base-10 integer, true when not 0. Throws
    // std::runtime_error, publishing nothing, when the text does not begin
    // with an integer.
    void update_tandem_synced(const std::string& text);

    // Queries the axis's type, correction use and status and subscribes its
    // notifications, in the server's order; its name and linked devices are
    // the table build's. Client thread, during the table build. Throws when
    // a query fails or a reply that must be a number is not one.
    void subscribe_to_notifications_and_update_information();

    // A live axis has no configuration: fixed answers.
    virtual double defaultRpm() const;
    virtual void setCalcSettings(const PulseCalcSettings& settings);
    virtual const PulseCalcSettings& calcSettings() const;

    // The fuzz target of the reply and notification paths drives them
    // without sockets.
    friend struct ScpiLinesProbe;

private:
    // Notification callbacks (GUI thread): a word that is not a number
    // publishes 0, a line without a word publishes nothing, and no exception
    // leaves them.
    void on_position_notification(const QStringList& words);
    void on_position_not_corrected_notification(const QStringList& words);
    void on_status_notification(const QStringList& words);
    void on_tandem_notification(const QStringList& words);

    ScpiClient* _client;
    int _index;
    AxisMotion _motionType = AxisMotion::Linear;
    std::vector<Device*> _linkedDevs;
    bool _used_not_corrected_position_notify = false;
    krx::behavior<AxisStatus> _status_subject{AxisStatus::Unknown};
    krx::behavior<double> _position_subject{0.0};
    krx::behavior<double> _position_not_corrected_subject{0.0};
    krx::behavior<bool> _is_tandem_synced_subject{false};
};
