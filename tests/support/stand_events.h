// What a daemon channel announced, as one line of text per signal, in the
// order the test's thread received them. The recorder lives on the test's
// thread: signals from the channel's worker or receive thread arrive queued,
// signals from the test's own thread at once.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <QObject>
#include <QStringList>
#include <QtTest/QTest>

#include "link/RemoteStand.h"
#include "support/time_scale.h"

class StandEvents : public QObject {
public:
    explicit StandEvents(RemoteStand& s) {
        connect(&s, &TcpCustomClient::connected, this, [this] { add("connected"); });
        connect(&s, &TcpCustomClient::disconnected, this, [this] { add("disconnected"); });
        connect(&s, &TcpCustomClient::error, this,
                [this](Error e) { add("error " + std::to_string(int(e))); });
        connect(&s, &TcpCustomClient::multipacketStageChanged, this,
                [this](const QString& t) { add("stage " + t.toStdString()); });
        connect(&s, &TcpCustomClient::multipacketProgress, this,
                [this](int p) { add("progress " + std::to_string(p)); });
        connect(&s, &RemoteStand::appsInfoLoaded, this, [this](const QVector<AppInfo>& v) {
            std::string t = "apps";
            for (const AppInfo& a : v) {
                t += " " + std::to_string(a.pid()) + "/" + std::to_string(a.uptime()) + "/" +
                     (a.isActive() ? "on" : "off") + "/" + (a.successfulRun() ? "ok" : "failed");
                for (signed char e : a.errors())
                    t += "/e" + std::to_string(e);
            }
            add(t);
        });
        connect(&s, &RemoteStand::configFileParsingSuccess, this,
                [this](const QVector<std::shared_ptr<DeviceRecord>>& devs,
                       const QVector<std::shared_ptr<AxisRecord>>& axes,
                       const SystemSettings& set) {
                    add("parsed " + std::to_string(devs.size()) + " " +
                        std::to_string(axes.size()) + " scpi " + std::to_string(set.scpiPort));
                });
        connect(&s, &RemoteStand::logsLoaded, this,
                [this](const QStringList& logs, const QStringList& paths) {
                    std::string t = "logs";
                    if (logs.size() != paths.size())
                        t += " misaligned";
                    for (int i = 0; i < logs.size() && i < paths.size(); ++i)
                        t += " " + paths[i].toStdString() + "=" + logs[i].toStdString();
                    add(t);
                });
        connect(&s, &RemoteStand::logsNotLoaded, this, [this](RemoteStand::LogsFailure why) {
            add("no logs " + std::to_string(int(why)));
        });
        connect(&s, &RemoteStand::appsListLoaded, this, [this](const QVector<QString>& names) {
            add("list " + QStringList(names.toList()).join(',').toStdString());
        });
    }

    std::vector<std::string> log;

    size_t count(const std::string& e) const {
        return size_t(std::count(log.begin(), log.end(), e));
    }
    // Every event that starts with prefix, in order.
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& e : log)
            if (e.compare(0, prefix.size(), prefix) == 0)
                out.push_back(e);
        return out;
    }
    // Waits (running the test thread's events) until the event has come n times.
    bool waitFor(const std::string& e, size_t n = 1, int ms = 5000) {
        return QTest::qWaitFor([&] { return count(e) >= n; }, scaledMs(ms));
    }
    // The same for events that start with prefix.
    bool waitForStarting(const std::string& prefix, size_t n = 1, int ms = 5000) {
        return QTest::qWaitFor([&] { return starting(prefix).size() >= n; }, scaledMs(ms));
    }

private:
    void add(std::string e) { log.push_back(std::move(e)); }
};
