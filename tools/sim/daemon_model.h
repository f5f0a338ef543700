// What the simulated service daemon knows: its applications and their
// states, the controller's configuration, the log files, the application
// list and the startup text. The daemon server and the task-manager line
// server share one DaemonState, so starting a task on either is seen on both.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <mutex>
#include <functional>
#include <optional>

namespace sim {

struct DaemonLinkedFile {
    bool editable = false;
    QString name;
    QString path;
    QByteArray text;
};

struct DaemonApp {
    QString name;
    bool running = false;
    bool lastRunOk = true;
    qint8 error = 0;
    quint32 pid = 0;
    quint64 uptime = 0; // seconds
    QVector<DaemonLinkedFile> linked;
};

struct DaemonLog {
    QString path;
    QByteArray content;
};

struct DaemonModel {
    QVector<DaemonApp> apps;
    quint8 managerError = 0;          // the application manager's error code
    std::optional<QByteArray> config; // none: the daemon has no configuration
    QVector<DaemonLog> logs;
    QByteArray appsListText; // empty: built from the applications' names
    QByteArray startupText;
    QByteArray apiVersion = "120"; // the task-manager API version line
    quint32 nextPid = 4100;        // given to the next application started

    // Reads the daemon section of a model file. Every key is optional:
    //   "applications": [{"name", "running", "last_run_ok", "error", "pid",
    //                     "uptime", "linked": [{"editable", "name", "path", "text"}]}]
    //   "manager_error", "configuration" (object, or text), "logs": [{"path", "text"}],
    //   "apps_list" (object or text), "startup" (text), "api_version" (text or number).
    // A "text" may be a string or a list of lines. Returns nullopt with
    // *error set when a value has the wrong type.
    static std::optional<DaemonModel> fromJson(const QJsonObject& o, QString* error);

    // The application-list text: the stored one, or {"apps":[{"name":...}]}.
    QByteArray appsList() const;

    // Start or stop every application, or one by index (false when the index
    // is out of range). Starting gives a process id and a zero uptime;
    // stopping clears both.
    void startAll();
    void stopAll();
    bool setRunning(int index, bool running);

    // Stores an application list as it came; when it parses as {"apps": [...]}
    // the applications take its names (new ones stopped, surplus ones dropped).
    void storeAppsList(const QByteArray& text);
};

// Reply blocks built from the model.
QByteArray appsInfoBlock(const DaemonModel& m);
QByteArray configBlock(const DaemonModel& m);
QByteArray logsBlock(const DaemonModel& m);
// The list text padded with spaces to at least 31 bytes, then a NUL byte.
// `shortList` sends the text unpadded and cut so that the block stays under
// 32 bytes.
QByteArray appsListBlock(const DaemonModel& m, bool shortList = false);

// A SET_CONFIG argument is `count(1) | length(4 LE) | text`. Returns the text,
// or nullopt when the block is shorter than it announces or the count is 0.
std::optional<QByteArray> parseSetConfig(const QByteArray& block);

// The model behind a lock, shared by the servers of one simulated controller.
class DaemonState {
public:
    explicit DaemonState(DaemonModel m = {});

    DaemonModel snapshot();
    void setModel(DaemonModel m);
    // Runs `f` on the model under the lock; `f` must not call back in here.
    void edit(const std::function<void(DaemonModel&)>& f);

    // With the clock running, running applications' uptimes grow with real
    // time (whole seconds, counted from when the clock was turned on).
    void setClockRunning(bool on);

private:
    void advanceClock(); // mutex held

    mutable std::mutex mutex_;
    DaemonModel model_;
    bool clockRunning_ = false;
    QElapsedTimer clock_;
    qint64 clockCarryMs_ = 0;
};

} // namespace sim
