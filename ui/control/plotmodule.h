// The chart of the torque plot: the chart view, its two value axes, the named
// torque lines, and the axis ranges worked out from the lines' extremes.
//
// The ranges and the points are kept here and in the series' own buffers,
// and handed to Qt Charts at most once per frame of the application's frame
// pacer (FramePacer): a point schedules the hand-off (flush) instead of
// redrawing, so that a fast notification stream costs one redraw per frame
// rather than one per point, in the same frame as the other live widgets.
// Each line gets at most about two points per pixel column of the plot area.
// flush() hands over at once, for whoever must see the chart current (and
// for tests).
//
// GUI thread only. The module's recursive lock guards the map and the ranges;
// when both are taken, the module lock comes before a series' lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "servoplotseries.h"

namespace QtCharts {
class QChart;
class QChartView;
class QValueAxis;
} // namespace QtCharts

class PlotController;

class PlotModule : public QWidget {
    Q_OBJECT
public:
    PlotModule(PlotController* parent, QWidget* parentWidget);
    ~PlotModule() override;

    // The series of that name, made (and put on the chart with both axes
    // attached) when missing. The name becomes the line's name.
    ServoPlotSeries& addSeries(const std::string& name, bool float_chart);
    ServoPlotSeries* getSeries(const std::string& name);
    // Takes the line off the chart, deletes it and forgets the series.
    void removeSeries(const std::string& name);
    void remove_all_series();
    size_t count_of_serieses() const;
    // The names of the series, in name order.
    std::vector<std::string> series_names() const;

    // Works the ranges out again and schedules the hand-off.
    void redraw();
    // x: over the series' x extremes; unchanged while there is no span; in
    // floating mode at least one window wide, ending at the newest point.
    void update_x_range();
    // y: over the series' y extremes, one unit of margin on each side.
    void update_y_range();
    // Both axes back to 0..1.
    void reset_chart_range();

    void set_float_chart_range(double seconds);
    double float_chart_range() const;
    void setFloatChart(bool on);
    bool floatChart() const;
    std::recursive_mutex& mutex() { return _mutex; }

    // Hands the changed points and ranges to the lines and axes now.
    void flush();
    bool flush_pending() const;
    // The milliseconds from when the pending hand-off was scheduled to when
    // it runs; -1 when none is pending.
    int flush_delay_ms() const;
    // The pixel columns of the plot area the lines are thinned for; 0 before
    // the chart is laid out.
    int plot_columns() const;
    // The ranges the axes have, or get at the next hand-off.
    std::pair<double, double> x_range() const;
    std::pair<double, double> y_range() const;

    QtCharts::QChart* chart() const { return _chart; }
    QtCharts::QChartView* chartView() const { return _chartView; }
    QtCharts::QValueAxis* xAxis() const { return _xaxis; }
    QtCharts::QValueAxis* yAxis() const { return _yaxis; }

signals:
    // After each hand-off to the chart.
    void flushed();

public slots:
    void redraw_slot();

private:
    void set_x(double min, double max);
    void set_y(double min, double max);
    void schedule_flush();
    // As many ticks on each axis (at most 16 across and 8 up) as leave every
    // label the room the chart gives it, and as many decimals as tell the
    // ticks apart, so that the chart never cuts a label.
    void fit_ticks();

    QtCharts::QChart* _chart = nullptr;
    QtCharts::QChartView* _chartView = nullptr;
    QtCharts::QValueAxis* _xaxis = nullptr;
    QtCharts::QValueAxis* _yaxis = nullptr;
    std::map<std::string, std::unique_ptr<ServoPlotSeries>> _serieses;
    mutable std::recursive_mutex _mutex;
    bool float_chart = true;
    double _float_chart_range = 40.0;
    PlotController* parent;

    double _xmin = 0, _xmax = 1, _ymin = 0, _ymax = 1;
    bool _rangesChanged = false;
    int _flushedColumns = 0;
    bool _flushing = false;
};
