#include "plotmodule.h"

#include "ui/widgets/framepacer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

namespace {
constexpr double kLowest = std::numeric_limits<double>::lowest();
constexpr double kHighest = std::numeric_limits<double>::max();
constexpr int kMostXTicks = 16;
constexpr int kMostYTicks = 8;
// What the chart puts around the text of an axis label: its text item's
// margin and the padding on both of its sides; and a gap kept between
// neighbouring labels.
constexpr int kLabelTextMargin = 4;
constexpr int kLabelPadding = 5;
constexpr int kLabelGap = 2;
constexpr int kLabelRoom = 2 * kLabelTextMargin + 2 * kLabelPadding + kLabelGap;

// Decimals that tell ticks `step` apart: one significant digit of the step.
int decimals_for(double step) {
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    return std::clamp(1 - int(std::floor(std::log10(step))), 0, 4);
}

QString label_format(int decimals) {
    return QStringLiteral("%.%1f").arg(decimals);
}

// The widest label of `ticks` ticks from min to max.
int widest_label(const QFontMetrics& fm, double min, double max, int ticks, int decimals) {
    int widest = 0;
    for (int i = 0; i < ticks; ++i) {
        const double v = min + (max - min) * i / (ticks - 1);
        widest = std::max(widest, fm.horizontalAdvance(QString::number(v, 'f', decimals)));
    }
    return widest;
}
} // namespace

PlotModule::PlotModule(PlotController* controller, QWidget* parentWidget)
    : QWidget(parentWidget), parent(controller) {
    _chart = new QChart;
    _chartView = new QChartView(_chart, this);
    _chartView->setRenderHint(QPainter::Antialiasing);
    // Below this the legend, the time labels and the chart's margins leave
    // the plot no room for three torque labels.
    setMinimumHeight(16 * fontMetrics().height());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_chartView);

    _xaxis = new QValueAxis;
    _yaxis = new QValueAxis;
    _xaxis->setTickCount(16);
    _yaxis->setTickCount(8);
    _chart->addAxis(_xaxis, Qt::AlignBottom);
    _chart->addAxis(_yaxis, Qt::AlignLeft);
    _xaxis->setRange(0, 1);
    _yaxis->setRange(0, 1);

    // A new width thins the lines anew. (New axis labels move the plot area
    // too, without changing its width.) A new size changes the room of the
    // labels.
    connect(_chart, &QChart::plotAreaChanged, this, [this] {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        fit_ticks();
        if (!_flushing && plot_columns() != _flushedColumns)
            schedule_flush();
    });
}

PlotModule::~PlotModule() {
    FramePacer::instance().cancel(this);
    // The lines go before the chart that shows them.
    remove_all_series();
}

ServoPlotSeries& PlotModule::addSeries(const std::string& name, bool floatChart) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::unique_ptr<ServoPlotSeries>& slot = _serieses[name];
    const bool fresh = !slot;
    if (fresh)
        slot.reset(new ServoPlotSeries);
    ServoPlotSeries& s = *slot;
    s.set_parent(this);
    s.setName(QString::fromStdString(name));
    s.setFloatChart(floatChart);
    if (fresh) {
        _chart->addSeries(s.get());
        s.attachAxis(_xaxis);
        s.attachAxis(_yaxis);
        connect(&s, &ServoPlotSeries::update_range_signal, this, &PlotModule::redraw_slot);
    }
    return s;
}

ServoPlotSeries* PlotModule::getSeries(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const auto it = _serieses.find(name);
    return it == _serieses.end() ? nullptr : it->second.get();
}

void PlotModule::removeSeries(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const auto it = _serieses.find(name);
    if (it == _serieses.end())
        return;
    it->second->unlink();
    _serieses.erase(it);
}

void PlotModule::remove_all_series() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    for (auto& entry : _serieses)
        entry.second->unlink();
    _serieses.clear();
}

size_t PlotModule::count_of_serieses() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _serieses.size();
}

std::vector<std::string> PlotModule::series_names() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::vector<std::string> names;
    for (const auto& entry : _serieses)
        names.push_back(entry.first);
    return names;
}

void PlotModule::redraw() {
    update_x_range();
    update_y_range();
    schedule_flush();
}

void PlotModule::redraw_slot() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    redraw();
}

void PlotModule::update_x_range() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    double xmax = kLowest;
    double xmin = kHighest;
    for (const auto& entry : _serieses) {
        xmax = std::max(xmax, entry.second->maxX());
        xmin = std::min(xmin, entry.second->minX());
    }
    if (xmin == kHighest || xmax == kLowest || xmin == xmax)
        return;
    if (float_chart && _float_chart_range > xmax - xmin)
        xmin = xmax - _float_chart_range;
    set_x(xmin, xmax);
}

