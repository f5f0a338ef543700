// Servo-parameter transfers against the simulated server, without widgets:
// the client on its worker thread as the window runs it, the transfer on the
// test's thread, wired as the Device control page wires it. What the
// transfer reports is kept as one line per signal, in emission order.
#include <doctest/doctest.h>

#include <QRegularExpression>
#include <QStringList>

#include "link/ServoParamTransfer.h"
#include "live/live_fixture.h"
#include "support/locked_console.h"
#include "support/time_scale.h"

namespace doctest {
template <> struct StringMaker<QStringList> {
    static String convert(const QStringList& l) {
        return ("[" + l.join(", ").toStdString() + "]").c_str();
    }
};
} // namespace doctest

namespace {

const QByteArray kModel = R"({
    "idn": "Kestrum,Motion server simulator,SIM0001,5-16",
    "system": {"status": "1"},
    "devices": [
        {"name": "one", "type": "simulator_servo", "status": "0"},
        {"name": "two", "type": "simulator_servo", "status": "0"}
    ],
    "axes": []
})";

const QStringList kNames{"PA01", "PA02", "PA03"};

// What the simulator holds for name i of device dev.
QString simValue(int dev, int i) {
    return QString::number(100 * (dev + 1) + i + 1);
}

// The lines a read of every name of device dev passes on.
QStringList valuesOf(int dev) {
    QStringList lines;
    for (int i = 0; i < kNames.size(); ++i)
        lines << QString("value %1 %2=%3").arg(dev).arg(kNames[i], simValue(dev, i));
    return lines;
}

const char* stateName(ServoParamTransfer::State s) {
    switch (s) {
    case ServoParamTransfer::State::Idle:
        return "Idle";
    case ServoParamTransfer::State::Read:
        return "Read";
    case ServoParamTransfer::State::Write:
        return "Write";
    case ServoParamTransfer::State::Drain:
        return "Drain";
    }
    return "?";
}

struct TransferOnSim {
    LockedConsole console;
    LiveFixture f{kModel};
    ServoParamTransfer t{&f.client()};
    QStringList events;

    TransferOnSim() {
        // A slow machine must not reach the time-out: the tests of the
        // time-out itself set a short one.
        t.setTimeout(hangMs());
        for (int dev : {0, 1})
            for (int i = 0; i < kNames.size(); ++i)
                f.sim.model().setParam(dev, kNames[i], simValue(dev, i));
        ScpiClient* client = &f.client();
        // Requests queued onto the client's thread, replies back onto this one.
        QObject::connect(&t, &ServoParamTransfer::paramRequested, client,
                         &ScpiClient::requestDevParam);
        QObject::connect(&t, &ServoParamTransfer::paramWriteRequested, client,
                         &ScpiClient::devWriteParam);
        QObject::connect(&t, &ServoParamTransfer::statusRequested, client,
                         &ScpiClient::requestSysStatus);
        QObject::connect(client, &ScpiClient::deviceParamLoaded, &t,
                         &ServoParamTransfer::paramLoaded);
        QObject::connect(client, &ScpiClient::sysStatusLoaded, &t, [this] { t.statusLoaded(); });

        QObject::connect(&t, &ServoParamTransfer::valueRead,
                         [this](int dev, const QString& n, const QString& v) {
                             events << QString("value %1 %2=%3").arg(dev).arg(n, v);
                         });
        QObject::connect(&t, &ServoParamTransfer::progress,
                         [this](int percent) { events << QString("progress %1").arg(percent); });
        QObject::connect(&t, &ServoParamTransfer::timedOut, [this] { events << "timeout"; });
        QObject::connect(&t, &ServoParamTransfer::stateChanged,
                         [this](ServoParamTransfer::State s) { events << stateName(s); });
        REQUIRE(f.connect());
    }

    bool idle() {
        return QTest::qWaitFor([&] { return !t.busy(); }, scaledMs(20000));
    }
    QStringList values() const { return events.filter(QRegularExpression("^value ")); }

