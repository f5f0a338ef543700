/*
 * Checks the servo parameter catalogue. default_parameters_table maps device type words to tables
 * of ParameterRecord rows: code, help, unit, interval, default and format. getRangeValues and
 * value_in_range turn interval text into bounds and check values against them. check_params_file
 * vets a "CODE VALUE" file against one table, and two dictionaries translate fully closed encoder
 * names. The form checks guard what the editor parses from these strings and the defaults it
 * writes to a drive.
 */
#include <doctest/doctest.h>

#include "model/configmanager.h"
#include "model/parameter.h"

#include <QRegularExpression>
#include <QSet>

#include <array>
#include <string>

namespace {

// value() with a null fallback, so an unknown type yields nullptr, not an empty table.
const ParametersTable* table(const char* type) {
    return default_parameters_table.value(type, nullptr);
}

// Codes in table order, as the order checks need.
QStringList codes(const ParametersTable& t) {
    QStringList out;
    for (const ParameterRecord& r : t)
        out << r.name;
    return out;
}

using Row = std::array<const char*, 6>;

// REQUIRE stops before at() if the code is absent. Help is compared as UTF-8 and the other columns
// as plain text, so a unit " " differs from "".
void check_row(const ParametersTable& t, const Row& row) {
    CAPTURE(row[0]);
    const QStringList names = codes(t);
    const int i = names.indexOf(row[0]);
    REQUIRE(i >= 0);
    const ParameterRecord& r = t.at(i);
    CHECK(r.help == QString::fromUtf8(row[1]));
    CHECK(r.unit == row[2]);
    CHECK(r.interval == row[3]);
    CHECK(r.default_value == row[4]);
    CHECK(r.format == row[5]);
}

} // namespace

TEST_CASE("catalogue: lookup by device type") {
    // The size and the first and last codes pin both ends of the table.
    const ParametersTable* a = table("mitsuservo_type_A");
    REQUIRE(a == &mitsu_servo_type_a_default_parameters);
    // "mitsuservo" is a second key for the type A table.
    CHECK(table("mitsuservo") == a);
    CHECK(a->size() == 187);
    CHECK(a->first().name == "PA01");
    CHECK(a->last().name == "PF46");

    const ParametersTable* b = table("mitsuservo_type_B");
    REQUIRE(b == &mitsu_servo_type_b_default_parameters);
    CHECK(b->size() == 127);
    CHECK(b->first().name == "PA01");
    CHECK(b->last().name == "PF31");

    const ParametersTable* sim = table("simulator_servo");
    REQUIRE(sim == &simulation);
    REQUIRE(sim->size() == 9);
    CHECK(codes(*sim) ==
          QStringList{"PF02", "PF06", "PF12", "PF18", "PF21", "PF23", "PF24", "PF25", "PF31"});
    // The simulator table equals type B's last nine rows: 118 + 9 = 127, B's size.
    for (int i = 0; i < 9; ++i) {
        const ParameterRecord& x = sim->at(i);
        const ParameterRecord& y = b->at(118 + i);
        CHECK(x.name == y.name);
        CHECK(x.help == y.help);
        CHECK(x.unit == y.unit);
        CHECK(x.interval == y.interval);
        CHECK(x.default_value == y.default_value);
        CHECK(x.format == y.format);
    }

    // These types share one empty table, which differs from the nullptr an unknown type gets.
    for (const char* t : {"sync", "simulator_syncro", "simulator_sync", "kollmorgen_servo"}) {
        CAPTURE(std::string(t));
        REQUIRE(table(t) == &without_parameters);
        CHECK(table(t)->isEmpty());
    }
    for (const char* t : {"movrixcnc", "unknown", "mitsu_servo", ""})
        CHECK(table(t) == nullptr);
    // Two keys for type A, one for type B, one simulator and four empty: the eight keys above are
    // the whole map.
    CHECK(default_parameters_table.size() == 8);
}

