// The daemon channel's commands and replies against the simulated daemon,
// with the channel on a worker thread and the test's thread as the GUI
// thread: link-up, the configuration both ways, logs, the application list,
// application control, manager errors, and edits racing a received
// configuration.
#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QTest>

#include "model/DeviceRecord.h"
#include "model/OldApiAxis.h"
#include "model/configmanager.h"
#include "support/daemon_frames.h"
#include "support/linked_stand.h"
#include "support/time_scale.h"

namespace {

QByteArray fixture(const char* name) {
    QFile f(QString(KESTRUM_FIXTURES) + "/config/" + name);
    REQUIRE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The project that a text reads into, for comparing.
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

// Runs the test's thread until so many more application-state replies came
// in: every reply sent before them has been handled by then.
void waitForPollReplies(StandEvents& ev, size_t more) {
    const size_t seen = ev.starting("apps").size();
    REQUIRE(QTest::qWaitFor([&] { return ev.starting("apps").size() >= seen + more; },
                            scaledMs(10000)));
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
    const QByteArray config = fixture("every_kind.json");
    const ProjectState want = parsed(config);
    LinkedStand t(
        [&](sim::DaemonModel& m) {
            m.config = config;
            m.apps = {app("motion", true, 100), app("io", false, 0)};
            m.appsListText.clear(); // built from the applications' names
        },
        false);
    std::atomic<int> parsedOffGuiThread{0};
    QObject::connect(
        t.w.stand, &RemoteStand::configFileParsingSuccess, t.w.stand,
        [&] { parsedOffGuiThread += QThread::currentThread() != qApp->thread(); },
        Qt::DirectConnection);

    t.w.open(t.sim.daemonPort());
    REQUIRE(t.ev.waitFor("parsed " + std::to_string(want.devices().size()) + " " +
                         std::to_string(want.axes().size()) + " scpi 5025"));
    CHECK(t.ev.waitFor("list motion,io"));
    waitForPollReplies(t.ev, 3);
    CHECK(t.ev.starting("parsed").size() == 1);
    CHECK(parsedOffGuiThread == 0);
    CHECK(t.ev.starting("apps").back() == "apps 100/0/on/ok 0/0/off/ok");
    REQUIRE(t.w.stand->devices().size() == want.devices().size());
    CHECK(t.w.stand->getDeviceData(0)->name() == want.devices()[0]->name());
    CHECK(t.w.stand->last_config_file() == config.toStdString());
    CHECK(t.ev.starting("error").empty());
}

TEST_CASE("link-up without a configuration empties devices and axes, keeping the rest") {
    LinkedStand t(
        [](sim::DaemonModel& m) {
            m.config.reset();
            m.apps = {app("motion", true, 1)};
        },
        false);
    ProjectState before;
    before.devices() = {std::make_shared<DeviceRecord>(QString("old"), DeviceType::ServoTypeA)};
    before.axes() = {
        std::make_shared<OldApiAxis>(QString("x"), AxisType::Simple, AxisMotion::Linear)};
    before.add_group();
    before.system_settings().scpiPort = 7000;
    t.w.stand->setProject(before);

    t.w.open(t.sim.daemonPort());
    CHECK(t.ev.waitFor("error 20"));
    waitForPollReplies(t.ev, 1);
    CHECK(t.w.stand->devices().isEmpty());
    CHECK(t.w.stand->axes().isEmpty());
    CHECK(t.w.stand->project().groups().size() == 1);
    CHECK(t.w.stand->system_settings().scpiPort == 7000);
    CHECK(t.ev.starting("parsed").size() == 1); // setProject's own
    CHECK(t.w.stand->last_config_file().empty());
}

TEST_CASE("a received configuration that does not parse: the error only, the text kept") {
    const QByteArray broken =
        R"({"devices": [{"name": "a", "type": "sync"}], "ports": {"scpi": 1.2.3}})";
    LinkedStand t([&](sim::DaemonModel& m) {
        m.config = broken;
        m.apps = {app("motion", true, 1)};
    });
    CHECK(t.ev.waitFor("error 13"));
    waitForPollReplies(t.ev, 3);
    CHECK(t.ev.starting("parsed").empty());
    CHECK(t.ev.count("error 13") == 1);
    CHECK(t.w.stand->last_config_file() == broken.toStdString());
    CHECK(t.w.stand->devices().isEmpty());
}

TEST_CASE("sending the configuration") {
    InTemporaryFolder folder;
    LinkedStand t([](sim::DaemonModel& m) { m.config.reset(); });
    REQUIRE(t.sim.daemon().waitForRequests(1));
    t.w.stand->configFileOpened(fixture("groups.json"));
    REQUIRE(t.ev.waitForStarting("parsed"));

    CHECK(t.w.stand->writeConfigFile(t.w.stand->project()) == Error::OK);
    REQUIRE(t.sim.daemon().waitForRequests(2));
    QFile saved(QStringLiteral("config.json"));
    REQUIRE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    CHECK(text == t.w.stand->exportConfig());
    const sim::DaemonRequest r = t.sim.daemon().requests().back();
    CHECK(r.codes == QVector<quint16>{5});
    CHECK(r.blocks.value(0) ==
          daemon_test::bytes({1}) + daemon_test::le32(quint32(text.size())) + text);
    CHECK(t.sim.daemonState().snapshot().config.value_or("") == text);
    CHECK(t.ev.starting("error").empty());

    // The daemon cannot save it.
    t.sim.daemon().setSetConfigStatus(1);
    CHECK(t.w.stand->writeConfigFile(t.w.stand->project()) == Error::OK);
    CHECK(t.ev.waitFor("error 18"));
}

TEST_CASE("logs: unpacked, empty files skipped, unsafe names dropped, lists aligned") {
    LinkedStand t([](sim::DaemonModel& m) {
        m.logs = {{"/var/log/motion.log", "started\nrunning"},
                  {"/var/log/empty.log", ""},
                  {"../../home/engineer/.bashrc", "rm -rf"},
                  {"/var/log/io\x1b[2J.log", "x"},
                  {"/var/log/io.log", "io up"}};
    });
    REQUIRE(t.ev.waitFor("connected"));
    t.w.onWorker([&] { t.w.stand->readAppsLogs(); });
    CHECK(t.ev.waitFor("logs /var/log/motion.log=started\nrunning /var/log/io.log=io up"));
    CHECK(t.console.count("RStand: log \"../../home/engineer/.bashrc\" dropped") == 1);
    CHECK(t.console.count("RStand: log \"/var/log/io\\x1b[2J.log\" dropped") == 1);

    t.sim.daemonState().edit([](sim::DaemonModel& m) { m.logs.clear(); });
    t.w.onWorker([&] { t.w.stand->readAppsLogs(); });
    CHECK(t.ev.waitFor("logs"));
}

TEST_CASE("logs: a request ends once, one asked while it waits is not sent again, a reply after "
          "its end is dropped") {
    LinkedStand t([](sim::DaemonModel& m) { m.logs = {{"/var/log/motion.log", "started"}}; });
    REQUIRE(t.ev.waitForStarting("list")); // the link-up's reply is through
    // The logs reply is held until the next reply frame, and no poll is
    // answered to bring one.
    t.sim.daemon().setPollMode(sim::PollMode::None);
    sim::DaemonFaults f;
    f.targetCode = int(Cmd::GET_LOGS);
    f.count = 1;
    f.mergeWithNext = true;
    t.sim.daemon().setFrameFaults(f);
    t.w.stand->setLogsTimeout(std::chrono::milliseconds(hangMs()));
    t.sim.daemon().clearRecording();

    t.w.onWorker([&] {
        t.w.stand->readAppsLogs();
        t.w.stand->readAppsLogs();
    });
    REQUIRE(t.sim.daemon().waitForRequests(1));
    // Its own time-out is the point now: no reply can come before it.
    t.w.stand->setLogsTimeout(std::chrono::milliseconds(50));
    CHECK(t.ev.waitFor("no logs " + std::to_string(int(RemoteStand::LogsFailure::TimedOut))));

    // The held reply comes with the configuration's, after its request ended.
    t.w.onWorker([&] { t.w.stand->readConfigFile(); });
    REQUIRE(t.ev.waitForStarting("parsed", 2));
    CHECK(t.console.count("RStand: logs reply that no request waits for, dropped") == 1);
    QVector<QVector<quint16>> codes;
    for (const sim::DaemonRequest& r : t.sim.daemon().requests())
        codes.append(r.codes);
    CHECK(codes == QVector<QVector<quint16>>{{quint16(Cmd::GET_LOGS)}, {quint16(Cmd::GET_CONFIG)}});
    CHECK(t.ev.starting("logs").empty());
    CHECK(t.ev.starting("no logs").size() == 1);

    // The next request is one of its own.
    t.w.stand->setLogsTimeout(std::chrono::milliseconds(hangMs()));
    t.w.onWorker([&] { t.w.stand->readAppsLogs(); });
    CHECK(t.ev.waitFor("logs /var/log/motion.log=started"));
    CHECK(t.ev.starting("no logs").size() == 1);
}

TEST_CASE("sending the application list") {
    LinkedStand t;
    REQUIRE(t.ev.waitForStarting("list")); // the link-up's reply is through
    // The window reads and checks the file (the refusals are its tests): the
    // channel is handed the bytes and sends them as they are, or nothing.
    struct Row {
        const char* name;
        QByteArray content;
        bool sent;
        std::vector<std::string> events;
    };
    const Row rows[] = {
        {"two names",
         R"({"apps": [{"name": "motion"}, {"name": "io", "args": []}]})",
         true,
         {"list motion,io"}},
        {"no names", R"({"apps": []})", false, {}},
        {"not JSON", "apps: motion", false, {}},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        t.sim.daemon().clearRecording();
        t.ev.log.clear();
        const QByteArray content = r.content;
        t.w.onWorker([&] { t.w.stand->writeAppsList(content); });
        // The poll goes on; a list that is not sent has had three polls' time
        // to arrive. What is sent and its answers may come after those polls
        // on a loaded machine, so they are waited for.
        if (r.sent)
            REQUIRE(t.sim.daemon().waitForRequests(1));
        REQUIRE(t.sim.daemon().waitForPolls(3));
        for (const std::string& e : r.events)
            CHECK(t.ev.waitFor(e));
        QCoreApplication::processEvents();
        const QVector<sim::DaemonRequest> got = t.sim.daemon().requests();
        REQUIRE(got.size() == (r.sent ? 1 : 0));
        if (r.sent) {
            CHECK(got[0].codes == QVector<quint16>{10});
            CHECK(got[0].blocks.value(0) == r.content);
        }
        std::vector<std::string> events;
        for (const std::string& e : t.ev.log)
            if (e.rfind("apps", 0) != 0)
                events.push_back(e);
        std::string all;
        for (const std::string& e : events)
            all += e + "; ";
        CAPTURE(all);
        CHECK(events == r.events);
    }
}

TEST_CASE("starting, stopping and restarting the applications") {
    LinkedStand t([](sim::DaemonModel& m) { m.apps = {app("motion", false, 0)}; });
    REQUIRE(t.sim.daemon().waitForRequests(1));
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
        t.sim.daemon().clearRecording();
        t.w.onWorker([&] { (t.w.stand->*s.slot)(); });
        REQUIRE(t.sim.daemon().waitForRequests(1));
        CHECK(t.sim.daemon().requests().front().codes == QVector<quint16>{s.code});
        // Replies to polls sent before the command was carried out may still
        // be on their way; the new state must show within a few polls.
        CHECK(QTest::qWaitFor(
            [&] {
                const auto apps = t.ev.starting("apps");
                return !apps.empty() && apps.back().find(s.state) != std::string::npos;
            },
            scaledMs(10000)));
    }
}

TEST_CASE("the manager's error is reported once per change") {
    LinkedStand t([](sim::DaemonModel& m) {
        m.apps = {app("motion", true, 1)};
        m.managerError = 5;
    });
    REQUIRE(t.ev.waitFor("error 9"));
    waitForPollReplies(t.ev, 10);
    CHECK(t.ev.count("error 9") == 1);

    for (quint8 e : {0, 3, 4, 1, 2, 5}) {
        t.sim.daemonState().edit([&](sim::DaemonModel& m) { m.managerError = e; });
        waitForPollReplies(t.ev, 5);
    }
    CHECK(t.ev.starting("error") ==
          std::vector<std::string>{"error 9", "error 10", "error 11", "error 9"});

    // A new link reports a standing error again.
    t.w.open(t.sim.daemonPort());
    CHECK(t.ev.waitFor("error 9", 3));
}

TEST_CASE("configurations arriving while the GUI thread edits the held project") {
    const QByteArray config = fixture("every_kind.json");
    const ProjectState want = parsed(config);
    LinkedStand t([&](sim::DaemonModel& m) { m.config = config; });
    REQUIRE(t.ev.waitForStarting("parsed"));

    const int rounds = 20;
    for (int i = 0; i < rounds; ++i)
        QMetaObject::invokeMethod(t.w.stand, "readConfigFile", Qt::QueuedConnection);
    // Edit as an editor would until every configuration has been swapped in.
    int edits = 0;
    const bool done = QTest::qWaitFor(
        [&] {
            RemoteStand& s = *t.w.stand;
            s.addNewDevice(DeviceRecord(QString("tmp"), DeviceType::Sync));
            if (auto d = s.getDeviceData(0))
                d->setName(QString("edited"));
            s.deleteDevice(s.devices().size() - 1);
            if (s.axes().size() > 1)
                s.deleteAxis(1);
            s.setLogLevel(edits % 3);
            ++edits;
            return t.ev.starting("parsed").size() >= size_t(1 + rounds);
        },
        scaledMs(20000));
    CHECK(done);
    CHECK(edits > 0);
    // Every round adds a device and deletes the last one: whatever came in
    // between, the held project has the received devices.
    CHECK(t.w.stand->devices().size() == want.devices().size());
    CHECK(t.ev.starting("error").empty());
}
