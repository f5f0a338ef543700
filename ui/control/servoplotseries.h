// One named torque line of the plot: its points, the sliding-window trimming,
// the point cap and the running extremes.
//
// The points live in the object's own buffer. A QLineSeries redraws (and, on
// the OpenGL path, re-uploads) on every change, which costs milliseconds at
// ten thousand points; the buffer takes every point at once and the line gets
// the buffer's contents only when the module hands a frame over (sync_line).
// The line gets at most about two points per pixel column (see decimate):
// the picture is the same, at most one frame later, at a fraction of the
// drawing work.
//
// GUI thread only. The lock is recursive: a point's range signal reaches the
// module's redraw directly while the lock is held.
#pragma once

#include <deque>
#include <limits>
#include <memory>
#include <mutex>

#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

namespace QtCharts {
class QLineSeries;
class QValueAxis;
} // namespace QtCharts

class PlotModule;

class ServoPlotSeries : public QObject {
    Q_OBJECT
public:
    // The most points a line keeps; the oldest go first.
    static constexpr size_t kMaxPoints = 10000;

    ServoPlotSeries();
    // Takes the line off its chart before deleting it: a chart must not keep
    // a series that is gone.
    ~ServoPlotSeries() override;

    // Appends the point, trims to the window (when floating) and to the cap,
    // widens the extremes and emits update_range_signal. Ignored once unlinked.
    void add_point(double x, double y);
    // Takes the point into the buffer while the line exists and is on a chart.
    void append(double x, double y);
    void setName(const QString& name);
    void setFloatChart(bool on) { float_chart = on; }
    bool floatChart() const { return float_chart; }
    void attachAxis(QtCharts::QValueAxis* axis);
    void detachAxis(QtCharts::QValueAxis* axis);
    // Drops the points (the extremes stay).
    void clear();
    // The line, or null once unlinked.
    QtCharts::QLineSeries* get();
    // Takes the line off its chart and deletes it; the object then ignores points.
    void unlink();
    void lock() { _mutex.lock(); }
    void unlock() { _mutex.unlock(); }

    // min_x and max_x widen to include x.
    void update_x_range(double x);
    // min_x and max_x become the x of the oldest and the newest kept point.
    void update_x_range_float();
    // min_y and max_y widen to include y.
    void update_y_range(double y);
    // The window length of the parent module; 0 without one.
    double float_chart_range() const;
    void set_parent(PlotModule* module) { parent = module; }

    // The kept points, oldest first.
    const std::deque<QPointF>& points() const { return _points; }
    // Hands the buffer, thinned for a line `columns` pixels wide spanning x
    // from xmin to xmax, to the line when the points or the span changed
    // since the last hand-off.
    void sync_line(double xmin, double xmax, int columns);
    // Takes every point off the line (not from the buffer); the next
    // sync_line hands them over again.
    void empty_line();

    // The points a line `columns` pixels wide spanning x from xmin to xmax
    // needs to look as it does with all of them: of every run of consecutive
    // points in one pixel column, its lowest and its highest point, in their
    // order; always the first and the last point. Points left and right of
    // the span count as one column on each side. Without columns or span,
    // every point.
    static QVector<QPointF> decimate(const std::deque<QPointF>& points, double xmin, double xmax,
                                     int columns);

    double maxX() const { return max_x; }
    double minX() const { return min_x; }
    double maxY() const { return max_y; }
    double minY() const { return min_y; }

signals:
    void update_range_signal();

private:
    std::unique_ptr<QtCharts::QLineSeries> _series;
    std::recursive_mutex _mutex;
    bool float_chart = true;
    PlotModule* parent = nullptr;
    // Start inverted, so that the first point sets both ends.
    double max_x = std::numeric_limits<double>::lowest();
    double min_x = std::numeric_limits<double>::max();
    double max_y = std::numeric_limits<double>::lowest();
    double min_y = std::numeric_limits<double>::max();

    std::deque<QPointF> _points;
    bool _changed = false;
    // The span and width of the last hand-off.
    double _synced_xmin = 0, _synced_xmax = 0;
    int _synced_columns = -1;
};
