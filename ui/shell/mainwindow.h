// The program's one top-level window. It owns the two objects of the
// controller link, each running in a worker thread of its own: the daemon
// channel `stand` (which also holds the project being edited) and the server
// client `scpiClient`. It creates the eight pages, connects pages, menus and
// links, and offers the pages a few shared services (error box, confirmation
// box, loading dialog, file writer, restart cycle, the edited project).
//
// Threads: everything here runs on the GUI thread. The window's signals reach
// the link objects queued, in their threads; their signals come back queued.
// A few state queries and the project operations of `stand` are called
// directly from the GUI thread; the link objects keep those safe for it.
//
// Shutdown: the destructor closes both links in their own threads, ends and
// joins the threads, and only then deletes the link objects, so that nothing
// the links still do can reach a freed object.
#pragma once

#include <map>
#include <string>

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QVector>

#include <exception>
#include <memory>

#include "link/RemoteStand.h"
#include "link/ScpiClient.h"
#include "link/daemon_protocol.h"
#include "ui/widgets/window_relay.h"

class QCloseEvent;
class QShowEvent;
class QLabel;
class QMessageBox;
class QProgressDialog;
class QTimer;
class QTranslator;

class ApplicationTab;
class AxisControlTab;
class AxisRecord;
class AxisSettingsTab;
class DeviceControlTab;
class DeviceRecord;
class DeviceSettingsTab;
class IGroupSettingsTab;
class ProjectState;
class SystemSettings;
class SystemSettingsTab;
class TaskManagerTab;
class TelemetryMonitorTab;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow, public WindowRelay {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // --- services of the pages and tools (GUI thread) ---
    // The project being edited, held by the daemon channel.
    ProjectState& project();
    // The shared error box; a text arriving while it is shown is appended,
    // and the box shows the newest 50 lines under a line counting the rest.
    void showErrorMsg(const QString& text) override;
    // Shows the shared loading dialog with the caption, at 0 %.
    void setupLoadingMsg(const QString& caption) override;
    // Ends the loading dialog, with the show it may still have pending.
    void endLoadingMsg() override;
    // Writes a file, creating its folder; a failure shows in the error box.
    bool writeFile(const QString& path, const QByteArray& data) override;
    // Enables or disables the menu entries that need the daemon link.
    void setRemoteControlsEnabled(bool enabled);
    // setConfigEditControlsEnabled on every page of application_tabs.
    void setConfigEditControlsEnabled(bool enabled);
    // update_config on every page of application_tabs, in order.
    void update_tabs_config();
    // The IP field's text, unchecked.
    std::string get_ip() const;
    // Takes the remote actions, the control pages and the Connect button
    // away for a second, then dials the server link again.
    void startRestartCycle();
    // The error box's text for a daemon link's code.
    static const char* standErrorKey(Error code);
    static QString standErrorText(Error code);

    // The link objects, for the pages and tools that talk to them.
    RemoteStand* remoteStand() const { return stand; }
    ScpiClient* serverClient() const { return scpiClient; }

    // The device control page's requests, emitted as the relay signals.
    void relayGetSysStatus() override { emit scpiGetSysStatus(); }
    void relayGetDevParam(int device, const QString& param) override {
        emit scpiGetDevParam(device, param);
    }
    void relayDevWriteParam(int device, const QString& param, const QString& value,
                            ParamType type) override {
        emit scpiDevWriteParam(device, param, value, type);
    }

signals:
    void connectServer(QString address, quint16 port);
    void connectScpi(QString address, quint16 port, quint16 ncpiPort, quint16 protobufPort);
    void disconnectServer();
    void disconnectScpi();
    // A startup script (application list) read and checked on this thread.
    void setAppsList(const QByteArray& list);
    // Relays of the device control page's requests to the server client.
    void scpiGetIdn();
    void scpiGetSysStatus();
    void scpiGetDevParam(int device, const QString& param);
    void scpiDevWriteParam(int device, const QString& param, const QString& value, ParamType type);

public slots:
    void on_tabWidget_currentChanged(int index);

    // Connection control and status.
    void on_pb_connect_clicked();
    void standError(Error code);
    void connSuccess();
    void connClosed();
    void onAppRestartTimeout();
    void onConnectButtonTimeout();
    void tolvarIdnUpdated(const QString& idn);
    void on_tolvarkConnStatusChange(bool status);
    void on_scpiError(ScpiClientError code);
    // A command the server client could not write: said at once in the
    // error box.
    void on_commandNotSent(const QString& cmd);
    // The daemon stopped answering its polls (false), or answers again.
    void on_controllerAnswering(bool answering);
    void _on_pb_restart_clicked();

    // Configuration and file actions.
    void on_config_preview();
    void on_last_config_preview();
    void logsLoaded(const QStringList& logs, const QStringList& paths);
    // The logs request ended without logs: the remote actions come back
    // (while the daemon link is up) and the error box says why, but for a
    // link that went down, which says so itself.
    void logsNotLoaded(RemoteStand::LogsFailure why);
    void multipacketStageUpdate(QString stageTitle);
    void on_configFileParsingFinished(const QVector<std::shared_ptr<DeviceRecord>>& devs,
                                      const QVector<std::shared_ptr<AxisRecord>>& axes,
                                      const SystemSettings& settings);
    void on_readConfigFromFile();
    void on_saveConfigToFile();
    void on_actionWriteStartupScript();
    void on_actionReadStartupScript();
    void on_actionCreateNewConfig();
    void remote_config_file_upload_action();
    // "Read configuration": asks about unsaved edits, then has the daemon
    // channel send its request in its own thread.
    void on_readConfigurationFromController();
    // The daemon sent a reply larger than the link reads: nothing of it
    // arrives, and the engineer is told why.
    void onReplyTooLarge(quint32 announced, quint32 limit);
    // A configuration beyond the bounds was not taken; the project stays.
    void onConfigRefused(const QString& reason);

