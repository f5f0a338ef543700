// The daemon channel's commands and replies against the simulated daemon,
// with the channel on a worker thread and the test's thread as the GUI
// thread: link-up, the configuration both ways, logs, the application list,
// application control, manager errors, and edits racing a received
// configuration.
#include <doctest/doctest.h>

#include <atomic>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QTest>

#include "DeviceRecord.h"
#include "GroupRecord.h"
#include "OldApiAxis.h"
#include "configmanager.h"
#include "support/daemon_frames.h"
#include "support/daemon_sim_fixture.h"
#include "support/locked_console.h"
#include "support/stand_events.h"
#include "support/stand_on_worker.h"

namespace {

QByteArray fixture(const char* name) {
    QFile f(QString(KESTRUM_FIXTURES) + "/config/" + name);
    REQUIRE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The project that a text reads into, for comparing counts.
ProjectState parsed(const QByteArray& text) {
    LockedConsole quiet;
    ProjectState p;
    REQUIRE(ConfigManager::parseJsonDevConfig(text, p) == QJsonParseError::NoError);
    return p;
}

sim::DaemonApp app(const char* name, bool running, quint32 pid) {
    sim::DaemonApp a;
    a.name = name;
    a.running = running;
    a.pid = pid;
    return a;
}

// Runs the test's thread until so many more application-state replies came in:
// every reply sent before them has been handled by then.
void waitForPollReplies(StandEvents& ev, size_t more) {
    const size_t seen = ev.starting("apps").size();
    REQUIRE(QTest::qWaitFor([&] { return ev.starting("apps").size() >= seen + more; }, 10000));
}

// Makes a temporary folder the working folder for the length of a test.
struct InTemporaryFolder {
    QTemporaryDir dir;
    QString saved = QDir::currentPath();
    InTemporaryFolder() { REQUIRE(QDir::setCurrent(dir.path())); }
    ~InTemporaryFolder() { QDir::setCurrent(saved); }
};

} // namespace

TEST_CASE("link-up: configuration, application list and states arrive") {
    LockedConsole console;
    const QByteArray config = fixture("every_kind.json");
    const ProjectState want = parsed(config);
    SimFixture sim;
    sim.daemonState().edit([&](sim::DaemonModel& m) {
        m.config = config;
        m.apps = {app("motion", true, 100), app("io", false, 0)};
        m.appsListText.clear(); // built from the applications' names
    });

    StandOnWorker w;
    // Something the engineer had: link-up empties devices and axes only.
    ProjectState before;
    before.devices() = {std::make_shared<DeviceRecord>(QString("old"), DeviceType::Sync)};
    before.add_group();
    w.stand->setProject(before);

    StandEvents ev(*w.stand);
    std::atomic<int> offGuiThread{0};
    QObject::connect(
        w.stand, &RemoteStand::configFileParsingSuccess, w.stand,
        [&] { offGuiThread += QThread::currentThread() != qApp->thread(); }, Qt::DirectConnection);

    w.open(sim.daemonPort());
    REQUIRE(ev.waitFor("parsed " + std::to_string(want.devices().size()) + " " +
                       std::to_string(want.axes().size()) + " scpi 5025"));
    CHECK(ev.waitFor("list motion,io"));
    waitForPollReplies(ev, 3);
    CHECK(ev.starting("parsed").size() == 1);
    CHECK(offGuiThread == 0);
    CHECK(ev.starting("apps").back() == "apps 100/0/on/ok 0/0/off/ok");
    CHECK(w.stand->devices().size() == want.devices().size());
    CHECK(w.stand->getDeviceData(0)->name() == want.devices()[0]->name());
    CHECK(w.stand->last_config_file() == config.toStdString());
    CHECK(ev.starting("error").empty());
}

TEST_CASE("link-up without a configuration empties devices and axes, keeping the rest") {
    LockedConsole console;
    SimFixture sim;
    sim.daemonState().edit([](sim::DaemonModel& m) {
        m.config.reset();
        m.apps = {app("motion", true, 1)};
    });
    StandOnWorker w;
    ProjectState before;
    auto dev = std::make_shared<DeviceRecord>(QString("old"), DeviceType::ServoTypeA);
    before.devices() = {dev};
    auto axis = std::make_shared<OldApiAxis>(QString("x"), AxisType::Simple, AxisMotion::Linear);
    before.axes() = {axis};
    before.add_group();
    before.system_settings().scpiPort = 7000;
    w.stand->setProject(before);
    StandEvents ev(*w.stand);

    w.open(sim.daemonPort());
    CHECK(ev.waitFor("error 20"));
    waitForPollReplies(ev, 1);
    CHECK(w.stand->devices().isEmpty());
    CHECK(w.stand->axes().isEmpty());
    CHECK(w.stand->project().groups().size() == 1);
    CHECK(w.stand->system_settings().scpiPort == 7000);
    CHECK(ev.starting("parsed").empty());
    CHECK(w.stand->last_config_file().empty());
}

TEST_CASE("a received configuration that does not parse: the error only, the text kept") {
    LockedConsole console;
    const QByteArray broken = R"({"devices": [{"name": "a", "type": "sync"}], "ports": {"scpi": 1.2.3}})";
    SimFixture sim;
    sim.daemonState().edit([&](sim::DaemonModel& m) {
        m.config = broken;
        m.apps = {app("motion", true, 1)};
    });
    StandOnWorker w;
    StandEvents ev(*w.stand);
    w.open(sim.daemonPort());
    CHECK(ev.waitFor("error 13"));
    waitForPollReplies(ev, 3);
    CHECK(ev.starting("parsed").empty());
    CHECK(ev.count("error 13") == 1);
    CHECK(w.stand->last_config_file() == broken.toStdString());
    CHECK(w.stand->devices().isEmpty());
}

TEST_CASE("sending the configuration") {
    LockedConsole console;
    InTemporaryFolder folder;
    SimFixture sim;
    sim.daemonState().edit([](sim::DaemonModel& m) { m.config.reset(); });
    StandOnWorker w;
    StandEvents ev(*w.stand);
    w.open(sim.daemonPort());
    REQUIRE(sim.daemon().waitForRequests(1));
    w.stand->configFileOpened(fixture("groups.json"));
    REQUIRE(ev.waitFor("parsed", 1));

    CHECK(w.stand->writeConfigFile(w.stand->project()) == Error::OK);
    REQUIRE(sim.daemon().waitForRequests(2));
    QFile saved(QStringLiteral("config.json"));
    REQUIRE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    CHECK(text == w.stand->exportConfig());
    const sim::DaemonRequest r = sim.daemon().requests().back();
    CHECK(r.codes == QVector<quint16>{5});
    CHECK(r.blocks.value(0) == daemon_test::bytes({1}) + daemon_test::le32(quint32(text.size())) + text);
    CHECK(sim.daemonState().snapshot().config.value_or("") == text);

    // The daemon cannot save it.
    sim.daemon().setSetConfigStatus(1);
    CHECK(w.stand->writeConfigFile(w.stand->project()) == Error::OK);
    CHECK(ev.waitFor("error 18"));
}

TEST_CASE("logs: unpacked, empty files skipped, unsafe names dropped, lists aligned") {
    LockedConsole console;
    SimFixture sim;
    sim.daemonState().edit([](sim::DaemonModel& m) {
        m.logs = {{"/var/log/motion.log", "started\nrunning"},
                  {"/var/log/empty.log", ""},
                  {"../../home/engineer/.bashrc", "rm -rf"},
                  {"/var/log/io\x1b[2J.log", "x"},
                  {"/var/log/io.log", "io up"}};
    });
    StandOnWorker w;
    StandEvents ev(*w.stand);
    w.open(sim.daemonPort());
    REQUIRE(ev.waitFor("connected"));
    w.onWorker([&] { w.stand->readAppsLogs(); });
    CHECK(ev.waitFor("logs /var/log/motion.log=started\nrunning /var/log/io.log=io up"));
    CHECK(console.count("RStand: log \"../../home/engineer/.bashrc\" dropped") == 1);
    CHECK(console.count("RStand: log \"/var/log/io\\x1b[2J.log\" dropped") == 1);

    sim.daemonState().edit([](sim::DaemonModel& m) { m.logs.clear(); });
    w.onWorker([&] { w.stand->readAppsLogs(); });
    CHECK(ev.waitFor("logs"));
}

TEST_CASE("sending the application list") {
    LockedConsole console;
    QTemporaryDir dir;
    SimFixture sim;
    StandOnWorker w;
    StandEvents ev(*w.stand);
    w.open(sim.daemonPort());
    REQUIRE(sim.daemon().waitForRequests(1));

    struct Row {
        const char* name;
        QByteArray content; // empty: no file
        bool sent;
        std::vector<std::string> events;
    };
    const Row rows[] = {
        {"two names", R"({"apps": [{"name": "motion"}, {"name": "io", "args": []}]})", true,
         {"list motion,io"}},
        {"no names", R"({"apps": []})", false, {}},
        {"not JSON", "apps: motion", false, {}},
        {"no such file", QByteArray(), false, {"error 19"}},
    };
    for (const Row& r : rows) {
        const std::string name = r.name;
        CAPTURE(name);
        const QString path = dir.filePath(QString::fromUtf8(r.name));
        if (!r.content.isEmpty()) {
            QFile f(path);
            REQUIRE(f.open(QIODevice::WriteOnly));
            f.write(r.content);
        }
        sim.daemon().clearRecording();
        ev.log.clear();
        w.onWorker([&] { w.stand->writeAppsList(path); });
        // The poll goes on; anything sent is through once a few polls are.
        REQUIRE(sim.daemon().waitForPolls(3));
        QCoreApplication::processEvents();
        const QVector<sim::DaemonRequest> got = sim.daemon().requests();
        CHECK(got.size() == (r.sent ? 1 : 0));
        if (r.sent && got.size() == 1) {
            CHECK(got[0].codes == QVector<quint16>{10});
            CHECK(got[0].blocks.value(0) == r.content);
        }
        std::vector<std::string> events;
        for (const std::string& e : ev.log)
            if (e.rfind("apps", 0) != 0)
                events.push_back(e);
        CHECK(events == r.events);
    }
}

TEST_CASE("starting, stopping and restarting the applications") {
    LockedConsole console;
    SimFixture sim;
    sim.daemonState().edit([](sim::DaemonModel& m) { m.apps = {app("motion", false, 0)}; });
    StandOnWorker w;
    StandEvents ev(*w.stand);
    w.open(sim.daemonPort());
    REQUIRE(sim.daemon().waitForRequests(1));

    struct Step {
        const char* name;
        void (RemoteStand::*slot)();
        quint16 code;
        const char* state;
    };
    const Step steps[] = {
        {"start", &RemoteStand::startApps, 1, "/on/"},
        {"stop", &RemoteStand::stopApps, 2, "/off/"},
        {"restart", &RemoteStand::restartApps, 3, "/on/"},
    };
    for (const Step& s : steps) {
        CAPTURE(s.name);
        sim.daemon().clearRecording();
        w.onWorker([&] { (w.stand->*s.slot)(); });
        REQUIRE(sim.daemon().waitForRequests(1));
        CHECK(sim.daemon().requests().front().codes == QVector<quint16>{s.code});
        waitForPollReplies(ev, 3);
        CHECK(ev.starting("apps").back().find(s.state) != std::string::npos);
    }
}

TEST_CASE("the manager's error is reported once per change") {
    LockedConsole console;
    SimFixture sim;
    sim.daemonState().edit([](sim::DaemonModel& m) {
        m.apps = {app("motion", true, 1)};
        m.managerError = 5;
    });
    StandOnWorker w;
    StandEvents ev(*w.stand);
    w.open(sim.daemonPort());
    REQUIRE(ev.waitFor("error 9"));
    waitForPollReplies(ev, 10);
    CHECK(ev.count("error 9") == 1);

    const std::pair<quint8, const char*> changes[] = {{0, nullptr}, {3, "error 10"}, {4, "error 11"}, {1, nullptr}, {5, "error 9"}};
    for (const auto& c : changes) {
        sim.daemonState().edit([&](sim::DaemonModel& m) { m.managerError = c.first; });
        waitForPollReplies(ev, 5);
    }
    CHECK(ev.starting("error") == std::vector<std::string>{"error 9", "error 10", "error 11", "error 9"});

    // A new link reports a standing error again.
    w.open(sim.daemonPort());
    CHECK(ev.waitFor("error 9", 3));
}

TEST_CASE("configurations arriving while the GUI thread edits the held project") {
    LockedConsole console;
    const QByteArray config = fixture("every_kind.json");
    const ProjectState want = parsed(config);
    SimFixture sim;
    sim.daemonState().edit([&](sim::DaemonModel& m) { m.config = config; });
    StandOnWorker w;
    StandEvents ev(*w.stand);
    w.open(sim.daemonPort());
    REQUIRE(ev.waitFor("parsed", 1));

    const int rounds = 20;
    for (int i = 0; i < rounds; ++i)
        QMetaObject::invokeMethod(w.stand, "readConfigFile", Qt::QueuedConnection);
    // Edit as an editor would until every configuration has been swapped in.
    int edits = 0;
    const bool done = QTest::qWaitFor(
        [&] {
            RemoteStand& s = *w.stand;
            s.addNewDevice(DeviceRecord(QString("tmp"), DeviceType::Sync));
            if (auto d = s.getDeviceData(0))
                d->setName(QString("edited"));
            s.deleteDevice(s.devices().size() - 1);
            if (s.axes().size() > 1)
                s.deleteAxis(1);
            s.setLogLevel(edits % 3);
            ++edits;
            return ev.starting("parsed").size() >= size_t(1 + rounds);
        },
        20000);
    CHECK(done);
    CHECK(edits > 0);
    // Every edit round adds a device and deletes the last one: whatever came
    // in between, the held project has the received devices.
    CHECK(w.stand->devices().size() == want.devices().size());
    CHECK(ev.starting("error").empty());
}