TEST_CASE("catalogue: codes in order, groups and formats") {
    struct Cat {
        const ParametersTable* t;
        std::array<int, 6> groups;
        int hex;
    };
    for (const Cat& c : {Cat{&mitsu_servo_type_a_default_parameters, {26, 52, 49, 37, 12, 11}, 86},
                         Cat{&mitsu_servo_type_b_default_parameters, {18, 51, 25, 15, 9, 9}, 56}}) {
        // Codes are sorted ascending and unique; the letter after P picks the group, A to F as 0
        // to 5.
        const QStringList names = codes(*c.t);
        QStringList sorted = names;
        sorted.sort();
        CHECK(sorted == names);
        CHECK(QSet<QString>(names.begin(), names.end()).size() == names.size());
        std::array<int, 6> groups{};
        int hex = 0;
        for (const ParameterRecord& r : *c.t) {
            const int g = r.name.at(1).unicode() - 'A';
            REQUIRE(g >= 0);
            REQUIRE(g < 6);
            ++groups[g];
            // A bool adds 0 or 1, counting HEX rows.
            hex += r.format == "HEX";
        }
        // Group counts sum to the table sizes: 26+52+49+37+12+11 = 187 and 18+51+25+15+9+9 = 127.
        CHECK(groups == c.groups);
        CHECK(hex == c.hex);
    }

    // Spot checks of the codes lists and the format, unit and sign columns.
    const QStringList a = codes(mitsu_servo_type_a_default_parameters);
    // Numbering has gaps, PB36 then PB45, so a table holds only some codes of a group.
    CHECK(a.mid(60, 4) == QStringList{"PB35", "PB36", "PB45", "PB46"});
    CHECK(a.mid(163, 3) == QStringList{"PD47", "PE04", "PE05"});
    const QStringList b = codes(mitsu_servo_type_b_default_parameters);
    CHECK(b.mid(0, 5) == QStringList{"PA01", "PA02", "PA03", "PA04", "PA08"});
    CHECK(b.mid(94, 5) == QStringList{"PD02", "PD07", "PD08", "PD09", "PD11"});
}