    // Interface language.
    void on_SwitchLangToEng();
    void on_SwitchLangToRus();
    void updateLanguageFromSettings();

    // Tools.
    void on_action_startup_wizard();
    void settingsWidgetActionHandler();
    void on_upload_master_action();
    void on_network_settings_action();
    void on_system_snapshot_action();

protected:
    // Always accepted: nothing is asked and nothing is saved.
    void closeEvent(QCloseEvent* event) override;
    // The first show fits the window again, now with its frame.
    void showEvent(QShowEvent* event) override;
    // A language switch: the texts built in code follow it.
    void changeEvent(QEvent* event) override;

private:
    void construct_objects();
    void replace_tabs_placeholders();
    // Sizes and places the window, frame included once it has one, within
    // the screen's available area.
    void fit_into_screen();
    bool fitted_with_frame = false;
    void init_translators();
    void updateLanguage(const QByteArray& language);
    // Shows "Errors: " and the error (a source text, marked with
    // QT_TR_NOOP) in the status bar, in the current language.
    void setErrorStatus(const char* error);
    const char* errorStatus = nullptr;
    void registerMetaTypes();
    // Each moves its link object into a thread of its own and connects it.
    void setUpDaemonLink();
    void setUpServerLink();
    // Closes both links in their own threads, then ends and joins the threads.
    void stopLinks();
    // The critical "Error" box with an exception's text, for the actions
    // that build the configuration's text.
    void showExceptionBox(const std::exception& e);
    // The text in a modal preview dialog.
    void showPreview(const QString& text);
    // The held project differs from the text it had when it was last read,
    // created, saved or sent (a project without a text counts as edited).
    bool hasUnsavedEdits() const;
    // Remembers the held project's text as the one the engineer has kept.
    void markProjectKept();
    // Before the held project is replaced: true to go on. With unsaved edits
    // it asks Save / Discard / Cancel; Save saves to a file first and goes on
    // only when that worked.
    bool mayDiscardEdits();
    // Asks for a file name and writes the configuration; true when written.
    bool saveConfigToChosenFile();
    // Before the controller's configuration is replaced: the counts of what
    // will be sent and the address, once. True to send.
    bool confirmSend();
    // "N devices, M axes" of the held project, for the status bar.
    QString projectCounts() const;
    // "Connect", enabled, and a press dials.
    void setButtonIdle();
    // "Disconnect", enabled shortly after the first link comes up.
    void setButtonJustConnected();
    // Both status labels and the status bar's error as the links' state
    // below says; every link event and a language switch end here.
    void showLinkStatus();

    Ui::MainWindow* ui;
    RemoteStand* stand = nullptr;
    ScpiClient* scpiClient = nullptr;
    QByteArray currentLanguage;
    // The project's text when it was last read, created, saved or sent.
    QByteArray keptConfigText;
    QMessageBox* errorMsg = nullptr;
    // The newest lines of the open error box, and how many older ones it no
    // longer shows.
    QStringList errorLines;
    int errorLinesDropped = 0;
    QLabel* statusString = nullptr;
    QTimer* restartAppsTimer = nullptr;
    QTimer* connectButtonTimer = nullptr;
    bool btConnectedState = false;
    // The links as the window last heard of them (a Disconnect press counts
    // both as down at once): the labels show these, not the sockets, whose
    // state may be ahead of the events still queued.
    bool daemonLinkUp = false;
    bool serverLinkUp = false;
    // The identification read on the server link now up; empty before.
    QString ctrStatusText;
    // The daemon answers no polls: said while its link is up.
    bool controllerSilent = false;
    // How the daemon link last ended (a source text), said while it is down
    // until the next Connect.
    const char* daemonLinkError = nullptr;
    // Disconnect was pressed: a link closing now is no loss to report.
    bool disconnecting = false;
    // The server link was lost (not closed by Disconnect) and has not come
    // back since: an error the status bar says until then.
    bool serverLinkLost = false;
    std::map<QByteArray, QTranslator*> translators;

    SystemSettingsTab* system_settings_tab = nullptr;
    DeviceControlTab* device_control_tab = nullptr;
    AxisSettingsTab* axis_settings_tab = nullptr;
    AxisControlTab* axis_control_tab = nullptr;
    TaskManagerTab* task_manager_tab = nullptr;
    TelemetryMonitorTab* telemetry_monitor_tab = nullptr;
    DeviceSettingsTab* device_settings_tab = nullptr;
    IGroupSettingsTab* igroup_settings_tab = nullptr;
    // The pages that get update_config and setConfigEditControlsEnabled: the
    // device settings and groups pages are not among them.
    QVector<ApplicationTab*> application_tabs;
};
