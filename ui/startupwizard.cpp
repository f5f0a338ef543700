/*
 * Stores the task page pointer and shows the shared unavailable-tool notice titled Startup wizard.
 */
#include "startupwizard.h"

#include "unavailabletool.h"

StartupWizard::StartupWizard(TaskManagerTab* manager, QWidget* parent)
    : QDialog(parent), task_manager(manager) {
    setUpUnavailableTool(this, QStringLiteral("Startup wizard"));
}
