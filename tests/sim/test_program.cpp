/*
 * Runs the simulator as a separate program through QProcess and checks its command-line options
 * and the console it reads on standard input. startSimProgram launches the program and returns the
 * ports it reports, by name; console writes one console line and waits until the line has been
 * written. Each run ends with quit and exit code 0, apart from an unreadable model, which ends the
 * program with code 2.
 */
#include "raw_client.h"
#include "sim_program.h"
#include "support/sim_fixture.h"
#include "support/time_scale.h"

namespace {

// The line is sent with a line feed, since the console reads whole lines.
void console(QProcess& p, const QByteArray& line) {
    p.write(line + '\n');
    REQUIRE(p.waitForBytesWritten(scaledMs(60000)));
}

} // namespace

TEST_CASE("program: starts as the README says, answers, takes console commands and quits") {
    ensureSimApplication();
    // The README's command with free ports, so that tests may run side by side.
    QProcess p;
    // Standard error is forwarded to the test's own, so readAll returns only the console's
    // standard output.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QMap<QString, QString> ports = startSimProgram(p, {});

    RawClient c(ports.value("command").toUShort());
    c.sendLine("*IDN?");
    CHECK(c.readLine() == "Kestrum,Motion server simulator,SIM0001,5-16\n");

    // The console lists the subscriptions: once ours shows, the connection
    // is surely accepted.
    RawClient n(ports.value("notification").toUShort());
    n.sendLine("NOT:SYST:MSGCHAN 1");
    QByteArray listed;
    // The listing is asked for again until it names the subscription; the output of earlier rounds
    // is discarded.
    while (!listed.contains("NOT:SYST:MSGCHAN")) {
        console(p, "subscriptions");
        REQUIRE(p.waitForReadyRead(scaledMs(60000)));
        listed = p.readAll();
    }
    console(p, "push NOT:SYST:MSGCHAN hello from the console");
    CHECK(n.readLine() == "NOT:SYST:MSGCHAN hello from the console\n");

    // quit ends the program normally with code 0.
    console(p, "quit");
    REQUIRE(p.waitForFinished(scaledMs(60000)));
    CHECK(p.exitStatus() == QProcess::NormalExit);
    CHECK(p.exitCode() == 0);
}

TEST_CASE("program: a fault switch from the command line, and a model file that cannot be read") {
    ensureSimApplication();
    QProcess p;
    // All ports are 0 and the model path cannot be read, so the program stops at once, without
    // running the console.
    p.start(KESTRUM_SIM_PROGRAM, {"--command-port", "0", "--notification-port", "0", "--json-port",
                                  "0", "--model", "/nonexistent/model.json"});
    REQUIRE(p.waitForFinished(scaledMs(60000)));
    CHECK(p.exitCode() == 2);
    CHECK(p.readAllStandardOutput().contains("cannot read /nonexistent/model.json"));

    QProcess q;
    // --no-listen marks the jsonapi port as not listening; --default-reply answers unknown queries
    // with NaN, and --join-replies pairs that reply with the next one, giving NaN;5.
    const QMap<QString, QString> ports =
        startSimProgram(q, {"--no-listen", "jsonapi", "--default-reply", "NaN", "--join-replies"});
    CHECK(ports.value("jsonapi").endsWith("(not listening)"));
    RawClient c(ports.value("command").toUShort());
    c.sendLine("NO:SUCH?");
    c.sendLine("SYST:AXESTOTAL?");
    CHECK(c.readLine() == "NaN;5\n");
    console(q, "quit");
    REQUIRE(q.waitForFinished(scaledMs(60000)));
    CHECK(q.exitCode() == 0);
}

TEST_CASE("program: replies held from the command line until the console releases them") {
    ensureSimApplication();
    QProcess p;
    // The pattern holds only *IDN?, so the axis count overtakes it.
    const QMap<QString, QString> ports = startSimProgram(p, {"--hold", "^\\*IDN\\?$"});
    RawClient c(ports.value("command").toUShort());
    c.sendLine("*IDN?");
    c.sendLine("SYST:AXESTOTAL?");
    CHECK(c.readLine() == "5\n"); // answered behind the held one: that one is held
    console(p, "release");
    CHECK(c.readLine() == "Kestrum,Motion server simulator,SIM0001,5-16\n");
    QByteArray said;
    // The console reports the release on standard output, which may arrive in pieces, so the
    // output is collected until the line shows up.
    while (!said.contains("released command 1\n")) {
        REQUIRE(p.waitForReadyRead(scaledMs(60000)));
        said += p.readAll();
    }
    console(p, "quit");
    REQUIRE(p.waitForFinished(scaledMs(60000)));
    CHECK(p.exitCode() == 0);
}

TEST_CASE("program: --help lists the console commands") {
    ensureSimApplication();
    QProcess p;
    p.start(KESTRUM_SIM_PROGRAM, {"--help"});
    REQUIRE(p.waitForFinished(scaledMs(60000)));
    CHECK(p.exitCode() == 0);
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    // Each console command, and the --model option, has to appear in the help text.
    for (const char* command :
         {"push <line>", "pushto <key> <line>", "drop [", "subscriptions", "connections",
          "transcript <server>", "config <file>", "release [server]", "demo on|off",
          "flood <lines-per-second>", "quit", "--model"}) {
        CAPTURE(command);
        CHECK(help.contains(QString::fromLatin1(command)));
    }
}