TEST_CASE("catalogue: the rows given in full") {
    // Columns: code, help, unit, interval, default, format; rows are compared as they stand,
    // repeated help texts included.
    const Row typeA[] = {
        {"PA01", "Operation mode", " ", "1000-1268", "1000", "HEX"},
        {"PA06", "Elec. gear numerator (Cmd. pls. mult. factor num.)", " ", "1-16777215", "1000",
         "DEC"},
        {"PA07", "Elec. gear denominator (Cmd. pls. mult. factor den.)", " ", "1-16777215", "1",
         "DEC"},
        {"PA11", "Forward rotation torque limit", "%", "0.0-100.0", "100.0", "DEC"},
        {"PA15", "Encoder output pulse", "pulse/rev", "1-4194304", "50", "DEC"},
        {"PA19", "Parameter block", " ", "0000-FFFF", "00AA", "HEX"},
        {"PB01", "Adaptive tuning mode (Adaptive filter II)", "", "0000-0002", "0000", "HEX"},
        {"PB06", "Load inertia moment ratio", "times", "0.00-300.00", "7.00", "DEC"},
        {"PB10", "Speed integral compensation", "ms", "0.1-1000.0", "33.7", "DEC"},
        {"PB21", "Vib. supp. ctrl. 1 - Vibration frequency damping", "", "0.00-0.30", "0.00",
         "DEC"},
        {"PC01", "Accel. time constant", "ms", "0-50000", "0", "DEC"},
        {"PC19", "Encoder output pulse selection", "", "0000-0151", "0010", "HEX"},
        {"PC37", "Analog speed command offset", "mV", "-9999-9999", "0", "DEC"},
        {"PC54", "Vertical axis freefall prevention compensation amount", "0.0001rev",
         "-25000-25000", "0", "DEC"},
        {"PC66", "Mark detection range+", "", "-999-999", "0", "DEC"},
        {"PC67", "Mark detection range+", "", "-999-999", "0", "DEC"},
        {"PC68", "Mark detection range-", "", "-999-999", "0", "DEC"},
        {"PC69", "Mark detection range-", "", "-999-999", "0", "DEC"},
        {"PD01", "Input signal automatic on selection 1", "", "0000-FFFF", "1C04", "HEX"},
        {"PE04", "Fully closed loop ctrl. - F/B pls. elec. gear 1 numerator", "", "1-65535", "1",
         "DEC"},
        {"PE05", "Fully closed loop ctrl. - F/B pls. elec. gear 1 denmtr", "", "1-65535", "1",
         "DEC"},
        {"PE34", "Fully closed loop ctrl. - F/B pls. elec. gear 2 numerator", "", "1-65535", "1",
         "DEC"},
        {"PE35", "Fully closed loop ctrl. - F/B pls. elec. gear 2 denmtr", "", "1-65535", "1",
         "DEC"},
        {"PE47", "Torque offset", "0.01%", "-10000-10000", "0", "DEC"},
        {"PF09", "Function selection F-5", "", "0000-0003", "0000", "HEX"},
        {"PF21", "Drive recorder switching time setting", "s", "-1-32767", "0", "DEC"},
        {"PF46", "Modbus-RTU communication - Communication time-out", "s", "0-60", "0", "DEC"},
    };
    const Row typeB[] = {
        {"PA01", "Operation mode", " ", "0000-1260", "1000", "HEX"},
        {"PA10", "In-position range", "pulse", "0-65535", "1600", "DEC"},
        {"PA15", "Encoder output pulse", "pulse/rev", "1-65535", "4000", "DEC"},
        {"PA24", "Function selection A-4", " ", "0000-0002", "0000", "HEX"},
        {"PB01", "Adaptive tuning mode (Adaptive filter 2)", " ", "0000-0002", "0000", "HEX"},
        {"PB03", "Torque feedback loop gain", "rad/s", "0-18000", "18000", "DEC"},
        {"PB06", "Load inertia moment ratio", "times", "0.0-300.0", "7.0", "DEC"},
        {"PB21", "Vib. supp. ctrl. 1 - Vibration frequency damping", " ", "0.0-0.3", "0.0", "DEC"},
        {"PC01", "Error excessive alarm level", "rev", "0-1000", "0", "DEC"},
        {"PC13", "Analog monitor - F/B pos. output standart data - Low", "pulse", "-9999-9999", "0",
         "DEC"},
        {"PC14", "Analog monitor - F/B pos. output standart data - High", "1000pulse", "-9999-9999",
         "0", "DEC"},
        {"PC45", "***POLARITY OF LOAD SIDE***", "", "0000-0001", "0000", "HEX"},
        {"PD02", "Input signal automatic on selection 2", " ", "0000-0003", "0000", "HEX"},
        {"PE10", "Fully closed loop function selection 3", " ", "0000-1310", "0000", "HEX"},
        {"PF02", "Function selection F-2", " ", "0000-0112", "0000", "HEX"},
        {"PF31", "Machine diagnosis func. - Friction judgement speed", "r/min", "0-65535", "0",
         "DEC"},
    };
    for (const Row& r : typeA)
        check_row(mitsu_servo_type_a_default_parameters, r);
    for (const Row& r : typeB)
        check_row(mitsu_servo_type_b_default_parameters, r);
    // Type A's function selection A-4 has the same range and default.
    check_row(mitsu_servo_type_a_default_parameters,
              {"PA24", "Function selection A-4", " ", "0000-0002", "0000", "HEX"});
}