void PlotModule::update_y_range() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    double ymax = kLowest;
    double ymin = kHighest;
    for (const auto& entry : _serieses) {
        ymax = std::max(ymax, entry.second->maxY());
        ymin = std::min(ymin, entry.second->minY());
    }
    // Before any value there is nothing to span.
    if (ymin > ymax)
        return;
    set_y(ymin - 1, ymax + 1);
}

void PlotModule::reset_chart_range() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    set_x(0, 1);
    set_y(0, 1);
    schedule_flush();
}

void PlotModule::set_float_chart_range(double seconds) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _float_chart_range = seconds;
}

double PlotModule::float_chart_range() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _float_chart_range;
}

void PlotModule::setFloatChart(bool on) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    float_chart = on;
}

bool PlotModule::floatChart() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return float_chart;
}

std::pair<double, double> PlotModule::x_range() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return {_xmin, _xmax};
}

std::pair<double, double> PlotModule::y_range() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return {_ymin, _ymax};
}

void PlotModule::set_x(double min, double max) {
    _xmin = min;
    _xmax = max;
    _rangesChanged = true;
}

void PlotModule::set_y(double min, double max) {
    _ymin = min;
    _ymax = max;
    _rangesChanged = true;
}

bool PlotModule::flush_pending() const {
    return FramePacer::instance().pending(this);
}

int PlotModule::flush_delay_ms() const {
    return flush_pending() ? FramePacer::instance().delay_ms() : -1;
}

int PlotModule::plot_columns() const {
    const double width = _chart->plotArea().width() * _chartView->devicePixelRatioF();
    return width >= 1 ? int(std::ceil(width)) : 0;
}

void PlotModule::schedule_flush() {
    FramePacer::instance().request(this, [this] { flush(); });
}

void PlotModule::flush() {
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        FramePacer::instance().cancel(this);
        // What this frame changes on the chart is drawn by this frame.
        _flushing = true;
        if (_rangesChanged) {
            // Each axis' new range lays every line out again, its outline
            // for mouse hits being the dearest part; emptied first, the lines
            // are laid out once, with their points, after both axes moved.
            for (auto& entry : _serieses)
                entry.second->empty_line();
            _xaxis->setRange(_xmin, _xmax);
            _yaxis->setRange(_ymin, _ymax);
            _rangesChanged = false;
            // New ticks and labels may move the plot's edges: the lines are
            // thinned to the width the plot has with them.
            fit_ticks();
            if (QGraphicsLayout* chart_layout = _chart->layout())
                chart_layout->activate();
        }
        _flushing = false;
        _flushedColumns = plot_columns();
        for (auto& entry : _serieses)
            entry.second->sync_line(_xmin, _xmax, _flushedColumns);
    }
    emit flushed();
}

void PlotModule::fit_ticks() {
    const QRectF area = _chart->plotArea();
    if (area.width() < 1 || area.height() < 1)
        return;
    // Up: each label gets the height of the plot shared among the ticks.
    const QFontMetrics yfm(_yaxis->labelsFont());
    const int row = yfm.height() + kLabelRoom;
    const int yticks = std::clamp(int(area.height()) / row, 2, kMostYTicks);
    // Across: each label gets the width of the plot shared among the ticks.
    const QFontMetrics xfm(_xaxis->labelsFont());
    int xticks = kMostXTicks;
    int xdecimals = 0;
    for (; xticks > 2; --xticks) {
        xdecimals = decimals_for((_xmax - _xmin) / (xticks - 1));
        const int need = widest_label(xfm, _xmin, _xmax, xticks, xdecimals);
        if (need + kLabelRoom <= area.width() / xticks)
            break;
    }
    xdecimals = decimals_for((_xmax - _xmin) / (xticks - 1));
    const int ydecimals = decimals_for((_ymax - _ymin) / (yticks - 1));
    if (_yaxis->tickCount() != yticks)
        _yaxis->setTickCount(yticks);
    if (_xaxis->tickCount() != xticks)
        _xaxis->setTickCount(xticks);
    if (_xaxis->labelFormat() != label_format(xdecimals))
        _xaxis->setLabelFormat(label_format(xdecimals));
    if (_yaxis->labelFormat() != label_format(ydecimals))
        _yaxis->setLabelFormat(label_format(ydecimals));
}
