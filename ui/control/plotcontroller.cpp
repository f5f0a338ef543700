/*
 * Turns drive torque notifications into chart points. Ticking a row enables its graph: a series is
 * added in the plot module and the drive's torque line is subscribed in the client, whose callback
 * reaches on_torque. There each reading becomes a point: x is the seconds since the first point,
 * or the axis page's position; y is the torque, negated for a reversed row. Unticking unsubscribes
 * and removes the series. Changing the x-axis mode or a reverse box rebuilds the graphs so that
 * new series and callbacks take the new state. Most operations take the module's recursive mutex,
 * so program ticks can re-enter through row signals.
 */
#include "plotcontroller.h"

#include <cmath>
#include <mutex>

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <vyrn/fprint/fprint.h>

#include "link/Device.h"
#include "link/ScpiClient.h"
#include "axiscontroltab.h"
#include "plotmodule.h"
#include "servoseriescontroller.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The combo box's item texts; xaxis_type compares the current text with kPosition, so any other
// text counts as Time.
const QString kTime = QStringLiteral("Time");
const QString kPosition = QStringLiteral("Position");

// The same builder serves subscribe and removal; for device 3 switched on it gives "NOT:DEV3:TORQ
// 1".
std::string torque_line(int device, bool on) {
    return vyrn::format("NOT:DEV{}:TORQ {}", device, on ? 1 : 0);
}

} // namespace

// _start_time is initialised by calling _clock, which works only because _clock is declared before
// _start_time in the class.
PlotController::PlotController(ScpiClient& client, AxisControlTab* axisControlTab, QWidget* parent)
    : QWidget(parent), _axisControlTab(axisControlTab), _plotModule(new PlotModule(this, this)),
      _control_layout(new QVBoxLayout), _cblayout(new QVBoxLayout), _layout(new QHBoxLayout(this)),
      _cb_xaxis(new QComboBox(this)), _line_yaxis_seconds(new QLineEdit(this)), scpi_client(client),
      _clock([] { return std::chrono::system_clock::now(); }), _start_time(_clock()) {
    _cb_xaxis->setObjectName(QStringLiteral("cb_xaxis"));
    _cb_xaxis->addItem(kTime);
    _cb_xaxis->addItem(kPosition);
    _line_yaxis_seconds->setObjectName(QStringLiteral("le_yaxis_seconds"));
    // Set before the connection below, so this first text does not reach the plot module through
    // on_yaxis_seconds_changed.
    _line_yaxis_seconds->setText(QStringLiteral("40"));
    _line_yaxis_seconds->setFixedWidth(50);
    _line_yaxis_seconds->setValidator(new QIntValidator(1, 1000, _line_yaxis_seconds));

    _layout->addWidget(_plotModule);
    _layout->addLayout(_control_layout);
    _control_layout->addWidget(new QLabel(QStringLiteral("Y seconds:"), this));
    _control_layout->addWidget(_line_yaxis_seconds);
    _control_layout->addWidget(new QLabel(QStringLiteral("X axis:"), this));
    _control_layout->addWidget(_cb_xaxis);
    _control_layout->addStretch(1);
    _control_layout->addLayout(_cblayout);
    _control_layout->addStretch(1);

    connect(_line_yaxis_seconds, &QLineEdit::textChanged, this,
            &PlotController::on_yaxis_seconds_changed);
    // The items were added before this connection, so filling the box ran no handler.
    connect(_cb_xaxis, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PlotController::on_graph_type_changed);
}

PlotController::~PlotController() = default;

void PlotController::set_clock(Clock clock) {
    // on_torque reads _clock under the same lock, so replacing it cannot race a point being added.
    Lock lock(_plotModule->mutex());
    _clock = std::move(clock);
}

void PlotController::set_devices_list(const std::vector<std::string>& names) {
    Lock lock(_plotModule->mutex());
    clean_cblayout();
    for (const std::string& name : names) {
        auto* row = new ServoSeriesController(QString::fromStdString(name), this);
        _checkBoxes.emplace_back(row);
        _cblayout->addWidget(row);
        connect(row, &ServoSeriesController::stateChanged, this,
                &PlotController::on_checkbox_state_changed);
        connect(row, &ServoSeriesController::reverseStateChanged, this,
                &PlotController::on_reverse_checkbox_state_changed);
    }
}

void PlotController::enable_graph_for_axis_with_name(const std::string& name) {
    Lock lock(_plotModule->mutex());
    // -1 means the client knows no device of that name.
    const int n = scpi_client.get_device_no(name);
    if (n == -1)
        return;
    if (!scpi_client.dev(n).is_torq_servo())
        return;
    vyrn::fprintln("enable_graph_for_axis_with_name: {} count:{}", name,
                   _plotModule->count_of_serieses());
    // With no series yet, the next torque point resets the chart ranges and restarts the time axis
    // at that point.
    if (_plotModule->count_of_serieses() == 0)
        need_reinit_timestamp = true;
    if (ServoSeriesController* r = row(name)) {
        const bool reverse = r->is_reversed();
        // addSeries reuses an existing series of the name, only refreshing its time-axis flag.
        _plotModule->addSeries(name, xaxis_type() == XAxisType::Time);
        // The callback outlives the controller in the client; the guarded pointer makes it do
        // nothing after destruction. reverse is captured now, which is why a reverse change
        // resubscribes.
        const QPointer<PlotController> self(this);
        scpi_client.subscribe_notification(QString::fromStdString(torque_line(n, true)),
                                           [self, name, reverse](const QStringList& values) {
                                               if (self)
                                                   self->on_torque(name, reverse, values);
                                           });
    }
    // Ticking re-enters through the row's signal; the graph is on by now.
    for (const auto& r : _checkBoxes)
        if (r->text().toStdString() == name)
            r->set_state(true);
}

