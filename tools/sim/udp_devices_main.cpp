// kestrum-udp-sim: simulated devices for the address changers, for trying
// them by hand. Prints every request it receives; standard input takes
// "answer" (send the answers now, unprompted) and "quit".
//
// Broadcasts reach only the interfaces of the network namespace it runs in;
// run it and the tool in a namespace of their own, for instance:
//   unshare -n bash -c 'ip link set lo up;
//     ip route add broadcast 255.255.255.255 dev lo table local src 127.0.0.1; ...'
#include "UdpDeviceSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

void say(const QString& text) {
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

QList<sim::UdpAnswer> builtInAnswers() {
    return {
        {sim::UdpDeviceSim::deviceAnswer("02:00:00:00:00:01", "static", "192.168.1.50",
                                         "255.255.255.0", "192.168.1.1"),
         QHostAddress(QHostAddress::LocalHost)},
        {sim::UdpDeviceSim::deviceAnswer("02:00:00:00:00:02", "dhcp", "10.0.0.23", "255.255.0.0",
                                         "10.0.0.1"),
         QHostAddress(QStringLiteral("127.0.0.2"))},
    };
}

bool toPort(const QString& text, quint16* port) {
    bool ok = false;
    *port = text.toUShort(&ok);
    if (!ok)
        say(QStringLiteral("not a port: %1").arg(text));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrum-udp-sim"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Simulated devices answering the broadcast settings protocol. Answers file: a JSON list of "
        "{\"device\": {...}} or {\"text\": \"...\"}, each with an optional \"from\" address."));
    p.addHelpOption();
    const QCommandLineOption answers("answers", "Answers file (default: two built-in devices).",
                                     "file");
    const QCommandLineOption requestPort("request-port", "Port the requests arrive on.", "port",
                                         "10000");
    const QCommandLineOption answerPort(
        "answer-port", "Port the answers go to (9835 for the second form).", "port", "10001");
    const QCommandLineOption answerAddress("answer-address", "Address the answers go to.", "ip",
                                           "255.255.255.255");
    p.addOptions({answers, requestPort, answerPort, answerAddress});
    p.process(app);

    sim::UdpDeviceSim devices;
    QList<sim::UdpAnswer> list = builtInAnswers();
    if (p.isSet(answers)) {
        QFile f(p.value(answers));
        QString error;
        if (!f.open(QIODevice::ReadOnly) ||
            !sim::UdpDeviceSim::parseAnswers(f.readAll(), &list, &error)) {
            say(QStringLiteral("%1: %2").arg(p.value(answers),
                                             error.isEmpty() ? f.errorString() : error));
            return 2;
        }
    }
    devices.setAnswers(list);
    quint16 inPort = 0;
    quint16 outPort = 0;
    if (!toPort(p.value(requestPort), &inPort) || !toPort(p.value(answerPort), &outPort))
        return 2;
    devices.setAnswerTarget(QHostAddress(p.value(answerAddress)), outPort);
    QObject::connect(&devices, &sim::UdpDeviceSim::requestReceived,
                     [](const QByteArray& text, const QHostAddress& sender, quint16 port) {
                         say(QStringLiteral("request from %1:%2: %3")
                                 .arg(sender.toString())
                                 .arg(port)
                                 .arg(QString::fromUtf8(text)));
                     });
    QObject::connect(&devices, &sim::UdpDeviceSim::answerFailed,
                     [](const QString& error) { say(error); });
    QString error;
    if (!devices.start(inPort, &error)) {
        say(error);
        return 1;
    }
    say(QStringLiteral("listening on port %1, answering to %2:%3; commands: answer | quit")
            .arg(inPort)
            .arg(p.value(answerAddress))
            .arg(outPort));

    // Standard input is read on a thread of its own; each line runs on the
    // main thread. The end of input leaves the simulator running.
    std::thread console([&app, &devices] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString cmd = QString::fromStdString(line).trimmed();
            QMetaObject::invokeMethod(
                &app,
                [&devices, cmd] {
                    if (cmd == QLatin1String("quit"))
                        QCoreApplication::quit();
                    else if (cmd == QLatin1String("answer"))
                        devices.sendAnswers();
                    else if (!cmd.isEmpty())
                        say(QStringLiteral("commands: answer | quit"));
                },
                Qt::QueuedConnection);
        }
    });
    console.detach();
    return app.exec();
}
