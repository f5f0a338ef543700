// The parameters of all live devices: the bulk download a snapshot runs as
// a request on the job thread, and the snapshot's device-parameter document.
#include "ScpiClient.h"

#include <stdexcept>
#include <utility>

#include <QJsonArray>

#include <vyrn/fprint/fprint.h>

#include "param_download.h"

namespace {

// Thrown whenever _tables.with_device returns false for the generation and index this download
// started with, so the download ends with std::runtime_error instead of writing into tables it did
// not count.
[[noreturn]] void tables_replaced() {
    throw std::runtime_error(
        "parameter download: the live tables were replaced or emptied meanwhile");
}

} // namespace

void ScpiClient::download_all_parameters(std::function<void(double)> progress,
                                         std::function<void(std::string)> log,
                                         const request::Ticket& ticket) {
    // The generation and the device count come from one with_devices call, so the loop works
    // against one snapshot; a later rebuild shows up as a refused with_device, not as a changed
    // count.
    const auto start = _tables.with_devices([](uint64_t gen, const std::vector<Device>& devices) {
        return std::make_pair(gen, devices.size());
    });
    const uint64_t gen = start.first;
    const size_t count = start.second;

    // i + 1 is the 1-based position in the log: with 3 devices the lines end "1/3", "2/3" and
    // "3/3", skipped devices included.
    for (size_t i = 0; i < count; ++i) {
        const int index = static_cast<int>(i);
        std::string name;
        bool hasTable = false;
        // Name and table flag are copied out inside the callback, so the log line and the skip
        // decision below run after the call has returned.
        if (!_tables.with_device(gen, index, [&](Device& d) {
                name = d.name().toStdString();
                hasTable = d.has_parameter_table();
            }))
            tables_replaced();

        if (!hasTable) {
            if (log)
                log(vyrn::format("Skip device without parameters {} {}/{}", name, i + 1, count));
            continue;
        }
        if (log)
            log(vyrn::format("Download parameters from device {} {}/{}", name, i + 1, count));
        // The queries run without the table lock; each reply is stored under
        // it, and only into the tables the download started with.
        params::download_type_a(
            *this, index, progress,
            [&](const QString& param, const QString& value) {
                // A refusal throws from inside the reply callback, so the download stops at the
                // first reply that finds the tables changed.
                if (!_tables.with_device(gen, index,
                                         [&](Device& d) { d.setParamValue(param, value); }))
                    tables_replaced();
            },
            ticket);
    }
}

// Builds {"devices": [{"name", "type", "params"}, ...]} in table order inside a single
// with_devices call; with no devices the array is empty.
QJsonObject ScpiClient::deviceParametersToQJson() const {
    QJsonArray devices;
    _tables.with_devices([&](uint64_t, const std::vector<Device>& all) {
        for (const Device& d : all) {
            QJsonObject element;
            element.insert(QStringLiteral("name"), d.name());
            element.insert(QStringLiteral("type"),
                           QString::fromStdString(deviceTypeToString(d.type())));
            element.insert(QStringLiteral("params"), d.parametersToQJson());
            devices.append(element);
        }
    });
    QJsonObject document;
    document.insert(QStringLiteral("devices"), devices);
    return document;
}