void PlotController::disable_graph_for_axis_with_name(const std::string& name) {
    Lock lock(_plotModule->mutex());
    const int n = scpi_client.get_device_no(name);
    if (n == -1)
        return;
    // Sent whether or not the graph was drawn.
    scpi_client.ncpi_remove_notification(QString::fromStdString(torque_line(n, false)));
    _plotModule->removeSeries(name);
    for (const auto& r : _checkBoxes)
        if (r->text().toStdString() == name)
            r->set_state(false);
}

void PlotController::disable_all_graphs() {
    Lock lock(_plotModule->mutex());
    // By index: a row's signal runs while the loop is under way.
    for (size_t i = 0; i < _checkBoxes.size(); ++i)
        disable_graph_for_axis_with_name(_checkBoxes[i]->text().toStdString());
    // Clears series left without a row, then sets both axes to 0..1 and schedules a redraw.
    _plotModule->remove_all_series();
    _plotModule->reset_chart_range();
}

XAxisType PlotController::xaxis_type() const {
    // Takes no lock: it reads only the combo box.
    const QString text = _cb_xaxis->currentText();
    if (text == kPosition)
        return XAxisType::Position;
    return XAxisType::Time;
}

void PlotController::clean_cblayout() {
    Lock lock(_plotModule->mutex());
    _checkBoxes.clear();
    while (QLayoutItem* item = _cblayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

std::vector<std::string> PlotController::devices_list() const {
    std::vector<std::string> names;
    for (const auto& r : _checkBoxes)
        names.push_back(r->text().toStdString());
    return names;
}

std::vector<std::string> PlotController::enabled_graphs() const {
    Lock lock(_plotModule->mutex());
    std::vector<std::string> names;
    for (const auto& r : _checkBoxes) {
        const std::string name = r->text().toStdString();
        if (_plotModule->getSeries(name))
            names.push_back(name);
    }
    return names;
}

ServoSeriesController* PlotController::row(const std::string& name) const {
    for (const auto& r : _checkBoxes)
        if (r->text().toStdString() == name)
            return r.get();
    return nullptr;
}

void PlotController::on_checkbox_state_changed(int state) {
    Lock lock(_plotModule->mutex());
    // sender() is null for a direct call, which then does nothing.
    auto* r = qobject_cast<ServoSeriesController*>(sender());
    if (!r)
        return;
    const std::string name = r->text().toStdString();
    if (state == Qt::Checked)
        enable_graph_for_axis_with_name(name);
    else
        disable_graph_for_axis_with_name(name);
}

void PlotController::on_reverse_checkbox_state_changed(int) {
    Lock lock(_plotModule->mutex());
    auto* r = qobject_cast<ServoSeriesController*>(sender());
    if (!r)
        return;
    // Switched off and on again, so that the callback takes the new sign.
    const std::string name = r->text().toStdString();
    disable_graph_for_axis_with_name(name);
    enable_graph_for_axis_with_name(name);
}

void PlotController::on_graph_type_changed() {
    Lock lock(_plotModule->mutex());
    std::vector<std::string> shown;
    // Rows ticked now are remembered before disable_all_graphs unticks them, and are re-enabled
    // under the new mode.
    for (const auto& r : _checkBoxes)
        if (r->is_enabled())
            shown.push_back(r->text().toStdString());
    disable_all_graphs();
    for (const std::string& name : shown)
        enable_graph_for_axis_with_name(name);
    // The module's own flag decides whether the x range slides to the time window.
    _plotModule->setFloatChart(xaxis_type() == XAxisType::Time);
}

void PlotController::on_yaxis_seconds_changed() {
    Lock lock(_plotModule->mutex());
    // An emptied field gives 0: each point then pushes out every older one.
    _plotModule->set_float_chart_range(_line_yaxis_seconds->text().toInt());
}

void PlotController::on_torque(const std::string& name, bool reverse, const QStringList& values) {
    Lock lock(_plotModule->mutex());
    ServoPlotSeries* series = _plotModule->getSeries(name);
    if (!series)
        return;
    // A line without a readable number is not a point; nothing else of the
    // plot changes for it.
    bool ok = false;
    // {"12.5"} gives 12.5; an empty list or {"abc"} leaves ok false and returns.
    const double torque = values.isEmpty() ? 0.0 : values.front().toDouble(&ok);
    if (!ok || !std::isfinite(torque))
        return;

    const std::chrono::system_clock::time_point now = _clock();
    // After this reset, the first point of a new session lands at x = 0.
    if (need_reinit_timestamp) {
        _plotModule->reset_chart_range();
        _start_time = now;
        need_reinit_timestamp = false;
    }
    double x = 0.0;
    if (xaxis_type() == XAxisType::Time) {
        // A point 1500 ms after _start_time gets x = 1.5.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - _start_time);
        x = double(ms.count()) / 1000.0;
    } else if (_axisControlTab) {
        x = _axisControlTab->get_current_position();
    }
    series->add_point(x, reverse ? -torque : torque);
}
