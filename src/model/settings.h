// The engineer's preferences: controller address and ports, interface
// language, velocity unit, gear-calculator options, the folder of the last
// configuration file and the controller account's SSH password. Held as text,
// read once on first use, written on save() to a file only its owner can
// read.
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

    // The password of the controller account that the provisioning dialogs
    // log in with (and give to sudo).
    QString sshPassword() const;
    void setSshPassword(QString password);

    // The OpenSSH known-hosts file beside the preferences file, where the
    // controller's host key is stored on first use; its folder is made.
    static QString knownHostsFile();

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
