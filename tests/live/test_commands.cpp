// A device's drive commands on the command socket: the version gate, the
// line texts, and values that are not finite numbers.
#include <doctest/doctest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "live_fixture.h"
#include "support/locked_console.h"

// The versions 508 and 509 sit on either side of the gate.
TEST_CASE(
    "drive commands: refused up to API 508, sent from 509, and values that are not finite are "
    "refused") {
    const char* const refused =
        "Servo commands are not supported by this version of the server's API";
    for (int version : {508, 509}) {
        CAPTURE(version);
        LockedConsole quiet;
        // Three devices before D3 put the drive at index 3, so every line must carry DEV3.
        LiveFixture f(R"M({"devices": [{"type": "sync"}, {"type": "sync"}, {"type": "sync"},
                                       {"name": "D3", "type": "mitsuservo_type_B"}],
                           "axes": [], "groups": []})M");
        f.sim.model().setIdn(QString("K,Sim,1,5-%1").arg(version - 500, 2, 10, QChar('0')));
        REQUIRE(f.connect());
        Device& d = f.client().devices()[3];
        struct Row {
            std::function<void()> run;
            const char* line;
        };
        const Row rows[] = {
            {[&] { d.absolute_move(-7); }, "DEV3:MOVE:ABS -7"},
            {[&] { d.absolute_unit_move(-0.5); }, "DEV3:UMOVE:ABS -0.500000"},
            {[&] { d.relative_move(9000000000LL); }, "DEV3:MOVE 9000000000"},
            {[&] { d.relative_unit_move(12.5); }, "DEV3:UMOVE 12.500000"},
            {[&] { d.stop(); }, "DEV3:STOP"},
            {[&] { d.setzer(); }, "DEV3:SETZER"},
        };
        std::vector<std::string> expected;
        for (const Row& r : rows) {
            CAPTURE(r.line);
            // At 508 each call throws the refused message and sends nothing, so only the closing
            // marker is expected.
            if (version > 508) {
                CHECK_NOTHROW(r.run());
                expected.push_back(r.line);
            } else {
                CHECK_THROWS_WITH_AS(r.run(), refused, std::runtime_error);
            }
        }
        if (version > 508) {
            // NaN and infinity throw and add no line, which the exact comparison below confirms.
            CHECK_THROWS_AS(d.absolute_unit_move(std::nan("")), std::runtime_error);
            CHECK_THROWS_AS(d.relative_unit_move(std::numeric_limits<double>::infinity()),
                            std::runtime_error);
        }
        // A last line marks the end of what this test sent.
        f.client().scpi_send("SYST:STOP");
        expected.push_back("SYST:STOP");
        REQUIRE(f.sim.command().transcript().waitForLine("SYST:STOP"));
        std::vector<std::string> sent;
        // Connection 0 of the command port is the command socket, where drive commands go.
        for (const QByteArray& l : f.commandLines(0))
            sent.push_back(l.toStdString());
        CHECK(sent == expected);
    }
}

TEST_CASE("a written parameter is stored in its live device, and an index outside the table stores "
          "nothing") {
    LockedConsole quiet;
    LiveFixture f(
        R"M({"devices": [{"name": "A", "type": "mitsuservo_type_A"}], "axes": [], "groups": []})M");
    REQUIRE(f.connect());
    f.w.onWorker([&] {
        f.client().devWriteParam(0, "PA01", "77", ParamType::Dec);
        f.client().devWriteParam(1, "PA02", "5", ParamType::Dec);
        f.client().devWriteParam(-1, "PA03", "6", ParamType::Dec);
    });
    CHECK(f.client().devices()[0].getParamValue("PA01") == "77");
    // A count of 1 shows that indexes 1 and -1, outside the one-device table, stored nothing.
    CHECK(f.client().devices()[0].getParamValuesCount() == 1);
    // The write for index -1 still goes out as DEV-1; waiting for it confirms that all three
    // writes reached the server.
    REQUIRE(f.sim.command().transcript().waitForLine(R"(DEV-1:PARAM "PA03","6","DEC")"));
}
