// The torque plot against the simulator: subscriptions, pushed torque values
// as points, "rev", the x-axis modes, and values arriving after the plot is
// gone.
#include <doctest/doctest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest/QTest>

#include "axiscontrol/page_fixture.h"
#include "live/live_fixture.h"
#include "ui/control/plotcontroller.h"
#include "ui/control/plotmodule.h"
#include "ui/control/servoseriescontroller.h"
#include "support/locked_console.h"
#include "support/time_scale.h"

namespace {

using Names = std::vector<std::string>;

// The plot's time source, moved by hand.
struct ManualClock {
    std::chrono::system_clock::time_point now{std::chrono::hours(24 * 365)};
    void advance_ms(int ms) { now += std::chrono::milliseconds(ms); }
};

QString torque_key(int device) {
    return QStringLiteral("NOT:DEV%1:TORQ").arg(device);
}

// Runs the GUI thread until the named series holds `count` points.
bool wait_points(PlotController& plot, const std::string& name, size_t count) {
    return QTest::qWaitFor(
        [&] {
            ServoPlotSeries* s = plot.plot_module()->getSeries(name);
            return s && s->points().size() >= count;
        },
        scaledMs(20000));
}

std::vector<QPointF> points(PlotController& plot, const std::string& name) {
    ServoPlotSeries* s = plot.plot_module()->getSeries(name);
    REQUIRE(s);
    return {s->points().begin(), s->points().end()};
}

// Waits until the server has taken the subscription line once more than
// `before` times: a value pushed after that reaches the new callback.
bool wait_subscribed_again(SimFixture& sim, int device, int before) {
    const QByteArray line = torque_key(device).toUtf8() + " 1";
    return sim.notification().transcript().waitFor(
        [&] { return sim.notification().transcript().count(line) > before; });
}

// A plot of its own (no page, time mode only) on a connected client; rows
// for the two type-A drives and a type-B one.
class PlotFixture {
public:
    PlotFixture() {
        REQUIRE(f.connect());
        plot.reset(new PlotController(f.client(), nullptr, nullptr));
        plot->set_clock([this] { return clock.now; });
        plot->set_devices_list({"X1", "X2", "Y1"});
    }
    SimFixture& sim() { return f.sim; }
    void push(int device, const QString& value) {
        f.sim.notification().pushValue(torque_key(device), value);
    }

    LockedConsole console;
    LiveFixture f;
    ManualClock clock;
    std::unique_ptr<PlotController> plot;
};

} // namespace

TEST_CASE("controller: a drive switched on is subscribed and plotted, switched off unsubscribed") {
    PlotFixture p;
    p.plot->enable_graph_for_axis_with_name("X1");
    REQUIRE(p.sim().notification().waitForSubscription(torque_key(0)));
    ServoSeriesController* row = p.plot->row("X1");
    CHECK(row->is_enabled());
    CHECK(row->cb_reverse->isEnabled());
    CHECK(p.plot->enabled_graphs() == Names{"X1"});

    // The first point is at the time origin, on axes reset to 0..1.
    p.push(0, "2.5");
    REQUIRE(wait_points(*p.plot, "X1", 1));
    CHECK(points(*p.plot, "X1") == std::vector<QPointF>{{0, 2.5}});
    PlotModule* m = p.plot->plot_module();
    CHECK(m->x_range() == std::pair<double, double>{0, 1});
    CHECK(m->y_range() == std::pair<double, double>{1.5, 3.5});

    p.clock.advance_ms(1500);
    p.push(0, "-1");
    REQUIRE(wait_points(*p.plot, "X1", 2));
    CHECK(points(*p.plot, "X1").back() == QPointF(1.5, -1));
    CHECK(m->x_range() == std::pair<double, double>{-38.5, 1.5});

    // An emptied window field is a window of 0.
    p.plot->findChild<QLineEdit*>("le_yaxis_seconds")->setText(QString());
    CHECK(m->float_chart_range() == 0);
    p.clock.advance_ms(100);
    p.push(0, "3");
    REQUIRE(
        QTest::qWaitFor([&] { return points(*p.plot, "X1").back().y() == 3; }, scaledMs(20000)));
    CHECK(points(*p.plot, "X1") == std::vector<QPointF>{{1.6, 3}});

    p.plot->disable_graph_for_axis_with_name("X1");
    CHECK(p.sim().notification().waitForSubscription(torque_key(0), false));
    CHECK(m->getSeries("X1") == nullptr);
    CHECK_FALSE(row->is_enabled());
    CHECK_FALSE(row->cb_reverse->isEnabled());
    CHECK(p.plot->enabled_graphs().empty());
}

