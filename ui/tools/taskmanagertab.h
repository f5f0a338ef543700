// The "System tasks" page: the applications that the controller's daemon
// runs, with state, process id, uptime and error count; all of them started,
// stopped and restarted through the daemon link, one of them through the
// page's own task-manager line connection; and the controller's logs asked
// for. A side panel of per-task text views (output and linked files) is kept
// up to date but not shown.
//
// Everything here runs on the GUI thread but the line connection: the daemon
// channel lives on its own thread (its signals reach the page queued, the
// page's signals reach the channel queued), and every request of the line
// connection is a request (request.h) on the page's job thread, in the order
// asked, with one completion on the GUI thread. The line's session ends when
// the daemon link goes down or up: what was asked before ends cancelled. The
// page's end interrupts the line under a request in progress, which then
// dials and waits for nothing more (not the fallback port either).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QVector>
#include <QWidget>

#include <quelt/syncxx/job_thread.h>

#include "link/TaskManagerClient.h"
#include "link/request.h"
#include "model/appinfo.h"
#include "ui/widgets/applicationtab.h"

class RemoteStand;
namespace Ui {
class TaskManagerTab;
}

// One file linked to a task, as the daemon lists it.
struct TaskLinkedFiles {
    TaskLinkedFiles(bool isEdited, std::string fileName, std::string filePath)
        : edited(isEdited), name(std::move(fileName)), path(std::move(filePath)) {}
    bool edited;
    std::string name;
    std::string path;
};

class TaskManagerTab : public ApplicationTab {
    Q_OBJECT
public:
    // mainwindow is the window the page serves (not its Qt parent: the page
    // is placed into the window's layout). The line ports and reply time-out
    // are the daemon's unless a test sets them.
    TaskManagerTab(
        QWidget* mainwindow, RemoteStand* stand, uint16_t linePort = TaskManagerClient::PrimaryPort,
        uint16_t lineFallbackPort = TaskManagerClient::FallbackPort,
        std::chrono::milliseconds lineReplyTimeout = TaskManagerClient::DefaultReplyTimeout);
    ~TaskManagerTab() override;

    // Enables or disables "Export logs", "Start", "Stop" and "Restart".
    void setConfigEditControlsEnabled(bool enabled) override;
    // Applies the form's texts again (after a language change).
    void update_config() override;

    // With the line up and a daemon API of at least 100: clears the output
    // view, shows the task's output and fetches its linked files. A cleared
    // selection, or a row that has no output entry, only clears the view.
    void onTaskSelected(int currentRow, int currentColumn, int previousRow, int previousColumn);

    void update_linked_files_for_task(int task);
    void remove_editor_tabs();
    void add_editor_tab(const std::string& name, std::string text);
    void logedit_clear();

    void handle_pb_start_clicked();
    void handle_pb_stop_clicked();
    void handle_pb_restart_clicked();
    void handle_pb_logs_clicked();

    // One request of the line protocol (see TaskManagerClient for failures)
    // on the page's job thread; done then runs once on the GUI thread with
    // the outcome: the text work returned, an error with the message of what
    // it threw, or cancelled when the daemon link went down or came up in
    // between. Nothing runs when context is gone by then. The startup
    // wizard's Pull and Push use it.
    void ask_line(QObject* context, std::function<std::string(TaskManagerClient&)> work,
                  std::function<void(const request::Outcome<std::string>&)> done);
    // The line's ports from the next link-up on (the daemon's unless a test
    // points them elsewhere).
    void setLinePorts(uint16_t primaryPort, uint16_t fallbackPort);
    // A request of the line is on its way.
    bool lineBusy() const { return _lineBusy > 0; }

    // As the last open of the line found them.
    int orbisd_api_version() const { return _lineApi; }
    bool lineConnected() const { return _lineUp; }
    const std::vector<TaskLinkedFiles>& linked_files() const { return _linked_files; }

    // Fitted once after each press of Connect: the window clears it then.
    bool appsColumnsAutoResized = false;
    // The application list was asked for from the menu; the window clears it
    // when the daemon link closes or reports an error.
    bool actionReadAppsListTriggered = false;

public slots:
    // Fills the table with one row per application name, state "Stopped".
    void updateAppsList(QVector<QString> names);
    // Refreshes state, process id, uptime and error count, entry i on row i;
    // the first update after each link-up places the per-task buttons.
    // Entries without a row are ignored; rows without an entry keep their
    // texts.
    void updateAppsInfo(const QVector<AppInfo>& infos);
    // The window's "Read startup script" action: asks the daemon for the
    // application list.
    void on_actionReadStartupScript();
    void stand_connected_slot();
    void stand_disconnected_slot();
    void start_button_handle(int task);
    void stop_button_handle(int task);

signals:
    void getAppsList();
    void getAppLogs();
    void stopApps();
    void startApps();
    void restartApps();
    // Requests to the window, emitted before the daemon command that goes
    // with them; the window connects them directly. "Restart" asks for the
    // window's restart cycle, "Export logs" for its remote actions to be
    // disabled until the logs request has ended, with the logs or without
    // (RemoteStand::logsLoaded, RemoteStand::logsNotLoaded).
    void restartCycleRequested();
    void remoteControlsEnabledRequested(bool enabled);

private:
    QWidget* mainwindow;
    RemoteStand* stand;
    std::unique_ptr<Ui::TaskManagerTab> ui;
    TaskManagerClient _line; // on the job thread only (but interrupt and generation)
    quelt::job_thread _jobs;
    // Requests asked and not yet completed.
    int _lineBusy = 0;
    bool _lineUp = false;
    int _lineApi = TaskManagerClient::DefaultApiVersion;
    // A request of the line (request.h): work on the job thread under the
    // line's current session, done once on the GUI thread while context
    // lives; the busy count follows every request to its completion.
    template <typename T>
    void ask(QObject* context, std::function<T(TaskManagerClient&)> work,
             std::function<void(const request::Outcome<T>&)> done);
    void show_linked_files(const std::string& text);
    // The form's texts and those of the rows (state, buttons) in the current
    // language.
    void retranslate() override;
    bool apps_inited = false;
    std::mutex logedit_mutex;
    std::vector<std::string> logs;
    std::vector<TaskLinkedFiles> _linked_files;
    bool apps_list_updated = false;
};
