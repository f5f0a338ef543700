#include "ProjectState.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "AxisRecord.h"
#include "DeviceRecord.h"
#include "GroupRecord.h"

void ProjectState::add_group() {
    _groups.append(std::make_shared<GroupRecord>());
}

std::vector<std::string> ProjectState::cnc_driver_device_names() const {
    std::vector<std::string> names;
    for (const auto& d : _devices)
        if (d && d->is_cnc_driver())
            names.push_back(d->name().toStdString());
    return names;
}

namespace {

template <typename Pred>
std::vector<std::shared_ptr<DeviceRecord>>
devicesWhere(const QVector<std::shared_ptr<DeviceRecord>>& devices, Pred pred) {
    std::vector<std::shared_ptr<DeviceRecord>> out;
    for (const auto& d : devices)
        if (d && pred(*d))
            out.push_back(d);
    return out;
}

} // namespace

std::vector<std::shared_ptr<DeviceRecord>> ProjectState::movable_devices() const {
    return devicesWhere(_devices, [](const DeviceRecord& d) { return d.is_servo(); });
}

std::vector<std::shared_ptr<DeviceRecord>> ProjectState::syncro_devices() const {
    return devicesWhere(_devices, [](const DeviceRecord& d) { return d.is_scan_device(); });
}

std::vector<std::shared_ptr<DeviceRecord>> ProjectState::cnc_driver_devices() const {
    return devicesWhere(_devices, [](const DeviceRecord& d) { return d.is_cnc_driver(); });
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
    doc["intgroups"] = groups;
    return doc;
}

QByteArray ProjectState::toJsonText() const {
    return QJsonDocument(toQJson()).toJson();
}
