/*
 * Checks the gear model of an axis. PulseCalcSettings turns gear factors, the motion type and an
 * optional fully closed sensor name into revolutions and pulses per unit. Four registered link
 * kinds describe the transmission stages. parse_gear_from reads the gear part of an axis map in
 * its numeric, classic-object and link-chain forms, and toQJson writes it back. Each fixture is a
 * JSON text turned into an axis map by axis(). A chain of links is stored beside the classic
 * factors and left out of the ratio.
 */
#include <doctest/doctest.h>

#include "model/PulseCalcSettings.h"
#include "model/configmanager.h"
#include "support/console_capture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Parses a JSON object text into the QVariantMap that parse_gear_from takes; REQUIRE ends the test
// case on a syntax error, so a broken fixture cannot pass as an empty axis.
QVariantMap axis(const char* json) {
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &err);
    REQUIRE(err.error == QJsonParseError::NoError);
    return doc.object().toVariantMap();
}

} // namespace

// A rotary sensor named renishaw_8388608: the gain agrees with 8388608 / 4194304 = 2.0, and the
// load count is 8388608 spread over 360 units.
TEST_CASE("PulseCalcSettings") {
    PulseCalcSettings s;
    s.fully_closed_sensor = "renishaw_8388608";
    CHECK(s.drive_pulses_per_round() == 4194304);
    CHECK(s.load_div_servo_gain() == 2.0);
    CHECK(s.load_pulses_per_unit() == 8388608.0 / 360.0);
}

TEST_CASE("gear: the four link kinds in registry order") {
    REQUIRE(link_types.size() == 4);
    // One row per kind: display name, accepted mnemonics with the written one first, argument
    // labels, JSON keys in argument order and default arguments. Other cases reach the kinds by
    // these indexes.
    struct Row {
        const char* name;
        std::vector<std::string> mnemo, labels, keys;
        std::vector<double> defaults;
    };
    const Row rows[] = {
        {"Первая ступень (редуктор)", {"reductor", "output"}, {"Множитель"}, {"mul"}, {1.0}},
        {"Вторая ступень (числитель/знаменатель)",
         {"rational"},
         {"Числитель", "Знаменатель"},
         {"num", "den"},
         {1.0, 1.0}},
        {"Зубчатая рейка (град->см)",
         {"conical"},
         {"Диаметр, мм", "Угол, град", "Модуль, мм"},
         {"diam", "beta", "mod"},
         {1.0, 19.5283, 2.0}},
        {"Винтовая передача (град->см)", {"screw"}, {"Шаг винта, мм"}, {"screw_pitch"}, {10.0}},
    };
    for (size_t i = 0; i < 4; ++i) {
        CAPTURE(i);
        const LinkType& t = *link_types[i];
        CHECK(t.name() == rows[i].name);
        CHECK(t.json_mnemonics() == rows[i].mnemo);
        CHECK(t.arg_names() == rows[i].labels);
        CHECK(t.json_keys() == rows[i].keys);
        CHECK(t.default_args() == rows[i].defaults);
        CHECK(t.args_count() == rows[i].labels.size());
        // Lookup returns the registry's own object, compared by address, so each kind has one
        // shared instance.
        CHECK(&link_type_by_mnemo(rows[i].mnemo[0]) == &t);
    }
    // "output" is a second mnemonic of the first kind; the writing case shows it comes back out as
    // "reductor".
    CHECK(&link_type_by_mnemo("output") == link_types[0].get());
}

TEST_CASE("gear: link evaluate and usertext") {
    const LinkType& first = *link_types[0];
    const LinkType& rational = *link_types[1];
    const LinkType& rack = *link_types[2];
    const LinkType& screw = *link_types[3];

    // The default pitch 10 maps 360 to 10, and in the chain below pitch 360 maps 1.5 to 1.5; both
    // agree with input × pitch / 360.
    CHECK(Link(screw).evaluate(360) == 10.0);
    CHECK(Link(rational, {3, 4}).evaluate(2) == 1.5);
    CHECK(Link(first, {2.5}).evaluate(4) == 10.0);
    // Diameter 20, angle 30, module 2, input 7: π·20·2·7 / (10·cos 30°) ≈ 879.6 / 8.66 ≈ 101.6. An
    // exact == holds only if evaluate groups the operations the same way.
    const double rackExpected =
        ((3.141592653589793 * 20 * 2) * 7) / (10 * std::cos(30 * 0.017453292519943295));
    CHECK(Link(rack, {20, 30, 2}).evaluate(7) == rackExpected);

    // usertext is the kind's name followed by each "label = argument" in parentheses. Numbers
    // print with six significant digits, so 1/3 becomes 0.333333 and 1234567 becomes 1.23457e+06.
    CHECK(Link(screw).usertext() == "Винтовая передача (град->см) (Шаг винта, мм = 10)");
    CHECK(Link(rack).usertext() ==
          "Зубчатая рейка (град->см) (Диаметр, мм = 1, Угол, град = 19.5283, Модуль, мм = 2)");
    CHECK(rational.usertext({1.0 / 3, 1234567}) ==
          "Вторая ступень (числитель/знаменатель) (Числитель = 0.333333, Знаменатель = "
          "1.23457e+06)");

    // A link's chain evaluation: output of one is the input of the next.
    double x = 1.0;
    // Trace: 1 × 2 = 2, then 2 × 3 / 4 = 1.5, then the screw with pitch 360 gives 1.5 × 360 / 360
    // = 1.5.
    for (const Link& l : {Link(first, {2}), Link(rational, {3, 4}), Link(screw, {360})})
        x = l.evaluate(x);
    CHECK(x == 1.5);

    Link l(first);
    l.set_args({7});
    CHECK(l.args() == std::vector<double>{7});
    CHECK(l.args_count() == 1);
    // set_args replaces the argument list, and a copy refers to the same kind object, not to a
    // copy of it.
    Link copy = l;
    CHECK(&copy.type() == &first);
}

