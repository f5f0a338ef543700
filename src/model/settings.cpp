/*
 * Keeps every preference as text in one hash of key to string. The constructor fills it with
 * defaults, and load(), run once by instance(), overwrites each entry from the QSettings store's
 * "conf" group. The typed getters convert that text on each call: port() parses a decimal number
 * and flag() compares with "true". The setters only change the hash, and nothing reaches the store
 * until save() writes every entry back.
 */
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kOrganisation[] = "Kestrum";
const char kApplication[] = "settings";
const char kGroup[] = "conf";

} // namespace

std::string defaultLanguage() {
    return "ru";
}

Settings* Settings::_instance = nullptr;

Settings::Settings() {
    set_defaults();
}

// Defaults come first and load() second, so a key missing from the store still has a value after
// the first call.
Settings* Settings::instance() {
    if (!_instance) {
        _instance = new Settings();
        _instance->load();
    }
    return _instance;
}

// These keys are the only ones load() and save() touch, because both walk this hash: a key stored
// on disk but absent here is never read.
void Settings::set_defaults() {
    settings = QHash<QString, QString>{
        {"language", QString::fromStdString(defaultLanguage())},
        {"ipaddress", "127.000.000.001"},
        {"daemon", "27015"},
        {"tempctrl", "27016"},
        {"tolvark", "5025"},
        {"tolvark_ncpi", "5026"},
        {"configPath", ""},
        {"protobuf", "5800"},
        {"velocityUnitType", "rpm"},
        {"manual_mechanical_gear", "false"},
        {"link_mechanical_gear", "true"},
        {"ssh_password", "qzplow"},
    };
}

void Settings::load() {
    QSettings store(kOrganisation, kApplication);
    store.beginGroup(kGroup);
    // The current default is the fallback, so a key absent from the store keeps it; whatever is
    // stored is turned into a string.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        it.value() = store.value(it.key(), it.value()).toString();
    store.endGroup();
    // Any stored unit other than the two known ones, including an empty one, is replaced by "rpm"
    // before anything reads it.
    const QString unit = settings.value(QStringLiteral("velocityUnitType"));
    if (unit != "rpm" && unit != "ups")
        settings["velocityUnitType"] = "rpm";
}

void Settings::save() {
    QSettings store(kOrganisation, kApplication);
    // The file holds the controller's password. Qt writes it through a new
    // file that takes the old one's mode, so the first save makes an empty
    // owner-only file first: no moment with a file others can read.
    const QByteArray path = QFile::encodeName(store.fileName());
    // The folder must exist first, since open() with O_CREAT does not make missing folders.
    QDir().mkpath(QFileInfo(store.fileName()).absolutePath());
    // O_EXCL makes the open fail when the file already exists, so an existing file is left
    // untouched and only a missing one is created empty with mode 0600; a failure here is ignored
    // and the save goes on.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    store.beginGroup(kGroup);
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        store.setValue(it.key(), it.value());
    store.endGroup();
    store.sync();
    // Applied after sync() as well, so a file that already existed with a wider mode is also
    // narrowed to owner read and write.
    QFile::setPermissions(store.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString Settings::text(const char* key) const {
    return settings.value(key);
}

uint16_t Settings::port(const char* key) const {
    // Text that is not a decimal number gives 0, and the value is masked to its low 16 bits:
    // "70000" gives 70000 & 0xFFFF = 4464.
    return static_cast<uint16_t>(settings.value(key).toUInt(nullptr, 10) & 0xFFFFu);
}

bool Settings::flag(const char* key) const {
    // Only the exact text "true" counts, so "True" or "1" read as false.
    return settings.value(key) == "true";
}

std::string Settings::language() const {
    return text("language").toStdString();
}
void Settings::setLanguage(std::string lang) {
    settings["language"] = QString::fromStdString(lang);
}

QString Settings::ipaddress() const {
    return text("ipaddress");
}
void Settings::setIpAddress(QString ip) {
    settings["ipaddress"] = ip;
}

uint16_t Settings::daemonPort() const {
    return port("daemon");
}
QString Settings::daemonPort_asString() const {
    return text("daemon");
}
void Settings::setDaemonPort(QString port) {
    settings["daemon"] = port;
}

uint16_t Settings::tempCtrlPort() const {
    return port("tempctrl");
}
QString Settings::tempCtrlPort_asString() const {
    return text("tempctrl");
}
void Settings::setTempCtrlPort(QString port) {
    settings["tempctrl"] = port;
}

uint16_t Settings::tolvarkPort() const {
    return port("tolvark");
}
QString Settings::tolvarkPort_asString() const {
    return text("tolvark");
}
void Settings::setTolvarkPort(QString port) {
    settings["tolvark"] = port;
}

uint16_t Settings::tolvarkNcpiPort() const {
    return port("tolvark_ncpi");
}
QString Settings::tolvarkNcpiPort_asString() const {
    return text("tolvark_ncpi");
}
void Settings::setTolvarkNcpiPort(QString port) {
    settings["tolvark_ncpi"] = port;
}

uint16_t Settings::protobufPort() const {
    return port("protobuf");
}
QString Settings::protobufPort_asString() const {
    return text("protobuf");
}
void Settings::setProtobufPort(QString port) {
    settings["protobuf"] = port;
}

QString Settings::configPath() const {
    return text("configPath");
}
void Settings::setConfigPath(QString path) {
    settings["configPath"] = path;
}

QString Settings::velocityUnitType() const {
    return text("velocityUnitType");
}
void Settings::setVelocityUnitType(QString unit) {
    settings["velocityUnitType"] = unit;
}

bool Settings::manualMechanicalGear() const {
    return flag("manual_mechanical_gear");
}
void Settings::setManualMechanicalGear(bool on) {
    // Written as the very words flag() compares against, so the value reads back unchanged.
    settings["manual_mechanical_gear"] = on ? "true" : "false";
}

bool Settings::linksMechanicalGear() const {
    return flag("link_mechanical_gear");
}
void Settings::setLinksMechanicalGear(bool on) {
    settings["link_mechanical_gear"] = on ? "true" : "false";
}

QString Settings::sshPassword() const {
    return text("ssh_password");
}
void Settings::setSshPassword(QString password) {
    settings["ssh_password"] = password;
}

// Static and independent of the instance: it opens its own QSettings only to find the preferences
// file's folder.
QString Settings::knownHostsFile() {
    const QString folder =
        QFileInfo(QSettings(kOrganisation, kApplication).fileName()).absolutePath();
    QDir().mkpath(folder);
    return folder + "/known_hosts";
}