    // Parameter reads, writes and status queries on the command socket of
    // the first link, in the order the server got them.
    QStringList sent() {
        static const QRegularExpression re(R"(^(DEV\d+:PARAM|SYST:STAT\?))");
        QStringList out;
        for (const QByteArray& line : f.commandLines(0))
            if (re.match(QString::fromUtf8(line)).hasMatch())
                out << QString::fromUtf8(line);
        return out;
    }

    // Every name of device dev stored in the live device as the simulator holds it.
    void checkStored(int dev) {
        for (int i = 0; i < kNames.size(); ++i) {
            CAPTURE(kNames[i].toStdString());
            CHECK(f.client().dev(dev).getParamValue(kNames[i]) == simValue(dev, i));
        }
    }
};

} // namespace

TEST_CASE("a read asks for each name in order, passes each reply on and ends at the last") {
    TransferOnSim s;
    // Nothing to ask is no transfer.
    CHECK_FALSE(s.t.read(1, {}));
    CHECK_FALSE(s.t.write(1, {}));
    CHECK(s.events.isEmpty());

    REQUIRE(s.t.read(1, kNames));
    CHECK(s.t.state() == ServoParamTransfer::State::Read);
    CHECK(s.t.device() == 1);
    CHECK(s.t.toTransfer() == 3);
    // One at a time: a second transfer's replies could be taken for these.
    CHECK_FALSE(s.t.read(0, kNames));
    CHECK_FALSE(s.t.write(0, {{"PA01", "1", ParamType::Dec}}));

    REQUIRE(s.idle());
    CHECK(s.sent() ==
          QStringList{R"(DEV1:PARAM? "PA01")", R"(DEV1:PARAM? "PA02")", R"(DEV1:PARAM? "PA03")"});
    // The last progress comes once the transfer is over.
    CHECK(s.events == QStringList{"Read", "value 1 PA01=201", "progress 33", "value 1 PA02=202",
                                  "progress 66", "value 1 PA03=203", "Idle", "progress 100"});
    CHECK(s.t.device() == -1);
    CHECK(s.t.transferred() == 0);
    s.checkStored(1);
}

TEST_CASE("a write sends each value with a status query and counts the acknowledgements") {
    TransferOnSim s;
    REQUIRE(s.t.write(0, {{"PA01", "12", ParamType::Dec},
                          {"PA02", "0A", ParamType::Hex},
                          {"PA03", "1.50", ParamType::Float}}));
    REQUIRE(s.idle());
    CHECK(s.sent() == QStringList{R"(DEV0:PARAM "PA01","12","DEC")", "SYST:STAT?",
                                  R"(DEV0:PARAM "PA02","0A","HEX")", "SYST:STAT?",
                                  R"(DEV0:PARAM "PA03","1.50","FLT")", "SYST:STAT?"});
    CHECK(s.events == QStringList{"Write", "progress 33", "progress 66", "Idle", "progress 100"});
    CHECK(s.f.sim.model().param(0, "PA02") == "0A");
    CHECK(s.f.client().dev(0).getParamValue("PA03") == "1.50");
}

TEST_CASE("replies of no running read, or of another device, are neither passed on nor counted") {
    TransferOnSim s;
    s.t.paramLoaded(1, "PA01", "9");
    s.t.statusLoaded();
    CHECK(s.events.isEmpty());

    REQUIRE(s.t.read(1, kNames));
    // Before any of the read's own replies is in.
    s.t.paramLoaded(0, "PA01", "9");
    CHECK(s.t.transferred() == 0);
    REQUIRE(s.idle());
    CHECK(s.values() == valuesOf(1));
    CHECK(s.events.filter("progress").size() == 3);
    CHECK_FALSE(s.events.contains("timeout"));
}