TEST_CASE("gear: ratios and pulse counts") {
    // Defaults give 1/360 revolutions per unit and 4194304 / 360 = 11650.8444… drive pulses per
    // unit.
    PulseCalcSettings s;
    CHECK(s.rounds_per_unit() == 0.002777777777777778);
    CHECK(s.drive_pulses_per_unit() == 11650.844444444445);
    CHECK(ConfigManager::calcUnitRatio(s, true) == 0.002777777777777778);

    // A set value replaces the computed ratio whatever mul and isLinear say, and a NaN value comes
    // back as NaN instead of falling back to the factors.
    SUBCASE("explicit value wins") {
        s.value = 2.5;
        s.mul = 7;
        s.isLinear = true;
        CHECK(s.rounds_per_unit() == 2.5);
        s.value = std::numeric_limits<double>::quiet_NaN();
        CHECK(std::isnan(s.rounds_per_unit()));
    }
    // Rotary: mul × gear1inputRatio × gear2num / gear2den / 360 = 2 × 3 × 5 / 4 / 360 = 7.5 / 360.
    // With twoLink off the second stage is dropped, which leaves 6 / 360.
    SUBCASE("rotary two stages") {
        s.mul = 2;
        s.gear1inputRatio = 3;
        s.gear2num = 5;
        s.gear2den = 4;
        s.twoLink = true;
        CHECK(s.rounds_per_unit() == 7.5 / 360);
        CHECK(ConfigManager::calcUnitRatio(s, true) == 7.5 / 360);
        s.twoLink = false;
        CHECK(s.rounds_per_unit() == 6.0 / 360);
    }
    SUBCASE("linear") {
        s.isLinear = true;
        s.mul = 2;
        s.outputDiam = 30;
        s.outputMul = 1.5;
        // Linear with the default beta 19.5283: 10 × mul × cos β / (outputMul × π × outputDiam) ≈
        // 18.85 / 141.4 ≈ 0.1333. Approx allows for a different order of operations, and twoLink
        // then scales the result by 3 / 2.
        const double expected = (10 * (2 * std::cos(19.5283 * 0.017453292519943295))) /
                                (1.5 * (30 * 3.141592653589793));
        CHECK(s.rounds_per_unit() == doctest::Approx(expected).epsilon(1e-14));
        CHECK(ConfigManager::calcUnitRatio(s, false) == doctest::Approx(expected).epsilon(1e-14));
        s.twoLink = true;
        s.gear2num = 3;
        s.gear2den = 2;
        CHECK(s.rounds_per_unit() == doctest::Approx(expected * 1.5).epsilon(1e-14));
        CHECK(ConfigManager::calcUnitRatio(s, false) ==
              doctest::Approx(expected * 1.5).epsilon(1e-14));
    }
    SUBCASE("load sensors") {
        // The number after renishaw_ sets the count: 20000000 gives 200000 per unit, one hundredth
        // of it.
        s.fully_closed_sensor = "renishaw_20000000";
        CHECK(s.load_pulses_per_unit() == 200000.0);
        // An empty name, or one without a number, makes both load functions throw instead of
        // returning a value.
        for (const char* bad : {"", "renishaw"}) {
            s.fully_closed_sensor = bad;
            CHECK_THROWS_WITH_AS(s.load_pulses_per_unit(), "undefined fully_closed_sensor",
                                 std::runtime_error);
            CHECK_THROWS_WITH_AS(s.load_div_servo_gain(), "undefined fully_closed_sensor",
                                 std::runtime_error);
        }
    }
    // set_links switches to links mode, yet a chain with factor 100 leaves the ratio at 1/360.
    SUBCASE("links do not enter the ratio") {
        s.set_links({Link(*link_types[0], {100})});
        CHECK(s.is_links_mode());
        CHECK(s.rounds_per_unit() == 0.002777777777777778);
    }
}

