// The project being edited: device, axis and interpolation-group records and
// the controller settings block, and its configuration document form.
//
// Copies share the records (the lists hold shared pointers). A whole project
// can be built off to the side and swapped in at once: parse a document into
// a fresh ProjectState (on any thread), hand it to the owner's thread and
// swap() or move-assign it into the held project there. The held project is
// then never seen half-read.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QJsonObject>
#include <QVector>

#include "SystemSettings.h"

class AxisRecord;
class DeviceRecord;
class GroupRecord;

class ProjectState {
public:
    ProjectState() = default;
    ProjectState(const ProjectState&) = default;
    ProjectState(ProjectState&&) noexcept = default;
    ProjectState& operator=(const ProjectState&) = default;
    ProjectState& operator=(ProjectState&&) noexcept = default;
    ~ProjectState() = default;

    void swap(ProjectState& other) noexcept {
        _devices.swap(other._devices);
        _groups.swap(other._groups);
        _axes.swap(other._axes);
        std::swap(_currentSettings, other._currentSettings);
    }

    QVector<std::shared_ptr<DeviceRecord>>& devices() { return _devices; }
    const QVector<std::shared_ptr<DeviceRecord>>& devices() const { return _devices; }
    QVector<std::shared_ptr<GroupRecord>>& groups() { return _groups; }
    const QVector<std::shared_ptr<GroupRecord>>& groups() const { return _groups; }
    QVector<std::shared_ptr<AxisRecord>>& axes() { return _axes; }
    const QVector<std::shared_ptr<AxisRecord>>& axes() const { return _axes; }
    SystemSettings& system_settings() { return _currentSettings; }
    const SystemSettings& system_settings() const { return _currentSettings; }

    void set_devices(const QVector<std::shared_ptr<DeviceRecord>>& devices) { _devices = devices; }
    void set_groups(const QVector<std::shared_ptr<GroupRecord>>& groups) { _groups = groups; }
    void set_axes(const QVector<std::shared_ptr<AxisRecord>>& axes) { _axes = axes; }
    void set_system_settings(const SystemSettings& settings) { _currentSettings = settings; }

    // Appends a default group ("unnamed", kind Unknown).
    void add_group();

    std::vector<std::string> cnc_driver_device_names() const;
    std::vector<std::shared_ptr<DeviceRecord>> movable_devices() const;
    std::vector<std::shared_ptr<DeviceRecord>> syncro_devices() const;
    std::vector<std::shared_ptr<DeviceRecord>> cnc_driver_devices() const;

    // The document. Throws std::runtime_error when a modern-API axis has no
    // live CNC driver (the text names the axis); no document is made then.
    QJsonObject toQJson() const;
    // The document as Qt's indented JSON text (keys sorted). Throws as toQJson.
    QByteArray toJsonText() const;

private:
    QVector<std::shared_ptr<DeviceRecord>> _devices;
    QVector<std::shared_ptr<GroupRecord>> _groups;
    QVector<std::shared_ptr<AxisRecord>> _axes;
    SystemSettings _currentSettings;
};

inline void swap(ProjectState& a, ProjectState& b) noexcept {
    a.swap(b);
}
