/*
 * Implements the axis transmission model. Four link kinds each map an input through their own
 * formula with positional arguments, and a Link pairs a kind from the global link_types table with
 * its values. PulseCalcSettings turns either a fixed ratio or the classic gear fields into motor
 * rounds and pulses per user unit. The readers build settings from configuration variant maps:
 * parse_gear_from chooses between a scalar ratio, a link chain and the classic fields. toQJson
 * writes back the same shapes, and links are found again by mnemonic.
 */
#include "PulseCalcSettings.h"

#include "config_read.h"
#include "configmanager.h"

#include <QJsonArray>
#include <QMetaType>

#include <cmath>
#include <stdexcept>
#include <utility>

#include <vyrn/print.h>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = 0.017453292519943295;
// With the default gear fields rounds_per_unit is 1/360, so drive_pulses_per_unit is 4194304/360.
constexpr double kDrivePulsesPerRound = 4194304.0;

// Argument i of a link; a chain built by hand may hold fewer values than its
// kind has labels, and a missing value reads as 0.0 like a missing key does.
double arg_at(const std::vector<double>& args, size_t i) {
    return i < args.size() ? args[i] : 0.0;
}

// QString counts as a scalar, so a gear given as the text "2.5" reads as the ratio 2.5; a
// non-numeric text reads as 0.0, which rounds_per_unit treats as no fixed ratio.
bool is_scalar(const QVariant& v) {
    switch (static_cast<QMetaType::Type>(v.userType())) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
        return true;
    default:
        return false;
    }
}

// link_type_by_mnemo searches in this order, so a mnemonic given to two kinds would resolve to the
// earlier one.
std::vector<std::unique_ptr<LinkType>> make_link_types() {
    std::vector<std::unique_ptr<LinkType>> v;
    v.emplace_back(new MultiplierOrFirstGearLinkType());
    v.emplace_back(new NumerDenumOrSecondGearLinkType());
    v.emplace_back(new RackLinkType());
    v.emplace_back(new ScrewLinkType());
    return v;
}

} // namespace

// Link keeps raw pointers to these entries, so the vector must not be cleared or refilled while
// any link exists.
std::vector<std::unique_ptr<LinkType>> link_types = make_link_types();

// --- LinkType

LinkType::LinkType(std::string name, std::vector<std::string> json_mnemo,
                   std::vector<std::string> arg_names, std::vector<std::string> json_keys,
                   std::vector<double> default_args)
    : _name_of_type(std::move(name)), _json_mnemo(std::move(json_mnemo)),
      _arg_names(std::move(arg_names)), _json_keys(std::move(json_keys)),
      _default_args(std::move(default_args)) {}

LinkType::~LinkType() = default;

// Labels pair with values by position; a value past the last label is printed without one, and
// values use up to six significant digits, e.g. {1.0, 0.5} for the rational kind gives "…
// (Числитель = 1, Знаменатель = 0.5)".
std::string LinkType::usertext(const std::vector<double>& args) const {
    std::string out = _name_of_type;
    out += " (";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            out += ", ";
        if (i < _arg_names.size())
            out += _arg_names[i];
        out += " = ";
        out += QString::number(args[i], 'g', 6).toStdString();
    }
    out += ")";
    return out;
}

MultiplierOrFirstGearLinkType::MultiplierOrFirstGearLinkType()
    : LinkType("Первая ступень (редуктор)", {"reductor", "output"}, {"Множитель"}, {"mul"}, {1.0}) {
}
MultiplierOrFirstGearLinkType::~MultiplierOrFirstGearLinkType() = default;
double MultiplierOrFirstGearLinkType::evaluate(double x, const std::vector<double>& args) const {
    return arg_at(args, 0) * x;
}

NumerDenumOrSecondGearLinkType::NumerDenumOrSecondGearLinkType()
    : LinkType("Вторая ступень (числитель/знаменатель)", {"rational"}, {"Числитель", "Знаменатель"},
               {"num", "den"}, {1.0, 1.0}) {}
NumerDenumOrSecondGearLinkType::~NumerDenumOrSecondGearLinkType() = default;
double NumerDenumOrSecondGearLinkType::evaluate(double x, const std::vector<double>& args) const {
    return (arg_at(args, 0) * x) / arg_at(args, 1);
}

RackLinkType::RackLinkType()
    : LinkType("Зубчатая рейка (град->см)", {"conical"},
               {"Диаметр, мм", "Угол, град", "Модуль, мм"}, {"diam", "beta", "mod"},
               {1.0, 19.5283, 2.0}) {}
RackLinkType::~RackLinkType() = default;
// With the defaults diam 1, beta 19.5283 and mod 2, an input of 1 gives π·2/(10·cos 19.5283°) ≈
// 6.283/9.425 ≈ 0.667.
double RackLinkType::evaluate(double x, const std::vector<double>& args) const {
    const double diam = arg_at(args, 0);
    const double beta = arg_at(args, 1);
    const double mod = arg_at(args, 2);
    return ((kPi * diam * mod) * x) / (10 * std::cos(beta * kDegToRad));
}

