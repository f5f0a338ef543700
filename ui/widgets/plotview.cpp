/*
 * Builds a Qt Charts chart inside the view's own scene, with one or two line series attached to a
 * hidden top time axis and each to its own value axis. appendPoint reads the clock, drops points
 * that come too soon, rescales the value axis, slides the hidden time axis to end at the new point
 * and trims points older than the span. Each line's series, axis and stored limits are reached
 * through target, which falls back to the first line when there is no second one. x values count
 * in seconds from the time given to set_start_time, or from 0 if it was never called.
 */
#include "ui/widgets/plotview.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsScene>
#include <QPen>
#include <QResizeEvent>
#include <QVector>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <quelt/time/systime.h>

#include "ui/widgets/plotmodule_render.h"

using namespace QtCharts;

namespace {

// Points come at most this often; faster values are dropped.
constexpr int64_t kMinSpacingMs = 20;
// The span of time the lines keep, in seconds.
constexpr double kSpanSeconds = 60.0;

QPen axis_line(const QColor& color) {
    QPen pen(color);
    pen.setWidth(1);
    pen.setStyle(Qt::SolidLine);
    return pen;
}

} // namespace

// The default clock calls quelt::millis; setClock can replace it.
PlotView::PlotView(QWidget* parent, int xTicks, int yTicks, int updateFreq, bool enable2ndAxis)
    : QGraphicsView(parent), updateFrequency(updateFreq), secondAxisEnabled(enable2ndAxis),
      _clock([] { return quelt::millis(); }) {
    // The view owns the scene; the scene owns the chart, which owns its
    // lines and axes.
    setScene(new QGraphicsScene(this));
    // No dragging and no scroll bars: resizeEvent fits the chart to the view instead.
    setDragMode(QGraphicsView::NoDrag);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHint(QPainter::Antialiasing);

    m_chart = new QChart;
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_chart->setContentsMargins(0, 0, 0, 0);

    firstAxisData = new QLineSeries;
    // use_opengl decides once per process, so every series in every view gets the same answer.
    firstAxisData->setUseOpenGL(plot_render::use_opengl());
    QPen linePen(Qt::black);
    linePen.setWidth(2);
    linePen.setStyle(Qt::SolidLine);
    firstAxisData->setPen(linePen);
    m_chart->addSeries(firstAxisData);

    firstYAxis = new QValueAxis;
    firstYAxis->setTickCount(yTicks);
    firstYAxis->setLabelFormat(QStringLiteral("%.1f"));
    firstYAxis->setLinePen(axis_line(Qt::black));
    m_chart->addAxis(firstYAxis, Qt::AlignLeft);

    axisTimeLabel = new QValueAxis;
    axisTimeLabel->setTickCount(xTicks);
    axisTimeLabel->setLabelFormat(QStringLiteral("%.0f"));
    axisTimeLabel->setLinePen(axis_line(Qt::black));
    m_chart->addAxis(axisTimeLabel, Qt::AlignBottom);

    axisTimeData = new QValueAxis;
    axisTimeData->setTickCount(xTicks);
    axisTimeData->setLabelsVisible(false);
    axisTimeData->setLabelFormat(QStringLiteral("%0.0f"));
    m_chart->addAxis(axisTimeData, Qt::AlignTop);

    // The lines hang on the hidden top axis, not the labelled bottom one, so appendPoint can slide
    // the data window while the labels keep the caller's range.
    firstAxisData->attachAxis(axisTimeData);
    firstAxisData->attachAxis(firstYAxis);
    firstYAxis->setRange(0, 10);
    axisTimeLabel->setRange(0, kSpanSeconds);
    axisTimeData->setRange(0, kSpanSeconds);

    if (enable2ndAxis) {
        secondAxisData = new QLineSeries;
        secondAxisData->setUseOpenGL(plot_render::use_opengl());
        m_chart->addSeries(secondAxisData);
        secondYAxis = new QValueAxis;
        secondYAxis->setTickCount(yTicks);
        secondYAxis->setLabelFormat(QStringLiteral("%.1f"));
        // The second axis line takes the second series' current pen colour, so it matches that
        // line even before setPlotColor is called.
        secondYAxis->setLinePen(axis_line(secondAxisData->pen().color()));
        m_chart->addAxis(secondYAxis, Qt::AlignRight);
        secondAxisData->attachAxis(axisTimeData);
        secondAxisData->attachAxis(secondYAxis);
        secondYAxis->setRange(0, 10);
    }

    // From here on, the scene owns the chart.
    scene()->addItem(m_chart);
}

PlotView::~PlotView() = default;

void PlotView::setClock(Clock clock) {
    _clock = std::move(clock);
}

PlotView::Target PlotView::target(bool secondAxis) {
    // The pointers let appendPoint read the limits that setMinTopYAxisValue and
    // setMinBotYAxisValue stored for that line.
    if (secondAxis && secondAxisEnabled)
        return {secondAxisData, secondYAxis, &secondYAxisTopMaxVal, &secondYAxisBotMinVal};
    return {firstAxisData, firstYAxis, &firstYAxisTopMaxVal, &firstYAxisBotMinVal};
}