TEST_CASE("gear: reading the classic and numeric forms") {
    // A number becomes the explicit value and unitRatio wins over it; true reads as 1 and a
    // non-numeric string as 0. The classic factors keep their defaults, mul 1 and beta 19.5283,
    // and null keys read like absent ones.
    SUBCASE("numeric gear, unitRatio overrides it") {
        PulseCalcSettings s = parse_gear_from(axis(R"({"gear": 3})"));
        CHECK(s.value == 3.0);
        CHECK(s.mul == 1.0);
        CHECK(s.beta == 19.5283);
        CHECK(parse_gear_from(axis(R"({"gear": 3, "unitRatio": 5})")).value == 5.0);
        CHECK(parse_gear_from(axis(R"({"gear": true})")).value == 1.0);
        CHECK(parse_gear_from(axis(R"({"gear": "abc"})")).value == 0.0);
        PulseCalcSettings nulls =
            parse_gear_from(axis(R"({"gear": null, "unitRatio": null, "motionType": null,
                     "fully_closed_sensor": null})"));
        CHECK(nulls.value == 0.0);
        CHECK(nulls.mul == 1.0); // a null gear is no gear, not an empty object
        CHECK(nulls.fully_closed_sensor.empty());
    }
    SUBCASE("classic object") {
        // Each key of the classic object lands in the field of the same name; motionType and the
        // sensor sit beside gear, not inside it.
        PulseCalcSettings s = parse_gear_from(axis(
            R"({"gear": {"mul": 2, "gear1inputRatio": 3, "gear2num": 4, "gear2den": 5,
                "outputDiam": 6, "outputMul": 7, "beta": 8, "twoLink": true},
                "motionType": "linear", "fully_closed_sensor": "renishaw_20000000"})"));
        CHECK(s.mul == 2);
        CHECK(s.gear1inputRatio == 3);
        CHECK(s.gear2num == 4);
        CHECK(s.gear2den == 5);
        CHECK(s.outputDiam == 6);
        CHECK(s.outputMul == 7);
        CHECK(s.beta == 8);
        CHECK(s.twoLink);
        CHECK(s.isLinear);
        CHECK_FALSE(s.is_links_mode());
        CHECK(s.fully_closed_sensor == "renishaw_20000000");
    }
    // A present but empty gear reads its missing keys as 0, not as defaults, and an array counts
    // as empty. The linear ratio becomes 10 × 0 × cos 0 / (0 × π × 0) = 0/0, hence NaN.
    SUBCASE("empty object and array: every factor 0.0") {
        for (const char* json : {R"({"gear": {}, "motionType": "linear"})",
                                 R"({"gear": [], "motionType": "linear"})"}) {
            PulseCalcSettings s = parse_gear_from(axis(json));
            CHECK(s.mul == 0.0);
            CHECK(s.gear1inputRatio == 0.0);
            CHECK(s.gear2num == 0.0);
            CHECK(s.gear2den == 0.0);
            CHECK(s.outputDiam == 0.0);
            CHECK(s.outputMul == 0.0);
            CHECK(s.beta == 0.0);
            CHECK_FALSE(s.twoLink);
            CHECK(std::isnan(s.rounds_per_unit()));
        }
    }
    SUBCASE("motion type") {
        // motionType is matched exactly: only lower-case "linear" makes the axis linear.
        CHECK_FALSE(parse_gear_from(axis(R"({"motionType": "round"})")).isLinear);
        CHECK_FALSE(parse_gear_from(axis(R"({"motionType": "Linear"})")).isLinear);
        CHECK(parse_gear_from(axis(R"({"motionType": "linear"})")).isLinear);
        PulseCalcSettings s = parse_gear_from(axis("{}"));
        CHECK(s.value == 0.0);
        CHECK(s.fully_closed_sensor.empty());
    }
}

