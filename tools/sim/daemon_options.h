// The simulator program's options for the service daemon: its ports and every
// frame and task-manager fault switch.
#pragma once

#include <QString>

class QCommandLineParser;

namespace sim {

class SimHost;

void addDaemonOptions(QCommandLineParser& parser);
// Applies the options to the host (before start). False with *error set when
// a value is not usable.
bool applyDaemonOptions(const QCommandLineParser& parser, SimHost& host, QString* error);

} // namespace sim
