// Where a log fetched from the controller is saved on this computer. The
// controller names its logs by their paths there, and those names arrive
// over the network: they are made relative and kept inside the folder the
// engineer chose, so that no name can write elsewhere.
#pragma once

#include <QString>

// The file for the controller path `name` under `folder`: leading "/" of the
// name removed, joined to the folder with one "/". An empty name, one with a
// NUL byte or a ".." component, or one that would not lie inside the folder
// gives an empty string.
QString logFilePath(const QString& folder, const QString& name);

// The name as it can be shown: control characters written as \xNN.
QString printableLogName(const QString& name);
