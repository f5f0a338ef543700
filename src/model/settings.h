// The engineer's preferences: controller address and ports, interface
// language, velocity unit, gear-calculator options and the folder of the last
// configuration file. Held as text, read once on first use, written on save().
#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <string>

std::string defaultLanguage();

class Settings {
public:
    static Settings* instance();

    void set_defaults();
    void load();
    void save();

    std::string language() const;
    void setLanguage(std::string lang);

    QString ipaddress() const;
    void setIpAddress(QString ip);

    uint16_t daemonPort() const;
    QString daemonPort_asString() const;
    void setDaemonPort(QString port);

    uint16_t tempCtrlPort() const;
    QString tempCtrlPort_asString() const;
    void setTempCtrlPort(QString port);

    uint16_t tolvarkPort() const;
    QString tolvarkPort_asString() const;
    void setTolvarkPort(QString port);

    uint16_t tolvarkNcpiPort() const;
    QString tolvarkNcpiPort_asString() const;
    void setTolvarkNcpiPort(QString port);

    uint16_t protobufPort() const;
    QString protobufPort_asString() const;
    void setProtobufPort(QString port);

    QString configPath() const;
    void setConfigPath(QString path);

    QString velocityUnitType() const;
    void setVelocityUnitType(QString unit);

    bool manualMechanicalGear() const;
    void setManualMechanicalGear(bool on);

    bool linksMechanicalGear() const;
    void setLinksMechanicalGear(bool on);

private:
    Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    QString text(const char* key) const;
    uint16_t port(const char* key) const;
    bool flag(const char* key) const;

    QHash<QString, QString> settings;
    static Settings* _instance;
};
