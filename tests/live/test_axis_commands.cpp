// The lines of one axis that the Axis control page sends and asks: their
// texts, and the same texts arriving at the simulated server, which answers
// the queries with what the commands set.
#include <doctest/doctest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "link/AxisCommands.h"
#include "live_fixture.h"
#include "support/locked_console.h"

namespace {

using Limit = AxisCommands::Limit;
using Unit = AxisCommands::SpeedUnit;

} // namespace

TEST_CASE("axis lines: index in decimal, values with six digits after the point") {
    struct Row {
        std::string built;
        const char* line;
    };
    const Row rows[] = {
        {AxisCommands::speed_line(2, 300, Unit::Rpm), "AXIS2:SPE 300.000000"},
        {AxisCommands::speed_line(0, 0.1, Unit::Ups), "AXIS0:USPE 0.100000"},
        {AxisCommands::speed_line(11, 0, Unit::Ups), "AXIS11:USPE 0.000000"},
        {AxisCommands::limit_line(1, Limit::Backward, -100.5),
         "AXIS1:SETTINGS:UBACKLIM -100.500000"},
        {AxisCommands::limit_line(3, Limit::Forward, 10000),
         "AXIS3:SETTINGS:UFORWLIM 10000.000000"},
        {AxisCommands::limit_line(0, Limit::Forward, 0.0000004),
         "AXIS0:SETTINGS:UFORWLIM 0.000000"},
        // An empty axis list gives the index -1; the line goes out all the same.
        {AxisCommands::servo_line(-1, true), "AXIS-1:SON"},
        {AxisCommands::servo_line(4, false), "AXIS4:SOFF"},
        {AxisCommands::limit_query(2, Limit::Forward), "AXIS2:SETTINGS:UFORWLIM?"},
        {AxisCommands::limit_query(2, Limit::Backward), "AXIS2:SETTINGS:UBACKLIM?"},
        {AxisCommands::default_speed_query(10), "AXIS10:SETTINGS:DEFSPE?"},
        {AxisCommands::position_query(0), "AXIS0:UPOS?"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.line);
        CHECK(r.built == r.line);
    }
}

TEST_CASE("axis lines reach the simulator as built, and its answers come back") {
    LockedConsole quiet;
    LiveFixture f;
    REQUIRE(f.connect());
    const AxisCommands axis(f.client());

    // The model's own values first: axis 0 ("X") has the forward limit 1000.
    CHECK(axis.ask(AxisCommands::limit_query(0, Limit::Forward)) == "1000");

    axis.set_speed(1, 250, Unit::Rpm);
    axis.set_speed(1, 2.5, Unit::Ups);
    axis.set_limit(1, Limit::Backward, -20.25);
    axis.set_limit(1, Limit::Forward, 75);
    axis.set_servo(1, true);
    axis.set_servo(1, false);
    const std::vector<std::string> expected = {"AXIS1:SPE 250.000000",
                                               "AXIS1:USPE 2.500000",
                                               "AXIS1:SETTINGS:UBACKLIM -20.250000",
                                               "AXIS1:SETTINGS:UFORWLIM 75.000000",
                                               "AXIS1:SON",
                                               "AXIS1:SOFF"};
    REQUIRE(f.sim.command().transcript().waitForLine("AXIS1:SOFF"));
    std::vector<std::string> sent;
    for (const QByteArray& l : f.commandLines(0))
        if (l.startsWith("AXIS1:"))
            sent.push_back(l.toStdString());
    CHECK(sent == expected);

    // The server keeps what the lines set; the page's queries read it back.
    CHECK(axis.ask(AxisCommands::limit_query(1, Limit::Backward)) == "-20.250000");
    CHECK(axis.ask(AxisCommands::limit_query(1, Limit::Forward)) == "75.000000");
    CHECK(axis.ask("AXIS1:SPE?") == "250.000000");
    CHECK(axis.ask("AXIS1:USPE?") == "2.500000");
}

TEST_CASE("a query without a server throws") {
    LockedConsole quiet;
    ScpiOnWorker w;
    const AxisCommands axis(*w.client);
    CHECK_THROWS_AS(axis.ask(AxisCommands::position_query(0)), std::runtime_error);
}
