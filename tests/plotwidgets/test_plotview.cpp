// The time-plot view with its clock in the test's hand: thinning to one
// point per 20 ms, the value axes, the 60-second span, fixed point lists,
// the second axis and what the view frees. The view is never shown.
#include <doctest/doctest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QPointer>
#include <QResizeEvent>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "ui/widgets/plotview.h"

using namespace QtCharts;

namespace {

using Range = std::pair<double, double>;

Range range(QValueAxis* a) {
    return {a->min(), a->max()};
}

// A view whose clock reads `now`; the recording starts at 1000 ms.
struct ClockedView {
    explicit ClockedView(bool second = false, int updateFreq = 0)
        : view(new PlotView(nullptr, 7, 5, updateFreq, second)) {
        view->setClock([this] { return now; });
        view->set_start_time(1000);
    }
    // Appends at the given time; true when the point was taken.
    bool at(int64_t ms, double value, bool secondAxis = false) {
        now = ms;
        QLineSeries* s =
            secondAxis && view->secondSeries() ? view->secondSeries() : view->firstSeries();
        const int before = s->count();
        view->appendPoint(value, secondAxis);
        return s->count() > before;
    }
    int64_t now = 0;
    std::unique_ptr<PlotView> view;
};

} // namespace

TEST_CASE("plot view: at most one point per 20 ms") {
    ClockedView v;
    struct Row {
        int64_t ms;
        bool taken;
    };
    // Within 19 ms of the start, then of each taken point, a value is dropped.
    const Row rows[] = {{1010, false}, {1019, false}, {1020, true}, {1030, false},
                        {1039, false}, {1040, true},  {1100, true}};
    for (const Row& r : rows) {
        CAPTURE(r.ms);
        CHECK(v.at(r.ms, 1) == r.taken);
    }
    CHECK(v.view->firstSeries()->at(0) == QPointF(0.02, 1));
    CHECK(v.view->firstSeries()->at(2).x() == doctest::Approx(0.1));
    // The hidden time axis ends at the newest point.
    CHECK(range(v.view->timeDataAxis()).first == doctest::Approx(0.1 - 60));
    CHECK(range(v.view->timeDataAxis()).second == doctest::Approx(0.1));
    CHECK(range(v.view->timeLabelAxis()) == Range{0, 60});
}

TEST_CASE("plot view: the value axis fits the points drawn before each new one") {
    struct Row {
        const char* name;
        std::vector<double> values;
        Range expected;
    };
    const Row rows[] = {
        {"first point", {5}, {-10, 10}},
        // The newest value enters the range only with the next point.
        {"a large first value", {1000}, {-10, 10}},
        {"0, 50 and -80", {0, 50, -80, 1}, {-88, 88}},
        // 1.1 x 50 is slightly above 55 in double arithmetic.
        {"largest magnitude 50", {50, 1}, {-56, 56}},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        ClockedView v;
        CHECK(range(v.view->firstValueAxis()) == Range{0, 10});
        int64_t t = 1000;
        for (double value : r.values)
            REQUIRE(v.at(t += 20, value));
        CHECK(range(v.view->firstValueAxis()) == r.expected);
    }

    // The bounds set by the caller hold the axis open.
    ClockedView v;
    v.view->setMinTopYAxisValue(20, 30);
    CHECK(range(v.view->firstValueAxis()) == Range{-10, 20});
    v.view->setMinBotYAxisValue(-5, -6);
    CHECK(range(v.view->firstValueAxis()) == Range{-5, 20});
    REQUIRE(v.at(1020, 3));
    CHECK(range(v.view->firstValueAxis()) == Range{-5, 20});
}

TEST_CASE("plot view: a point more than 60 s older than the newest goes") {
    ClockedView v;
    REQUIRE(v.at(1020, 1));
    REQUIRE(v.at(31020, 2));
    REQUIRE(v.at(61020, 3));
    CHECK(v.view->firstSeries()->count() == 3); // exactly 60 s: kept
    v.at(62020, 4);
    CHECK(v.view->firstSeries()->count() == 3);
    CHECK(v.view->firstSeries()->at(2).y() == 4);
    CHECK(v.view->firstSeries()->at(0).x() == 30.02);

    // A new start time clears.
    v.view->set_start_time(90000);
    CHECK(v.view->firstSeries()->count() == 0);
    CHECK_FALSE(v.at(90010, 1));
}

