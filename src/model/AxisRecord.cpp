/*
 * Holds behaviour shared by axis records: weak links to drive devices whose expired entries can be
 * pruned, neutral speed and pulse-settings defaults that the variants may override, and the step
 * from a configuration element to the matching axis variant.
 */
#include "AxisRecord.h"

#include <stdexcept>

#include <QVariantMap>

#include "DeviceRecord.h"
#include "ModernApiAxis.h"
#include "OldApiAxis.h"
#include "PulseCalcSettings.h"

void AxisRecord::setLinkedDevices(const std::vector<std::shared_ptr<DeviceRecord>>& linkedDevsIds) {
    std::vector<std::weak_ptr<DeviceRecord>> list(linkedDevsIds.begin(), linkedDevsIds.end());
    _linkedDevs = std::move(list);
}

void AxisRecord::sanitize_linked_devices() {
    std::vector<std::weak_ptr<DeviceRecord>> alive;
    for (const auto& d : _linkedDevs)
        if (!d.expired())
            alive.push_back(d);
    _linkedDevs = std::move(alive);
}

double AxisRecord::defaultRpm() const {
    return 0.0;
}

void AxisRecord::setCalcSettings(const PulseCalcSettings&) {}

const PulseCalcSettings& AxisRecord::calcSettings() const {
    // Every caller gets the same default-constructed settings object, which lives for the whole
    // program, so the returned reference never dangles.
    static const PulseCalcSettings _dummy_ref;
    return _dummy_ref;
}

std::shared_ptr<AxisRecord>
AxisRecord::parse_axis(const QVariant& a, const QVector<std::shared_ptr<DeviceRecord>>& newDevices,
                       const QMap<QString, std::shared_ptr<DeviceRecord>>& devsTable) {
    const QVariantMap axis = a.toMap();
    const QString name = axis.value(QStringLiteral("name")).toString();
    const QString type = axis.value(QStringLiteral("type")).toString();
    // Checked before dispatch, so neither variant parser sees an element without a name or type.
    if (name.isEmpty() || type.isEmpty())
        throw std::runtime_error("axis name or type is empty");
    if (type == QLatin1String("common_axis"))
        return ModernApiAxis::parse(axis, name, newDevices, devsTable);
    return OldApiAxis::parse(axis, name, type, devsTable);
}
