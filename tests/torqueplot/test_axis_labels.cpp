// The torque chart's axis labels: whatever the plot's size and the values'
// span, the chart shows them whole (it cuts a label it has no room for to
// "..."), with as many ticks as there is room for.
#include <doctest/doctest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>
#include <QtTest/QTest>

#include "ui/control/plotmodule.h"

using namespace QtCharts;

namespace {

QStringList cut_labels(PlotModule& m) {
    QStringList cut;
    auto* view = m.findChild<QChartView*>();
    REQUIRE(view);
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text && text->isVisible() && text->toPlainText().endsWith("..."))
            cut << text->toPlainText();
    }
    return cut;
}

} // namespace

TEST_CASE("torque chart: labels whole at every size and span, ticks as many as fit") {
    struct Row {
        const char* name;
        QSize size;
        double x0, x1; // the points' times (seconds)
        double y0, y1; // their torques
        int least_x_ticks, least_y_ticks;
    };
    const Row rows[] = {
        // Asked smaller than it may be, the chart keeps room for three
        // torque labels.
        {"a low plot, a time window", {700, 100}, -3.123, 36.877, -0.5, 0.5, 5, 3},
        {"a narrow plot, large torques", {300, 300}, 0, 40, -12345.6, 54321.9, 2, 3},
        {"a wide plot, tiny torques", {1200, 450}, 1000, 1040, 0.001, 0.004, 10, 6},
        {"a small plot", {200, 110}, 0, 1, 0, 1, 2, 3},
        {"positions far out", {600, 250}, -99999.5, 99999.5, -3, 3, 3, 3},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.name));
        PlotModule m(nullptr, nullptr);
        m.resize(r.size);
        m.show();
        REQUIRE(QTest::qWaitForWindowExposed(&m));
        ServoPlotSeries& s = m.addSeries("X1", false);
        s.add_point(r.x0, r.y0);
        s.add_point(r.x1, r.y1);
        m.flush();
        QApplication::processEvents();
        CHECK(cut_labels(m).join(" | ").toStdString() == "");
        CHECK(m.xAxis()->tickCount() >= r.least_x_ticks);
        CHECK(m.yAxis()->tickCount() >= r.least_y_ticks);
        CHECK(m.xAxis()->tickCount() <= 16);
        CHECK(m.yAxis()->tickCount() <= 8);
    }
}
