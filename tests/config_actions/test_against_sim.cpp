// The configuration actions of the window against the simulated daemon: the
// window's own daemon channel, on its own thread, dialled directly.
#include <doctest/doctest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "model/ProjectState.h"
#include "link/RemoteStand.h"
#include "model/configmanager.h"
#include "ui/shell/mainwindow.h"
#include "ui/tools/taskmanagertab.h"
#include "support/file_dialog_answers.h"
#include "support/locked_console.h"
#include "support/preference_store.h"
#include "support/sim_fixture.h"
#include "support/file_bytes.h"
#include "support/time_scale.h"

namespace {

QByteArray fixtureText(const char* name) {
    QFile f(QString(KESTRUM_FIXTURES) + "/config/" + name);
    REQUIRE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A window linked to a simulated daemon that holds `config`, in a temporary
// working folder. Ready once the link-up's configuration has been parsed.
struct LinkedWindow {
    LockedConsole console;
    SimFixture sim;
    QTemporaryDir work;
    QString savedFolder = QDir::currentPath();
    std::unique_ptr<MainWindow> w;

    explicit LinkedWindow(const QByteArray& config) {
        fresh_preferences();
        REQUIRE(QDir::setCurrent(work.path()));
        sim.daemonState().edit([&](sim::DaemonModel& m) { m.config = config; });
        w = std::make_unique<MainWindow>();
        QSignalSpy parsed(w->remoteStand(), &RemoteStand::configFileParsingSuccess);
        emit w->connectServer(QStringLiteral("127.0.0.1"), sim.daemonPort());
        REQUIRE(QTest::qWaitFor([&] { return parsed.count() >= 1; }, scaledMs(10000)));
        // The link coming up enables the remote actions.
        REQUIRE(QTest::qWaitFor(
            [&] { return w->findChild<QAction*>("actionWrite_configuration")->isEnabled(); },
            scaledMs(10000)));
    }
    ~LinkedWindow() {
        w.reset();
        QDir::setCurrent(savedFolder);
    }
    void trigger(const char* action) {
        QAction* a = w->findChild<QAction*>(action);
        REQUIRE(a);
        REQUIRE(a->isEnabled());
        a->trigger();
    }
};

} // namespace

TEST_CASE("send configuration: the daemon holds exactly the text of config.json") {
    LinkedWindow t(fixtureText("every_kind.json"));
    // An edit that is only in the held project.
    t.w->remoteStand()->deleteAxis(0);
    const QByteArray expected = t.w->remoteStand()->exportConfig();
    t.trigger("actionWrite_configuration");
    QFile written(t.work.filePath("config.json"));
    REQUIRE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    CHECK(text == expected);
    CHECK(
        QTest::qWaitFor([&] { return t.sim.daemonState().snapshot().config.value_or("") == text; },
                        scaledMs(10000)));
}

TEST_CASE("read configuration replaces the held project with the controller's") {
    LinkedWindow t(fixtureText("groups.json"));
    const QByteArray first = t.w->remoteStand()->exportConfig();
    t.sim.daemonState().edit(
        [](sim::DaemonModel& m) { m.config = fixtureText("every_kind.json"); });
    QSignalSpy parsed(t.w->remoteStand(), &RemoteStand::configFileParsingSuccess);
    t.trigger("actionRead_configuration");
    REQUIRE(QTest::qWaitFor([&] { return parsed.count() >= 1; }, scaledMs(10000)));
    CHECK(t.w->remoteStand()->exportConfig() != first);
    CHECK(t.w->remoteStand()->last_config_file() == fixtureText("every_kind.json").toStdString());
    ProjectState want;
    REQUIRE(ConfigManager::parseJsonDevConfig(fixtureText("every_kind.json"), want) ==
            QJsonParseError::NoError);
    CHECK(t.w->remoteStand()->exportConfig() == want.toJsonText());
}

TEST_CASE("logs fetched through the task page land under the chosen folder") {
    LinkedWindow t(fixtureText("groups.json"));
    t.sim.daemonState().edit([](sim::DaemonModel& m) {
        m.logs = {{"/var/log/motion.log", "started\nrunning"}, {"/var/log/io/io.log", "io up"}};
    });
    QTemporaryDir root;
    FileDialogAnswers answers({root.path()});
    auto* tasks = t.w->findChild<TaskManagerTab*>();
    REQUIRE(tasks);
    emit tasks->getAppLogs();
    REQUIRE(QTest::qWaitFor([&] { return answers.calls().size() == 1; }, scaledMs(10000)));
    auto read = [&](const char* rel) { return file_bytes(root.filePath(rel)); };
    CHECK(read("var/log/motion.log") == "started\nrunning");
    CHECK(read("var/log/io/io.log") == "io up");
}
