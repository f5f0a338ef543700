/*
 * Answers the project's device queries and builds its configuration document. The three device
 * filters share one helper that keeps list order and skips null entries. toQJson writes the
 * settings keys first, then the axis, device and group lists. It hands every record the whole
 * project, so a record can look up the others while writing itself.
 */
#include "ProjectState.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "AxisRecord.h"
#include "DeviceRecord.h"
#include "GroupRecord.h"

void ProjectState::add_group() {
    // The new group is held through a shared pointer like every record, so copies of the project
    // made afterwards share it.
    _groups.append(std::make_shared<GroupRecord>());
}

namespace {

// The devices of the list for which the kind predicate holds, in order.
std::vector<std::shared_ptr<DeviceRecord>>
devicesWhere(const QVector<std::shared_ptr<DeviceRecord>>& devices,
             bool (DeviceBase::*isKind)() const) {
    // A null entry is skipped rather than dereferenced, and an empty device list gives an empty
    // result.
    std::vector<std::shared_ptr<DeviceRecord>> out;
    for (const auto& d : devices)
        if (d && (d.get()->*isKind)())
            out.push_back(d);
    return out;
}

} // namespace

std::vector<std::shared_ptr<DeviceRecord>> ProjectState::movable_devices() const {
    return devicesWhere(_devices, &DeviceBase::is_servo);
}

std::vector<std::shared_ptr<DeviceRecord>> ProjectState::syncro_devices() const {
    return devicesWhere(_devices, &DeviceBase::is_scan_device);
}

std::vector<std::shared_ptr<DeviceRecord>> ProjectState::cnc_driver_devices() const {
    return devicesWhere(_devices, &DeviceBase::is_cnc_driver);
}

// Names come out in the same order as cnc_driver_devices, converted with QString::toStdString.
std::vector<std::string> ProjectState::cnc_driver_device_names() const {
    std::vector<std::string> names;
    for (const auto& d : cnc_driver_devices())
        names.push_back(d->name().toStdString());
    return names;
}

QJsonObject ProjectState::toQJson() const {
    QJsonObject doc;
    _currentSettings.setupToQJson(doc);

    QJsonArray axes;
    for (const auto& a : _axes)
        axes.append(a->toQJson(*this));
    doc["axes"] = axes;

    QJsonArray devices;
    for (const auto& d : _devices)
        devices.append(d->toQJson(*this));
    doc["devices"] = devices;

    QJsonArray groups;
    for (const auto& g : _groups)
        groups.append(g->toQJson(*this));
    // The group list goes under "intgroups", the same key the configuration reader takes its
    // groups from.
    doc["intgroups"] = groups;
    return doc;
}

QByteArray ProjectState::toJsonText() const {
    return QJsonDocument(toQJson()).toJson();
}
