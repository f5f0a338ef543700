// kestrum-sim: the loopback motion-server simulator as a program, for trying
// Kestrum without hardware. Options set the ports, the model file and every
// fault switch; standard input takes console commands.
#include "SimHost.h"
#include "daemon_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace {

// Each line is flushed as soon as it is written, so a script reading through a pipe sees every
// reply at once rather than when a buffer fills.
void say(const QString& text) {
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

// The console commands, for the one-line reminder on the console and for
// --help.
struct ConsoleCommand {
    const char* usage;
    const char* meaning;
};
// commandsLine and commandsHelp both read this table, so the console reminder and --help list the
// same commands in the same order. consoleLine matches the command words on its own, so a new
// command needs an entry here and a branch there.
const ConsoleCommand kCommands[] = {
    {"push <line>", "send a raw notification line to every client"},
    {"pushto <key> <line>", "send it only to the subscribers of <key> (e.g. NOT:AXIS0:UPOS)"},
    {"drop [command|notification|jsonapi|daemon|taskman|taskman-fallback]",
     "close that server's connections (default: notification)"},
    {"subscriptions", "list the notification keys the clients subscribed to"},
    {"connections", "count the open connections of each server"},
    {"transcript <server>", "print every line that server received and sent"},
    {"config <file>", "write the configuration the daemon holds to <file>"},
    {"release [server]", "send the replies --hold kept back on that server (default: command)"},
    {"demo on|off", "moves step the axes and push positions (on at start), or change nothing (a "
                    "move under way ends where it is, its drives at rest)"},
    {"flood <lines-per-second>", "push live values to the subscribed keys at that rate (0: stop)"},
    {"quit", "stop the simulator"},
};

// Holds only the usages joined by " | ", for instance "commands: push <line> | pushto <key> <line>
// | ...". main prints it at start, and consoleLine prints it after an unknown word.
QString commandsLine() {
    QStringList usages;
    for (const ConsoleCommand& c : kCommands)
        usages << QString::fromLatin1(c.usage);
    return QStringLiteral("commands: ") + usages.join(QStringLiteral(" | "));
}

// Each command takes two lines, the usage indented two blanks and its meaning six; main appends
// this text to the --help description.
QString commandsHelp() {
    QString text = QStringLiteral("Console commands (standard input):\n");
    for (const ConsoleCommand& c : kCommands)
        text += QStringLiteral("  %1\n      %2\n")
                    .arg(QString::fromLatin1(c.usage), QString::fromLatin1(c.meaning));
    return text;
}

// The server of that name, or null after saying there is none.
sim::SimServer* serverNamed(sim::SimHost& host, const QString& name) {
    sim::SimServer* s = host.server(name);
    // At start main turns this null into exit code 2; at the console the message is all that
    // happens.
    if (!s)
        say(QStringLiteral("no server named %1").arg(name));
    return s;
}

// Runs one console line on the main thread.
void consoleLine(sim::SimHost& host, const QString& line) {
    // The first blank splits the command from the rest, and section keeps the blanks inside the
    // rest. "pushto NOT:AXIS0:UPOS 12.5 ok" gives cmd "pushto" and rest "NOT:AXIS0:UPOS 12.5 ok";
    // a line without a blank leaves rest empty.
    const QString cmd = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    if (cmd == QLatin1String("quit")) {
        // Ends app.exec in main, which then stops the host and returns.
        QCoreApplication::quit();
    } else if (cmd == QLatin1String("push")) {
        // The whole rest goes out as one line, blanks included, converted to UTF-8.
        host.notification().push(rest.toUtf8());
    } else if (cmd == QLatin1String("pushto")) {
        // The rest is split once more: key "NOT:AXIS0:UPOS" and line "12.5 ok".
        host.notification().pushTo(rest.section(QLatin1Char(' '), 0, 0),
                                   rest.section(QLatin1Char(' '), 1).toUtf8());
    } else if (cmd == QLatin1String("drop")) {
        // An empty rest picks the notification server; any other name is trimmed, and a name no
        // server has is reported with nothing closed.
        if (sim::SimServer* s =
                serverNamed(host, rest.isEmpty() ? QStringLiteral("notification") : rest.trimmed()))
            s->dropConnections();
    } else if (cmd == QLatin1String("release")) {
        // Says how many went out, so that a script knows the hold had them.
        const QString name = rest.isEmpty() ? QStringLiteral("command") : rest.trimmed();
        // The reply reads, for instance, "released command 2", with the name as the server itself
        // gives it.
        if (sim::SimServer* s = serverNamed(host, name))
            say(QStringLiteral("released %1 %2").arg(s->name()).arg(s->releaseHeld()));
    } else if (cmd == QLatin1String("connections")) {
        // One line, so that a script watching the output sees every count of
        // one moment together.
        QStringList counts;
        for (sim::SimServer* s : host.servers())
            counts << QStringLiteral("%1=%2").arg(s->name()).arg(s->openConnections());
        say(QStringLiteral("connections ") + counts.join(QLatin1Char(' ')));
    } else if (cmd == QLatin1String("transcript")) {
        if (sim::SimServer* s = serverNamed(host, rest.trimmed())) {
            // Prints one output line per recorded line, then a closing "transcript <name> end", so
            // a script can tell an empty transcript from one still being printed.
            for (const QByteArray& l : s->transcript().allLines())
                say(QStringLiteral("transcript %1: %2").arg(s->name(), QString::fromUtf8(l)));
            say(QStringLiteral("transcript %1 end").arg(s->name()));
        }
    } else if (cmd == QLatin1String("config")) {
        // The configuration the daemon holds, byte for byte, for a script to
        // compare with what the program sent.
        const std::optional<QByteArray> config = host.model().daemon().snapshot().config;
        QFile file(rest.trimmed());
        if (!config)
            say(QStringLiteral("config none"));
        else if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                 file.write(*config) != config->size() || !file.flush())
            say(QStringLiteral("config not written"));
        else {
            file.close();
            say(QStringLiteral("config written"));
        }
    } else if (cmd == QLatin1String("subscriptions")) {
        // With no subscriptions the joined list is empty and a blank line is printed.
        say(host.notification().subscriptions().join(QLatin1Char(' ')));
    } else if (cmd == QLatin1String("flood")) {
        host.notification().setFlood(rest.toDouble());
    } else if (cmd == QLatin1String("demo")) {
        // Only the exact word "off" turns the demo off; no argument, or any other word, turns it
        // on.
        host.setDemo(rest.trimmed() != QLatin1String("off"));
    } else if (!cmd.isEmpty()) {
        say(commandsLine());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrum-sim"));

    QCommandLineParser p;
    // --help shows the console commands below the description, from the same table as the
    // reminder.
    p.setApplicationDescription(
        QStringLiteral("Loopback motion-server and service-daemon simulator.\n\n") +
        commandsHelp());
    p.addHelpOption();
    const QCommandLineOption address("address", "Address to listen on.", "ip", "127.0.0.1");
    const QCommandLineOption commandPort("command-port", "Command port (0: any free port).", "port",
                                         "5025");
    const QCommandLineOption notificationPort("notification-port", "Notification port.", "port",
                                              "5026");
    const QCommandLineOption jsonPort("json-port", "JSON API port.", "port", "5800");
    const QCommandLineOption model("model", "Model file (default: the built-in model).", "file");
    const QCommandLineOption noDemo("no-demo", "Moves change nothing and push nothing.");
    const QCommandLineOption defaultReply("default-reply",
                                          "Reply to queries the model does not know.", "text");
    const QCommandLineOption quotedParams("quoted-params",
                                          "Answer parameter queries as \"value\",\"FORMAT\".");
    const QCommandLineOption faultPort("fault-port",
                                       "Server the reply faults below apply to (command, "
                                       "notification, jsonapi; repeatable; default command).",
                                       "server");
    const QCommandLineOption silent("silent", "Never answer queries matching the pattern.",
                                    "regex");
    const QCommandLineOption delay("delay", "Delay every reply.", "ms");
    const QCommandLineOption delayOnly(
        "delay-only", "Delay only the replies to queries matching the pattern.", "regex");
    const QCommandLineOption hold(
        "hold",
        "Hold the replies to queries matching the pattern until the console's release command.",
        "regex");
    const QCommandLineOption closeMid(
        "close-mid-reply", "Close the connection halfway through replies to matching queries.",
        "regex");
    const QCommandLineOption bytewise("bytewise", "Write replies one byte at a time.");
    const QCommandLineOption join("join-replies", "Join every two replies with \";\" on one line.");
    const QCommandLineOption longReplies("long-replies",
                                         "Pad replies with blanks to this many bytes.", "bytes");
    const QCommandLineOption noListen(
        "no-listen",
        "Do not listen on this server's port (command, notification, jsonapi); repeatable.",
        "server");
    const QCommandLineOption dropAfter(
        "drop-notification-after", "Close every notification connection this long after it opens.",
        "ms");
    const QCommandLineOption pushRate("push-rate", "Push --push-line this many times a second.",
                                      "per-second");
    const QCommandLineOption pushLine("push-line", "Line pushed by --push-rate.", "line",
                                      "NOT:SYST:MSGCHAN tick");
    const QCommandLineOption pushKey("push-key", "Push only to subscribers of this key.", "key");
    const QCommandLineOption flood(
        "flood", "Push this many live-value lines a second in all, over the subscribed keys.",
        "lines-per-second");
    p.addOptions({address,     commandPort,  notificationPort, jsonPort,  model,
                  noDemo,      defaultReply, quotedParams,     faultPort, silent,
                  delay,       delayOnly,    closeMid,         bytewise,  join,
                  longReplies, noListen,     dropAfter,        pushRate,  pushLine,
                  pushKey,     flood});
    p.addOption(hold);
    // Every option, the daemon's included, is added before process, which exits on --help and on
    // an unknown option.
    sim::addDaemonOptions(p);
    p.process(app);

    sim::SimHost host;
    QString error;
    // In main, bad arguments print the reason and exit with 2, and only a failed start exits with
    // 1. A model file that does not load is the first such check, made before any server is
    // configured.
    if (p.isSet(model) && !host.model().loadFile(p.value(model), &error)) {
        say(error);
        return 2;
    }
    if (p.isSet(defaultReply))
        host.model().setDefaultReply(p.value(defaultReply));
    if (p.isSet(quotedParams))
        host.model().setQuotedParams(true);
    host.setAddress(QHostAddress(p.value(address)));
    // Pairs each port option with its server, so that one loop parses all three the same way.
    const std::pair<const QCommandLineOption*, sim::SimServer*> ports[] = {
        {&commandPort, &host.command()},
        {&notificationPort, &host.notification()},
        {&jsonPort, &host.jsonApi()}};
    for (const auto& [option, server] : ports) {
        bool ok = false;
        // toUShort refuses negatives, non-digits and values above 65535. "70000" prints "not a
        // port: 70000" and exits with 2, while "0" passes.
        const quint16 port = p.value(*option).toUShort(&ok);
        if (!ok) {
            say(QStringLiteral("not a port: %1").arg(p.value(*option)));
            return 2;
        }
        server->setPort(port);
    }
    // Without --fault-port only the command server takes the reply faults. Each --fault-port names
    // a server, and every named server gets the same set.
    const QStringList faulty =
        p.isSet(faultPort) ? p.values(faultPort) : QStringList{QStringLiteral("command")};
    for (const QString& name : faulty) {
        sim::SimServer* s = serverNamed(host, name);
        if (!s)
            return 2;
        // A pattern option that is not given leaves that server's earlier pattern alone. The
        // delay, byte-wise writing, joining and long-reply size are always written, though: an
        // unset option's value is empty, so toInt gives 0 and isSet gives false.
        s->changeFaults([&](sim::Faults& f) {
            if (p.isSet(silent))
                f.silent = QRegularExpression(p.value(silent));
            f.replyDelayMs = p.value(delay).toInt();
            if (p.isSet(delayOnly))
                f.delayOnly = QRegularExpression(p.value(delayOnly));
            if (p.isSet(hold))
                f.holdOnly = QRegularExpression(p.value(hold));
            if (p.isSet(closeMid))
                f.closeMidReply = QRegularExpression(p.value(closeMid));
            f.bytewise = p.isSet(bytewise);
            f.joinReplies = p.isSet(join);
            f.longReplyBytes = p.value(longReplies).toInt();
        });
    }
    // Each --no-listen server stays closed; a name no server has exits with 2, like an unknown
    // --fault-port.
    for (const QString& name : p.values(noListen)) {
        sim::SimServer* s = serverNamed(host, name);
        if (!s)
            return 2;
        s->changeFaults([](sim::Faults& f) { f.listen = false; });
    }
    // Always applied to the notification server; without --drop-notification-after the value is 0.
    host.notification().changeFaults(
        [&](sim::Faults& f) { f.dropAfterMs = p.value(dropAfter).toInt(); });
    host.setDemo(!p.isSet(noDemo));
    // The daemon options come last, after every simulator switch, and a failure exits with 2
    // before any server starts.
    if (!sim::applyDaemonOptions(p, host, &error)) {
        say(error);
        return 2;
    }

    if (!host.start(&error)) {
        say(error);
        return 1;
    }
    // Printed after start, one line per server: its name, its port and " (not listening)" for a
    // server that --no-listen switched off.
    for (sim::SimServer* s : host.servers())
        say(QStringLiteral("%1 port %2%3")
                .arg(s->name())
                .arg(s->port())
                .arg(s->faults().listen ? "" : " (not listening)"));
    // --push-line and --push-key take effect only together with --push-rate, and only once the
    // servers have started.
    if (p.isSet(pushRate))
        host.notification().setPushRate(p.value(pushRate).toDouble(), p.value(pushLine).toUtf8(),
                                        p.value(pushKey));
    if (p.isSet(flood))
        host.notification().setFlood(p.value(flood).toDouble());
    say(commandsLine());

    // Standard input is read on a thread of its own; each line runs on the
    // main thread. The end of input leaves the simulator running, so that it
    // can be started in the background.
    std::thread console([&app, &host] {
        std::string line;
        while (std::getline(std::cin, line)) {
            // Trimmed here, so consoleLine never sees surrounding blanks and a line of blanks
            // arrives empty.
            const QString text = QString::fromStdString(line).trimmed();
            // Queued to app's thread, so consoleLine runs on the main thread, one line at a time
            // in the order read, and never on this input thread.
            QMetaObject::invokeMethod(
                &app, [&host, text] { consoleLine(host, text); }, Qt::QueuedConnection);
        }
    });
    // Detached, so that main never waits on a read that may block for as long as input stays open.
    console.detach();

    const int rc = app.exec();
    // Stops the host once the event loop ends; main returns the loop's exit code.
    host.stop();
    return rc;
}
