/*
 * Drives the link to the stand's daemon. Requests go out as command codes through sendCmd. Replies
 * arrive on the receive thread, are split into blocks and dispatched by code, and whatever the GUI
 * must see is handed over through onGuiThread to _gui, which lives on the GUI thread. The held
 * project is touched only there; a received configuration is parsed into a fresh project and
 * swapped in. Each repeat polls application state, marks the daemon silent after kSilentAfter
 * without a reply, and times out a pending logs request, of which at most one waits at a time.
 */
#include "RemoteStand.h"

#include <atomic>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <quelt/syncxx/handover.h>
#include <vyrn/fprint/fprint.h>
#include <vyrn/print.h>

#include "model/AxisRecord.h"
#include "model/DeviceRecord.h"
#include "model/PulseCalcSettings.h"
#include "model/configmanager.h"
#include "model/metatypes.h"
#include "model/user_file.h"

namespace {

// Keeps the configuration reads of all threads apart (see parseConfig).
std::mutex configReaderLock;

// Registers T under the normalised spelling of name, so queued signals carrying it can cross
// threads.
template <typename T> void registerType(const char* name) {
    qRegisterMetaType<T>(QMetaObject::normalizedType(name).constData());
}

void debugSkipped(const std::string& problem) {
    qDebug().noquote() << "RemoteStand: malformed reply block skipped:"
                       << QString::fromStdString(problem);
}

// A name from the network, printable on a console: control characters as \xNN.
std::string printable(const QString& name) {
    QString out;
    for (const QChar ch : name) {
        if (ch.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(ch.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out.toStdString();
}

// Least significant byte first: 0x01020304 gives the bytes 04 03 02 01.
QByteArray le32(quint32 v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

template <typename Pred>
QVector<std::shared_ptr<DeviceRecord>> devicesWhere(const ProjectState& p, Pred pred) {
    QVector<std::shared_ptr<DeviceRecord>> out;
    for (const auto& d : p.devices())
        if (d && pred(*d))
            out << d;
    return out;
}

// Used by the project accessors below, which ignore the call or return null for an out-of-range
// number instead of failing.
template <typename List> bool inRange(const List& list, int i) {
    return i >= 0 && i < list.size();
}

} // namespace

// The queued-signal types are registered before any connection is used, and _gui is moved to the
// application's main thread so that work invoked on it runs there.
RemoteStand::RemoteStand(QObject* parent) : TcpCustomClient(parent, Preamble), _gui(new QObject) {
    registerType<QVector<AppInfo>>("QVector<AppInfo>");
    registerType<QVector<QString>>("QVector<QString>");
    registerType<QVector<std::shared_ptr<DeviceRecord>>>("QVector<std::shared_ptr<DeviceRecord>>");
    registerType<QVector<std::shared_ptr<AxisRecord>>>("QVector<std::shared_ptr<AxisRecord>>");
    registerModelMetaTypes();
    registerType<RemoteStand::LogsFailure>("RemoteStand::LogsFailure");
    _gui->moveToThread(QCoreApplication::instance()->thread());
    // A logs request ends with the link that carried it, whichever way the
    // link ends: closed (disconnected), lost or never dialled (the link-loss
    // codes). Each is emitted on the worker thread.
    connect(
        this, &TcpCustomClient::disconnected, this, [this] { failLogsWait(LogsFailure::LinkDown); },
        Qt::DirectConnection);
    connect(
        this, &TcpCustomClient::error, this,
        [this](Error e) {
            // Relies on the link-loss codes being numbered at or below CONN_NOT_OPENED.
            if (static_cast<uint8_t>(e) <= static_cast<uint8_t>(Error::CONN_NOT_OPENED))
                failLogsWait(LogsFailure::LinkDown);
        },
        Qt::DirectConnection);
}

RemoteStand::~RemoteStand() {
    // No reply may be dispatched into a half-destroyed object.
    stopReceiving();
    // A QObject is deleted on its own thread, so off that thread _gui is released and
    // deleteLater() queues its deletion there.
    if (QThread::currentThread() != _gui->thread())
        _gui.release()->deleteLater();
    // Otherwise _gui goes now, and with it every hand-over still queued.
}

// Runs fn at once when already on the GUI thread. Otherwise it is queued on _gui, so calls made
// from one thread run in the order they were made.
void RemoteStand::onGuiThread(std::function<void()> fn) {
    if (QThread::currentThread() == _gui->thread())
        fn();
    else
        QMetaObject::invokeMethod(_gui.get(), quelt::hand_over(std::move(fn)),
                                  Qt::QueuedConnection);
}

void RemoteStand::emitOnGuiThread(Error e) {
    onGuiThread([this, e] { emit error(e); });
}

// Emits the held project's lists; the callers run on the GUI thread, the only one that touches
// _project.
void RemoteStand::emitParsed() {
    emit configFileParsingSuccess(_project.devices(), _project.axes(), _project.system_settings());
}

// --- requests ---------------------------------------------------------------

namespace {
// Steady clock, so a change of the wall clock neither fakes nor hides a silence or a logs timeout.
int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// exchange(false) lets only the first reply after a silence announce answering again, even when
// two threads arrive together.
void RemoteStand::replyArrived() {
    _lastReplyMs = steady_ms();
    if (_silent.exchange(false)) {
        vyrn::println("DAEMON: answering again");
        onGuiThread([this] { emit answeringChanged(true); });
    }
}

// Runs on each new link before any reply to it; resetting the clock keeps the previous link's last
// reply from marking this one silent at once.
void RemoteStand::onStart() {
    _lastReplyMs = steady_ms();
    _silent = false;
    // A request of the link this one replaced has no reply coming.
    failLogsWait(LogsFailure::LinkDown);
    // Handed to the GUI thread before the request goes out, so that it runs
    // before the hand-over of the reply.
    onGuiThread([this] {
        _project.devices().clear();
        _project.axes().clear();
    });
    sendCmd({Cmd::GET_CONFIG, Cmd::GET_APPS_LIST}, {});
}

void RemoteStand::onRepeat() {
    // The cheap load skips the rest while already silent, and exchange(true) lets only one caller
    // announce the silence. Example: a last reply at 10 000 ms with a 500 ms limit makes a repeat
    // at 10 600 ms report silence; one at 10 400 ms does not.
    if (!_silent.load() && steady_ms() - _lastReplyMs.load() > kSilentAfter.count() &&
        !_silent.exchange(true)) {
        vyrn::println("DAEMON: no reply for", kSilentAfter.count(), "ms");
        onGuiThread([this] { emit answeringChanged(false); });
    }
    bool timedOut = false;
    int64_t timeoutMs = 0;
    {
        // The timeout is read and compared under the lock, and failLogsWait is called only after
        // release, because endLogsWait takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(_logsMutex);
        timeoutMs = _logsTimeout.count();
        timedOut = _logsWaiting && steady_ms() - _logsActiveMs > timeoutMs;
    }
    if (timedOut) {
        vyrn::println("DAEMON: no logs within", timeoutMs, "ms");
        failLogsWait(LogsFailure::TimedOut);
    }
    // Each repeat also polls application state, and that reply keeps replyArrived() ticking while
    // the daemon answers.
    readAppsInfo();
}

void RemoteStand::readAppsInfo() {
    sendCmd(Cmd::GET_APPS_INFO, {});
}

void RemoteStand::startApps() {
    sendCmd(Cmd::APPS_START, {});
}

void RemoteStand::stopApps() {
    sendCmd(Cmd::APPS_STOP, {});
}

void RemoteStand::restartApps() {
    sendCmd(Cmd::APPS_RESTART, {});
}

void RemoteStand::readConfigFile() {
    sendCmd(Cmd::GET_CONFIG, {});
}

void RemoteStand::readAppsLogs() {
    if (!beginLogsWait())
        return; // the request on its way answers this one too
    // A send that fails at once brings no reply, so the wait ends immediately with LinkDown.
    if (sendCmd(Cmd::GET_LOGS, {}) != Error::OK)
        failLogsWait(LogsFailure::LinkDown);
}

// Returns false while a request is already waiting, so repeated logs requests collapse into one;
// _logsActiveMs starts the timeout clock.
bool RemoteStand::beginLogsWait() {
    std::lock_guard<std::mutex> lock(_logsMutex);
    if (_logsWaiting)
        return false;
    _logsWaiting = true;
    _logsActiveMs = steady_ms();
    return true;
}

void RemoteStand::setLogsTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard<std::mutex> lock(_logsMutex);
    _logsTimeout = timeout;
}

std::chrono::milliseconds RemoteStand::logsTimeout() const {
    std::lock_guard<std::mutex> lock(_logsMutex);
    return _logsTimeout;
}

// Returns whether a wait was open, and closes it. Of reply, timeout, dropped frame and link loss,
// only the first caller gets true and reports the outcome.
bool RemoteStand::endLogsWait() {
    std::lock_guard<std::mutex> lock(_logsMutex);
    const bool waited = _logsWaiting;
    _logsWaiting = false;
    return waited;
}

void RemoteStand::failLogsWait(LogsFailure why) {
    if (endLogsWait())
        onGuiThread([this, why] { emit logsNotLoaded(why); });
}

void RemoteStand::readAppsList() {
    sendCmd(Cmd::GET_APPS_LIST, {});
}

// Sends the list only when it parses to at least one name, and tells listeners at once without
// waiting for the daemon to confirm.
void RemoteStand::writeAppsList(const QByteArray& list) {
    const QVector<QString> names = parseAppsList(list);
    if (!names.isEmpty()) {
        sendCmd(Cmd::SET_APPS_LIST, list);
        emit appsListLoaded(names);
    }
}

// The problem text only reaches the debug log; callers see just the names, which may be empty.
QVector<QString> RemoteStand::parseAppsList(const QByteArray& cfg) {
    std::string problem;
    QVector<QString> names = daemon_reply::parseAppsList(cfg, &problem);
    if (!problem.empty())
        qDebug() << "Error parsing apps list: " << QString::fromStdString(problem);
    return names;
}

// Checks the built text, keeps a copy in config.json in the working directory when that can be
// opened, then sends it as one file. Example: 300 bytes of text give the argument 01 2C 01 00 00
// followed by the text.
Error RemoteStand::writeConfigFile(const ProjectState& proj) {
    const QByteArray text = proj.toJsonText();
    if (text.isEmpty()) {
        emit error(Error::CFG_BUILDING_ERRORS);
        return Error::CFG_BUILDING_ERRORS;
    }
    // A build error shows as a marker near the start of the text; only the first ten bytes are
    // searched.
    if (text.left(10).contains("***ERROR")) {
        emit error(Error::CFG_BUILDING_AXIS_ERROR);
        return Error::CFG_BUILDING_AXIS_ERROR;
    }
    // A local copy that cannot be opened is skipped; the send goes ahead regardless.
    QFile local(QStringLiteral("config.json"));
    if (local.open(QIODevice::WriteOnly | QIODevice::Truncate))
        local.write(text);
    local.close();

    QByteArray arg;
    arg.append(char(1)); // one file
    arg += le32(quint32(text.size()));
    arg += text;
    return sendCmd(Cmd::SET_CONFIG, arg);
}

// --- replies (receive thread) -----------------------------------------------

void RemoteStand::onReceiveStart() {
    // Resetting to -1 makes the first state reply after link-up report its manager error code,
    // unless that code is itself -1.
    appsInfo.clear();
    _lastManagerError = -1;
}

void RemoteStand::onBytesReceived() {
    // A daemon that is sending is answering, also while a long reply (or one
    // too large to be taken) is still on its way and no poll reply can come.
    replyArrived();
}

void RemoteStand::onReplyDropped(DroppedReply why) {
    // Which request the dropped frame answered cannot be known (its payload
    // is not read): a logs request waiting meanwhile may have lost its reply
    // to it, and is not left waiting for one that will never come. The logs
    // are by far the longest reply, the likeliest to be the one.
    failLogsWait(why == DroppedReply::TooLarge ? LogsFailure::TooLarge : LogsFailure::BadCrc);
}

void RemoteStand::onReplyProgress() {
    // A long reply on its way (the logs, most likely) is not a silent daemon.
    std::lock_guard<std::mutex> lock(_logsMutex);
    if (_logsWaiting)
        _logsActiveMs = steady_ms();
}

// Each block is dispatched by command code, and unknown codes are ignored. Blocks splitReply
// returns are handled even when it also reports a problem, which is logged after them.
void RemoteStand::parseReceivedData(const quint8* data, quint32 size) {
    std::string problem;
    for (const daemon_reply::Block& b : daemon_reply::splitReply(data, size, &problem)) {
        switch (Cmd(b.code)) {
        case Cmd::GET_APPS_INFO:
            handleAppsState(b);
            break;
        case Cmd::GET_CONFIG:
            handleConfig(b);
            break;
        case Cmd::SET_CONFIG:
            handleSaveStatus(b);
            break;
        case Cmd::GET_LOGS:
            handleLogs(b);
            break;
        case Cmd::GET_APPS_LIST:
            handleAppsList(b);
            break;
        default:
            break;
        }
    }
    if (!problem.empty())
        qDebug().noquote() << "RemoteStand: reply ended early:" << QString::fromStdString(problem);
}

void RemoteStand::handleAppsState(const daemon_reply::Block& b) {
    std::string problem;
    const std::optional<daemon_reply::AppsState> s = daemon_reply::readAppsState(b, &problem);
    if (!s)
        return debugSkipped(problem);
    // Reported when it changes (and once after each link-up), not with every
    // poll reply, fifty times a second.
    if (int(s->managerError) != _lastManagerError) {
        _lastManagerError = s->managerError;
        switch (s->managerError) {
        case AppListConfigPath:
            emitOnGuiThread(Error::READ_CFG_FAILED_ON_START);
            break;
        case AppListRuntimePath:
            emitOnGuiThread(Error::READ_RUNTIME_FAILED_ON_START);
            break;
        case AppAttemptsEmpty:
            emitOnGuiThread(Error::APP_FAILED_ON_START);
            break;
        default:
            break;
        }
    }
    if (!s->hasRecords)
        return;
    const int m = int(s->apps.size());
    // appsInfo is resized to the reply's count and updated in place, so each AppInfo keeps what
    // addError stored in earlier polls at its position.
    if (appsInfo.size() != m)
        appsInfo.resize(m);
    for (int i = 0; i < m; ++i) {
        const daemon_reply::AppState& a = s->apps[size_t(i)];
        AppInfo& info = appsInfo[i];
        info.setUptime(a.uptime);
        info.setActive(a.running);
        info.setSuccessfulRun(a.successfulRun);
        info.setPid(a.pid);
        // A zero code adds nothing.
        if (a.error != 0)
            info.addError(a.error);
    }
    // The GUI thread gets storage of its own: the next reply changes this
    // thread's list in place.
    QVector<AppInfo> copy;
    copy.reserve(m);
    for (const AppInfo& a : appsInfo)
        copy.push_back(a.unshared());
    onGuiThread([this, copy] { emit appsInfoLoaded(copy); });
}

void RemoteStand::handleConfig(const daemon_reply::Block& b) {
    std::string problem;
    const std::optional<daemon_reply::ConfigFile> c = daemon_reply::readConfig(b, &problem);
    if (!c)
        return debugSkipped(problem);
    // No file in the reply is reported as READ_CFG_ERROR, and the held project stays as it is.
    if (c->files == 0) {
        emitOnGuiThread(Error::READ_CFG_ERROR);
        return;
    }
    // Parsed here, into a project of its own; the held project is only
    // touched on the GUI thread.
    auto fresh = std::make_shared<ProjectState>();
    std::string refusal;
    // Parsed on the receive thread; configReaderLock keeps this apart from a parse running on
    // another thread.
    const int code = parseConfig(c->text, *fresh, &refusal);
    // The raw text is kept even when refused or faulty. The refusal is checked before the parse
    // code, so a refused file reports configRefused alone.
    onGuiThread([this, text = c->text.toStdString(), code, fresh, refusal] {
        _lastConfigFile = text;
        if (!refusal.empty()) {
            emit configRefused(QString::fromStdString(refusal));
            return;
        }
        if (code != QJsonParseError::NoError) {
            emit error(Error::ERRORS_IN_CFG);
            return;
        }
        // swap leaves the old project in fresh, which is freed when the last copy of this closure
        // goes.
        _project.swap(*fresh);
        vyrn::println("[DEBUG] Config file parsing success");
        emitParsed();
    });
}

void RemoteStand::handleSaveStatus(const daemon_reply::Block& b) {
    // The first byte is the save status: non-zero is reported as a remote save error, and zero is
    // silent.
    if (b.size < 1)
        return debugSkipped("configuration save status: empty block");
    if (b.data[0] != 0)
        emitOnGuiThread(Error::CFG_REMOTE_SAVE_ERROR);
}

void RemoteStand::handleLogs(const daemon_reply::Block& b) {
    std::string problem;
    const std::optional<daemon_reply::Logs> logs = daemon_reply::readLogs(b, &problem);
    // endLogsWait runs before the parse result is looked at, so even a malformed reply ends the
    // wait.
    if (!endLogsWait()) {
        // Its request has ended already (timed out, or a dropped frame was
        // taken for its reply): the engineer was told, and is not asked for
        // a folder out of the blue.
        vyrn::println("RStand: logs reply that no request waits for, dropped");
        return;
    }
    if (!logs) {
        debugSkipped(problem);
        // The request ends here as well, with no logs.
        onGuiThread([this] { emit logsLoaded({}, {}); });
        return;
    }
    // Names that are not safe paths are only reported on the console, in printable form; the
    // emitted lists hold what readLogs kept.
    for (const QString& name : logs->unsafeNames)
        vyrn::fprintln("RStand: log \"{}\" dropped: its name is not a safe file path",
                       printable(name));
    onGuiThread([this, texts = logs->logs, paths = logs->paths] { emit logsLoaded(texts, paths); });
}

void RemoteStand::handleAppsList(const daemon_reply::Block& b) {
    // A block shorter than 32 bytes is reported as a failed apps-list read; otherwise all but its
    // last byte are parsed.
    if (b.size < 32) {
        emitOnGuiThread(Error::READ_APPS_LIST_FAILED_ON_START);
        return;
    }
    const QVector<QString> names =
        parseAppsList(QByteArray(reinterpret_cast<const char*>(b.data), int(b.size - 1)));
    if (!names.isEmpty())
        onGuiThread([this, names] { emit appsListLoaded(names); });
}

// --- the held project (GUI thread) ------------------------------------------

QByteArray RemoteStand::exportConfig() const {
    return _project.toJsonText();
}

// Null for a number outside the axis list. The returned record is shared with the project, so
// edits through it change the project.
std::shared_ptr<AxisRecord> RemoteStand::getAxisData(int axisNum) const {
    return inRange(_project.axes(), axisNum) ? _project.axes()[axisNum] : nullptr;
}

std::shared_ptr<DeviceRecord> RemoteStand::getDeviceData(int devNum) const {
    return inRange(_project.devices(), devNum) ? _project.devices()[devNum] : nullptr;
}

void RemoteStand::setAxisData(int axisNum, std::shared_ptr<AxisRecord> data) {
    if (inRange(_project.axes(), axisNum))
        _project.axes()[axisNum] = std::move(data);
}

void RemoteStand::setDeviceData(int devNum, std::shared_ptr<DeviceRecord> data) {
    if (inRange(_project.devices(), devNum))
        _project.devices()[devNum] = std::move(data);
}

void RemoteStand::addNewAxis(std::shared_ptr<AxisRecord> axis) {
    _project.axes().append(std::move(axis));
}

void RemoteStand::deleteAxis(int axisNum) {
    if (inRange(_project.axes(), axisNum))
        _project.axes().remove(axisNum);
}

// Stores a copy of dev, not the caller's object.
void RemoteStand::addNewDevice(const DeviceRecord& dev) {
    _project.devices().append(std::make_shared<DeviceRecord>(dev));
}

// Removing a device shifts every later device down one place, so each axis then runs
// sanitize_linked_devices.
void RemoteStand::deleteDevice(int devNum) {
    if (!inRange(_project.devices(), devNum))
        return;
    _project.devices().remove(devNum);
    for (const auto& axis : _project.axes())
        if (axis)
            axis->sanitize_linked_devices();
}

// Ignored when the number is out of range or the slot holds null.
void RemoteStand::setCalcSettings(int axisId, const PulseCalcSettings& value) {
    if (inRange(_project.axes(), axisId) && _project.axes()[axisId])
        _project.axes()[axisId]->setCalcSettings(value);
}

// Each filter skips null entries and keeps project order; the records are shared, not copied.
QVector<std::shared_ptr<DeviceRecord>> RemoteStand::servo_devices() const {
    return devicesWhere(_project, [](const DeviceRecord& d) { return d.is_servo(); });
}

QVector<std::shared_ptr<DeviceRecord>> RemoteStand::scan_devices() const {
    return devicesWhere(_project, [](const DeviceRecord& d) { return d.is_scan_device(); });
}

QVector<std::shared_ptr<DeviceRecord>> RemoteStand::cnc_devices() const {
    return devicesWhere(_project, [](const DeviceRecord& d) { return d.is_cnc_driver(); });
}

// Only the held project changes; nothing is sent here.
void RemoteStand::setScpiPort(uint16_t port) {
    _project.system_settings().scpiPort = port;
}

void RemoteStand::setNcpiPort(uint16_t port) {
    _project.system_settings().ncpiPort = port;
}

void RemoteStand::setSerialNumber(const QString& serialNumber) {
    _project.system_settings().serial = serialNumber;
}

void RemoteStand::setModelNumber(const QString& modelNumber) {
    _project.system_settings().model = modelNumber;
}

void RemoteStand::setDeviceSerialPort(quint8 port) {
    _project.system_settings().devicePort = port;
}

void RemoteStand::setLaserSerialPort(quint8 port) {
    _project.system_settings().laserPort = port;
}

void RemoteStand::setCanPort(quint8 port) {
    _project.system_settings().canPort = port;
}

void RemoteStand::setSyncSerialPort(quint8 port) {
    _project.system_settings().syncPort = port;
}

// Truncated to eight bits: 300 is stored as 44.
void RemoteStand::setLogLevel(int level) {
    _project.system_settings().logLevel = uint8_t(level);
}

// Serialises every configuration parse, from the receive thread or the GUI thread, through one
// lock.
QJsonParseError::ParseError RemoteStand::parseConfig(const QByteArray& text, ProjectState& into,
                                                     std::string* refusal) {
    const std::lock_guard<std::mutex> turn(configReaderLock);
    return ConfigManager::parseBoundedConfig(text, into, refusal);
}

// A file opened locally goes through the same bounded parse; on a refusal or error the held
// project stays as it was.
void RemoteStand::configFileOpened(const QByteArray& data) {
    ProjectState fresh;
    std::string refusal;
    const QJsonParseError::ParseError code = parseConfig(data, fresh, &refusal);
    if (!refusal.empty()) {
        emit configRefused(QString::fromStdString(refusal));
        return;
    }
    if (code != QJsonParseError::NoError) {
        emit error(Error::ERRORS_IN_CFG);
        return;
    }
    _project.swap(fresh);
    emitParsed();
}

// Replaces the held project with a copy of proj and announces it as parsed.
void RemoteStand::setProject(const ProjectState& proj) {
    _project = proj;
    emitParsed();
}
