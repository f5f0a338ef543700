// The server client's live tables: devices, axes and interpolation groups,
// in the server's index order.
//
// Ownership and threads:
//  - The GUI thread owns the tables. It reads them without a lock (the
//    accessors hand out references and plain pointers, as the tabs expect)
//    and is the only thread that changes them: install() and the clear
//    operations, each under the table lock and each giving a new generation.
//  - The table build runs on the client thread and fills a LiveTableSet of
//    its own; the finished set is moved in by install() on the GUI thread, so
//    the axes' device pointers and the notification callbacks, which point
//    into its elements, stay valid.
//  - Other threads (the client thread storing a parameter reply, the
//    snapshot's worker) reach a device only through with_device(), under the
//    lock, which is never held across a blocking query. They pass the
//    generation they started from and are refused once the tables have been
//    replaced or emptied, so they never write into newer tables.
//  - Whoever empties the tables first empties the notification registry, so
//    no callback outlives its object; install() therefore only ever replaces
//    emptied device and axis tables.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Axis.h"
#include "Device.h"
#include "Group.h"

struct LiveTableSet {
    std::vector<Device> devices;
    std::vector<std::unique_ptr<Axis>> axes;
    std::vector<Group> groups;
};

namespace live {

// For each index in order, the device at that index; indexes below 0 or not
// below the table's size are skipped.
std::vector<Device*> devices_for_indexes(std::vector<Device>& devices,
                                         const std::vector<int>& indexes);
// For each index in order, the name of the axis at that index; indexes
// outside the table are skipped.
std::vector<std::string> names_for_axes_by_index(const std::vector<std::unique_ptr<Axis>>& axes,
                                                 const std::vector<int>& indexes);

} // namespace live

class LiveTables {
public:
    LiveTables() = default;
    LiveTables(const LiveTables&) = delete;
    LiveTables& operator=(const LiveTables&) = delete;

    // --- GUI thread: reading
    std::vector<Device>& devices() { return _devices; }
    const std::vector<std::unique_ptr<Axis>>& axes() const { return _axes; }
    std::vector<Group>& groups() { return _groups; }
    // No index test: the caller keeps the index below the size.
    Device& dev(int index) { return _devices[static_cast<size_t>(index)]; }
    Device* device(size_t index) { return &_devices[index]; }
    Group* group(size_t index) { return &_groups[index]; }
    // Throws std::out_of_range("axis index out of range") outside the table.
    const std::unique_ptr<Axis>& axis(int index) const;
    // The first device whose name equals the text exactly: its index, or -1;
    // the device, or null.
    int get_device_no(const std::string& name) const;
    Device* get_device(const std::string& name);

    // The device at index while the tables are still of generation gen;
    // null once they have been replaced or emptied, or outside the table.
    // GUI thread (the only one that changes the tables).
    Device* device_of(uint64_t gen, int index) {
        if (gen != _generation.load() || index < 0 || static_cast<size_t>(index) >= _devices.size())
            return nullptr;
        return &_devices[static_cast<size_t>(index)];
    }

    // --- GUI thread: changing
    // Moves the fresh tables in. The device and axis tables must be empty
    // by then (the build empties them first); should they not be, the old
    // objects are kept alive instead of freed under callbacks that may
    // still point at them, and a console line says so.
    void install(LiveTableSet&& fresh);
    // Axes first, then devices; the groups stay.
    void clear_devices_and_axes();
    void clear_all();

    // --- any thread
    uint64_t generation() const { return _generation.load(); }
    // Runs fn(Device&) under the table lock when the tables are still of
    // generation `gen` and `index` is inside the device table; false, and fn
    // not run, otherwise. fn must not block.
    template <typename Fn> bool with_device(uint64_t gen, int index, Fn&& fn) {
        std::lock_guard<std::mutex> lock(_mutex);
        if (gen != _generation.load() || index < 0 || static_cast<size_t>(index) >= _devices.size())
            return false;
        std::forward<Fn>(fn)(_devices[static_cast<size_t>(index)]);
        return true;
    }
    // Runs fn(generation, const std::vector<Device>&) under the table lock.
    template <typename Fn> auto with_devices(Fn&& fn) const {
        std::lock_guard<std::mutex> lock(_mutex);
        return std::forward<Fn>(fn)(_generation.load(),
                                    static_cast<const std::vector<Device>&>(_devices));
    }

private:
    mutable std::mutex _mutex;
    std::atomic<uint64_t> _generation{0};
    std::vector<Device> _devices;
    std::vector<std::unique_ptr<Axis>> _axes;
    std::vector<Group> _groups;
    // Objects that install() found still in place; see there.
    std::vector<LiveTableSet> _kept;
};
