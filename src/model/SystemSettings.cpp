/*
 * Writes the settings block into the document root, turning serial port numbers into device paths
 * and zero TCP ports into their defaults.
 */
#include "SystemSettings.h"

#include <QJsonArray>

namespace {

QString serialPath(unsigned port) {
    return QStringLiteral("/dev/ttyS%1").arg(port);
}

} // namespace

void SystemSettings::setupToQJson(QJsonObject& json) const {
    // Any level other than 1 or 2 is written as debug.
    switch (logLevel) {
    case 1:
        json["loglevel"] = "info";
        break;
    case 2:
        json["loglevel"] = "trace";
        break;
    default:
        json["loglevel"] = "debug";
        break;
    }

    json["idn"] = QJsonArray{manufacturer, model, serial, version};

    QJsonObject paths;
    paths["mrs"] = serialPath(devicePort);
    paths["drv"] = serialPath(syncPort);
    // Port 4 means unused, so laserPort 4 writes no "laser" key, while devicePort 3 writes
    // "/dev/ttyS3".
    if (laserPort != 4)
        paths["laser"] = serialPath(laserPort);
    if (canPort != 4)
        paths["can"] = serialPath(canPort);
    json["paths"] = paths;

    QJsonObject ports;
    // A zero port is written as its default, e.g. scpiPort 0 gives 5025.
    ports["scpi"] = scpiPort ? int(scpiPort) : 5025;
    ports["ncpi"] = ncpiPort ? int(ncpiPort) : 5026;
    ports["data"] = dataPort ? int(dataPort) : 5802;
    json["ports"] = ports;
}
