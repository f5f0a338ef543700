// The servo-parameter catalogues of the supported drives, the lookup from a
// device's configuration type text to its catalogue, and the dictionaries
// between external-encoder mnemonics and their display names.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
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

// Whether a value text that fits its parameter's format lies within the
// parameter's interval ("lower-upper", the bounds written in the format:
// hexadecimal for HEX), the range a typed value is clamped to. A text of
// more than 16 characters never does (no value of the catalogue needs more,
// and none is sent that long); an empty text does (it stores no value and
// is never written). True when the interval cannot be read: there is
// nothing to check against.
bool value_in_range(const QString& value, const QString& interval, bool hex);

// What a servo-parameter file holds, line by line, against the catalogue of
// the drive it is meant for. The lines are cut at line feeds (a carriage
// return before one ignored); each must be a catalogue name, one space and a
// value that fits the parameter's format and range (or is empty). The first
// problem is reported, with its line (from 1); without one, `values` holds
// what the file gives, to be stored as it was checked.
struct ParamsFileCheck {
    enum Problem {
        None,
        Syntax,        // a line without a space between name and value
        Shape,         // more than one space: an extra field, or a value lost
        UnknownName,   // the name is not in the catalogue
        Repeated,      // the name was given on an earlier line (firstLine)
        ValueMismatch, // the value does not fit the parameter's format
        OutOfRange     // the value lies outside the parameter's interval
    };
    Problem problem = None;
    int line = 0;
    int firstLine = 0; // Repeated: the line that gave the name first
    QString text;      // Shape: the line
    QString name;
    QString value;
    QString format;   // of the parameter, for ValueMismatch
    QString interval; // of the parameter, for OutOfRange
    QMap<QString, QString> values;
};
ParamsFileCheck check_params_file(const QString& text, const ParametersTable& catalogue);
// The same for the UTF-8 bytes of a file that user_text_refusal passed, read
// as decode_user_text reads them, one line decoded at a time.
ParamsFileCheck check_params_file_utf8(const QByteArray& utf8, const ParametersTable& catalogue);

extern std::map<QString, QString> fully_closed_mnemo2name_dict;
extern std::map<QString, QString> fully_closed_name2mnemo_dict;

QString fully_closed_mnemo2name(QString s);
QString fully_closed_name2mnemo(QString s);
