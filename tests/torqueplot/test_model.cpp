// The torque chart's points and ranges: trimming, the point cap, the ranges
// in both x-axis modes, and the hand-off to the chart once per frame. The
// chart is never shown: an OpenGL line cannot draw on the offscreen platform.
#include <doctest/doctest.h>

#include <utility>
#include <vector>

#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include "plotmodule.h"

using namespace QtCharts;

namespace {

using Range = std::pair<double, double>;

std::vector<double> xs(const ServoPlotSeries& s) {
    std::vector<double> out;
    for (const QPointF& p : s.points())
        out.push_back(p.x());
    return out;
}

Range axis_range(QValueAxis* a) { return {a->min(), a->max()}; }

} // namespace

TEST_CASE("model: a floating line keeps the window, the axis spans it ending at the newest point") {
    PlotModule m(nullptr, nullptr);
    m.set_float_chart_range(40);
    ServoPlotSeries& s = m.addSeries("X1", true);
    for (int t = 0; t <= 60; ++t)
        s.add_point(t, t % 7);
    // A point exactly one window older than the newest stays.
    CHECK(s.points().size() == 41);
    CHECK(s.points().front().x() == 20);
    CHECK(m.x_range() == Range{20, 60});

    // Shorter than a window so far: the axis still spans one window.
    PlotModule young(nullptr, nullptr);
    ServoPlotSeries& y = young.addSeries("X1", true);
    y.add_point(10, 1);
    y.add_point(12, 1);
    CHECK(young.x_range() == Range{-28, 12});

    // A shorter window applies from the next point on.
    m.set_float_chart_range(5);
    CHECK(s.points().size() == 41);
    s.add_point(61, 0);
    CHECK(xs(s) == std::vector<double>{56, 57, 58, 59, 60, 61});
}

TEST_CASE("model: window 0 keeps only the points of the newest time, the x axis stays") {
    PlotModule m(nullptr, nullptr);
    m.set_float_chart_range(0);
    ServoPlotSeries& s = m.addSeries("X1", true);
    s.add_point(1.0, 5);
    s.add_point(1.5, 6);
    CHECK(xs(s) == std::vector<double>{1.5});
    s.add_point(1.5, 7);
    CHECK(xs(s) == std::vector<double>{1.5, 1.5});
    s.add_point(2.0, 8);
    CHECK(xs(s) == std::vector<double>{2.0});
    // Never a span: the x axis keeps its range.
    CHECK(m.x_range() == Range{0, 1});
    CHECK(m.y_range() == Range{4, 9});
}

TEST_CASE("model: the cap keeps the newest 10000 points") {
    PlotModule m(nullptr, nullptr);
    ServoPlotSeries& s = m.addSeries("X1", false);
    for (int i = 0; i < 10001; ++i)
        s.add_point(i, 0);
    REQUIRE(s.points().size() == 10000);
    CHECK(s.points().front().x() == 1);
    CHECK(s.points().back().x() == 10000);
    // Position mode: the axis spans every position seen, dropped points too.
    CHECK(m.x_range() == Range{0, 10000});
}

TEST_CASE("model: the x range in both modes") {
    struct Row {
        const char* name;
        bool floating;
        std::vector<double> positions;
        Range expected;
    };
    const Row rows[] = {
        {"one point, floating", true, {7}, {0, 1}},
        {"one point, position", false, {7}, {0, 1}},
        {"the same point twice", false, {7, 7}, {0, 1}},
        {"positions back and forth", false, {5, -3, 2}, {-3, 5}},
        {"floating, two points within the window", true, {3, 4}, {-36, 4}},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        PlotModule m(nullptr, nullptr);
        m.setFloatChart(r.floating);
        ServoPlotSeries& s = m.addSeries("X1", r.floating);
        for (double x : r.positions)
            s.add_point(x, 0);
        CHECK(m.x_range() == r.expected);
    }
}

TEST_CASE("model: the y range spans both lines with a unit of margin and does not shrink") {
    PlotModule m(nullptr, nullptr);
    m.set_float_chart_range(2);
    ServoPlotSeries& a = m.addSeries("X1", true);
    ServoPlotSeries& b = m.addSeries("X2", true);
    a.add_point(0, 2);
    a.add_point(1, -4);
    b.add_point(1, 7);
    CHECK(m.y_range() == Range{-5, 8});
    // The -4 has left the window; the range still holds it.
    a.add_point(10, 0);
    CHECK(xs(a) == std::vector<double>{10});
    CHECK(m.y_range() == Range{-5, 8});
    // The x range runs over both lines: X2 still ends at 1.
    CHECK(m.x_range() == Range{1, 10});
}

TEST_CASE("model: points and ranges reach the chart once per frame") {
    PlotModule m(nullptr, nullptr);
    ServoPlotSeries& s = m.addSeries("X1", false);
    QSignalSpy frames(&m, &PlotModule::flushed);
    for (int i = 0; i < 500; ++i)
        s.add_point(i, i);
    // Nothing drawn yet: one frame is pending for all of them.
    CHECK(s.get()->count() == 0);
    CHECK(axis_range(m.xAxis()) == Range{0, 1});
    CHECK(m.flush_pending());

    REQUIRE(QTest::qWaitFor([&] { return frames.count() > 0; }, 20000));
    CHECK(frames.count() == 1);
    CHECK(s.get()->count() == 500);
    CHECK(s.get()->at(499) == QPointF(499, 499));
    CHECK(axis_range(m.xAxis()) == Range{0, 499});
    CHECK(axis_range(m.yAxis()) == Range{-1, 500});

    // The cap applies to what is drawn, too.
    for (int i = 500; i < 10100; ++i)
        s.add_point(i, 0);
    m.flush();
    CHECK(s.get()->count() == 10000);
    CHECK(s.get()->at(0).x() == 100);

    // A reset of the ranges reaches the axes at the next hand-off.
    m.reset_chart_range();
    m.flush();
    CHECK(axis_range(m.xAxis()) == Range{0, 1});
    CHECK(axis_range(m.yAxis()) == Range{0, 1});
}

TEST_CASE("model: a removed line leaves the chart, a name is added once") {
    PlotModule m(nullptr, nullptr);
    ServoPlotSeries& a = m.addSeries("X1", true);
    CHECK(&m.addSeries("X1", false) == &a);
    CHECK_FALSE(a.floatChart());
    CHECK(m.chart()->series().size() == 1);
    m.addSeries("X2", true);
    CHECK(m.series_names() == std::vector<std::string>{"X1", "X2"});

    m.removeSeries("X1");
    m.removeSeries("nothing");
    CHECK(m.getSeries("X1") == nullptr);
    CHECK(m.chart()->series().size() == 1);

    // An unlinked series takes no more points and moves no range.
    ServoPlotSeries* b = m.getSeries("X2");
    b->unlink();
    b->add_point(5, 5);
    CHECK(b->points().empty());
    CHECK(m.y_range() == Range{0, 1});
    m.remove_all_series();
    CHECK(m.count_of_serieses() == 0);
    CHECK(m.chart()->series().isEmpty());
}
