#include "ParameterSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <vyrn/fprint/fprint.h>
#include <vyrn/print/print.h>
#include <vyrn/util/strings.h>

#include "DeviceBase.h"
#include "parameter.h"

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
        const ParametersTable* rows = default_parameters_table.value(
            QString::fromStdString(deviceTypeToString(dev.type)), nullptr);
        if (!rows)
            continue;
        const int count = rows->size();
        for (int row = 0; row < count; ++row) {
            if (stop.load())
                return false;
            const QString& code = rows->at(row).name;
            const std::string reply = vyrn::trim(_query(
                vyrn::format("DEV{}:PARAM? \"{}\"", dev.index, code.toStdString())));
            vyrn::println("PARAM", code.toStdString(), reply);
            dev.params[code] = QString::fromStdString(reply);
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