ScrewLinkType::ScrewLinkType()
    : LinkType("Винтовая передача (град->см)", {"screw"}, {"Шаг винта, мм"}, {"screw_pitch"},
               {10.0}) {}
ScrewLinkType::~ScrewLinkType() = default;
double ScrewLinkType::evaluate(double x, const std::vector<double>& args) const {
    // An input of 360 gives exactly one pitch; 90 with the default pitch 10 gives 2.5.
    return (x / 360) * arg_at(args, 0);
}

// --- Link

Link::Link(const LinkType& type) : _type(&type), _args(type.default_args()) {}
// The values are taken as given, even when there are fewer or more than the kind has labels;
// evaluate reads a missing one as 0.0 through arg_at.
Link::Link(const LinkType& type, const std::vector<double>& args) : _type(&type), _args(args) {}

// --- PulseCalcSettings

PulseCalcSettings::PulseCalcSettings()
    : _linksMode(false), mul(1.0), gear1inputRatio(1.0), gear2num(1.0), gear2den(1.0),
      outputDiam(1.0), outputMul(1.0), beta(19.5283), twoLink(false), value(0.0), isLinear(false) {}

// Storing a chain switches on links mode, so toQJson writes the chain instead of the classic
// fields; the classic fields keep their values.
void PulseCalcSettings::set_links(const std::vector<Link>& links) {
    _links = links;
    _linksMode = true;
}

double PulseCalcSettings::rounds_per_unit_rounded_onelink() const {
    return (gear1inputRatio * mul) / 360;
}

double PulseCalcSettings::rounds_per_unit_rounded_twolink() const {
    const double r1 = mul * gear1inputRatio;
    const double r2 = (gear2num * r1) / gear2den;
    return r2 / 360;
}

double PulseCalcSettings::rounds_per_unit_linear_onelink() const {
    const double r1 = mul * gear1inputRatio;
    // With the defaults (mul, ratio, diameter and multiplier 1, beta 19.5283) this is 10·cos
    // 19.5283°/π ≈ 9.425/3.1416 ≈ 3.0 rounds per unit.
    return (10 * (r1 * std::cos(beta * kDegToRad))) / (outputMul * (outputDiam * kPi));
}

double PulseCalcSettings::rounds_per_unit_linear_twolink() const {
    const double r1 = mul * gear1inputRatio;
    const double r2 = (gear2num * r1) / gear2den;
    return (10 * (r2 * std::cos(beta * kDegToRad))) / (outputMul * (outputDiam * kPi));
}

// A nonzero fixed ratio wins over every computed one. Otherwise the motion type picks the linear
// or rounded formula, and twoLink adds the second stage. With all defaults the result is 1/360.
double PulseCalcSettings::rounds_per_unit() const {
    if (value != 0.0) // a NaN is returned as it is
        return value;
    if (isLinear)
        return twoLink ? rounds_per_unit_linear_twolink() : rounds_per_unit_linear_onelink();
    return twoLink ? rounds_per_unit_rounded_twolink() : rounds_per_unit_rounded_onelink();
}

double PulseCalcSettings::drive_pulses_per_round() const {
    return kDrivePulsesPerRound;
}

double PulseCalcSettings::drive_pulses_per_unit() const {
    return drive_pulses_per_round() * rounds_per_unit();
}

// Only these two sensor names are known, and any other name, empty included, throws. The first
// gives 8388608/360 per unit and the second gives 200000.
double PulseCalcSettings::load_pulses_per_unit() const {
    if (fully_closed_sensor == "renishaw_8388608")
        return 8388608.0 * 0.002777777777777778;
    if (fully_closed_sensor == "renishaw_20000000")
        return 20000000.0 * 0.01;
    throw std::runtime_error("undefined fully_closed_sensor");
}

// With the defaults and the 8388608 sensor: (8388608/360)/(4194304/360) = 2.0.
double PulseCalcSettings::load_div_servo_gain() const {
    const double load = load_pulses_per_unit();
    return load / drive_pulses_per_unit();
}

QJsonObject PulseCalcSettings::toQJson() const {
    QJsonObject o;
    if (_linksMode) {
        // The chain is written in the form parse_gear_from reads back, so an
        // axis edited in the link editor keeps its transmission.
        QJsonArray arr;
        for (const Link& link : _links) {
            const LinkType& kind = link.type();
            QJsonObject lo;
            // Only a kind's first mnemonic is written, but the reader accepts any of them, so
            // "output" also reads back as the first kind.
            lo.insert("type", QString::fromStdString(kind.json_mnemonics().front()));
            const std::vector<double> args = link.args();
            const std::vector<std::string>& keys = kind.json_keys();
            for (size_t i = 0; i < keys.size(); ++i)
                lo.insert(QString::fromStdString(keys[i]), arg_at(args, i));
            arr.append(lo);
        }
        // The "array" marker is what parse_gear_from tests to choose the link reader.
        o.insert("type", QStringLiteral("array"));
        o.insert("links", arr);
    } else {
        // The classic fields are all written together; value and isLinear are not part of this
        // block.
        o.insert("mul", mul);
        o.insert("gear1inputRatio", gear1inputRatio);
        o.insert("gear2num", gear2num);
        o.insert("gear2den", gear2den);
        o.insert("beta", beta);
        o.insert("outputDiam", outputDiam);
        o.insert("outputMul", outputMul);
        o.insert("twoLink", twoLink);
    }
    // An empty sensor name is left out, and reading the block back leaves the field empty as well.
    if (!fully_closed_sensor.empty())
        o.insert("fully_closed_sensor", QString::fromStdString(fully_closed_sensor));
    return o;
}

