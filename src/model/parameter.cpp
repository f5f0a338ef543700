#include "parameter.h"

#include "configmanager.h"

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

ParamsFileCheck check_params_file(const QString& text, const ParametersTable& catalogue) {
    QHash<QString, const ParameterRecord*> byName;
    for (const ParameterRecord& record : catalogue)
        byName.insert(record.name, &record);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList pieces = line.split(QLatin1Char(' '));
        ParamsFileCheck check;
        check.line = i + 1;
        if (pieces.size() < 2) {
            check.problem = ParamsFileCheck::Syntax;
            return check;
        }
        check.name = pieces[0];
        check.value = pieces[1];
        const ParameterRecord* record = byName.value(check.name, nullptr);
        if (!record) {
            check.problem = ParamsFileCheck::UnknownName;
            return check;
        }
        const bool hex = record->format == QLatin1String("HEX");
        if (!check.value.isEmpty() && !value_fits_format(check.value, hex)) {
            check.problem = ParamsFileCheck::ValueMismatch;
            check.format = record->format;
            return check;
        }
    }
    return {};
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
