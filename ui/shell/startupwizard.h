// Fetches the daemon's application configuration as text through the task
// page, lets the engineer edit it by hand and sends it back. The dialog does
// no protocol work of its own, and never waits for the daemon: while Pull or
// Push is on its way the editor and both buttons are disabled, and whatever
// becomes of the request (an answer, a failure, the daemon link going down
// or coming back) enables them again.
#pragma once

#include <QDialog>

class QPushButton;
class QTextEdit;
class TaskManagerTab;

class StartupWizard : public QDialog {
    Q_OBJECT
public:
    StartupWizard(TaskManagerTab* manager, QWidget* parent);

public slots:
    // Replaces the editor's text by the daemon's configuration. A failure is
    // shown over the dialog and leaves the editor as it was.
    void pull_clicked();
    // Sends the editor's plain text, an empty one included. A failure, or a
    // link that went down or came back before it was sent, is shown over
    // the dialog.
    void push_clicked();
    void ok_clicked();
    // Pull or Push is on its way.
    bool waiting() const;

private:
    void set_waiting(bool waiting);
    void show_failure(const QString& text);
    TaskManagerTab* task_manager;
    QTextEdit* edit;
    QPushButton* pull_button;
    QPushButton* push_button;
    QPushButton* ok_button;
};
