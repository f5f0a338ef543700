// The torque plot of the "Axis control" page: the chart on the left; on the
// right the time window, the x-axis mode and one row per torque-capable drive.
// It subscribes the torque notification of each drive it draws and turns the
// notifications into points, against time (a sliding window) or against the
// shown axis' position.
//
// GUI thread only: the page calls it there and the client runs notification
// callbacks there. Every operation but xaxis_type() takes the module's
// recursive lock; ticking a row by program re-enters the controller through
// the row's signal while the lock is held, and the nested call finds the
// graph already in the state asked for.
//
// The torque callbacks stay registered in the client after the controller is
// gone (the destructor sends nothing: at exit the client may be gone first);
// each holds a guarded pointer and does nothing then.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QStringList>
#include <QWidget>

class AxisControlTab;
class PlotModule;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;
class ScpiClient;
class ServoSeriesController;

enum class XAxisType { Time = 0, Position = 1 };

class PlotController : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    PlotController(ScpiClient& client, AxisControlTab* axisControlTab, QWidget* parent);
    ~PlotController() override;

    // One row per name, in order, in place of the old rows. Graphs already
    // drawn stay.
    void set_devices_list(const std::vector<std::string>& names);
    // Draws a type-A drive that has a row: its series, its torque
    // subscription, its row ticked. Names of no device, or of another type,
    // are ignored.
    void enable_graph_for_axis_with_name(const std::string& name);
    // Sends the drive's unsubscription (drawn or not), removes its series
    // and unticks its row.
    void disable_graph_for_axis_with_name(const std::string& name);
    // Every row off, the chart emptied and its axes back to 0..1.
    void disable_all_graphs();
    XAxisType xaxis_type() const;
    // Deletes every row.
    void clean_cblayout();

    // The time source of the time axis; the system clock unless replaced.
    void set_clock(Clock clock);

    PlotModule* plot_module() const { return _plotModule; }
    // The rows' drive names, in order.
    std::vector<std::string> devices_list() const;
    // The drives drawn now, in row order.
    std::vector<std::string> enabled_graphs() const;
    // The first row of that name, or null.
    ServoSeriesController* row(const std::string& name) const;

public slots:
    void on_checkbox_state_changed(int state);
    void on_reverse_checkbox_state_changed(int state);
    void on_graph_type_changed();
    void on_yaxis_seconds_changed();

private:
    // One torque notification of a drive: a point on its series.
    void on_torque(const std::string& name, bool reverse, const QStringList& values);

    AxisControlTab* _axisControlTab;
    std::vector<std::unique_ptr<ServoSeriesController>> _checkBoxes;
    PlotModule* _plotModule;
    QVBoxLayout* _control_layout;
    QVBoxLayout* _cblayout;
    QHBoxLayout* _layout;
    QComboBox* _cb_xaxis;
    QLineEdit* _line_yaxis_seconds;
    ScpiClient& scpi_client;
    bool need_reinit_timestamp = true;
    Clock _clock;
    std::chrono::system_clock::time_point _start_time;
};
