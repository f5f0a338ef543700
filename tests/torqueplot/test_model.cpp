// The torque chart's points and ranges: trimming, the point cap, the ranges
// in both x-axis modes, the hand-off to the chart once per frame of the
// application's frame pacer, and the lines thinned to the pixel columns of the plot.
#include <doctest/doctest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include "ui/control/plotmodule.h"
#include "ui/widgets/framepacer.h"
#include "ui/widgets/plotmodule_render.h"
#include "support/time_scale.h"

using namespace QtCharts;

namespace {

using Range = std::pair<double, double>;

std::vector<double> xs(const ServoPlotSeries& s) {
    std::vector<double> out;
    for (const QPointF& p : s.points())
        out.push_back(p.x());
    return out;
}

Range axis_range(QValueAxis* a) {
    return {a->min(), a->max()};
}

using Points = std::vector<QPointF>;

Points thinned(const Points& in, double xmin, double xmax, int columns) {
    const std::deque<QPointF> d(in.begin(), in.end());
    const QVector<QPointF> out = ServoPlotSeries::decimate(d, xmin, xmax, columns);
    return {out.begin(), out.end()};
}

// The lowest and highest y of every pixel column.
std::map<int, Range> column_extremes(const Points& points, double xmin, double xmax, int columns) {
    std::map<int, Range> out;
    for (const QPointF& p : points) {
        const int c = int(std::floor((p.x() - xmin) * (columns / (xmax - xmin))));
        auto it = out.emplace(c, Range{p.y(), p.y()}).first;
        it->second.first = std::min(it->second.first, p.y());
        it->second.second = std::max(it->second.second, p.y());
    }
    return out;
}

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

    REQUIRE(QTest::qWaitFor([&] { return frames.count() > 0; }, scaledMs(20000)));
    CHECK(frames.count() == 1);
    // Thinned to the plot's width (the hidden chart has one, too), from the
    // first point to the newest.
    const QVector<QPointF> drawn = s.get()->pointsVector();
    const int columns = m.plot_columns();
    CAPTURE(columns);
    REQUIRE_FALSE(drawn.isEmpty());
    CHECK(drawn.size() <= (columns > 0 ? 2 * columns + 2 : 500));
    CHECK(drawn.front() == QPointF(0, 0));
    CHECK(drawn.back() == QPointF(499, 499));
    CHECK(axis_range(m.xAxis()) == Range{0, 499});
    CHECK(axis_range(m.yAxis()) == Range{-1, 500});

    // The cap applies to what is drawn, too.
    for (int i = 500; i < 10100; ++i)
        s.add_point(i, 0);
    m.flush();
    CHECK(s.get()->pointsVector().front().x() == 100);
    CHECK(s.get()->pointsVector().back().x() == 10099);

