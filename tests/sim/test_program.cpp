#include "raw_client.h"
#include "support/sim_fixture.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

void console(QProcess& p, const QByteArray& line) {
    p.write(line + '\n');
    REQUIRE(p.waitForBytesWritten(5000));
}

} // namespace

TEST_CASE("program: starts as the README says, answers, takes console commands and quits") {
    ensureSimApplication();
    // The README's command with free ports, so that tests may run side by side.
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(KESTRUM_SIM_PROGRAM, {"--command-port", "0", "--notification-port", "0", "--json-port", "0"});
    REQUIRE(p.waitForStarted(5000));

    QMap<QString, quint16> ports;
    const QRegularExpression portLine("^(\\w+) port (\\d+)$");
    while (ports.size() < 3) {
        if (!p.canReadLine())
            REQUIRE(p.waitForReadyRead(10000));
        const QString line = QString::fromUtf8(p.readLine()).trimmed();
        const auto m = portLine.match(line);
        if (m.hasMatch())
            ports[m.captured(1)] = m.captured(2).toUShort();
    }

    RawClient c(ports.value("command"));
    c.sendLine("*IDN?");
    CHECK(c.readLine() == "Kestrum,Motion server simulator,SIM0001,5-16\n");

    // The console lists the subscriptions: once ours shows, the connection
    // is surely accepted.
    RawClient n(ports.value("notification"));
    n.sendLine("NOT:SYST:MSGCHAN 1");
    QByteArray listed;
    while (!listed.contains("NOT:SYST:MSGCHAN")) {
        console(p, "subscriptions");
        REQUIRE(p.waitForReadyRead(10000));
        listed = p.readAll();
    }
    console(p, "push NOT:SYST:MSGCHAN hello from the console");
    CHECK(n.readLine() == "NOT:SYST:MSGCHAN hello from the console\n");

    console(p, "quit");
    REQUIRE(p.waitForFinished(10000));
    CHECK(p.exitStatus() == QProcess::NormalExit);
    CHECK(p.exitCode() == 0);
}

TEST_CASE("program: a fault switch from the command line, and a model file that cannot be read") {
    ensureSimApplication();
    QProcess p;
    p.start(KESTRUM_SIM_PROGRAM, {"--command-port", "0", "--notification-port", "0", "--json-port", "0",
                                  "--model", "/nonexistent/model.json"});
    REQUIRE(p.waitForFinished(10000));
    CHECK(p.exitCode() == 2);
    CHECK(p.readAllStandardOutput().contains("cannot read /nonexistent/model.json"));

    QProcess q;
    q.start(KESTRUM_SIM_PROGRAM, {"--command-port", "0", "--notification-port", "0", "--json-port", "0",
                                  "--no-listen", "jsonapi", "--default-reply", "NaN", "--join-replies"});
    REQUIRE(q.waitForStarted(5000));
    quint16 command = 0;
    bool jsonClosed = false;
    while (!command || !jsonClosed) {
        if (!q.canReadLine())
            REQUIRE(q.waitForReadyRead(10000));
        const QByteArray line = q.readLine().trimmed();
        if (line.startsWith("command port "))
            command = line.mid(13).toUShort();
        jsonClosed = jsonClosed || (line.startsWith("jsonapi port ") && line.endsWith("(not listening)"));
    }
    RawClient c(command);
    c.sendLine("NO:SUCH?");
    c.sendLine("SYST:AXESTOTAL?");
    CHECK(c.readLine() == "NaN;5\n");
    console(q, "quit");
    REQUIRE(q.waitForFinished(10000));
    CHECK(q.exitCode() == 0);
}
