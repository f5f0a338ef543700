#include "parameter.h"

#include "configmanager.h"
#include "user_file.h"

#include <utility>

#include <QRegularExpression>
#include <QStringList>

ParameterRecord::ParameterRecord(QString name_text, QString help_text, QString unit_text,
                                 QString interval_text, QString default_text, QString format_text)
    : name(std::move(name_text)), help(std::move(help_text)), unit(std::move(unit_text)),
      interval(std::move(interval_text)), default_value(std::move(default_text)),
      format(std::move(format_text)) {
    init_validator();
}

void ParameterRecord::init_validator() {}

bool ParameterRecord::validate(QString) {
    return true;
}

namespace {

std::map<QString, QString> inverted(const std::map<QString, QString>& dict) {
    std::map<QString, QString> out;
    for (const auto& [key, value] : dict)
        out.emplace(value, key);
    return out;
}

QString lookup(const std::map<QString, QString>& dict, const QString& key) {
    auto it = dict.find(key);
    return it == dict.end() ? QString() : it->second;
}

} // namespace

// The definitions below are in the order they must be built in: the tables
// refer to the lists, and the simulator list is taken from the type B list.

std::map<QString, QString> fully_closed_mnemo2name_dict = {
    {"", QString::fromUtf8(HAVE_NOT_EXTERNAL_ENCODER)},
    {"renishaw_20000000", QString::fromUtf8(RENISHAW_LINEAR)},
    {"renishaw_8388608", QString::fromUtf8(RENISHAW_ROTARY)},
};

// The same pairs read the other way: the names are as distinct as the mnemonics.
std::map<QString, QString> fully_closed_name2mnemo_dict = inverted(fully_closed_mnemo2name_dict);

ParametersTable mitsu_servo_type_a_default_parameters = {
#include "parameter_rows_type_a.inc"
};

ParametersTable mitsu_servo_type_b_default_parameters = {
#include "parameter_rows_type_b.inc"
};

// The simulated servo offers the last nine (PF) parameters of type B.
ParametersTable simulation =
    mitsu_servo_type_b_default_parameters.mid(mitsu_servo_type_b_default_parameters.size() - 9);

ParametersTable without_parameters;

QHash<QString, ParametersTable*> default_parameters_table = {
    {"mitsuservo", &mitsu_servo_type_a_default_parameters},
    {"mitsuservo_type_A", &mitsu_servo_type_a_default_parameters},
    {"mitsuservo_type_B", &mitsu_servo_type_b_default_parameters},
    {"kollmorgen_servo", &without_parameters},
    {"simulator_servo", &simulation},
    {"simulator_syncro", &without_parameters},
    {"simulator_sync", &without_parameters},
    {"sync", &without_parameters},
};