// --- readers

LinkType& link_type_by_mnemo(const std::string& mnemo) {
    for (const auto& kind : link_types)
        for (const std::string& m : kind->json_mnemonics())
            if (m == mnemo)
                return *kind;
    // An unknown mnemonic is printed before the exception, and parse_links_calcsettings lets that
    // exception propagate.
    vyrn::fprint("link type not found: {}", mnemo);
    throw std::runtime_error("link type not found");
}

// Each missing key reads as 0.0 or false, not as the constructor's default: a block without
// "gear2den" yields gear2den 0.
PulseCalcSettings getCalcSettings(const QMap<QString, QVariant>& gear) {
    PulseCalcSettings s;
    s.mul = gear.value(QStringLiteral("mul")).toDouble();
    s.gear1inputRatio = gear.value(QStringLiteral("gear1inputRatio")).toDouble();
    s.gear2num = gear.value(QStringLiteral("gear2num")).toDouble();
    s.gear2den = gear.value(QStringLiteral("gear2den")).toDouble();
    s.outputDiam = gear.value(QStringLiteral("outputDiam")).toDouble();
    s.outputMul = gear.value(QStringLiteral("outputMul")).toDouble();
    s.beta = gear.value(QStringLiteral("beta")).toDouble();
    s.twoLink = gear.value(QStringLiteral("twoLink")).toBool();
    return s;
}

// Each item must name a known type, or the whole chain fails with std::runtime_error. The argument
// count comes from the kind's labels, and a missing key reads as 0.0. Only the chain is set; the
// classic fields stay at their defaults.
PulseCalcSettings parse_links_calcsettings(const QList<QVariant>& links) {
    PulseCalcSettings s;
    std::vector<Link> chain;
    for (const QVariant& item : links) {
        const QVariantMap m = item.toMap();
        const LinkType& kind =
            link_type_by_mnemo(m.value(QStringLiteral("type")).toString().toStdString());
        std::vector<double> values;
        const std::vector<std::string>& keys = kind.json_keys();
        for (size_t i = 0; i < kind.args_count(); ++i)
            values.push_back(i < keys.size() ? m.value(QString::fromStdString(keys[i])).toDouble()
                                             : 0.0);
        chain.emplace_back(kind, values);
    }
    s.set_links(chain);
    return s;
}

// The gear block is read first because both of its map branches replace s entirely. unitRatio, the
// motion type and the sensor are applied afterwards so that they survive that replacement. A
// present unitRatio overrides a scalar gear.
PulseCalcSettings parse_gear_from(const QMap<QString, QVariant>& data) {
    PulseCalcSettings s;
    const QVariant gear = data.value(QStringLiteral("gear"));
    if (isPresent(gear)) {
        if (is_scalar(gear)) {
            s.value = gear.toDouble();
        } else {
            const QVariantMap g = gear.toMap();
            if (g.value(QStringLiteral("type")).toString() == QLatin1String("array"))
                s = parse_links_calcsettings(g.value(QStringLiteral("links")).toList());
            else
                s = getCalcSettings(g);
        }
    }
    const QVariant unitRatio = data.value(QStringLiteral("unitRatio"));
    if (isPresent(unitRatio))
        s.value = unitRatio.toDouble();
    // Any other motionType, or none at all, leaves the axis rounded.
    if (data.value(QStringLiteral("motionType")).toString() == QLatin1String("linear"))
        s.isLinear = true;
    const QVariant sensor = data.value(QStringLiteral("fully_closed_sensor"));
    if (isPresent(sensor))
        s.fully_closed_sensor = sensor.toString().toStdString();
    return s;
}

// --- ConfigManager

double ConfigManager::calcUnitRatio(const PulseCalcSettings& s, bool roundAxis) {
    // Follows the same arithmetic as rounds_per_unit, but it ignores the fixed ratio and takes the
    // motion type from the caller. With twoLink off the second stage counts as 1/1. The defaults
    // give 1/360 for a round axis and about 3.0 otherwise.
    const double n = s.twoLink ? s.gear2num : 1.0;
    const double d = s.twoLink ? s.gear2den : 1.0;
    const double a = ((s.gear1inputRatio * s.mul) * n) / d;
    if (roundAxis)
        return a / 360;
    return ((10 * std::cos(s.beta * kDegToRad)) / (s.outputMul * (s.outputDiam * kPi))) * a;
}
