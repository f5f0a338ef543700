// The "Axis control" page: one axis of the connected motion server at a time,
// with its live position, limits, linked drives and tiles, the torque plot,
// the one-axis correction panel, and the buttons that move, zero, limit and
// stop it.
//
// Everything runs on the GUI thread, and nothing here waits for the server.
// The limit, default-speed and position queries and the correction table are
// requests of the client (ScpiClient::ask, on its job thread), shown when
// their one completion comes; an answer for an axis that is no longer shown,
// or of a session of the link that has ended, is dropped. A limit the
// engineer sets is not: it goes out whatever is shown meanwhile, or a box
// says why it did not (only its read-back is dropped). Once one of a
// selection's queries fails, the rest are skipped, so that a silent server
// costs one time-out per selection. Command lines go to the client's thread,
// queued, in the order the handlers issue them; no handler waits for an
// answer.
//
// The correction panel is usable only while it holds the controller's table
// of the shown axis: it is disabled (whatever the expander does) while that
// table is being read and while it is being sent; a read that fails leaves
// no rows and says why in the panel, and opening the panel again asks again.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QString>
#include <QStringList>

#include "ui/widgets/applicationtab.h"
#include "link/AxisCommands.h"
#include "link/ScpiClient.h"
#include "link/behavior_subject.h"

class Device;
class LinkStateBanner;
class MainWindow;
class OneAxisCorrectionTable;
class PlotController;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class RemoteStand;
class ScpiClient;
class TelemetryAxisWidget;
class TelemetryDeviceWidget;
namespace Ui {
class axis_control_tab;
}

enum class VelocityUnitType { RPM = 0, UPS = 1 };

class AxisControlTab : public ApplicationTab {
    Q_OBJECT
public:
    AxisControlTab(MainWindow* mw, RemoteStand* stand, ScpiClient* scpiclient,
                   QWidget* parent = nullptr);
    ~AxisControlTab() override;

    void setConfigEditControlsEnabled(bool enabled) override;
    // Re-reads the speed unit and re-applies the form's texts, which resets
    // the fields and value labels. Throws std::runtime_error for a unit other
    // than "rpm" or "ups", leaving the unit as it was.
    void update_config() override;

    // Refills the axis list from the client's live tables and shows axis 0.
    void on_tables_inited();
    void setAxisControlsEnabled(bool enabled);

    int current_axis_index() const;
    std::string get_current_axis_name() const;
    // The newest live position as its label shows it, to five decimals; 0
    // before any.
    double get_current_position() const;
    OneAxisCorrectionTable& one_axis_correction();
    // Sends the panel's table for the shown axis, the panel disabled until
    // it has gone; a failure is shown in a box.
    void send_correction_table_callback();

    void updateAxesList(const QList<QString>& axes);
    void retranslateUi();
    void set_device_name(QString name);

    VelocityUnitType velocity_unit() const { return velocity_unit_type; }
    PlotController* plot() const { return plotController; }
    TelemetryAxisWidget* axis_tile() const { return axis_monitor; }
    const std::vector<TelemetryDeviceWidget*>& device_tiles() const { return devices_monitor; }
    int shown_axis() const { return connected_to_axis; }
    // Answers asked of the controller and not yet come (those of an axis no
    // longer shown included); each request ends, so this comes back to none.
    bool answers_pending() const { return _answers_pending > 0 || _sending; }
    // What the correction panel holds.
    enum class Correction {
        None,        // nothing asked (no axis, or the link's session ended)
        Unsupported, // the server has no one-axis tables: the panel is the engineer's
        Reading,     // the shown axis' table is on its way
        Fetched,     // the shown axis' table, as the controller holds it
        Failed,      // the shown axis' table could not be read
    };
    Correction correction_state() const { return _correction; }

