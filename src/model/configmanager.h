// Static services around the configuration document: its reader, the unit
// ratio of a gear setting and the interval parser of parameter ranges.
#pragma once

#include <QByteArray>
#include <QJsonParseError>
#include <QObject>
#include <QString>

class ProjectState;
class PulseCalcSettings;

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
    static QString removeTrailingCommas(const QString& instr);
    static QJsonParseError getCfgLastJsonError();
    static QJsonParseError cfgLastError;

    // Unit ratio of the classic gear fields (PulseCalcSettings.cpp).
    static double calcUnitRatio(const PulseCalcSettings& s, bool roundAxis);

    // Bounds of a parameter's interval text (parameter.cpp).
    static bool getRangeValues(const QString& rangeStr, double& min, double& max, bool hex);
};
