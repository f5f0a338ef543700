// The model's value types that queued signals carry between threads (a
// configuration read on the daemon link's receive thread reaches the GUI
// thread this way). A queued connection finds an argument's type by its name,
// which Qt knows only once the type has been registered at run time.
#pragma once

#include <QMetaType>

#include "ProjectState.h"
#include "SystemSettings.h"

Q_DECLARE_METATYPE(ProjectState)

// Registers the types by name. Called once by main before any thread starts;
// further calls do nothing.
void registerModelMetaTypes();
