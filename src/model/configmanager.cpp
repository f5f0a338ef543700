#include "configmanager.h"

#include <stdexcept>

#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <vyrn/print.h>

#include "AxisRecord.h"
#include "DeviceRecord.h"
#include "GroupRecord.h"
#include "ProjectState.h"

QJsonParseError ConfigManager::cfgLastError{};

QJsonParseError ConfigManager::getCfgLastJsonError() {
    return cfgLastError;
}

namespace {

// A serial device path names its port by its last digit: "/dev/ttyS3" is 3.
// No usable digit means port 4 (none).
int parse_serial_port(QVariant v) {
    const QString text = v.toString();
    if (text.isEmpty())
        return 4;
    bool ok = false;
    const int digit = QString(text.back()).toInt(&ok, 10);
    return ok ? digit : 4;
}

// Reads a TCP port of "ports"; keeps the current value when it is unusable.
// An optional port that is absent keeps its default without a message.
enum class PortKey { Required, Optional };
void readPort(const QVariantMap& ports, const char* key, uint16_t& port,
              PortKey kind = PortKey::Required) {
    const QString name = QString::fromLatin1(key);
    if (kind == PortKey::Optional && !ports.contains(name))
        return;
    bool ok = false;
    const int value = ports.value(name).toInt(&ok);
    if (ok)
        port = uint16_t(value);
    else
        vyrn::println(std::string("Error while parsing ") + key + " port");
}

} // namespace

QString ConfigManager::removeTrailingCommas(const QString& instr) {
    static const QRegularExpression trailing(QStringLiteral(",[\\t \\r\\n]*[}\\]]"));
    QString text = instr;
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch m = trailing.match(text, from);
        if (!m.hasMatch())
            break;
        const int comma = m.capturedStart();
        text.remove(comma, 1);
        // Nothing before the removed comma changed, except that a comma
        // standing before it (with only blanks between) may now match too.
        from = comma;
        while (from > 0) {
            const QChar c = text.at(from - 1);
            if (c != ',' && c != ' ' && c != '\t' && c != '\r' && c != '\n')
                break;
            --from;
        }
    }
    return text;
}

QJsonParseError::ParseError ConfigManager::parseJsonDevConfig(const QByteArray& cfg,
                                                              ProjectState& state) {
    QVector<std::shared_ptr<DeviceRecord>> devices;
    QVector<std::shared_ptr<AxisRecord>> axes;
    QVector<std::shared_ptr<GroupRecord>> groups;
    QMap<QString, std::shared_ptr<DeviceRecord>> devsTable;
    SystemSettings settings;

    const int zero = cfg.indexOf('\0');
    const QString cleaned =
        removeTrailingCommas(QString::fromUtf8(zero < 0 ? cfg : cfg.left(zero)));
    vyrn::println(cleaned.toStdString());

    // Qt rejects an empty text too: the project then stays as it was.
    const QJsonDocument doc = QJsonDocument::fromJson(cleaned.toUtf8(), &cfgLastError);
    if (cfgLastError.error != QJsonParseError::NoError)
        return cfgLastError.error;

    // An unusable document reads as an empty one: every setting below keeps
    // its default and no record is read.
    const QVariantMap root = doc.object().toVariantMap();
    if (root.isEmpty()) {
        cfgLastError.error = QJsonParseError::MissingObject;
        vyrn::println("[DEBUG] Parsing trouble");
    }

    const QString level = root.value("loglevel").toString();
    if (level == QLatin1String("info"))
        settings.logLevel = 1;
    else if (level == QLatin1String("trace"))
        settings.logLevel = 2;
    else
        settings.logLevel = 0;

    const QVariant idn = root.value("idn");
    QStringList items;
    for (const QVariant& v : idn.toList())
        items.append(v.toString());
    if (items.isEmpty() && !idn.toString().isEmpty())
        items = idn.toString().split(',');
    if (items.isEmpty()) {
        vyrn::println("Error while parsing idn");
    } else {
        // Fewer than four items set what they hold; the rest keep defaults.
        QString* const fields[] = {&settings.manufacturer, &settings.model, &settings.serial,
                                   &settings.version};
        for (int i = 0; i < 4 && i < items.size(); ++i)
            *fields[i] = items.at(i);
    }

    const QVariantMap paths = root.value("paths").toMap();
    if (paths.isEmpty()) {
        vyrn::println("Error while parsing paths");
    } else {
        // The writer says "laser"; older documents say "lazer".
        const QVariant laser =
            paths.contains("laser") ? paths.value("laser") : paths.value("lazer");
        settings.laserPort = uint8_t(parse_serial_port(laser));
        settings.devicePort = uint8_t(parse_serial_port(paths.value("mrs")));
        settings.syncPort = uint8_t(parse_serial_port(paths.value("drv")));
        settings.canPort = uint8_t(parse_serial_port(paths.value("can")));
    }

    const QVariantMap ports = root.value("ports").toMap();
    if (ports.isEmpty()) {
        vyrn::println("Error while parsing ports");
    } else {
        readPort(ports, "scpi", settings.scpiPort);
        readPort(ports, "ncpi", settings.ncpiPort);
        // Older documents have no data port.
        readPort(ports, "data", settings.dataPort, PortKey::Optional);
    }

    for (const QVariant& element : root.value("devices").toList()) {
        try {
            auto dev = std::make_shared<DeviceRecord>(DeviceRecord::parse_device(element));
            devsTable[dev->name()] = dev;
            devices.append(dev);
        } catch (const std::runtime_error& e) {
            vyrn::fprintln("Error while parsing device: {}", e.what());
        }
    }

    for (const QVariant& element : root.value("axes").toList()) {
        try {
            axes.append(AxisRecord::parse_axis(element, devices, devsTable));
        } catch (const std::runtime_error& e) {
            vyrn::fprintln("Error while parsing axis: {}", e.what());
        }
    }

    for (const QVariant& element : root.value("intgroups").toList()) {
        try {
            groups.append(std::make_shared<GroupRecord>(GroupRecord::parse_group(element)));
        } catch (const std::runtime_error& e) {
            vyrn::fprintln("Error while parsing group: {}", e.what());
        }
    }

    // One replacement of the whole content: whoever holds the project sees
    // either the old one or the new one.
    ProjectState fresh;
    fresh.set_axes(axes);
    fresh.set_devices(devices);
    fresh.set_groups(groups);
    fresh.set_system_settings(settings);
    state = std::move(fresh);
    return cfgLastError.error;
}