TEST_CASE(
    "controller: \"rev\" restarts the graph with the opposite sign, and switches a graph on") {
    PlotFixture p;
    p.plot->enable_graph_for_axis_with_name("X1");
    REQUIRE(p.sim().notification().waitForSubscription(torque_key(0)));
    p.push(0, "1");
    REQUIRE(wait_points(*p.plot, "X1", 1));

    const int before = p.sim().notification().transcript().count("NOT:DEV0:TORQ 1");
    p.clock.advance_ms(2000);
    p.plot->row("X1")->cb_reverse->setChecked(true);
    REQUIRE(wait_subscribed_again(p.sim(), 0, before));
    CHECK(points(*p.plot, "X1").empty());
    CHECK(p.plot->row("X1")->is_enabled());
    // It was the only graph: time starts again.
    p.clock.advance_ms(700);
    p.push(0, "-3.5");
    REQUIRE(wait_points(*p.plot, "X1", 1));
    CHECK(points(*p.plot, "X1") == std::vector<QPointF>{{0, 3.5}});

    // "rev" on a row that is off switches its graph on; the enable box
    // switches another on as a click does.
    p.plot->row("X2")->cb_reverse->setChecked(true);
    CHECK(p.plot->row("X2")->is_enabled());
    p.plot->row("Y1")->cb_enable->click(); // type B: nothing to draw
    CHECK(p.plot->enabled_graphs() == Names{"X1", "X2"});
    REQUIRE(p.sim().notification().waitForSubscription(torque_key(1)));
    p.push(1, "2");
    REQUIRE(wait_points(*p.plot, "X2", 1));
    CHECK(points(*p.plot, "X2").front().y() == -2);
}

TEST_CASE("controller: a type B drive and unreadable values are ignored") {
    PlotFixture p;
    p.plot->enable_graph_for_axis_with_name("Y1");
    p.plot->enable_graph_for_axis_with_name("no such drive");
    CHECK(p.plot->plot_module()->count_of_serieses() == 0);
    CHECK_FALSE(p.plot->row("Y1")->is_enabled());
    // Switching off a known drive unsubscribes it, drawn or not.
    p.plot->disable_graph_for_axis_with_name("Y1");
    CHECK(p.sim().notification().transcript().waitForLine("NOT:DEV2:TORQ 0"));
    CHECK_FALSE(p.sim().notification().transcript().allLines().contains("NOT:DEV2:TORQ 1"));

    p.plot->enable_graph_for_axis_with_name("X1");
    REQUIRE(p.sim().notification().waitForSubscription(torque_key(0)));
    for (const char* bad : {"", "abc", "12abc", "nan", "1,5"})
        p.push(0, bad);
    p.clock.advance_ms(2000);
    p.push(0, "4");
    REQUIRE(wait_points(*p.plot, "X1", 1));
    // Only the number landed, and the time origin waited for it.
    CHECK(points(*p.plot, "X1") == std::vector<QPointF>{{0, 4}});
    CHECK(p.plot->plot_module()->y_range() == std::pair<double, double>{3, 5});
}

