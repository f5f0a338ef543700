// Gear and pulse-ratio settings of one axis: the mechanical transmission
// between the servo motor and the axis' user unit, either as the classic
// ratio fields or as a chain of links, plus the kind of load-side sensor.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// One kind of chain link (a reducer stage, a rational stage, a rack, a screw).
class LinkType {
public:
    LinkType(std::string name, std::vector<std::string> json_mnemo,
             std::vector<std::string> arg_names, std::vector<std::string> json_keys,
             std::vector<double> default_args);
    virtual ~LinkType();

    // Output of the link for the input x; args are read by position.
    virtual double evaluate(double x, const std::vector<double>& args) const = 0;
    // "name (label = value, label = value)".
    virtual std::string usertext(const std::vector<double>& args) const;

    const std::string& name() const { return _name_of_type; }
    const std::vector<std::string>& arg_names() const { return _arg_names; }
    const std::vector<std::string>& json_keys() const { return _json_keys; }
    const std::vector<std::string>& json_mnemonics() const { return _json_mnemo; }
    const std::vector<double>& default_args() const { return _default_args; }
    size_t args_count() const { return _arg_names.size(); }

protected:
    std::string _name_of_type;
    std::vector<std::string> _json_mnemo;
    std::vector<std::string> _arg_names;
    std::vector<std::string> _json_keys;
    std::vector<double> _default_args;
};

class MultiplierOrFirstGearLinkType : public LinkType {
public:
    MultiplierOrFirstGearLinkType();
    ~MultiplierOrFirstGearLinkType() override;
    double evaluate(double x, const std::vector<double>& args) const override;
};

class NumerDenumOrSecondGearLinkType : public LinkType {
public:
    NumerDenumOrSecondGearLinkType();
    ~NumerDenumOrSecondGearLinkType() override;
    double evaluate(double x, const std::vector<double>& args) const override;
};

class RackLinkType : public LinkType {
public:
    RackLinkType();
    ~RackLinkType() override;
    double evaluate(double x, const std::vector<double>& args) const override;
};

class ScrewLinkType : public LinkType {
public:
    ScrewLinkType();
    ~ScrewLinkType() override;
    double evaluate(double x, const std::vector<double>& args) const override;
};

// The four link kinds, one instance each, in the order the link editor uses
// as an index. Filled during static initialisation, read-only afterwards.
extern std::vector<std::unique_ptr<LinkType>> link_types;

// One element of a chain: a kind from link_types and its argument values.
class Link {
public:
    explicit Link(const LinkType& type);
    Link(const LinkType& type, const std::vector<double>& args);
    Link(const Link&) = default;
    Link(Link&&) = default;
    Link& operator=(const Link&) = default;
    Link& operator=(Link&&) = default;

    const LinkType& type() const { return *_type; }
    std::vector<double> args() const { return _args; }
    size_t args_count() const { return _args.size(); }
    void set_args(const std::vector<double>& args) { _args = args; }
    double evaluate(double x) const { return type().evaluate(x, _args); }
    std::string usertext() const { return type().usertext(_args); }

private:
    const LinkType* _type; // never null: always an entry of link_types
    std::vector<double> _args;
};

class PulseCalcSettings {
public:
    PulseCalcSettings();
    PulseCalcSettings(const PulseCalcSettings&) = default;
    PulseCalcSettings& operator=(const PulseCalcSettings&) = default;
    ~PulseCalcSettings() = default;

    double rounds_per_unit() const;
    double drive_pulses_per_round() const;
    double drive_pulses_per_unit() const;
    double load_pulses_per_unit() const;
    double load_div_servo_gain() const;

    bool is_links_mode() const { return _linksMode; }
    void set_links_mode(bool on) { _linksMode = on; }
    const std::vector<Link>& links() const { return _links; }
    void set_links(const std::vector<Link>& links);
    bool is_linear() const { return isLinear; }
    void set_is_linear(bool linear) { isLinear = linear; }

    // The "gear" block of the configuration: the classic fields, or the link
    // chain when the settings are in links mode.
    QJsonObject toQJson() const;

    bool _linksMode;
    std::vector<Link> _links;
    double mul;
    double gear1inputRatio;
    double gear2num;
    double gear2den;
    double outputDiam;
    double outputMul;
    double beta;
    bool twoLink;
    std::string fully_closed_sensor;
    double value;
    bool isLinear;

private:
    double rounds_per_unit_rounded_onelink() const;
    double rounds_per_unit_rounded_twolink() const;
    double rounds_per_unit_linear_onelink() const;
    double rounds_per_unit_linear_twolink() const;
};

// Readers of the configuration's gear settings.
PulseCalcSettings parse_gear_from(const QMap<QString, QVariant>& data);
PulseCalcSettings getCalcSettings(const QMap<QString, QVariant>& gear);
PulseCalcSettings parse_links_calcsettings(const QList<QVariant>& links);
LinkType& link_type_by_mnemo(const std::string& mnemo);
