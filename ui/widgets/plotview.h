// A chart of live values against time: one line on a left value axis and,
// optionally, a second line on a right value axis. appendPoint takes a value
// at the current time (at most one every 20 ms), keeps the last 60 seconds
// and widens the value axis so that every point fits.
//
// The time axis is split in two: a hidden axis at the top, to which the lines
// are attached, always spans the 60 seconds up to the newest point; the
// visible axis at the bottom carries the labels and keeps the range the
// caller gives it (0 to 60 unless changed), so that, inverted and with a plus
// sign, it reads the age of the points.
//
// A call that names the second line addresses the first when the view has no
// second axis. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include <QColor>
#include <QGraphicsView>
#include <QList>
#include <QPointF>
#include <QString>

namespace QtCharts {
class QChart;
class QLineSeries;
class QValueAxis;
} // namespace QtCharts

class PlotView : public QGraphicsView {
    Q_OBJECT
public:
    // Milliseconds since the Unix epoch.
    using Clock = std::function<int64_t()>;

    PlotView(QWidget* parent, int xTicks, int yTicks, int updateFreq, bool enable2ndAxis);
    // Frees the scene, and with it the chart, its lines and axes.
    ~PlotView() override;

    void appendPoint(qreal value, bool secondAxis);
    // Appends the points as they are and sets the value axis to 0 .. 1.1 x
    // the largest value (at least the axis' smallest top, and 10).
    void setData(const QList<QPointF>& data, bool secondAxis);
    void clear();
    // The plot's zero time (and the time of the last accepted point); clears.
    void set_start_time(uint64_t start_time);
    void setPlotTitle(const QString& title);
    void setSecondPlotTitle(const QString& title);
    void setXAxisTitle(const QString& title);
    // The smallest top (and largest bottom) a value axis may take.
    void setMinTopYAxisValue(qreal firstAxisValue, qreal secondAxisValue);
    void setMinBotYAxisValue(qreal firstAxisValue, qreal secondAxisValue);
    void setLegendEnabled(bool enabled);
    void setPlotColor(const QColor& color, bool secondAxis);
    void enableXAxisPlusSign();
    void inverseXAxis();
    // The visible time axis' range; also the hidden one's when the view was
    // made with an update frequency.
    void setXAxisRange(qreal min, qreal max);

    // The time source of appendPoint; quelt::millis unless replaced.
    void setClock(Clock clock);

    QtCharts::QChart* chart() const { return m_chart; }
    QtCharts::QValueAxis* timeLabelAxis() const { return axisTimeLabel; }
    QtCharts::QValueAxis* timeDataAxis() const { return axisTimeData; }
    QtCharts::QValueAxis* firstValueAxis() const { return firstYAxis; }
    // Null without a second axis.
    QtCharts::QValueAxis* secondValueAxis() const { return secondYAxis; }
    QtCharts::QLineSeries* firstSeries() const { return firstAxisData; }
    QtCharts::QLineSeries* secondSeries() const { return secondAxisData; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Target {
        QtCharts::QLineSeries* series;
        QtCharts::QValueAxis* axis;
        double* topMax;
        double* botMin;
    };
    Target target(bool secondAxis);

    QtCharts::QChart* m_chart = nullptr;
    QtCharts::QValueAxis* axisTimeLabel = nullptr;
    QtCharts::QValueAxis* axisTimeData = nullptr;
    QtCharts::QValueAxis* firstYAxis = nullptr;
    QtCharts::QValueAxis* secondYAxis = nullptr;
    QtCharts::QLineSeries* firstAxisData = nullptr;
    QtCharts::QLineSeries* secondAxisData = nullptr;
    int updateFrequency;
    bool secondAxisEnabled;
    double firstYAxisTopMaxVal = 10;
    double secondYAxisTopMaxVal = 10;
    double firstYAxisBotMinVal = -10;
    double secondYAxisBotMinVal = -10;
    uint64_t _start_time = 0;
    uint64_t _last_time = 0;
    Clock _clock;
};
