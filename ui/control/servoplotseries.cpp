/*
 * Keeps the points of one torque line in a buffer and gives its QLineSeries a thinned copy.
 * add_point appends, trims, updates the extremes and emits update_range_signal. The module's
 * hand-off later calls sync_line, which replaces the line's contents only when the points, the
 * span or the width have moved since the last call. Members that touch the buffer, the line or the
 * extremes take the recursive lock, so add_point's nested calls can lock it again. Those that
 * touch the line return early once unlink has deleted it.
 */
#include "servoplotseries.h"

#include <algorithm>
#include <cmath>

#include <QVector>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "plotmodule.h"
#include "ui/widgets/plotmodule_render.h"

using namespace QtCharts;

ServoPlotSeries::ServoPlotSeries() : _series(new QLineSeries) {
    _series->setUseOpenGL(plot_render::use_opengl());
}

ServoPlotSeries::~ServoPlotSeries() {
    unlink();
}

void ServoPlotSeries::add_point(double x, double y) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!_series)
        return;
    append(x, y);
    if (float_chart) {
        const double window = float_chart_range();
        // The newest point always stays. Example: with a window of 40 and points at x 0, 10, …,
        // 50, the test 50 − 0 = 50 > 40 drops x 0. Then 50 − 10 = 40 is not over the window, so x
        // 10 to 50 stay.
        while (_points.size() > 1 && _points.back().x() - _points.front().x() > window)
            _points.pop_front();
    }
    while (_points.size() > kMaxPoints)
        _points.pop_front();
    // In floating mode the x extremes come from the kept points, so they shrink as old points go.
    // Otherwise they only widen.
    if (float_chart)
        update_x_range_float();
    else
        update_x_range(x);
    update_y_range(y);
    emit update_range_signal();
}

void ServoPlotSeries::append(double x, double y) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!_series || !_series->chart())
        return;
    _points.emplace_back(x, y);
    _changed = true;
}

void ServoPlotSeries::setName(const QString& name) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (_series)
        _series->setName(name);
}

void ServoPlotSeries::attachAxis(QValueAxis* axis) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (_series)
        _series->attachAxis(axis);
}

void ServoPlotSeries::detachAxis(QValueAxis* axis) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (_series)
        _series->detachAxis(axis);
}

void ServoPlotSeries::clear() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _points.clear();
    _changed = false;
    if (_series)
        _series->clear();
}

QLineSeries* ServoPlotSeries::get() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _series.get();
}

void ServoPlotSeries::unlink() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!_series)
        return;
    // The line comes off the chart before the reset deletes it, so the chart keeps no pointer to a
    // deleted line.
    if (QChart* chart = _series->chart())
        chart->removeSeries(_series.get());
    _series.reset();
    _points.clear();
    _changed = false;
}

void ServoPlotSeries::update_x_range(double x) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    max_x = std::max(max_x, x);
    min_x = std::min(min_x, x);
}

void ServoPlotSeries::update_x_range_float() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (_points.empty())
        return;
    min_x = _points.front().x();
    max_x = _points.back().x();
}

void ServoPlotSeries::update_y_range(double y) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    max_y = std::max(max_y, y);
    min_y = std::min(min_y, y);
}

double ServoPlotSeries::float_chart_range() const {
    return parent ? parent->float_chart_range() : 0.0;
}

void ServoPlotSeries::sync_line(double xmin, double xmax, int columns) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!_series)
        return;
    // _synced_columns starts at -1, so the first call with a real width always hands over.
    if (!_changed && xmin == _synced_xmin && xmax == _synced_xmax && columns == _synced_columns)
        return;
    _series->replace(decimate(_points, xmin, xmax, columns));
    _changed = false;
    _synced_xmin = xmin;
    _synced_xmax = xmax;
    _synced_columns = columns;
}

void ServoPlotSeries::empty_line() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!_series || _series->count() == 0)
        return;
    _series->replace(QVector<QPointF>());
    // Marked changed so that the next sync_line refills the line even when the span is unchanged.
    _changed = true;
}

QVector<QPointF> ServoPlotSeries::decimate(const std::deque<QPointF>& points, double xmin,
                                           double xmax, int columns) {
    if (columns <= 0 || !(xmax > xmin))
        return QVector<QPointF>(points.begin(), points.end());
    const double scale = columns / (xmax - xmin);
    // -1 and `columns` gather what lies outside the span (and a NaN).
    const auto column = [&](const QPointF& p) {
        // Example: xmin 0, xmax 10 and 2 columns give a scale of 0.2. Then x 3 falls in column
        // floor(0.6) = 0, x 6 in column 1, and x 10 exactly in column 2, together with the points
        // beyond.
        double c = std::floor((p.x() - xmin) * scale);
        if (!(c >= -1))
            c = -1;
        return int(std::min(c, double(columns)));
    };

    QVector<QPointF> out;
    const size_t n = points.size();
    // Two points for each column, the two outside ones included. This is only a hint: out grows
    // past it when x goes back and a column recurs.
    out.reserve(int(std::min(n, 2 * size_t(columns) + 4)));
    // No index equals n, so the first put always adds its point. After that, put skips a repeat of
    // the index it just put.
    size_t last = n; // the index last put out
    const auto put = [&](size_t i) {
        if (i != last)
            out.push_back(points[i]);
        last = i;
    };
    for (size_t begin = 0; begin < n;) {
        const int c = column(points[begin]);
        size_t lo = begin, hi = begin, end = begin + 1;
        for (; end < n && column(points[end]) == c; ++end) {
            if (points[end].y() < points[lo].y())
                lo = end;
            if (points[end].y() > points[hi].y())
                hi = end;
        }
        if (begin == 0)
            put(0);
        // Example in that span: y values 5, 1, 9, 3 at x 1 to 4 form one run. lo is the y 1 point
        // and hi the y 9 point, so out gets the first point and those two, and the y 3 point is
        // dropped.
        put(std::min(lo, hi));
        put(std::max(lo, hi));
        if (end == n)
            put(n - 1);
        begin = end;
    }
    return out;
}
