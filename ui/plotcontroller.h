// The torque plot of the "Axis control" page: the torque-capable drives of
// the server and which of them are drawn for the shown axis.
//
// Until the plot exists this widget keeps the list and the drawn names and
// shows the names, so that the page can drive it as it will drive the plot.
#pragma once

#include <string>
#include <vector>

#include <QWidget>

class AxisControlTab;
class QLabel;
class ScpiClient;

class PlotController : public QWidget {
    Q_OBJECT
public:
    PlotController(ScpiClient& client, AxisControlTab* tab, QWidget* parent);

    // The drives that can be plotted, in the server's device order.
    void set_devices_list(const std::vector<std::string>& names);
    void disable_all_graphs();
    // Draws the drive of that name when it is in the list; other names are ignored.
    void enable_graph_for_axis_with_name(const std::string& name);

    const std::vector<std::string>& devices_list() const { return _devices; }
    const std::vector<std::string>& enabled_graphs() const { return _enabled; }

private:
    void show_state();

    // Kept for the plot, which subscribes to the drives' torque.
    [[maybe_unused]] ScpiClient& _client;
    [[maybe_unused]] AxisControlTab* _tab;
    std::vector<std::string> _devices;
    std::vector<std::string> _enabled;
    QLabel* _label;
};
