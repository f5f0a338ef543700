/*
 * Keeps the plottable drive names and the subset that is drawn. After every change it rewrites one
 * label listing the drawn names in the order they were enabled, or a dash when none is drawn.
 */
#include "plotcontroller.h"

#include <algorithm>

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

PlotController::PlotController(ScpiClient& client, AxisControlTab* tab, QWidget* parent)
    : QWidget(parent), _client(client), _tab(tab), _label(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_label);
    show_state();
}

void PlotController::set_devices_list(const std::vector<std::string>& names) {
    _devices = names;
    // A new list also clears the drawn names, so no name from the previous list stays drawn.
    _enabled.clear();
    show_state();
}

void PlotController::disable_all_graphs() {
    _enabled.clear();
    show_state();
}

void PlotController::enable_graph_for_axis_with_name(const std::string& name) {
    if (std::find(_devices.begin(), _devices.end(), name) == _devices.end())
        return;
    // Enabling the same name twice keeps a single entry.
    if (std::find(_enabled.begin(), _enabled.end(), name) == _enabled.end())
        _enabled.push_back(name);
    show_state();
}

void PlotController::show_state() {
    QStringList names;
    for (const std::string& n : _enabled)
        names << QString::fromStdString(n);
    _label->setText("Torque: " + (names.isEmpty() ? QString("-") : names.join(", ")));
}