TEST_CASE("a cancelled read drains its replies unseen, and the next read pairs its own") {
    TransferOnSim s;
    REQUIRE(s.t.read(1, kNames));
    s.t.cancel();
    // The replies are still on their way.
    CHECK(s.t.state() == ServoParamTransfer::State::Drain);
    CHECK(s.t.device() == -1);
    CHECK_FALSE(s.t.read(0, kNames));
    // A second cancel changes nothing.
    s.t.cancel();
    REQUIRE(s.idle());
    CHECK(s.events == QStringList{"Read", "Drain", "Idle"});
    // Stored where they belong all the same.
    s.checkStored(1);

    s.events.clear();
    REQUIRE(s.t.read(0, kNames));
    REQUIRE(s.idle());
    CHECK(s.values() == valuesOf(0));
    CHECK_FALSE(s.events.contains("timeout"));
}

TEST_CASE(
    "a cancelled read never answered ends at the time-out silently, and the client forgets it") {
    TransferOnSim s;
    s.t.setTimeout(300);
    s.f.sim.command().changeFaults([](sim::Faults& f) { f.silent.setPattern(R"(^DEV1:PARAM\?)"); });
    REQUIRE(s.t.read(1, kNames));
    s.t.cancel();
    REQUIRE(s.idle());
    CHECK(s.events == QStringList{"Read", "Drain", "Idle"});

    // Had the client kept the unanswered names, these replies would carry them.
    s.events.clear();
    s.t.setTimeout(hangMs());
    REQUIRE(s.t.read(0, kNames));
    REQUIRE(s.idle());
    CHECK(s.values() == valuesOf(0));
    CHECK(s.f.client().dev(1).getParamValue("PA01").isEmpty());
}

TEST_CASE("a read or write left unanswered ends at the time-out once, keeping what it reached") {
    struct Row {
        const char* kind;
        const char* silent;
        // Long enough for the first reply to come in before it.
        int timeoutMs;
        int transferred;
        int toTransfer;
        QStringList events;
    };
    const Row rows[] = {
        // The first reply in, the others never.
        {"read",
         R"(^DEV0:PARAM\? "PA0[23]")",
         1500,
         1,
         3,
         {"Read", "value 0 PA01=101", "progress 33", "Idle", "timeout"}},
        {"write", R"(^SYST:STAT\?)", 300, 0, 2, {"Write", "Idle", "timeout"}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.kind);
        TransferOnSim s;
        s.t.setTimeout(row.timeoutMs);
        s.f.sim.command().changeFaults([&](sim::Faults& f) { f.silent.setPattern(row.silent); });
        if (QByteArray(row.kind) == "read")
            REQUIRE(s.t.read(0, kNames));
        else
            REQUIRE(s.t.write(0, {{"PA01", "5", ParamType::Dec}, {"PA02", "6", ParamType::Dec}}));
        REQUIRE(s.idle());
        CHECK(s.events == row.events);
        CHECK(s.t.transferred() == row.transferred);
        CHECK(s.t.toTransfer() == row.toTransfer);

        // Late or stray replies of no running transfer: not passed on, not
        // counted, and no second time-out.
        s.t.paramLoaded(0, "PA02", "99");
        s.t.statusLoaded();
        QTest::qWait(2 * s.t.timeout());
        CHECK(s.events == row.events);
    }
}

TEST_CASE("a new link ends a drain and owes nothing of what the old one was asked") {
    TransferOnSim s;
    s.t.setTimeout(60000);
    s.f.sim.command().changeFaults([](sim::Faults& f) { f.silent.setPattern(R"(^DEV1:PARAM\?)"); });
    REQUIRE(s.t.read(1, kNames));
    s.t.cancel();
    REQUIRE(s.f.connect());
    // As the page does once the client built its tables again.
    s.t.linkRenewed();
    CHECK_FALSE(s.t.busy());

    // A cancelled read on the new link drains on its own three replies, long
    // before the time-out: none of the old link's are waited for.
    s.events.clear();
    s.f.sim.command().changeFaults([](sim::Faults& f) { f.silent.setPattern(QString()); });
    REQUIRE(s.t.read(0, kNames));
    s.t.cancel();
    CHECK(s.t.draining());
    REQUIRE(s.idle());
    CHECK(s.events == QStringList{"Read", "Drain", "Idle"});
    s.checkStored(0);
}
