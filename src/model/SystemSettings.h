// The controller-side settings block of the configuration: the motion
// server's TCP ports, the serial ports of the devices, the log level and the
// identification strings.
#pragma once

#include <cstdint>

#include <QJsonObject>
#include <QMetaType>
#include <QString>

class SystemSettings {
public:
    SystemSettings() = default;
    SystemSettings(const SystemSettings&) = default;
    SystemSettings(SystemSettings&&) = default;
    SystemSettings& operator=(const SystemSettings&) = default;
    SystemSettings& operator=(SystemSettings&&) = default;

    // Adds "loglevel", "idn", "paths" and "ports" to the document object.
    void setupToQJson(QJsonObject& json) const;

    uint16_t ncpiPort = 5026;
    uint16_t scpiPort = 5025;
    uint16_t dataPort = 5802;
    // Serial port N is "/dev/ttyS<N>"; 4 for the laser and CAN means unused.
    uint8_t devicePort = 3;
    uint8_t laserPort = 4;
    uint8_t syncPort = 2;
    uint8_t canPort = 4;
    // 0 debug, 1 info, 2 trace.
    uint8_t logLevel = 0;
    QString manufacturer = QStringLiteral("VELLANCE");
    QString model = QStringLiteral("kvn700");
    QString serial = QStringLiteral("ZMT0590_kq410");
    QString version = QStringLiteral("1.2.1");
};

Q_DECLARE_METATYPE(SystemSettings)
