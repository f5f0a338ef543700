/*
 * Holds one process's run state, with a bounded queue of error codes and an uptime formatter.
 */
#include "appinfo.h"

AppInfo::AppInfo(const QString& name, quint32 pid, quint64 uptime_s, bool active)
    : _name(name), _pid(pid), _uptime_s(uptime_s), _active(active) {}

void AppInfo::addError(qint8 code) {
    // When a 101st code arrives the oldest one is dropped.
    _errors.enqueue(code);
    if (_errors.size() > 100)
        _errors.dequeue();
}

// 90061 seconds is 1 day, 1 hour, 1 minute and 1 second: "001:01:01:01".
QString AppInfo::uptimeStr() const {
    const quint64 u = _uptime_s;
    const quint32 days = quint32(u / 86400);
    const quint32 hours = quint32((u - quint64(days) * 86400) / 3600);
    const quint32 minutes = quint32((u - quint64(days) * 86400 - quint64(hours) * 3600) / 60);
    const quint32 seconds = quint32(u % 60);
    return QStringLiteral("%1:%2:%3:%4")
        .arg(days, 3, 10, QLatin1Char('0'))
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

AppInfo AppInfo::unshared() const {
    AppInfo copy(*this);
    // Rebuilding the queue element by element gives it its own buffer instead of Qt's implicitly
    // shared one.
    copy._errors = QQueue<signed char>();
    for (signed char e : _errors)
        copy._errors.enqueue(e);
    return copy;
}