TEST_CASE("catalogue: every row has the form the editor relies on") {
    // HEX interval ends and defaults must be exactly four upper-case hex digits.
    const QRegularExpression hex4("^[0-9A-F]{4}$");
    for (const ParametersTable* t :
         {&mitsu_servo_type_a_default_parameters, &mitsu_servo_type_b_default_parameters}) {
        for (const ParameterRecord& r : *t) {
            CAPTURE(r.name.toStdString());
            CHECK(QRegularExpression("^P[A-F][0-9]{2}$").match(r.name).hasMatch());
            CHECK_FALSE(r.help.isEmpty());
            CHECK_FALSE(r.default_value.isEmpty());
            REQUIRE((r.format == "HEX" || r.format == "DEC"));
            const bool isHex = r.format == "HEX";
            double lo = 0, hi = 0;
            // Every interval must parse, with lo ≤ hi and hi ≥ 0.
            REQUIRE(ConfigManager::getRangeValues(r.interval, lo, hi, isHex));
            CHECK(lo <= hi);
            CHECK(hi >= 0);
            bool ok = false;
            double def = 0;
            if (isHex) {
                const QStringList parts = r.interval.split('-');
                REQUIRE(parts.size() == 2);
                CHECK(hex4.match(parts[0]).hasMatch());
                CHECK(hex4.match(parts[1]).hasMatch());
                CHECK(hex4.match(r.default_value).hasMatch());
                // A HEX range starts at 0000; type A's PA01, 1000-1268, is the one exception.
                CHECK((parts[0] == "0000" ||
                       (t == &mitsu_servo_type_a_default_parameters && r.name == "PA01")));
                def = static_cast<double>(r.default_value.toLongLong(&ok, 16));
            } else if (r.interval.contains('.')) {
                // Searching from index 1 skips a leading minus. In "0.00-0.30", sep is 4, l is
                // "0.00" and decimals is 4 - 1 - 1 = 2.
                const int sep = r.interval.indexOf('-', 1);
                const QString l = r.interval.left(sep), h = r.interval.mid(sep + 1);
                const int decimals = l.size() - l.indexOf('.') - 1;
                CHECK(l.contains('.'));
                CHECK(h.size() - h.indexOf('.') - 1 == decimals);
                CHECK(h.contains('.'));
                // Both ends and the default carry the same number of decimals, such as 7.00 within
                // 0.00-300.00.
                CHECK(r.default_value.size() - r.default_value.indexOf('.') - 1 == decimals);
                CHECK(r.default_value.contains('.'));
                def = r.default_value.toDouble(&ok);
            } else {
                // An integer range has an integer default, read in base 10.
                CHECK_FALSE(r.default_value.contains('.'));
                def = static_cast<double>(r.default_value.toLongLong(&ok, 10));
            }
            CHECK(ok);
            // Writing the defaults into a drive must never leave its range.
            CHECK(def >= lo);
            CHECK(def <= hi);
        }
    }
}

// Each direction has three entries, with the empty mnemonic standing for no external encoder. Any
// unknown key, in either direction, gives an empty string.
TEST_CASE("catalogue: encoder dictionaries") {
    CHECK(fully_closed_mnemo2name("") == QString::fromUtf8("отсутствует"));
    CHECK(fully_closed_mnemo2name("renishaw_20000000") == QString::fromUtf8("Renishaw, линейный"));
    CHECK(fully_closed_mnemo2name("renishaw_8388608") == QString::fromUtf8(RENISHAW_ROTARY));
    CHECK(fully_closed_mnemo2name("renishaw") == "");
    CHECK(fully_closed_name2mnemo(QString::fromUtf8("Renishaw, кольцевой")) == "renishaw_8388608");
    CHECK(fully_closed_name2mnemo(QString::fromUtf8(RENISHAW_LINEAR)) == "renishaw_20000000");
    CHECK(fully_closed_name2mnemo(QString::fromUtf8(HAVE_NOT_EXTERNAL_ENCODER)) == "");
    CHECK(fully_closed_name2mnemo("Renishaw") == "");
    CHECK(fully_closed_mnemo2name_dict.size() == 3);
    CHECK(fully_closed_name2mnemo_dict.size() == 3);
}

TEST_CASE("catalogue: interval parsing") {
    struct Case {
        const char* text;
        bool hex;
        bool ok;
        double lo, hi;
    };
    // 0x1000 = 4096, 0x1268 = 4096 + 512 + 96 + 8 = 4712 and 0x73FF = 29695. A leading minus is a
    // sign, so "-1-32767" splits at the second dash, and a single number sets both bounds.
    const Case cases[] = {
        {"1000-1268", true, true, 4096, 4712},
        {"0000-73FF", true, true, 0, 29695},
        {"-9999-9999", false, true, -9999, 9999},
        {"-1-32767", false, true, -1, 32767},
        {"-25000-25000", false, true, -25000, 25000},
        {"0.00-0.30", false, true, 0, 0.3},
        {"1.5-3", false, true, 1.5, 3},
        {"1-16777215", false, true, 1, 16777215},
        {"5", false, true, 5, 5},
        {"-5", false, true, -5, -5},
        {"5-", false, false, 5, 0},
        {"x-5", false, true, 0, 5},
        {"", false, false, 0, 0},
        {"1,000-2000", false, true, 0, 2000},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.text));
        // The starting values 123 and 456 show that each case here writes both bounds, failures
        // included.
        double lo = 123, hi = 456;
        CHECK(ConfigManager::getRangeValues(c.text, lo, hi, c.hex) == c.ok);
        CHECK(lo == c.lo);
        CHECK(hi == c.hi);
    }
}