    // A reset of the ranges reaches the axes at the next hand-off.
    m.reset_chart_range();
    m.flush();
    CHECK(axis_range(m.xAxis()) == Range{0, 1});
    CHECK(axis_range(m.yAxis()) == Range{0, 1});
    // The line keeps its points through the new ranges.
    CHECK(s.get()->pointsVector().front().x() == 100);
    CHECK(s.get()->pointsVector().back().x() == 10099);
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

TEST_CASE("model: a line is thinned to its lowest and highest point per pixel column") {
    struct Row {
        const char* name;
        Points in;
        double xmin, xmax;
        int columns;
        Points expected;
    };
    const Row rows[] = {
        {"each column its extremes in their order, the first and last point",
         {{0.1, 5},
          {0.2, 9},
          {0.3, 1},
          {0.4, 4},
          {1.1, 3},
          {1.5, 3},
          {2.5, 7},
          {3.2, 0},
          {3.3, 8},
          {3.9, 2}},
         0,
         4,
         4,
         {{0.1, 5}, {0.2, 9}, {0.3, 1}, {1.1, 3}, {2.5, 7}, {3.2, 0}, {3.3, 8}, {3.9, 2}}},
        {"fewer points than columns: all of them",
         {{1, 1}, {50, -2}, {99, 3}},
         0,
         100,
         100,
         {{1, 1}, {50, -2}, {99, 3}}},
        {"outside the span: one column on each side",
         {{0, 1}, {1, 9}, {2, 5}, {3, 0}, {4, 3}, {15, 4}, {25, -3}, {26, 0}, {27, 5}, {30, 2}},
         10,
         20,
         10,
         {{0, 1}, {1, 9}, {3, 0}, {15, 4}, {25, -3}, {27, 5}, {30, 2}}},
        {"positions back and forth: each run in a column on its own",
         {{0.5, 1}, {0.6, 2}, {1.5, 3}, {0.5, 4}, {0.7, 0}, {0.8, 9}, {0.9, 5}},
         0,
         2,
         2,
         {{0.5, 1}, {0.6, 2}, {1.5, 3}, {0.7, 0}, {0.8, 9}, {0.9, 5}}},
        {"one position only: the first, the extremes, the last",
         {{7, 1}, {7, 4}, {7, -2}, {7, 3}, {7, 0}},
         6,
         8,
         500,
         {{7, 1}, {7, 4}, {7, -2}, {7, 0}}},
        {"no width yet: every point",
         {{0, 1}, {0.1, 2}, {0.2, 3}},
         0,
         1,
         0,
         {{0, 1}, {0.1, 2}, {0.2, 3}}},
        {"no span: every point", {{2, 1}, {2, 2}, {2, 3}}, 1, 1, 800, {{2, 1}, {2, 2}, {2, 3}}},
        {"no points", {}, 0, 1, 800, {}},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        CHECK(thinned(r.in, r.xmin, r.xmax, r.columns) == r.expected);
    }
}

TEST_CASE("model: 10000 noisy points in 700 columns keep every column's extremes") {
    Points in;
    for (int i = 0; i < 10000; ++i)
        in.emplace_back(i * 0.004, std::sin(i * 0.01) * 50 + (i * 7919 % 13) - 6);
    const double xmin = 0, xmax = 40;
    const Points out = thinned(in, xmin, xmax, 700);
    CHECK(out.size() <= 2 * 700 + 2);
    CHECK(out.front() == in.front());
    CHECK(out.back() == in.back());
    CHECK(column_extremes(out, xmin, xmax, 700) == column_extremes(in, xmin, xmax, 700));
    // The x order stays.
    CHECK(std::is_sorted(out.begin(), out.end(),
                         [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
}

TEST_CASE("model: a shown chart gets the thinned line, a new width thins it anew") {
    PlotModule m(nullptr, nullptr);
    m.resize(900, 400);
    m.show();
    REQUIRE(QTest::qWaitForWindowExposed(&m));
    REQUIRE(QTest::qWaitFor([&] { return m.plot_columns() > 0; }, scaledMs(20000)));
    ServoPlotSeries& s = m.addSeries("X1", false);
    for (int i = 0; i < 10000; ++i)
        s.add_point(i, i % 100);
    // Hands over until the plot area keeps its width (new axis labels
    // narrow it after a hand-off); the width the line was thinned for.
    const auto settled = [&] {
        int columns = -1;
        REQUIRE(QTest::qWaitFor(
            [&] {
                m.flush();
                const int was = columns;
                columns = m.plot_columns();
                return columns == was;
            },
            scaledMs(20000)));
        return columns;
    };
    const int wide = settled();
    CAPTURE(wide);
    CHECK(s.points().size() == 10000);
    CHECK(s.get()->count() <= 2 * wide + 2);
    CHECK(s.get()->count() > wide);
    CHECK(s.get()->at(s.get()->count() - 1) == QPointF(9999, 99));

    m.resize(450, 400);
    REQUIRE(QTest::qWaitFor([&] { return m.plot_columns() < wide; }, scaledMs(20000)));
    const int narrow = settled();
    CAPTURE(narrow);
    CHECK(s.get()->count() <= 2 * narrow + 2);
    // The offscreen platform has no OpenGL: the lines are drawn by the
    // raster engine.
    CHECK_FALSE(s.get()->useOpenGL());
}

TEST_CASE("model: frames are at least 33 ms apart by the frame pacer's clock") {
    PlotModule m(nullptr, nullptr);
    FramePacer& pacer = FramePacer::instance();
    std::chrono::steady_clock::time_point now{std::chrono::hours(24 * 365)};
    pacer.set_clock([&] { return now; });
    struct RestoreClock {
        ~RestoreClock() { FramePacer::instance().set_clock(nullptr); }
    } restore;
    ServoPlotSeries& s = m.addSeries("X1", false);
    pacer.run_frame();

    // Long since the last frame: the first point goes out at once.
    now += std::chrono::seconds(10);
    s.add_point(0, 0);
    CHECK(m.flush_delay_ms() == 0);
    m.flush();
    CHECK(m.flush_delay_ms() == -1);

    struct Row {
        int after_ms;
        int delay_ms;
    };
    // The time since the last frame, and the wait for the next one.
    const Row rows[] = {{0, 33}, {10, 23}, {32, 1}, {33, 0}, {500, 0}, {-1000, 33}};
    for (const Row& r : rows) {
        CAPTURE(r.after_ms);
        pacer.run_frame();
        now += std::chrono::milliseconds(r.after_ms);
        s.add_point(1, 1);
        // Further points join the pending frame without moving it.
        now += std::chrono::milliseconds(5);
        s.add_point(2, 2);
        CHECK(m.flush_delay_ms() == r.delay_ms);
    }
    // The frame hands the points over.
    pacer.run_frame();
    CHECK_FALSE(m.flush_pending());
    CHECK(s.get()->pointsVector().back() == QPointF(2, 2));
}

TEST_CASE("render: a software OpenGL renderer draws with the raster engine") {
    struct Row {
        const char* renderer;
        bool software;
    };
    const Row rows[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"GDI Generic / Microsoft Basic Render Driver software", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
    };
    for (const Row& r : rows) {
        CAPTURE(r.renderer);
        CHECK(plot_render::is_software_renderer(r.renderer) == r.software);
    }
}
