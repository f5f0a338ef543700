// The server client's live tables: the build on the client thread, the
// hand-over to the GUI thread that owns them, their emptying, and the
// accessors. See LiveTables.h for who may touch what.
#include "ScpiClient.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <vyrn/fprint/fprint.h>
#include <vyrn/util/strings.h>

#include "reply_numbers.h"
#include "model/util.h"

namespace {

bool on_gui_thread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void ScpiClient::on_gui_thread_do(std::function<void(ScpiClient&)> work) {
    if (on_gui_thread()) {
        work(*this);
        return;
    }
    const QPointer<ScpiClient> self(this);
    dispatchToMainThread([self, work = std::move(work)] {
        if (self)
            work(*self);
    });
}

void ScpiClient::forget_notifications() {
    // The callbacks end outside the lock: whatever they hold may unsubscribe
    // as it goes.
    std::map<std::string, quelt::multiple_function<QStringList>> gone;
    std::lock_guard<std::mutex> lock(_notifyMutex);
    gone.swap(notify_callbacks);
}

void ScpiClient::clearLiveTables() {
    // The registry first: from here on no notification reaches the objects
    // about to go, and a call already posted finds its key gone.
    forget_notifications();
    _builtAxes = 0;
    on_gui_thread_do([](ScpiClient& c) { c._tables.clear_devices_and_axes(); });
}

void ScpiClient::scpi_client_connected_slot() {
    const int deviceCount = live::int_reply(scpi_query("SYST:DEVSTOTAL?"), "device count");
    const int axisCount = live::int_reply(scpi_query("SYST:AXESTOTAL?"), "axis count");
    forget_notifications();
    _builtAxes = 0;
    on_gui_thread_do([](ScpiClient& c) { c._tables.clear_all(); });

    auto fresh = std::make_shared<LiveTableSet>();
    try {
        for (int i = 0; i < deviceCount; ++i) {
            const std::string name = scpi_query(vyrn::format("DEV{}:IDN?", i));
            const std::string type = scpi_query(vyrn::format("DEV{}:TYPE?", i));
            fresh->devices.emplace_back(this, i, name, type);
        }
        for (int i = 0; i < axisCount; ++i) {
            const std::string name = scpi_query(vyrn::format("AXIS{}:STAT:IDN?", i));
            fresh->axes.push_back(std::make_unique<Axis>(this, i, name));
            std::vector<int> indexes;
            for (const std::string& field :
                 vyrn::split(scpi_query(vyrn::format("AXIS{}:STAT:DEVS?", i)), ','))
                indexes.push_back(live::int_reply(field, "device index"));
            fresh->axes.back()->setLinkedDevices(
                live::devices_for_indexes(fresh->devices, indexes));
        }
        if (api_version() > 515) {
            const int groupCount = live::int_reply(scpi_query("SYST:IGRPSTOTAL?"), "group count");
            for (int i = 0; i < groupCount; ++i) {
                fresh->groups.emplace_back(this, i, scpi_query(vyrn::format("IGRP{}:IDN?", i)));
                fresh->groups.back().update(fresh->axes);
            }
        }
        connect_axes_and_devices_to_notications(*fresh);
    } catch (...) {
        // Callbacks of the half-built objects may be registered, or running
        // on the GUI thread right now: the registry goes first, and the
        // objects are freed on the GUI thread, after any call posted before.
        forget_notifications();
        if (!on_gui_thread())
            // The posted call holds the only reference from here on.
            dispatchToMainThread([doomed = std::move(fresh)] {});
        throw;
    }
    _builtAxes = static_cast<int>(fresh->axes.size());
    on_gui_thread_do(
        [fresh = std::move(fresh)](ScpiClient& c) { c._tables.install(std::move(*fresh)); });
    // Receivers on the GUI thread get this after the hand-over above.
    emit tables_inited();
}

void ScpiClient::connect_axes_and_devices_to_notications(LiveTableSet& tables) {
    for (const std::unique_ptr<Axis>& axis : tables.axes)
        axis->subscribe_to_notifications_and_update_information();
    for (Device& device : tables.devices)
        device.subscribe_to_notifications_and_update_information();
}

int ScpiClient::liveAxisCount() const {
    return _builtAxes;
}

void ScpiClient::storeDeviceParam(int dev, const QString& name, const QString& value) {
    // Pending parameter queries are dropped whenever a new build starts, so
    // a reply always belongs to the tables in place now (or to ones already
    // emptied, which the index test refuses).
    _tables.with_device(_tables.generation(), dev,
                        [&](Device& d) { d.setParamValue(name, value); });
}

std::vector<Device*> ScpiClient::indexes_to_device_vector(const std::vector<int>& indexes) {
    return live::devices_for_indexes(_tables.devices(), indexes);
}

std::vector<Device*> ScpiClient::get_devices_for_indexes(const std::vector<int>& indexes) {
    return live::devices_for_indexes(_tables.devices(), indexes);
}

std::vector<std::string>
ScpiClient::names_for_axes_by_index(const std::vector<int>& indexes) const {
    return live::names_for_axes_by_index(_tables.axes(), indexes);
}