bool value_fits_format(const QString& value, bool hex) {
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
    static const QRegularExpression number(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    return (hex ? hexDigits : number).match(value).hasMatch();
}

bool value_in_range(const QString& value, const QString& interval, bool hex) {
    if (value.isEmpty())
        return true;
    if (value.size() > 16)
        return false;
    double min = 0.0;
    double max = 0.0;
    if (!ConfigManager::getRangeValues(interval, min, max, hex))
        return true;
    bool ok = false;
    const double v = hex ? double(value.toULongLong(&ok, 16)) : value.toDouble(&ok);
    return ok && v >= min && v <= max;
}

namespace {

// The check of the file's lines, given one at a time (without their line
// feeds; the piece after the last line feed too, empty or not).
class ParamsLines {
public:
    explicit ParamsLines(const ParametersTable& catalogue) {
        for (const ParameterRecord& record : catalogue)
            byName.insert(record.name, &record);
    }

    // False when the line ends the check (check then says why).
    bool take(QString line, bool last) {
        ++number;
        // The piece after the last line feed is a line unless it is empty.
        if (last && line.isEmpty())
            return false;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList pieces = line.split(QLatin1Char(' '));
        check.line = number;
        if (pieces.size() < 2) {
            check.problem = ParamsFileCheck::Syntax;
            return false;
        }
        // "PA01  1000" would store an empty value and lose 1000, "PA01 1000
        // x" would drop the x: neither is what the file's author meant.
        if (pieces.size() > 2) {
            check.problem = ParamsFileCheck::Shape;
            check.text = line;
            return false;
        }
        check.name = pieces[0];
        check.value = pieces[1];
        const ParameterRecord* record = byName.value(check.name, nullptr);
        if (!record) {
            check.problem = ParamsFileCheck::UnknownName;
            return false;
        }
        // A second value for a name: which one the author meant is unknown.
        if (const int first = seenOn.value(check.name, 0)) {
            check.problem = ParamsFileCheck::Repeated;
            check.firstLine = first;
            return false;
        }
        seenOn.insert(check.name, check.line);
        const bool hex = record->format == QLatin1String("HEX");
        if (!check.value.isEmpty() && !value_fits_format(check.value, hex)) {
            check.problem = ParamsFileCheck::ValueMismatch;
            check.format = record->format;
            return false;
        }
        if (!value_in_range(check.value, record->interval, hex)) {
            check.problem = ParamsFileCheck::OutOfRange;
            check.interval = record->interval;
            return false;
        }
        values.insert(check.name, check.value);
        return true;
    }

    ParamsFileCheck result() {
        if (check.problem != ParamsFileCheck::None)
            return check;
        ParamsFileCheck whole;
        whole.values = std::move(values);
        return whole;
    }

private:
    QHash<QString, const ParameterRecord*> byName;
    QHash<QString, int> seenOn;
    QMap<QString, QString> values;
    ParamsFileCheck check;
    int number = 0;
};

} // namespace

ParamsFileCheck check_params_file(const QString& text, const ParametersTable& catalogue) {
    ParamsLines lines(catalogue);
    // Line by line, each cut out as it comes: a file of a megabyte refused
    // on its second line makes no list of all its lines first.
    for (int from = 0;;) {
        int lf = text.indexOf(QLatin1Char('\n'), from);
        const bool last = lf < 0;
        if (last)
            lf = text.size();
        if (!lines.take(text.mid(from, lf - from), last) || last)
            break;
        from = lf + 1;
    }
    return lines.result();
}

ParamsFileCheck check_params_file_utf8(const QByteArray& utf8, const ParametersTable& catalogue) {
    ParamsLines lines(catalogue);
    const int feeds = utf8.count('\n');
    int given = 0;
    for_each_user_line(utf8,
                       [&](const QString& line) { return lines.take(line, given++ == feeds); });
    return lines.result();
}

QString fully_closed_mnemo2name(QString s) {
    return lookup(fully_closed_mnemo2name_dict, s);
}

QString fully_closed_name2mnemo(QString s) {
    return lookup(fully_closed_name2mnemo_dict, s);
}

bool ConfigManager::getRangeValues(const QString& rangeStr, double& min, double& max, bool hex) {
    // A leading "-" is the sign of a negative lower bound, not the separator.
    const int from = rangeStr.startsWith('-') ? 1 : 0;
    const int sep = rangeStr.indexOf('-', from);
    const QString lo = sep < 0 ? rangeStr : rangeStr.left(sep);
    const QString hi = sep < 0 ? rangeStr : rangeStr.mid(sep + 1);

    bool ok = false;
    if (hex) {
        min = static_cast<double>(lo.toLongLong(&ok, 16));
        max = static_cast<double>(hi.toLongLong(&ok, 16));
    } else if (rangeStr.contains('.')) {
        min = lo.toDouble(&ok);
        max = hi.toDouble(&ok);
    } else {
        min = static_cast<double>(lo.toLongLong(&ok, 10));
        max = static_cast<double>(hi.toLongLong(&ok, 10));
    }
    return ok;
}
