/*
 * Buffers the points of one chart line under a recursive mutex and hands them to a Qt line series
 * in batches. add_point stores a point, trims the buffer to the parent's floating window (when
 * float_chart is set) and to kMaxPoints, widens the tracked ranges and emits update_range_signal.
 * sync_line replaces the series' points with the buffer only when it has changed. After unlink the
 * series is gone and no point is stored.
 */
#include "servoplotseries.h"

#include <algorithm>

#include <QVector>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "plotmodule.h"

using namespace QtCharts;

ServoPlotSeries::ServoPlotSeries() : _series(new QLineSeries) {
    _series->setUseOpenGL(true);
}

ServoPlotSeries::~ServoPlotSeries() { unlink(); }

void ServoPlotSeries::add_point(double x, double y) {
    // The mutex is recursive because this method locks it and then calls append and the range
    // updates, which lock it again.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!_series)
        return;
    append(x, y);
    if (float_chart) {
        const double window = float_chart_range();
        // Points older than the window are dropped from the front, keeping at least one. With a
        // window of 10 and points at x = 0 … 12, x = 0 and 1 go and x = 2 stays, since 12 − 2 is
        // not above 10.
        while (_points.size() > 1 && _points.back().x() - _points.front().x() > window)
            _points.pop_front();
    }
    while (_points.size() > kMaxPoints)
        _points.pop_front();
    if (float_chart)
        update_x_range_float();
    else
        update_x_range(x);
    update_y_range(y);
    emit update_range_signal();
}

void ServoPlotSeries::append(double x, double y) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Without a chart the point is dropped, yet add_point still widens the ranges with it.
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

void ServoPlotSeries::sync_line() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!_series || !_changed)
        return;
    _series->replace(QVector<QPointF>(_points.begin(), _points.end()));
    _changed = false;
}