TEST_CASE("controller: a value that arrives after the plot is destroyed touches nothing") {
    LockedConsole console;
    LiveFixture f;
    REQUIRE(f.connect());
    auto* plot = new PlotController(f.client(), nullptr, nullptr);
    plot->set_devices_list({"X1"});
    plot->enable_graph_for_axis_with_name("X1");
    REQUIRE(f.sim.notification().waitForSubscription(torque_key(0)));
    delete plot;

    // A callback of the test's own, behind the plot's on the same socket.
    int seen = 0;
    f.client().subscribe_notification(torque_key(1) + " 1", [&](const QStringList&) { ++seen; });
    REQUIRE(f.sim.notification().waitForSubscription(torque_key(1)));
    // The plot sent nothing when it went.
    CHECK(f.sim.notification().isSubscribed(torque_key(0)));
    CHECK(f.sim.notification().transcript().count("NOT:DEV0:TORQ 0") == 0);

    f.sim.notification().pushValue(torque_key(0), "1");
    f.sim.notification().pushValue(torque_key(1), "1");
    CHECK(QTest::qWaitFor([&] { return seen == 1; }, scaledMs(20000)));
}

TEST_CASE("page: the shown axis' drives are plotted, a mode switch keeps them and restarts time") {
    PageFixture p;
    ManualClock clock;
    PlotController* plot = p.tab.plot();
    plot->set_clock([&] { return clock.now; });
    p.tab.update_config();
    REQUIRE(p.connect());
    // Axis X: two type-A drives.
    CHECK(plot->devices_list() == Names{"X1", "X2"});
    CHECK(plot->enabled_graphs() == Names{"X1", "X2"});
    REQUIRE(p.f.sim.notification().waitForSubscription(torque_key(0)));
    REQUIRE(p.f.sim.notification().waitForSubscription(torque_key(1)));

    p.f.sim.notification().pushValue(torque_key(0), "1");
    REQUIRE(wait_points(*plot, "X1", 1));
    clock.advance_ms(500);
    p.f.sim.notification().pushValue(torque_key(1), "2");
    REQUIRE(wait_points(*plot, "X2", 1));
    CHECK(points(*plot, "X2") == std::vector<QPointF>{{0.5, 2}});

    // Position: the same drives, their points gone, x from the shown position.
    const int before = p.f.sim.notification().transcript().count("NOT:DEV0:TORQ 1");
    p.tab.findChild<QComboBox*>("cb_xaxis")->setCurrentIndex(1);
    CHECK(plot->xaxis_type() == XAxisType::Position);
    CHECK(plot->enabled_graphs() == Names{"X1", "X2"});
    CHECK(points(*plot, "X1").empty());
    CHECK_FALSE(plot->plot_module()->floatChart());
    CHECK_FALSE(plot->plot_module()->getSeries("X1")->floatChart());
    REQUIRE(wait_subscribed_again(p.f.sim, 0, before));
    p.f.client().axis(0)->update_position(12.5);
    p.f.sim.notification().pushValue(torque_key(0), "3");
    REQUIRE(wait_points(*plot, "X1", 1));
    CHECK(points(*plot, "X1") == std::vector<QPointF>{{12.5, 3}});

    // Back to time: the origin restarts with the next point.
    const int again = p.f.sim.notification().transcript().count("NOT:DEV1:TORQ 1");
    p.tab.findChild<QComboBox*>("cb_xaxis")->setCurrentIndex(0);
    REQUIRE(wait_subscribed_again(p.f.sim, 1, again));
    clock.advance_ms(5000);
    p.f.sim.notification().pushValue(torque_key(1), "4");
    REQUIRE(wait_points(*plot, "X2", 1));
    CHECK(points(*plot, "X2") == std::vector<QPointF>{{0, 4}});

    // Another axis: the old drives go; a type-B drive gets no graph.
    p.select(3);
    CHECK(plot->enabled_graphs().empty());
    CHECK(plot->plot_module()->count_of_serieses() == 0);
}
