// The "Telemetry" page: one row of live tiles for the motion server's axes,
// one for its devices and, from API version 516 on, one for its
// interpolation groups, above a log of the server's message channel.
//
// The rows are rebuilt from the client's live tables on every tables_inited
// and every time the page is selected, and emptied when the client reports a
// disconnection; the labels and the log stay. The message channel is
// subscribed anew on every connection, because the client forgets its
// notification callbacks whenever a socket drops.
#pragma once

#include <utility>
#include <vector>

#include <QStringList>

#include "ui/widgets/applicationtab.h"

class QHBoxLayout;
class QLayout;
class ScpiClient;
class TelemetryAxisWidget;
class TelemetryDeviceWidget;
class TelemetryGroupWidget;
class TileStrip;

namespace Ui {
class TelemetryMonitorTab;
}

class TelemetryMonitorTab : public ApplicationTab {
    Q_OBJECT
public:
    TelemetryMonitorTab(QWidget* parent, ScpiClient* scpiclient);
    ~TelemetryMonitorTab() override;

    void setConfigEditControlsEnabled(bool enabled) override;
    // Re-applies the translated form texts.
    void update_config() override;
    void tab_selected_event() override;

    void create_axes(size_t count);
    void create_devices(size_t count);
    void create_groups(size_t count);
    void unsubscribe_from_all_subscriptions();

    // (backward active, forward active) for a limit-switch status code.
    static std::pair<bool, bool> limit_swich_status_to_boolean_pair(int status);

    // The current tiles; entry i shows item i of the client's table.
    const std::vector<TelemetryAxisWidget*>& axis_tiles() const { return axes; }
    const std::vector<TelemetryDeviceWidget*>& device_tiles() const { return devices; }
    const std::vector<TelemetryGroupWidget*>& group_tiles() const { return groups; }

public slots:
    // Rebuilds every row from the client's tables; not while disconnected.
    void update_info();
    void on_connect_to_tolvar();
    void slot_disconnect_from_tolvar();

private:
    // Takes every tile out of the row and schedules it for deletion.
    static void empty_row(QLayout* row);
    // A message-channel line for the log, which takes the lines in batches.
    void queue_message(const QString& text);
    void flush_messages();

    Ui::TelemetryMonitorTab* ui;
    std::vector<TelemetryAxisWidget*> axes;
    std::vector<TelemetryDeviceWidget*> devices;
    std::vector<TelemetryGroupWidget*> groups;
    QHBoxLayout* axes_layout;
    QHBoxLayout* devices_layout;
    QHBoxLayout* groups_layout;
    ScpiClient* scpiClient;
    // The scrolling row around groups_monitor_widget, hidden with the label.
    TileStrip* groups_strip = nullptr;
    QStringList pending_messages;
};
