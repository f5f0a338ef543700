// The daemon channel and the holder of the project being edited.
//
// On the frame protocol of TcpCustomClient it asks for the controller's
// configuration and application list when the link comes up, polls the
// applications' states every 20 ms, starts, stops and restarts them, fetches
// their logs, and sends the configuration and the application list.
//
// Threads:
//  - the held project, the last received configuration text and every
//    holder operation belong to the GUI thread (the thread of the
//    application object), where the editors call them;
//  - a received configuration is parsed on the receive thread into a fresh
//    project, which is handed to the GUI thread and swapped in there; the
//    link-up emptying of devices and axes is handed over the same way, before
//    the request goes out, so it always runs before the reply's hand-over;
//  - the request slots, onStart and onRepeat run on the worker thread;
//  - the application states belong to the receive thread.
// Hand-overs to the GUI thread do nothing once the object is gone. Destroy it
// on the GUI thread, after its worker thread has finished.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <QByteArray>
#include <QFile>
#include <QJsonParseError>
#include <QString>
#include <QStringList>
#include <QVector>

#include "model/ProjectState.h"
#include "TcpCustomClient.h"
#include "model/appinfo.h"
#include "daemon_reply.h"

class AxisRecord;
class DeviceRecord;
class PulseCalcSettings;

class RemoteStand : public TcpCustomClient {
    Q_OBJECT
public:
    static constexpr quint32 Preamble = 0x69EA23BE;

    // The application manager's error in a state reply.
    enum AppErrors : quint32 {
        NoError = 0,
        AppListNotFound = 1,
        AppListSyntaxError = 2,
        AppListConfigPath = 3,
        AppListRuntimePath = 4,
        AppAttemptsEmpty = 5,
    };

    // Needs the application object; made on the GUI thread.
    explicit RemoteStand(QObject* parent = nullptr);
    ~RemoteStand() override;

    // --- the held project (GUI thread) ---
    ProjectState& project() { return _project; }
    QVector<std::shared_ptr<DeviceRecord>>& devices() { return _project.devices(); }
    QVector<std::shared_ptr<AxisRecord>>& axes() { return _project.axes(); }
    SystemSettings& system_settings() { return _project.system_settings(); }
    // The configuration text last received from the daemon, also when it did
    // not parse.
    const std::string& last_config_file() const { return _lastConfigFile; }
    // The project as indented configuration text; throws as
    // ProjectState::toJsonText.
    QByteArray exportConfig() const;

    // Records by index: an index outside the list gives an empty pointer or
    // changes nothing.
    std::shared_ptr<AxisRecord> getAxisData(int axisNum) const;
    std::shared_ptr<DeviceRecord> getDeviceData(int devNum) const;
    void setAxisData(int axisNum, std::shared_ptr<AxisRecord> data);
    void setDeviceData(int devNum, std::shared_ptr<DeviceRecord> data);
    void addNewAxis(std::shared_ptr<AxisRecord> axis);
    void deleteAxis(int axisNum);
    // Appends a shared copy of the record.
    void addNewDevice(const DeviceRecord& dev);
    // Removes the record, then drops the axes' linked-device references that
    // no longer lead to a live record (order kept). A sync device or CNC
    // driver reference to it expires.
    void deleteDevice(int devNum);
    void setCalcSettings(int axisId, const PulseCalcSettings& value);

    QVector<std::shared_ptr<DeviceRecord>> servo_devices() const;
    QVector<std::shared_ptr<DeviceRecord>> scan_devices() const;
    QVector<std::shared_ptr<DeviceRecord>> cnc_devices() const;

    void setScpiPort(uint16_t port);
    void setNcpiPort(uint16_t port);
    void setSerialNumber(const QString& serialNumber);
    void setModelNumber(const QString& modelNumber);
    void setDeviceSerialPort(quint8 port);
    void setLaserSerialPort(quint8 port);
    void setCanPort(quint8 port);
    void setSyncSerialPort(quint8 port);
    void setLogLevel(int level);

    // The configuration reader, for every caller of the program: reads take
    // turns under one lock, since the reader records its outcome in a
    // process-wide variable and the receive thread and the GUI thread both
    // read. The result is ConfigManager::parseBoundedConfig's: a document
    // beyond ConfigBounds gives DocumentTooLarge with the reason in *refusal.
    static QJsonParseError::ParseError parseConfig(const QByteArray& text, ProjectState& into,
                                                   std::string* refusal = nullptr);

    // The largest application list (startup script) that is read and sent;
    // real ones take a few hundred bytes.
    static constexpr qint64 MaxAppsListBytes = 1024 * 1024;

    // Parses a local configuration text into a fresh project: on success it
    // becomes the held project and configFileParsingSuccess is emitted; a
    // document beyond ConfigBounds emits configRefused alone; otherwise
    // error(ERRORS_IN_CFG) alone. The held project stays in both cases.
    void configFileOpened(const QByteArray& data);
    // The held project becomes a copy of proj, sharing its records;
    // configFileParsingSuccess is emitted.
    void setProject(const ProjectState& proj);

