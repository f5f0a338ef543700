// Starting the simulator program on free ports and reading the ports that it
// reports, for the program tests.
#pragma once

#include <doctest/doctest.h>

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "support/time_scale.h"

// Starts the program with every port option at 0 (so that program tests may
// run side by side) and `args`, and reads its port lines ("<server> port <n>",
// with " (not listening)" for a server switched off) until every server has
// reported. Returns the text after "port " by server name.
inline QMap<QString, QString> startSimProgram(QProcess& p, const QStringList& args) {
    const QStringList freePorts{"--command-port", "0", "--notification-port",  "0",
                                "--json-port",    "0", "--daemon-port",        "0",
                                "--task-port",    "0", "--task-fallback-port", "0"};
    const int servers = freePorts.size() / 2;
    p.start(KESTRUM_SIM_PROGRAM, freePorts + args);
    REQUIRE(p.waitForStarted(scaledMs(60000)));
    QMap<QString, QString> ports;
    const QRegularExpression portLine("^([\\w-]+) port (\\d+.*)$");
    while (ports.size() < servers) {
        if (!p.canReadLine())
            REQUIRE(p.waitForReadyRead(scaledMs(60000)));
        const auto m = portLine.match(QString::fromUtf8(p.readLine()).trimmed());
        if (m.hasMatch())
            ports[m.captured(1)] = m.captured(2);
    }
    return ports;
}
