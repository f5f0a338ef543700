// Run state of one application process managed by the controller's daemon.
#pragma once

#include <QQueue>
#include <QString>
#include <QtGlobal>

class AppInfo {
public:
    AppInfo() = default;
    AppInfo(const QString& name, quint32 pid, quint64 uptime_s, bool active);
    AppInfo(const AppInfo&) = default;
    AppInfo(AppInfo&&) = default;
    AppInfo& operator=(const AppInfo&) = default;
    AppInfo& operator=(AppInfo&&) = default;

    const QString& name() const { return _name; }
    quint32 pid() const { return _pid; }
    quint64 uptime() const { return _uptime_s; }
    bool isActive() const { return _active; }
    bool successfulRun() const { return _successfulRun; }
    quint32 errorsCount() const { return quint32(_errors.size()); }
    const QQueue<signed char>& errors() const { return _errors; }

    void setName(const QString& name) { _name = name; }
    void setPid(quint32 pid) { _pid = pid; }
    void setUptime(quint64 uptime_s) { _uptime_s = uptime_s; }
    void setActive(bool active) { _active = active; }
    void setSuccessfulRun(bool ok) { _successfulRun = ok; }

    // Queues the code; only the 100 most recent codes are kept.
    void addError(qint8 code);

    // A copy that shares no storage with this one, for another thread: this
    // one may then change in place while the copy is read.
    AppInfo unshared() const;

    // "DDD:HH:MM:SS", wider when the days need it.
    QString uptimeStr() const;

private:
    QString _name;
    quint32 _pid = 0;
    quint64 _uptime_s = 0;
    bool _active = false;
    bool _successfulRun = true;
    QQueue<signed char> _errors;
};