    // Button handlers; the constructor connects each button to its own.
    void on_pb_moveInc_clicked_handler();
    void on_pb_moveDec_clicked_handler();
    void on_pb_moveTo_clicked_handler();
    void on_pb_moveToWithInc_clicked_handler();
    void on_pb_moveToWithDec_clicked_handler();
    void on_pb_moveStop_clicked_handler();
    void on_pb_stopAll_clicked_handler();
    void on_pb_zeroAxis_clicked_handler();
    void on_pb_setMinLimit_clicked_handler();
    void on_pb_setMaxLimit_clicked_handler();
    void on_pb_servoOn_handler();
    void on_pb_servoOff_handler();
    void on_pb_home_clicked_handler();
    void on_pb_expander_clicked_handler();
    void on_cb_axesList_currentIndexChanged(int index);

signals:
    void homeAllAxes();
    void stopAllAxes();
    void homeAxis(int axis);
    void setAxisPos(int axis, qreal pos);
    void moveAxis(int axis, qreal delta);
    void setAxisSpeed(int axis, qreal speed);
    void setAxisReference(int axis, qreal reference);
    void setAxisToZero(int axis);
    void stopAxis(int axis);
    void scpiSetNotifications(const QStringList& notificationReq);

private:
    void connect_to_axis_with_index(int index);
    void disconnect_from_current_axis();
    void subscribe_for_axis_notifications(int index);
    void unsubscribe_all();
    void remove_device_tiles();
    // The client's tables are gone: nothing may reach their axes or devices.
    void on_scpi_disconnected();

    // Asks the chosen readouts of the axis at index without waiting and
    // shows them when they come, unless another selection came first.
    void ask_readouts(int index, bool limits, bool speed, bool position);
    void show_readouts(int index, bool limits, bool speed, bool position,
                       const std::vector<std::string>& queries,
                       const std::vector<ScpiClient::Answer>& answers);
    void show_limit(QLabel* label, const ScpiClient::Answer& answer);
    void show_default_velocity(const ScpiClient::Answer& answer);
    void show_current_position(const ScpiClient::Answer& answer);
    void update_device_names_string(const std::vector<Device*>& servos);
    // The limit boxes' tool tips: the range they take, in the current language.
    void show_limit_ranges();
    // The move fields' captions may break once, at their best place.
    void fit_field_captions();
    // Asks for the shown axis' correction table; the panel is disabled until
    // it has come.
    void update_correction_table();
    void show_correction_table(
        const request::Outcome<std::tuple<std::vector<double>, std::vector<double>, bool>>&
            outcome);
    // Opens or closes the panel by the switch of the table it holds.
    void open_or_close_by_table();
    // The panel is enabled only while open, with the page's controls, and
    // while it holds a table that may be edited and sent.
    void update_correction_enabled();
    void update_axis_position(double value);
    void open_correction_panel();
    void close_correction_panel();

    void set_axis_speed(int axis, double speed, VelocityUnitType type);
    // A move field read as a number. Empty and non-numeric texts give
    // empty_value; a text that names no finite number (inf, nan, overflow)
    // gives nothing, as does any unusable text when empty_value is empty.
    // The caller refuses the move then.
    bool read_move_field(QLineEdit* field, const QString& name, bool text_counts_as_zero,
                         double* value);
    void go_with_offset(double sign);
    // "Forw" (1) and "Back" (-1): a relative move at the speed field's speed.
    void move_by_increment(int direction);
    // The limit line and both limits read back behind it, on one link.
    void set_limit(AxisCommands::Limit limit, double value);
    // Writes a target into the move-to field whole, with up to 15 significant digits.
    void write_target(double value);

    Ui::axis_control_tab* ui;
    MainWindow* mainwindow;
    RemoteStand* stand;
    ScpiClient* scpiClient;
    PlotController* plotController = nullptr;
    // Says so while the server link is down.
    LinkStateBanner* link_state = nullptr;
    int connected_to_axis = -1;
    bool _controls_enabled = false;
    Correction _correction = Correction::None;
    // The axis whose table the panel holds or is reading.
    std::string _correction_axis;
    // The reads asked for the shown axis: withdrawn when another is shown.
    // Writes the engineer asked for (a limit) are never among them: they go
    // out whatever is shown meanwhile, or a box says why they did not.
    std::vector<request::Handle> _axis_requests;
    request::Handle _correction_request;
    void withdraw_axis_requests();
    // The panel's table is being sent.
    bool _sending = false;
    int _answers_pending = 0;
    void answer_arrived();
    // The newest live position, shown with the next frame.
    double _shown_position = 0;
    VelocityUnitType velocity_unit_type = VelocityUnitType::RPM;
    TelemetryAxisWidget* axis_monitor = nullptr;
    std::vector<TelemetryDeviceWidget*> devices_monitor;
    QHBoxLayout* devices_monitor_layout = nullptr;
    std::vector<krx::subscription> _subscriptions;
};
