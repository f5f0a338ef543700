/*
 * Checks how group records are read from a variant and written as JSON against a project state,
 * and how the controller settings block is written. compact() turns each written object into one
 * line, so whole outputs compare as text.
 */
#include <doctest/doctest.h>

#include "model/GroupRecord.h"
#include "model/ProjectState.h"
#include "model/SystemSettings.h"
#include "support/console_capture.h"
#include "json_helpers.h"

TEST_CASE("group elements are read and written") {
    ConsoleCapture out;
    const ProjectState state;
    struct Case {
        const char* element;
        const char* written;
    };
    // Only the exact lower-case type word is recognised. A string in place of the axes list gives
    // no axes, numbers in the list become strings, missing fields are written empty, and a
    // non-object yields an unnamed record whose name is "".
    const Case cases[] = {
        {R"({"name":"g","type":"movrixcnc_igroup","axes":["x","y"],"driver":"cnc"})",
         R"({"axes":["x","y"],"driver":"cnc","name":"g","type":"movrixcnc_igroup"})"},
        {R"({"name":"g","type":"MovrixCNC","axes":"x"})",
         R"({"axes":[],"driver":"","name":"g","type":"unknown"})"},
        {R"({"name":"g","type":"Movrixcnc_igroup","axes":[5,"z"]})",
         R"({"axes":["5","z"],"driver":"","name":"g","type":"unknown"})"},
        {R"({"type":"movrixcnc_igroup"})",
         R"({"axes":[],"driver":"","name":"","type":"movrixcnc_igroup"})"},
        {"[1,2]", R"({"axes":[],"driver":"","name":"","type":"unknown"})"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.element);
        const GroupRecord g = GroupRecord::parse_group(jsonVariant(c.element));
        CHECK(compact(g.toQJson(state)) == c.written);
    }
    const GroupRecord g = GroupRecord::parse_group(jsonVariant(cases[0].element));
    CHECK(g.driver() == "cnc");
    CHECK(g.type() == GroupTypeEnum::MovrixCncType);
    CHECK(g.childrens() == std::vector<std::string>{"x", "y"});
    // Parsing the children also prints them as a SET_CHILDRENS line ending in CR LF.
    CHECK(out.text.find("SET_CHILDRENS {x,y}\r\n") != std::string::npos);
}

TEST_CASE("default group and the kind words") {
    const ProjectState state;
    // A default-built record is named "unnamed", unlike a parsed record with no name.
    CHECK(compact(GroupRecord().toQJson(state)) ==
          R"({"axes":[],"driver":"","name":"unnamed","type":"unknown"})");
    CHECK(GroupRecord("n").name() == "n");
    CHECK(qstring_to_group_type("movrixcnc_igroup") == GroupTypeEnum::MovrixCncType);
    CHECK(qstring_to_group_type("unknown") == GroupTypeEnum::Unknown);
    // An enum value beyond the known kinds is written as "unknown".
    CHECK(GroupRecord::group_type_to_qstring(GroupTypeEnum(5)).toStdString() == "unknown");
}

TEST_CASE("controller settings block writer") {
    auto written = [](const SystemSettings& s) {
        QJsonObject o;
        s.setupToQJson(o);
        return compact(o);
    };
    CHECK(written(SystemSettings()) ==
          R"({"idn":["VELLANCE","kvn700","ZMT0590_kq410","1.2.1"],"loglevel":"debug",)"
          R"("paths":{"drv":"/dev/ttyS2","mrs":"/dev/ttyS3"},)"
          R"("ports":{"data":5802,"ncpi":5026,"scpi":5025}})");

    // Zero scpi and data ports still write 5025 and 5802. The laser, can and device ports each
    // become a /dev/ttyS path with their number, and can appears only once set.
    SystemSettings s;
    s.laserPort = 1;
    s.canPort = 0;
    s.scpiPort = 0;
    s.ncpiPort = 7000;
    s.dataPort = 0;
    s.devicePort = 9;
    s.logLevel = 7;
    s.manufacturer = "M";
    CHECK(written(s) == R"({"idn":["M","kvn700","ZMT0590_kq410","1.2.1"],"loglevel":"debug",)"
                        R"("paths":{"can":"/dev/ttyS0","drv":"/dev/ttyS2","laser":"/dev/ttyS1",)"
                        R"("mrs":"/dev/ttyS9"},"ports":{"data":5802,"ncpi":7000,"scpi":5025}})");
    // Levels 0 to 2 map to their words, while level 7 above was written as debug.
    const std::pair<int, const char*> levels[] = {{0, "debug"}, {1, "info"}, {2, "trace"}};
    for (const auto& l : levels) {
        s.logLevel = uint8_t(l.first);
        QJsonObject o;
        s.setupToQJson(o);
        CHECK(o["loglevel"].toString().toStdString() == l.second);
    }
}
