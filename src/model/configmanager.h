// Static services around the configuration document: its reader, the unit
// ratio of a gear setting and the interval parser of parameter ranges.
#pragma once

#include <QByteArray>
#include <QJsonParseError>
#include <QObject>
#include <QString>

#include <string>

class ProjectState;
class PulseCalcSettings;

// What the program accepts as a configuration, from a file or from the
// controller: far beyond any controller (whose configurations have tens of
// devices and take tens of kilobytes), and small enough that reading one and
// filling the pages with it takes seconds, not minutes and gigabytes.
struct ConfigBounds {
    static constexpr qint64 MaxBytes = 64LL * 1024 * 1024;
    static constexpr int MaxDevices = 4096;
    static constexpr int MaxAxes = 4096;
    // A group holds axes: no configuration has more groups than axes.
    static constexpr int MaxGroups = 4096;
};

class ConfigManager : public QObject {
    Q_OBJECT
public:
    ConfigManager() = delete;

    // Configuration reader (configmanager.cpp). The result is decided by the
    // call itself; cfgLastError records the outcome of the last call and is
    // shared by all threads, so callers on several threads must take turns
    // (the project holder does: RemoteStand::parseConfig).
    static QJsonParseError::ParseError parseJsonDevConfig(const QByteArray& cfg,
                                                          ProjectState& state);
    // The same reader within ConfigBounds: a text that is too long, or a
    // document with too many devices, axes or interpolation groups, is
    // refused before anything of it is built: the lists are counted while
    // the text is scanned, before it is parsed (a document of millions of
    // empty elements costs no more than its scan). It gives DocumentTooLarge,
    // sets *refusal to the reason (in English, with the counts) and leaves
    // state and cfgLastError as they were. Otherwise as parseJsonDevConfig,
    // with *refusal empty.
    static QJsonParseError::ParseError
    parseBoundedConfig(const QByteArray& cfg, ProjectState& state, std::string* refusal);
    static QString removeTrailingCommas(const QString& instr);
    static QJsonParseError getCfgLastJsonError();
    static QJsonParseError cfgLastError;

    // Unit ratio of the classic gear fields (PulseCalcSettings.cpp).
    static double calcUnitRatio(const PulseCalcSettings& s, bool roundAxis);

    // Bounds of a parameter's interval text (parameter.cpp).
    static bool getRangeValues(const QString& rangeStr, double& min, double& max, bool hex);
};

// Sets the C library allocator's thresholds for a program that reads whole
// documents of up to tens of megabytes, once at start, before the first
// thread: blocks up to 256 MiB come from the heap, and free memory goes back
// to the system once 256 MiB of it lie at the heap's top. With the defaults,
// every read of a large configuration maps its big buffers afresh and gives
// freed heap back at once, to fault it in again page by page on the next
// read; that cost grows faster than the document and with the machine's
// load. Does nothing where the C library has no such settings.
void configureAllocatorForDocuments();
