/*
 * Implements the live tables' index-checked lookups and their replacement. install() and the two
 * clear operations change the tables under the lock and advance the generation, so any
 * with_device() or device_of() caller holding an older generation is refused from then on.
 */
#include "LiveTables.h"

#include <stdexcept>

#include <vyrn/print.h>

namespace live {

// Example: four devices and indexes {2, -1, 7, 0} give pointers to devices 2 and 0, in that order.
// The pointers stay valid only until the vector reallocates or is cleared.
std::vector<Device*> devices_for_indexes(std::vector<Device>& devices,
                                         const std::vector<int>& indexes) {
    std::vector<Device*> found;
    for (int i : indexes)
        if (i >= 0 && static_cast<size_t>(i) < devices.size())
            found.push_back(&devices[static_cast<size_t>(i)]);
    return found;
}

std::vector<std::string> names_for_axes_by_index(const std::vector<std::unique_ptr<Axis>>& axes,
                                                 const std::vector<int>& indexes) {
    std::vector<std::string> names;
    for (int i : indexes)
        if (i >= 0 && static_cast<size_t>(i) < axes.size())
            names.push_back(axes[static_cast<size_t>(i)]->name().toStdString());
    return names;
}

} // namespace live

const std::unique_ptr<Axis>& LiveTables::axis(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= _axes.size())
        throw std::out_of_range("axis index out of range");
    return _axes[static_cast<size_t>(index)];
}

int LiveTables::get_device_no(const std::string& name) const {
    const QString wanted = QString::fromStdString(name);
    // Linear search by exact name, so with duplicate names the lowest index wins.
    for (size_t i = 0; i < _devices.size(); ++i)
        if (_devices[i].name() == wanted)
            return static_cast<int>(i);
    return -1;
}

Device* LiveTables::get_device(const std::string& name) {
    const int i = get_device_no(name);
    return i < 0 ? nullptr : &_devices[static_cast<size_t>(i)];
}

void LiveTables::install(LiveTableSet&& fresh) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_devices.empty() || !_axes.empty()) {
        vyrn::println("Live tables replaced before they were emptied; the old objects are kept");
        LiveTableSet old;
        old.devices = std::move(_devices);
        old.axes = std::move(_axes);
        _kept.push_back(std::move(old));
    }
    _devices = std::move(fresh.devices);
    _axes = std::move(fresh.axes);
    _groups = std::move(fresh.groups);
    // Any generation handed out before this line no longer matches, so with_device() and
    // device_of() refuse it.
    ++_generation;
}

void LiveTables::clear_devices_and_axes() {
    std::lock_guard<std::mutex> lock(_mutex);
    // Axes go before devices, because each axis holds a pointer into the device table.
    _axes.clear();
    _devices.clear();
    ++_generation;
}

void LiveTables::clear_all() {
    std::lock_guard<std::mutex> lock(_mutex);
    _axes.clear();
    _devices.clear();
    _groups.clear();
    ++_generation;
}