void PlotView::appendPoint(qreal value, bool secondAxis) {
    const int64_t now = _clock();
    // Example: with the last accepted point at 1000 ms, a value at 1015 ms is dropped and one at
    // 1020 ms is kept; right after set_start_time the start time itself is the reference.
    if (now - static_cast<int64_t>(_last_time) < kMinSpacingMs)
        return;
    const Target t = target(secondAxis);

    // The range covers the points already drawn; the new one enters it with
    // the next accepted point.
    double maxValue = 0;
    double minValue = 0;
    // Both extremes start at 0, so the range always includes zero.
    for (const QPointF& p : t.series->pointsVector()) {
        maxValue = std::max(maxValue, p.y());
        minValue = std::min(minValue, p.y());
    }
    const double maxAbs = std::max(std::fabs(minValue), std::fabs(maxValue));
    // The range is symmetric: points from -3 to 5 give maxAbs 5 and -6 to 6 (from -5.5 and 5.5
    // rounded outward), unless the stored limits reach further; with the defaults of -10 and 10
    // the axis stays at -10 to 10.
    t.axis->setRange(std::min(std::floor(-1.1 * maxAbs), *t.botMin),
                     std::max(std::ceil(1.1 * maxAbs), *t.topMax));

    // Example: a value 1500 ms after the start time gets x = 1.5.
    const double x = double(now - static_cast<int64_t>(_start_time)) / 1000.0;
    axisTimeData->setRange(x - kSpanSeconds, x);
    t.series->append(x, value);
    // The first point is taken as the oldest; points are dropped until the line covers at most the
    // span, and at least one point always stays.
    while (t.series->count() > 1 &&
           t.series->at(t.series->count() - 1).x() - t.series->at(0).x() > kSpanSeconds)
        t.series->remove(0);
    // Only an accepted point moves the spacing reference forward.
    _last_time = static_cast<uint64_t>(now);
}

void PlotView::setData(const QList<QPointF>& points, bool secondAxis) {
    const Target t = target(secondAxis);
    double bound = *t.topMax;
    for (const QPointF& p : points) {
        // The bound only grows past the larger of the stored top and 10; the axis bottom is 0
        // here, unlike the symmetric range in appendPoint.
        if (p.y() > bound && p.y() > 10)
            bound = p.y();
        // The points are added to those already in the series; clear removes the old ones first.
        t.series->append(p);
    }
    t.axis->setRange(0, std::ceil(1.1 * bound));
}

void PlotView::clear() {
    firstAxisData->clear();
    if (secondAxisData)
        secondAxisData->clear();
}

void PlotView::set_start_time(uint64_t start_time) {
    _start_time = start_time;
    // The spacing reference moves as well, so the first point has to come at least 20 ms after the
    // start time.
    _last_time = start_time;
    clear();
}

void PlotView::setPlotTitle(const QString& title) {
    firstAxisData->setName(title);
}

void PlotView::setSecondPlotTitle(const QString& title) {
    if (secondAxisData)
        secondAxisData->setName(title);
}

void PlotView::setXAxisTitle(const QString& title) {
    axisTimeLabel->setTitleText(title);
}

void PlotView::setMinTopYAxisValue(qreal firstAxisValue, qreal secondAxisValue) {
    firstYAxisTopMaxVal = firstAxisValue;
    // The axis takes the new top at once, set against the stored bottom rather than the range
    // appendPoint last chose.
    firstYAxis->setRange(firstYAxisBotMinVal, firstAxisValue);
    // Without a second axis, the second values are ignored.
    if (secondYAxis) {
        secondYAxisTopMaxVal = secondAxisValue;
        secondYAxis->setRange(secondYAxisBotMinVal, secondAxisValue);
    }
}

void PlotView::setMinBotYAxisValue(qreal firstAxisValue, qreal secondAxisValue) {
    firstYAxisBotMinVal = firstAxisValue;
    firstYAxis->setRange(firstAxisValue, firstYAxisTopMaxVal);
    if (secondYAxis) {
        secondYAxisBotMinVal = secondAxisValue;
        secondYAxis->setRange(secondAxisValue, secondYAxisTopMaxVal);
    }
}

void PlotView::setLegendEnabled(bool enabled) {
    m_chart->legend()->setVisible(enabled);
}

void PlotView::setPlotColor(const QColor& color, bool secondAxis) {
    if (secondAxis) {
        if (!secondAxisEnabled)
            return;
        secondYAxis->setLinePenColor(color);
        secondAxisData->setColor(color);
        return;
    }
    firstAxisData->setColor(color);
    // With two axes each axis line matches its line; a single axis stays black.
    if (secondAxisEnabled)
        firstYAxis->setLinePenColor(color);
}

void PlotView::enableXAxisPlusSign() {
    axisTimeLabel->setLabelFormat(QStringLiteral("+%.0f"));
}

void PlotView::inverseXAxis() {
    axisTimeLabel->setReverse(true);
}

void PlotView::setXAxisRange(qreal min, qreal max) {
    axisTimeLabel->setRange(min, max);
    // With an update frequency of 0, only the labels change, and the lines keep the hidden axis'
    // range.
    if (updateFrequency != 0)
        axisTimeData->setRange(min, max);
}

void PlotView::resizeEvent(QResizeEvent* event) {
    if (scene()) {
        // The scene rectangle and the chart follow the view's new size, so the chart fills the
        // view without scrolling.
        scene()->setSceneRect(0, 0, event->size().width(), event->size().height());
        m_chart->resize(event->size());
    }
    QGraphicsView::resizeEvent(event);
}
