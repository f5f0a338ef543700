/*
 * Builds and runs parameter snapshots. snapshotOfLiveDevices copies the live devices and their
 * held catalogue values on the GUI thread, and download refreshes each type-A drive's values
 * through the injected query. devicesJson and snapshotDocument turn the result into the saved
 * document, and storeIntoLiveDevices writes it back. A device type's catalogue is looked up by the
 * type's configuration word.
 */
#include "ParameterSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <vyrn/fprint/fprint.h>
#include <vyrn/print/print.h>
#include <vyrn/util/strings.h>

#include "Device.h"
#include "DeviceBase.h"
#include "ScpiClient.h"
#include "parameter.h"

namespace {

// Null when default_parameters_table has no entry under this type's word; callers then skip the
// device.
const ParametersTable* catalogue(DeviceType type) {
    return default_parameters_table.value(QString::fromStdString(deviceTypeToString(type)),
                                          nullptr);
}

} // namespace

ParameterSnapshot::ParameterSnapshot(std::vector<SnapshotDevice> devices, Query query)
    : _devices(std::move(devices)), _query(std::move(query)) {}

bool ParameterSnapshot::download(const Progress& progress, const Log& log,
                                 const std::atomic<bool>& stop) {
    const size_t n = _devices.size();
    for (size_t k = 0; k < n; ++k) {
        SnapshotDevice& dev = _devices[k];
        const std::string name = dev.name.toStdString();
        if (!hasParameterTable(dev.type)) {
            log(QString::fromStdString(
                vyrn::format("Skip device without parameters {} {}/{}", name, k + 1, n)));
            continue;
        }
        log(QString::fromStdString(
            vyrn::format("Download parameters from device {} {}/{}", name, k + 1, n)));
        const ParametersTable* rows = catalogue(dev.type);
        // A type-A drive without a catalogue entry still logs its download line, but it queries
        // nothing and reports no progress.
        if (!rows)
            continue;
        const int count = rows->size();
        for (int row = 0; row < count; ++row) {
            // Checked before each query, so a stop takes effect within one reply; values already
            // stored stay in dev.params.
            if (stop.load())
                return false;
            const QString& code = rows->at(row).name;
            const std::string reply = vyrn::trim(_query(
                vyrn::format("DEV{}:PARAM? \"{}\"", dev.index, code.toStdString())));
            vyrn::println("PARAM", code.toStdString(), reply);
            dev.params[code] = QString::fromStdString(reply);
            // Progress restarts for each device: with 40 rows the first device reports 2.5, 5, …
            // 100, and the next starts again at 2.5.
            progress(double(row + 1) / double(count) * 100.0);
        }
    }
    return true;
}

QJsonObject ParameterSnapshot::devicesJson() const {
    QJsonArray list;
    for (const SnapshotDevice& dev : _devices) {
        QJsonObject parameters;
        for (auto it = dev.params.cbegin(); it != dev.params.cend(); ++it)
            parameters[it.key()] = it.value();
        // Each device carries its name twice, at the top and inside params, the same shape
        // Device::parametersToQJson builds.
        list.append(QJsonObject{
            {QStringLiteral("name"), dev.name},
            {QStringLiteral("type"), QString::fromStdString(deviceTypeToString(dev.type))},
            {QStringLiteral("params"),
             QJsonObject{{QStringLiteral("name"), dev.name},
                         {QStringLiteral("parameters"), parameters}}},
        });
    }
    return QJsonObject{{QStringLiteral("devices"), list}};
}

QByteArray snapshotDocument(const QJsonObject& config, const QJsonObject& devpar) {
    const QJsonObject doc{{QStringLiteral("config"), config}, {QStringLiteral("devpar"), devpar}};
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

ParameterSnapshot snapshotOfLiveDevices(ScpiClient& client) {
    std::vector<SnapshotDevice> copies;
    int index = 0;
    for (const Device& live : client.devices()) {
        // The index is the position in the client's device table; storeIntoLiveDevices later uses
        // it, together with name and type, to find the device again.
        SnapshotDevice dev{index++, live.name(), live.type(), {}};
        if (const ParametersTable* rows = catalogue(dev.type)) {
            for (const ParameterRecord& row : *rows) {
                const QString value = live.getParamValue(row.name);
                // Empty values are not copied, so a parameter never read stays absent instead of
                // appearing as an empty string.
                if (!value.isEmpty())
                    dev.params[row.name] = value;
            }
        }
        copies.push_back(std::move(dev));
    }
    // The query lambda captures the client by pointer, hence the rule that the client outlive the
    // download.
    ScpiClient* c = &client;
    return ParameterSnapshot(std::move(copies),
                             [c](const std::string& line) { return c->scpi_query(line); });
}

void storeIntoLiveDevices(ScpiClient& client, const std::vector<SnapshotDevice>& devices) {
    std::vector<Device>& live = client.devices();
    for (const SnapshotDevice& dev : devices) {
        if (dev.index < 0 || size_t(dev.index) >= live.size())
            continue;
        Device& target = live[size_t(dev.index)];
        if (target.name() != dev.name || target.type() != dev.type)
            continue;
        // Only the snapshot's keys are written, each one through setParamValue.
        for (auto it = dev.params.cbegin(); it != dev.params.cend(); ++it)
            target.setParamValue(it.key(), it.value());
    }
}