TEST_CASE("plot view: a fixed list of points") {
    struct Row {
        const char* name;
        QList<QPointF> points;
        Range expected;
    };
    const Row rows[] = {
        {"largest 25", {{0, 3}, {1, 25}, {2, 12}}, {0, 28}},
        {"all at most 10", {{0, 3}, {1, 10}}, {0, 11}},
        {"none", {}, {0, 11}},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        PlotView view(nullptr, 7, 5, 0, false);
        view.setData(r.points, false);
        CHECK(range(view.firstValueAxis()) == r.expected);
        CHECK(view.firstSeries()->count() == r.points.size());
    }

    // The list adds to what is there.
    PlotView view(nullptr, 7, 5, 0, false);
    view.setData({{0, 1}}, false);
    view.setData({{1, 2}}, false);
    CHECK(view.firstSeries()->count() == 2);
}

TEST_CASE("plot view: the second axis, and calls for it on a view without one") {
    ClockedView one;
    one.view->setPlotTitle("first");
    one.view->setSecondPlotTitle("second");
    CHECK(one.view->firstSeries()->name() == "first");
    CHECK(one.view->secondValueAxis() == nullptr);
    CHECK(one.view->chart()->series().size() == 1);
    REQUIRE(one.at(1020, 4, true));
    CHECK(one.view->firstSeries()->count() == 1);
    // A single axis keeps its black line; a colour for the second changes nothing.
    one.view->setPlotColor(Qt::red, false);
    one.view->setPlotColor(Qt::blue, true);
    CHECK(one.view->firstSeries()->color() == QColor(Qt::red));
    CHECK(one.view->firstValueAxis()->linePenColor() == QColor(Qt::black));

    ClockedView two(true);
    two.view->setSecondPlotTitle("second");
    CHECK(two.view->secondSeries()->name() == "second");
    CHECK(two.view->secondValueAxis()->linePenColor() == two.view->secondSeries()->color());
    REQUIRE(two.at(1020, 4, true));
    REQUIRE(two.at(1040, 1, false));
    CHECK(two.view->firstSeries()->count() == 1);
    CHECK(two.view->secondSeries()->count() == 1);
    two.view->setMinTopYAxisValue(20, 30);
    CHECK(range(two.view->secondValueAxis()) == Range{-10, 30});
    // Each axis line takes its line's colour.
    two.view->setPlotColor(Qt::red, false);
    two.view->setPlotColor(Qt::blue, true);
    CHECK(two.view->firstValueAxis()->linePenColor() == QColor(Qt::red));
    CHECK(two.view->secondValueAxis()->linePenColor() == QColor(Qt::blue));
    CHECK(two.view->secondSeries()->color() == QColor(Qt::blue));
}

TEST_CASE("plot view: the visible time axis") {
    struct Row {
        int updateFreq;
        Range hidden;
    };
    // Without an update frequency only the labels move.
    for (const Row& r : {Row{0, {0, 60}}, Row{50, {0, 30}}}) {
        CAPTURE(r.updateFreq);
        PlotView view(nullptr, 7, 5, r.updateFreq, false);
        view.setXAxisRange(0, 30);
        CHECK(range(view.timeLabelAxis()) == Range{0, 30});
        CHECK(range(view.timeDataAxis()) == r.hidden);
    }

    // Inverted with a plus sign: +60 at the left down to +0 at the right.
    PlotView view(nullptr, 7, 5, 0, false);
    view.inverseXAxis();
    view.enableXAxisPlusSign();
    CHECK(view.timeLabelAxis()->isReverse());
    CHECK(view.timeLabelAxis()->labelFormat() == "+%.0f");
    CHECK(range(view.timeLabelAxis()) == Range{0, 60});
    CHECK_FALSE(view.timeDataAxis()->labelsVisible());
}

TEST_CASE("plot view: the view frees its scene and chart, and follows its size") {
    auto* view = new PlotView(nullptr, 7, 5, 0, true);
    // A hidden view gets no resize events; the view's resize handling runs
    // on its viewport's.
    QResizeEvent resized(QSize(300, 200), QSize(100, 100));
    QCoreApplication::sendEvent(view->viewport(), &resized);
    CHECK(view->chart()->size() == QSizeF(300, 200));
    CHECK(view->scene()->sceneRect() == QRectF(0, 0, 300, 200));
    QPointer<QGraphicsScene> scene(view->scene());
    QPointer<QChart> chart(view->chart());
    QPointer<QLineSeries> line(view->secondSeries());
    delete view;
    CHECK(scene.isNull());
    CHECK(chart.isNull());
    CHECK(line.isNull());
}