    // Sends a project as the controller's configuration (GUI thread). An
    // empty text emits CFG_BUILDING_ERRORS, a text marked "***ERROR" in its
    // first 10 bytes CFG_BUILDING_AXIS_ERROR; neither is written nor sent.
    // Otherwise the text is written to "config.json" in the working folder
    // and sent; the result is the send's. A project that has no text (a
    // modern axis without its CNC driver) throws std::runtime_error from
    // ProjectState::toJsonText, and nothing is written or sent.
    Error writeConfigFile(const ProjectState& proj);

    // The application names of an application-list text: the string "name"
    // of every element of "apps", in order.
    static QVector<QString> parseAppsList(const QByteArray& cfg);

    // Why a logs request ended without logs (logsNotLoaded).
    enum class LogsFailure {
        TooLarge, // a reply larger than the link reads came while it waited
        BadCrc,   // a reply that failed its CRC came while it waited
        TimedOut, // nothing of its reply came within logsTimeout()
        LinkDown, // the link went down, or another came up, while it waited
    };
    Q_ENUM(LogsFailure)
    // How long a logs request waits for its reply to begin, and between two
    // pieces of a long one. The daemon's unless a test sets another. Any
    // thread; from the next check on.
    static constexpr std::chrono::milliseconds kLogsTimeout{30000};
    void setLogsTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds logsTimeout() const;

public slots:
    void readAppsInfo();
    void startApps();
    void stopApps();
    void restartApps();
    void readConfigFile();
    // Asks the daemon for its logs. Each request ends once, on the GUI
    // thread: logsLoaded, or logsNotLoaded with the reason. A request made
    // while another is on its way is not sent again: that one's end answers
    // both. A logs reply that nobody waits for any more is dropped.
    void readAppsLogs();
    void readAppsList();
    // Sends the text as the application list when it names at least one
    // application; otherwise nothing is sent. The text is the one the
    // window read and checked (daemon_reply::appsListRefusal): the file is
    // not read again here, so what is sent is what was checked.
    void writeAppsList(const QByteArray& list);

public:
    // How long unanswered polls mean a controller that does not answer: a
    // poll goes out every 20 ms and is answered within milliseconds.
    static constexpr std::chrono::milliseconds kSilentAfter{3000};

signals:
    void appsInfoLoaded(const QVector<AppInfo>& info);
    void logsLoaded(const QStringList& logs, const QStringList& paths);
    // The logs request ended without logs. GUI thread.
    void logsNotLoaded(RemoteStand::LogsFailure why);
    void appsListLoaded(const QVector<QString>& appNames);
    void configFileParsingSuccess(const QVector<std::shared_ptr<DeviceRecord>>& devs,
                                  const QVector<std::shared_ptr<AxisRecord>>& axes,
                                  const SystemSettings& settings);
    // A configuration (from a file or from the controller) was not taken: it
    // is beyond ConfigBounds. The held project stays. GUI thread.
    void configRefused(const QString& reason);
    // false once the daemon has answered no request for kSilentAfter while
    // the link is up and polled; true when a reply comes again after that.
    // Emitted from the worker and the receive thread.
    void answeringChanged(bool answering);

protected slots:
    void onStart() override;
    void onRepeat() override;

protected:
    void onReceiveStart() override;
    void parseReceivedData(const quint8* data, quint32 size) override;
    void onBytesReceived() override;
    void onReplyDropped(DroppedReply why) override;
    void onReplyProgress() override;
    // readAppsLogs' first step: a logs request waits from now on. False when
    // one waits already. Any thread.
    bool beginLogsWait();

private:
    // Runs fn on the GUI thread: at once when called there, else posted
    // (in order; dropped when this object is gone first).
    void onGuiThread(std::function<void()> fn);
    // error(e), emitted on the GUI thread: what the receive thread or the
    // worker reports goes through onGuiThread, as every reply does.
    void emitOnGuiThread(Error e);
    void emitParsed();

    // Reply blocks, on the receive thread.
    void handleAppsState(const daemon_reply::Block& b);
    void handleConfig(const daemon_reply::Block& b);
    void handleSaveStatus(const daemon_reply::Block& b);
    void handleLogs(const daemon_reply::Block& b);
    void handleAppsList(const daemon_reply::Block& b);

    // When the last reply frame arrived (steady clock, milliseconds), and
    // whether the daemon is shown as not answering; the worker thread's poll
    // compares, the receive thread stamps.
    std::atomic<int64_t> _lastReplyMs{0};
    std::atomic<bool> _silent{false};
    void replyArrived();

    // The logs request on its way: asked on the worker thread, ended by
    // whichever thread learns its outcome first (the receive thread, the
    // worker's poll or the link's end), once, under _logsMutex.
    mutable std::mutex _logsMutex;
    bool _logsWaiting = false;
    int64_t _logsActiveMs = 0; // asked, or the last piece of a long reply
    std::chrono::milliseconds _logsTimeout = kLogsTimeout;
    // Ends the request, if one waits: true for the caller that ended it.
    bool endLogsWait();
    // Ends it, if one waits, with logsNotLoaded(why).
    void failLogsWait(LogsFailure why);

    // Receive thread.
    QVector<AppInfo> appsInfo;
    int _lastManagerError = -1; // none seen since the link came up

    // GUI thread.
    ProjectState _project;
    std::string _lastConfigFile;

    // Lives in the GUI thread; the target of the hand-overs.
    std::unique_ptr<QObject> _gui;
};
