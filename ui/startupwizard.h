// Fetches the daemon's application configuration as text through the task
// page, lets the engineer edit it and sends it back. Not built yet: it says
// so.
#pragma once

#include <QDialog>

class TaskManagerTab;

class StartupWizard : public QDialog {
    Q_OBJECT
public:
    StartupWizard(TaskManagerTab* manager, QWidget* parent);

private:
    TaskManagerTab* task_manager;
};
