// The servo-parameter catalogues of the supported drives, the lookup from a
// device's configuration type text to its catalogue, and the dictionaries
// between external-encoder mnemonics and their display names.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <map>

#include "string_constants.h"

// Description of one drive parameter as the device-control tab shows it.
class ParameterRecord {
public:
    ParameterRecord(QString name, QString help, QString unit, QString interval,
                    QString default_value, QString format);

    void init_validator();
    bool validate(QString data);

    QString name;          // "PA01"
    QString help;          // English description
    QString unit;          // " " or "" when the parameter has none
    QString interval;      // "lower-upper", e.g. "0000-73FF", "-9999-9999", "0.1-1000.0"
    QString default_value; // written like the interval's bounds
    QString format;        // "HEX" or "DEC"
    double min = 0.0;      // reserved, not filled
    double max = 0.0;      // reserved, not filled
};

using ParametersTable = QList<ParameterRecord>;

// Built before main runs, read-only afterwards (read from several threads).
extern ParametersTable mitsu_servo_type_a_default_parameters;
extern ParametersTable mitsu_servo_type_b_default_parameters;
extern ParametersTable simulation;
extern ParametersTable without_parameters;

// Device type text -> its catalogue (not owned). Look up with value() or
// find(), never with the inserting operator[].
extern QHash<QString, ParametersTable*> default_parameters_table;

// Whether a value text may be sent as a parameter's value: hexadecimal
// digits for a HEX parameter, a decimal number (a sign, digits, a fraction;
// the defaults' "0.00" form included) for the others.
bool value_fits_format(const QString& value, bool hex);

// The largest servo-parameter file that is read; real ones take about two
// kilobytes.
constexpr qint64 MaxParamsFileBytes = 1024 * 1024;

// What a servo-parameter file holds, line by line, against the catalogue of
// the drive it is meant for. The lines are cut as the import cuts them (at
// line feeds, a carriage return before one ignored, name and value split at
// single spaces); the first problem is reported, with its line (from 1).
struct ParamsFileCheck {
    enum Problem {
        None,
        Syntax,       // a line without a space between name and value
        UnknownName,  // the name is not in the catalogue
        ValueMismatch // the value does not fit the parameter's format
    };
    Problem problem = None;
    int line = 0;
    QString name;
    QString value;
    QString format; // of the parameter, for ValueMismatch
};
// An empty value passes (it stores no value, and nothing of it is written).
ParamsFileCheck check_params_file(const QString& text, const ParametersTable& catalogue);

extern std::map<QString, QString> fully_closed_mnemo2name_dict;
extern std::map<QString, QString> fully_closed_name2mnemo_dict;

QString fully_closed_mnemo2name(QString s);
QString fully_closed_name2mnemo(QString s);