TEST_CASE("catalogue: a value is within its range as the value editor clamps it") {
    struct Row {
        const char* value;
        const char* interval;
        bool hex;
        bool within;
    };
    // HEX values compare by value: "0FFF" is 4095, below 4096, and "00001234" is 0x1234 = 4660,
    // within 4096 to 4712.
    const Row rows[] = {
        {"1", "1-16777215", false, true},
        {"16777215", "1-16777215", false, true},
        {"16777216", "1-16777215", false, false},
        {"99999999999", "1-16777215", false, false},
        {"0", "1-16777215", false, false},
        {"-1", "-1-32767", false, true},
        {"-2", "-1-32767", false, false},
        {"0.30", "0.00-0.30", false, true},
        {"0.31", "0.00-0.30", false, false},
        {"1268", "1000-1268", true, true},
        {"1269", "1000-1268", true, false},
        {"0FFF", "1000-1268", true, false},
        {"00001234", "1000-1268", true, true},
        // Longer than any value needs: never sent, whatever it reads as.
        {"00000000000000001234", "1000-1268", true, false},
        {"FFFFFFFFFFFFFFFFFFFF", "1000-1268", true, false},
        // Nothing to write, or nothing to check against.
        {"", "1-40", false, true},
        {"5", "", false, true},
    };
    for (const Row& r : rows) {
        CAPTURE(r.value);
        CAPTURE(r.interval);
        // An empty value or an empty interval counts as within: there is nothing to write, or
        // nothing to check against.
        CHECK(value_in_range(r.value, r.interval, r.hex) == r.within);
    }
}

TEST_CASE("a parameter file is checked line by line and gives what it checked") {
    const ParametersTable& typeA = *default_parameters_table.value("mitsuservo_type_A");
    using P = ParamsFileCheck;
    struct Row {
        const char* name;
        QString text;
        P::Problem problem;
        int line;
    };
    // Lines count from 1. A code with an empty value passes, a leading U+FEFF stays part of the
    // code, and two spaces are a Shape problem, not Syntax.
    const Row rows[] = {
        {"good, CR LF and a last line without its line feed", "PA01 1000\r\nPA06 2\r\nPA09 ",
         P::None, 0},
        {"no space", "PA01 1000\nPA06\n", P::Syntax, 2},
        {"two spaces", "PA01  1000\n", P::Shape, 1},
        {"an extra field", "PA01 1000 x\n", P::Shape, 1},
        {"a name twice", "PA06 2\nPA01 1000\nPA06 3\n", P::Repeated, 3},
        {"a name the drive lacks", "ZZ99 1\n", P::UnknownName, 1},
        {"a second byte-order mark, kept as text", QChar(0xFEFF) + QString("PA01 1000\n"),
         P::UnknownName, 1},
        {"not HEX", "PA01 10G0\n", P::ValueMismatch, 1},
        {"outside the range", "PA06 99999999999\n", P::OutOfRange, 1},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        const ParamsFileCheck check = check_params_file(r.text, typeA);
        CHECK(check.problem == r.problem);
        CHECK(check.line == r.line);
        // Values are given only when the whole file passes.
        if (r.problem != P::None)
            CHECK(check.values.isEmpty());
    }
    const ParamsFileCheck good = check_params_file("PA06 2\r\nPA01 1000\nPA09 ", typeA);
    // QMap orders by code, so the file's order is not kept, and PA09's empty value is kept as "".
    CHECK(good.values == QMap<QString, QString>{{"PA01", "1000"}, {"PA06", "2"}, {"PA09", ""}});
    const ParamsFileCheck twice = check_params_file("PA06 2\nPA01 1000\nPA06 3\n", typeA);
    // A repeat reports the second use in line and the first in firstLine.
    CHECK(twice.firstLine == 1);
    CHECK(twice.name == "PA06");
    const ParamsFileCheck range = check_params_file("PA06 99999999999\n", typeA);
    // OutOfRange hands back the offending value and its interval for the message.
    CHECK(range.value == "99999999999");
    CHECK(range.interval == "1-16777215");
}
