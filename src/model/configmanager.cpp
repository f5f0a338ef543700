#include "configmanager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <QJsonDocument>
#include <QMap>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <vyrn/fprint/fprint.h>
#include <vyrn/print.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "AxisRecord.h"
#include "DeviceRecord.h"
#include "GroupRecord.h"
#include "ProjectState.h"
#include "plain_json.h"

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

namespace {

char16_t code(char c) {
    return static_cast<unsigned char>(c);
}
char16_t code(QChar c) {
    return c.unicode();
}

// The first comma in [p, end), or end.
const char* findComma(const char* p, const char* end) {
    const void* found = std::memchr(p, ',', size_t(end - p));
    return found ? static_cast<const char*>(found) : end;
}
const QChar* findComma(const QChar* p, const QChar* end) {
    while (p != end && p->unicode() != ',')
        ++p;
    return p;
}

bool isBlank(char16_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Appends [begin, end) to out without the commas that stand before a closing
// brace or bracket with only blanks, tabs, line ends and further such commas
// between them: what removing the comma of the first match of
// ",[\t \r\n]*[}\]]" again and again leaves, in one pass. Works on UTF-16
// text and on UTF-8 bytes alike, since every character involved is ASCII.
template <typename Char, typename Out>
void appendWithoutTrailingCommas(const Char* begin, const Char* end, Out& out) {
    const Char* copied = begin; // [begin, copied) is in out
    const Char* run = nullptr;  // the first comma of a run of commas and blanks
    for (const Char* p = begin; p != end; ++p) {
        if (!run) {
            p = findComma(p, end);
            if (p == end)
                break;
        }
        const char16_t c = code(*p);
        if (run) {
            if (c == ',' || isBlank(c))
                continue;
            if (c == '}' || c == ']') {
                out.append(copied, int(run - copied));
                for (const Char* q = run; q != p; ++q)
                    if (code(*q) != ',')
                        out.append(*q);
                copied = p;
            }
            run = nullptr;
        } else if (c == ',') {
            run = p;
        }
    }
    out.append(copied, int(end - copied));
}

// Whether the bytes are the UTF-8 form of a text exactly, without a byte
// order mark: then decoding them and encoding the text again gives the same
// bytes, and the text can be handled as bytes. (Qt drops a leading byte order
// mark and replaces malformed sequences, surrogates and overlong forms.)
bool isPlainUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* const end = p + bytes.size();
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    while (p != end) {
        // Eight ASCII bytes at a time: the common case.
        if (end - p >= 8) {
            uint64_t eight;
            std::memcpy(&eight, p, 8);
            if (!(eight & 0x8080808080808080ull)) {
                p += 8;
                continue;
            }
        }
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int more;
        uint32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

} // namespace

QString ConfigManager::removeTrailingCommas(const QString& instr) {
    QString text;
    text.reserve(instr.size());
    appendWithoutTrailingCommas(instr.constData(), instr.constData() + instr.size(), text);
    return text;
}

namespace {

// The bounds a document is read within, when it has any.
struct ReadBounds {
    int maxDevices;
    int maxAxes;
    int maxGroups;
    std::string* refusal;
};

// The element counts of the root object's lists "devices", "axes" and
// "intgroups" (the largest, should a key be given twice), found by one scan
// of the text that builds nothing. A trailing comma before "]" starts no
// element. For a text that is no JSON the counts mean nothing, and the
// parser refuses the text anyway.
struct ListCounts {
    size_t devices = 0;
    size_t axes = 0;
    size_t groups = 0;
};

ListCounts countTopLevelLists(const char* p, const char* const end) {
    ListCounts counts;
    int depth = 0;
    bool keyAllowed = false;    // at depth 1, after "{" or ","
    size_t* named = nullptr;    // the list the last key of the root names
    bool valueNext = false;     // after the ":" of a root key
    size_t* counting = nullptr; // the list being counted (open at depth 2)
    size_t elements = 0;
    bool elementNext = false; // after "[" or "," of the counted list
    for (; p != end; ++p) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (counting && depth == 2 && elementNext && c != ']') {
            ++elements;
            elementNext = false;
        }
        if (c == '"') {
            const char* const start = ++p;
            while (p != end && *p != '"')
                p += (*p == '\\' && end - p > 1) ? 2 : 1;
            if (depth == 1 && keyAllowed) {
                const std::string_view key(start, size_t(p - start));
                named = key == "devices"     ? &counts.devices
                        : key == "axes"      ? &counts.axes
                        : key == "intgroups" ? &counts.groups
                                             : nullptr;
                keyAllowed = false;
            } else {
                valueNext = false;
            }
            if (p == end)
                break;
            continue;
        }
        switch (c) {
        case ':':
            valueNext = depth == 1;
            break;
        case '[':
        case '{':
            ++depth;
            if (depth == 1) {
                keyAllowed = true;
            } else if (depth == 2 && valueNext && c == '[' && named) {
                counting = named;
                elements = 0;
                elementNext = true;
            }
            valueNext = false;
            break;
        case ']':
        case '}':
            if (depth == 2 && counting) {
                // A key given twice: the larger list counts.
                *counting = std::max(*counting, elements);
                counting = nullptr;
            }
            --depth;
            break;
        case ',':
            if (depth == 1)
                keyAllowed = true;
            else if (depth == 2 && counting)
                elementNext = true;
            break;
        default:
            valueNext = false;
            break;
        }
    }
    return counts;
}

QJsonParseError::ParseError parseDocument(const QByteArray& cfg, ProjectState& state,
                                          const ReadBounds* bounds);

} // namespace

QJsonParseError::ParseError ConfigManager::parseJsonDevConfig(const QByteArray& cfg,
                                                              ProjectState& state) {
    return parseDocument(cfg, state, nullptr);
}

QJsonParseError::ParseError ConfigManager::parseBoundedConfig(const QByteArray& cfg,
                                                              ProjectState& state,
                                                              std::string* refusal) {
    std::string reason;
    if (cfg.size() > ConfigBounds::MaxBytes) {
        reason = vyrn::format("the configuration has {} bytes, more than the {} accepted",
                              cfg.size(), ConfigBounds::MaxBytes);
        if (refusal)
            *refusal = reason;
        return QJsonParseError::DocumentTooLarge;
    }
    const ReadBounds bounds{ConfigBounds::MaxDevices, ConfigBounds::MaxAxes,
                            ConfigBounds::MaxGroups, &reason};
    const QJsonParseError::ParseError result = parseDocument(cfg, state, &bounds);
    if (refusal)
        *refusal = reason;
    return result;
}

namespace {

QJsonParseError::ParseError parseDocument(const QByteArray& cfg, ProjectState& state,
                                          const ReadBounds* bounds) {
    QJsonParseError& cfgLastError = ConfigManager::cfgLastError;
    QVector<std::shared_ptr<DeviceRecord>> devices;
    QVector<std::shared_ptr<AxisRecord>> axes;
    QVector<std::shared_ptr<GroupRecord>> groups;
    QMap<QString, std::shared_ptr<DeviceRecord>> devsTable;
    SystemSettings settings;

    const int zero = cfg.indexOf('\0');
    const QByteArray text = zero < 0 ? cfg : cfg.left(zero);

    // Counted before anything is built, the cleaned copy and the printed
    // text included: the records and the pages they fill cost far more than
    // the document, and a document of millions of empty elements costs
    // gigabytes as variants.
    if (bounds) {
        const ListCounts counts =
            countTopLevelLists(text.constData(), text.constData() + text.size());
        if (counts.devices > size_t(bounds->maxDevices))
            *bounds->refusal =
                vyrn::format("the configuration has {} devices, more than the {} accepted",
                             counts.devices, bounds->maxDevices);
        else if (counts.axes > size_t(bounds->maxAxes))
            *bounds->refusal =
                vyrn::format("the configuration has {} axes, more than the {} accepted",
                             counts.axes, bounds->maxAxes);
        else if (counts.groups > size_t(bounds->maxGroups))
            *bounds->refusal = vyrn::format(
                "the configuration has {} interpolation groups, more than the {} accepted",
                counts.groups, bounds->maxGroups);
        if (!bounds->refusal->empty())
            return QJsonParseError::DocumentTooLarge;
    }
    // The text is taken as UTF-8; well-formed UTF-8 is cleaned as it stands,
    // anything else after Qt's decoding (as it would be anyway).
    QByteArray cleaned;
    if (isPlainUtf8(text)) {
        cleaned.reserve(text.size() + int(vyrn::newline_size));
        appendWithoutTrailingCommas(text.constData(), text.constData() + text.size(), cleaned);
    } else {
        cleaned = ConfigManager::removeTrailingCommas(QString::fromUtf8(text)).toUtf8();
    }
    // The text and its line end are written at once (a line of another thread
    // cannot cut it) straight from the cleaned bytes: a configuration can be
    // tens of megabytes, and every further copy of it is a fresh block of that
    // size from the allocator.
    cleaned.append(vyrn::newline_string, int(vyrn::newline_size));
    vyrn::write_to(*vyrn::current_ostream, cleaned.constData(), size_t(cleaned.size()));
    cleaned.chop(int(vyrn::newline_size));

    // A plain document is read straight into variants; anything else goes
    // through Qt's document, which also reports an error. Qt rejects an empty
    // text too: the project then stays as it was.
    // The outcome is decided from this call's own result: cfgLastError is
    // shared by every caller and only records it.
    QJsonParseError outcome{}; // what Qt reports for a good text
    QVariantMap root;
    if (auto plain =
            readPlainJsonObject(cleaned.constData(), cleaned.constData() + cleaned.size())) {
        root = std::move(*plain);
    } else {
        const QJsonDocument doc = QJsonDocument::fromJson(cleaned, &outcome);
        if (outcome.error != QJsonParseError::NoError) {
            cfgLastError = outcome;
            return outcome.error;
        }
        root = doc.object().toVariantMap();
    }

    // An unusable document reads as an empty one: every setting below keeps
    // its default and no record is read.
    if (root.isEmpty()) {
        outcome.error = QJsonParseError::MissingObject;
        vyrn::println("[DEBUG] Parsing trouble");
    }
    cfgLastError = outcome;

    const QString level = root.value(QStringLiteral("loglevel")).toString();
    if (level == QLatin1String("info"))
        settings.logLevel = 1;
    else if (level == QLatin1String("trace"))
        settings.logLevel = 2;
    else
        settings.logLevel = 0;

    const QVariant idn = root.value(QStringLiteral("idn"));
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

    const QVariantMap paths = root.value(QStringLiteral("paths")).toMap();
    if (paths.isEmpty()) {
        vyrn::println("Error while parsing paths");
    } else {
        // The writer says "laser"; older documents say "lazer".
        const QVariant laser = paths.contains(QStringLiteral("laser"))
                                   ? paths.value(QStringLiteral("laser"))
                                   : paths.value(QStringLiteral("lazer"));
        settings.laserPort = uint8_t(parse_serial_port(laser));
        settings.devicePort = uint8_t(parse_serial_port(paths.value(QStringLiteral("mrs"))));
        settings.syncPort = uint8_t(parse_serial_port(paths.value(QStringLiteral("drv"))));
        settings.canPort = uint8_t(parse_serial_port(paths.value(QStringLiteral("can"))));
    }

    const QVariantMap ports = root.value(QStringLiteral("ports")).toMap();
    if (ports.isEmpty()) {
        vyrn::println("Error while parsing ports");
    } else {
        readPort(ports, "scpi", settings.scpiPort);
        readPort(ports, "ncpi", settings.ncpiPort);
        // Older documents have no data port.
        readPort(ports, "data", settings.dataPort, PortKey::Optional);
    }

    for (const QVariant& element : root.value(QStringLiteral("devices")).toList()) {
        try {
            auto dev = std::make_shared<DeviceRecord>(DeviceRecord::parse_device(element));
            devsTable[dev->name()] = dev;
            devices.append(dev);
        } catch (const std::runtime_error& e) {
            vyrn::fprintln("Error while parsing device: {}", e.what());
        }
    }

    for (const QVariant& element : root.value(QStringLiteral("axes")).toList()) {
        try {
            axes.append(AxisRecord::parse_axis(element, devices, devsTable));
        } catch (const std::runtime_error& e) {
            vyrn::fprintln("Error while parsing axis: {}", e.what());
        }
    }

    for (const QVariant& element : root.value(QStringLiteral("intgroups")).toList()) {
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
    return outcome.error;
}

} // namespace

void configureAllocatorForDocuments() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
#endif
}