TEST_CASE("gear: reading link chains") {
    SUBCASE("empty chain") {
        // An empty chain still selects links mode, and the classic fields keep their defaults.
        PulseCalcSettings s = parse_gear_from(axis(R"({"gear": {"type": "array", "links": []}})"));
        CHECK(s.is_links_mode());
        CHECK(s.links().empty());
        CHECK(s.mul == 1.0);
        CHECK(s.beta == 19.5283);
    }
    SUBCASE("kinds by mnemonic, missing keys 0.0") {
        // Arguments follow the kind's JSON key order, and a missing key reads as 0 instead of the
        // kind's default, so the conical link gets {20, 0, 0}.
        PulseCalcSettings s = parse_gear_from(axis(
            R"({"gear": {"type": "array", "links": [{"type": "output"}, {"type": "conical", "diam": 20},
                {"type": "rational", "num": 3, "den": 4}, {"type": "screw", "screw_pitch": 5},
                {"type": "reductor", "mul": 2.5}]}})"));
        REQUIRE(s.links().size() == 5);
        CHECK(&s.links()[0].type() == link_types[0].get());
        CHECK(s.links()[0].args() == std::vector<double>{0.0});
        CHECK(&s.links()[1].type() == link_types[2].get());
        CHECK(s.links()[1].args() == std::vector<double>{20, 0.0, 0.0});
        CHECK(s.links()[2].args() == std::vector<double>{3, 4});
        CHECK(&s.links()[3].type() == link_types[3].get());
        CHECK(s.links()[3].args() == std::vector<double>{5});
        CHECK(s.links()[4].args() == std::vector<double>{2.5});
    }
    SUBCASE("unknown or missing type") {
        struct Case {
            const char* json;
            const char* printed;
        };
        // The unknown name, or an empty one when type is missing, goes to the console while the
        // exception carries only the fixed message; one bad link fails the parse even after a good
        // one.
        const Case cases[] = {
            {R"({"gear": {"type": "array", "links": [{"type": "worm"}]}})",
             "link type not found: worm"},
            {R"({"gear": {"type": "array", "links": [{"type": "screw"}, {"mul": 2}]}})",
             "link type not found: "},
        };
        for (const Case& c : cases) {
            // A fresh capture per case, so its text holds that case's output alone.
            ConsoleCapture out;
            CHECK_THROWS_WITH_AS(parse_gear_from(axis(c.json)), "link type not found",
                                 std::runtime_error);
            CHECK(out.text == c.printed);
        }
    }
}

TEST_CASE("gear: writing") {
    SUBCASE("classic block") {
        PulseCalcSettings s;
        s.mul = 2;
        s.value = 4;
        s.isLinear = true;
        QJsonObject o = s.toQJson();
        // QJsonObject keeps keys sorted; value and isLinear are not in the written gear block, and
        // fully_closed_sensor appears once it is set.
        CHECK(o.keys() == QStringList{"beta", "gear1inputRatio", "gear2den", "gear2num", "mul",
                                      "outputDiam", "outputMul", "twoLink"});
        CHECK(o["mul"].toDouble() == 2);
        CHECK(o["beta"].toDouble() == 19.5283);
        CHECK(o["twoLink"].toBool() == false);
        s.fully_closed_sensor = "renishaw_8388608";
        CHECK(s.toQJson()["fully_closed_sensor"].toString() == "renishaw_8388608");
    }
    SUBCASE("a chain is written as the chain and reads back the same") {
        const char* json =
            R"({"gear": {"type": "array", "links": [{"type": "output", "mul": 3.3},
                {"type": "rational", "num": 7, "den": 3}, {"type": "conical", "diam": 24.6,
                "beta": 19.5283, "mod": 2}, {"type": "screw", "screw_pitch": 0.1}]}})";
        PulseCalcSettings s = parse_gear_from(axis(json));
        QJsonObject gear = s.toQJson();
        CHECK(gear["type"].toString() == "array");
        QJsonArray links = gear["links"].toArray();
        REQUIRE(links.size() == 4);
        // A link is written as its kind's first mnemonic plus that kind's keys only.
        CHECK(links[0].toObject() == QJsonObject{{"type", "reductor"}, {"mul", 3.3}});
        CHECK(links[1].toObject() == QJsonObject{{"type", "rational"}, {"num", 7}, {"den", 3}});
        CHECK(links[3].toObject() == QJsonObject{{"type", "screw"}, {"screw_pitch", 0.1}});

        // Through the document text, as the configuration is saved and sent.
        QJsonObject holder{{"gear", gear}};
        // A round trip through indented text gives the same kinds by address, the same arguments
        // and the same JSON on a second write.
        QByteArray text = QJsonDocument(holder).toJson(QJsonDocument::Indented);
        PulseCalcSettings back =
            parse_gear_from(QJsonDocument::fromJson(text).object().toVariantMap());
        CHECK(back.is_links_mode());
        REQUIRE(back.links().size() == s.links().size());
        for (size_t i = 0; i < s.links().size(); ++i) {
            CHECK(&back.links()[i].type() == &s.links()[i].type());
            CHECK(back.links()[i].args() == s.links()[i].args());
        }
        CHECK(back.toQJson() == gear);

        PulseCalcSettings empty;
        empty.set_links({});
        // An empty chain is written as type array with an empty links list, and that still reads
        // back in links mode.
        CHECK(empty.toQJson() == QJsonObject{{"type", "array"}, {"links", QJsonArray()}});
        CHECK(
            parse_gear_from(QVariantMap{{"gear", empty.toQJson().toVariantMap()}}).is_links_mode());
    }
}
