// The configuration actions of the window against the simulated daemon: the
// window's own daemon channel, on its own thread, dialled directly.
#include <doctest/doctest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "model/ProjectState.h"
#include "link/RemoteStand.h"
#include "link/frame_reassembler.h"
#include "model/configmanager.h"
#include "ui/shell/mainwindow.h"
#include "ui/tools/taskmanagertab.h"
#include "support/file_dialog_answers.h"
#include "support/locked_console.h"
#include "support/modal_answer.h"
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

// The held project is edited first so that it differs from what the daemon holds, and a send that
// only echoed the daemon's text would then fail the comparison.
TEST_CASE("send configuration: the daemon holds exactly the text of config.json") {
    LinkedWindow t(fixtureText("every_kind.json"));
    // An edit that is only in the held project.
    t.w->remoteStand()->deleteAxis(0);
    // The export is taken before the send. The written file and the daemon's copy are compared
    // with the held project as edited, not with the fixture.
    const QByteArray expected = t.w->remoteStand()->exportConfig();
    ModalAnswer confirm(
        "Replace the configuration of the controller at 127.0.0.1 with this configuration "
        "(8 devices, 2 axes)?",
        "Yes");
    t.trigger("actionWrite_configuration");
    CHECK_ANSWERED(confirm);
    // The send writes config.json into the working folder, which LinkedWindow made the temporary
    // one, and its bytes must equal the export.
    QFile written(t.work.filePath("config.json"));
    REQUIRE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    CHECK(text == expected);
    // The daemon's copy arrives over the link, so it is polled for. An unset configuration
    // compares as "" and so cannot match the text.
    CHECK(
        QTest::qWaitFor([&] { return t.sim.daemonState().snapshot().config.value_or("") == text; },
                        scaledMs(10000)));
    // The counts come from the held project after the send, so the expected message follows
    // whatever deleteAxis(0) left.
    CHECK(t.w->statusBar()->currentMessage() ==
          QString("Configuration sent to the controller at 127.0.0.1 (%1 devices, %2 axes)")
              .arg(t.w->remoteStand()->devices().size())
              .arg(t.w->remoteStand()->axes().size()));
}

TEST_CASE("read configuration replaces the held project with the controller's") {
    LinkedWindow t(fixtureText("groups.json"));
    // Kept so the test can show later that the read really changed the held project.
    const QByteArray first = t.w->remoteStand()->exportConfig();
    // The daemon's configuration is swapped only after link-up, so only the explicit read below
    // can bring every_kind.json into the window.
    t.sim.daemonState().edit(
        [](sim::DaemonModel& m) { m.config = fixtureText("every_kind.json"); });
    // Made after link-up, so it counts only the parse caused by this read.
    QSignalSpy parsed(t.w->remoteStand(), &RemoteStand::configFileParsingSuccess);
    t.trigger("actionRead_configuration");
    REQUIRE(QTest::qWaitFor([&] { return parsed.count() >= 1; }, scaledMs(10000)));
    CHECK(t.w->remoteStand()->exportConfig() != first);
    CHECK(t.w->remoteStand()->last_config_file() == fixtureText("every_kind.json").toStdString());
    // Parsing the same fixture locally into a fresh ProjectState gives the reference. The read
    // must end in exactly that JSON text, not merely in some different text.
    ProjectState want;
    REQUIRE(ConfigManager::parseJsonDevConfig(fixtureText("every_kind.json"), want) ==
            QJsonParseError::NoError);
    CHECK(t.w->remoteStand()->exportConfig() == want.toJsonText());
}

TEST_CASE("logs fetched through the task page land under the chosen folder") {
    LinkedWindow t(fixtureText("groups.json"));
    // One log sits a folder deeper, to check that each absolute path becomes a relative one under
    // the chosen root: /var/log/io/io.log becomes root/var/log/io/io.log.
    t.sim.daemonState().edit([](sim::DaemonModel& m) {
        m.logs = {{"/var/log/motion.log", "started\nrunning"}, {"/var/log/io/io.log", "io up"}};
    });
    QTemporaryDir root;
    FileDialogAnswers answers({root.path()});
    auto* tasks = t.w->findChild<TaskManagerTab*>();
    REQUIRE(tasks);
    emit tasks->getAppLogs();
    // The logs come back over the link, so the folder dialog is asked for only later. Waiting for
    // that one call is the sign the files have been written.
    REQUIRE(QTest::qWaitFor([&] { return answers.calls().size() == 1; }, scaledMs(10000)));
    auto read = [&](const char* rel) { return file_bytes(root.filePath(rel)); };
    CHECK(read("var/log/motion.log") == "started\nrunning");
    CHECK(read("var/log/io/io.log") == "io up");
}

namespace {

// The requests the daemon received with the command, polls aside.
int requestsWith(SimFixture& sim, Cmd code) {
    // A request counts at most once, since contains gives 0 or 1. For example, one request
    // carrying GET_LOGS and another carrying GET_LOGS with a second code give 2.
    int n = 0;
    for (const sim::DaemonRequest& r : sim.daemon().requests())
        n += r.codes.contains(quint16(code));
    return n;
}

// Returns the text of the first visible critical box, or an empty string when none is shown. Boxes
// hidden by earlier rows are skipped.
QString errorBox(MainWindow& w) {
    for (QMessageBox* box : w.findChildren<QMessageBox*>())
        if (box->icon() == QMessageBox::Critical && box->isVisible())
            return box->text();
    return QString();
}

} // namespace

namespace {

// All four remote actions must be enabled; a single disabled one gives false, so the waits that
// use this fail on partial restoration.
bool remoteActionsEnabled(MainWindow& w) {
    for (const char* name : {"actionRead_configuration", "actionWrite_configuration",
                             "actionRead_startup_script", "actionWrite_startup_script"})
        if (!w.findChild<QAction*>(name)->isEnabled())
            return false;
    return true;
}

// Hides every message box, so the next errorBox sees only messages raised afterwards, the shared
// box collecting them while it stays open.
void hideBoxes(MainWindow& w) {
    for (QMessageBox* b : w.findChildren<QMessageBox*>())
        b->hide();
}

// Presses "Export logs", which takes the remote actions away until the logs
// request ends.
void exportLogs(LinkedWindow& t) {
    auto* button = t.w->findChild<QPushButton*>("pb_logs");
    REQUIRE(button);
    REQUIRE(button->isEnabled());
    button->click();
    // This is checked right after the click with no waiting, so the actions must go off within the
    // click itself.
    REQUIRE_FALSE(t.w->findChild<QAction*>("actionWrite_configuration")->isEnabled());
}

// A logs export that works: the folder is asked for and the file written.
void exportLogsSaved(LinkedWindow& t) {
    // The folder and its scripted answer live only for this call. The wait ends once the folder
    // dialog has been asked for, which happens after the logs have arrived.
    QTemporaryDir root;
    FileDialogAnswers answers({root.path()});
    exportLogs(t);
    REQUIRE(QTest::qWaitFor([&] { return answers.calls().size() == 1; }, scaledMs(10000)));
    CHECK(file_bytes(root.filePath("var/log/motion.log")) == "started");
    // After a good export the remote actions must be back.
    CHECK(remoteActionsEnabled(*t.w));
}

} // namespace

TEST_CASE("Export logs: a logs request that ends without logs gives the remote actions back") {
    struct Row {
        const char* name;
        std::function<void(sim::DaemonFaults&)> fault; // of the one GET_LOGS reply
        bool timeout;                                  // the request's own time-out is the point
        const char* says;
    };
    // Each row spoils one GET_LOGS reply. Only the time-out row shortens the logs time-out, to 250
    // ms, matching "0.25 s" in its message. The others use hangMs(), so the fault itself, not a
    // timer, must end the request.
    const Row rows[] = {
        {"a reply larger than the link reads",
         [](sim::DaemonFaults& f) { f.announcedSize = FrameReassembler::MaxPayload + 1; }, false,
         "The logs were not exported: the controller's reply was larger than this program reads"},
        {"a reply that fails its CRC", [](sim::DaemonFaults& f) { f.badCrc = true; }, false,
         "The logs were not exported: a reply of the controller failed its check (CRC)"},
        {"no reply while the polls are answered", [](sim::DaemonFaults& f) { f.noReply = true; },
         true, "The logs were not exported: the controller did not send them within 0.25 s"},
    };
    for (const Row& r : rows) {
        const std::string shown = r.name;
        CAPTURE(shown);
        // A fresh linked window per row keeps one row's fault, box or request from reaching the
        // next.
        LinkedWindow t(fixtureText("groups.json"));
        t.sim.daemonState().edit([](sim::DaemonModel& m) {
            m.logs = {{"/var/log/motion.log", "started"}};
        });
        t.w->remoteStand()->setLogsTimeout(std::chrono::milliseconds(r.timeout ? 250 : hangMs()));
        sim::DaemonFaults f;
        f.targetCode = int(Cmd::GET_LOGS);
        // count = 1 limits the fault to a single GET_LOGS frame, so the follow-up export at the
        // end of the row gets an unspoiled reply.
        f.count = 1;
        r.fault(f);
        t.sim.daemon().setFrameFaults(f);

        exportLogs(t);
        CHECK(QTest::qWaitFor([&] { return remoteActionsEnabled(*t.w); }, scaledMs(20000)));
        // The box may hold several messages, one per line, so the expected line is searched for
        // among them rather than compared with the whole text.
        const QStringList lines = errorBox(*t.w).split('\n');
        CAPTURE(lines.join(" | ").toStdString());
        CHECK(lines.contains(r.says));
        hideBoxes(*t.w);

        // Nothing of the failed request is left waiting: the next export
        // goes out and is saved.
        t.w->remoteStand()->setLogsTimeout(std::chrono::milliseconds(hangMs()));
        exportLogsSaved(t);
    }
}

TEST_CASE("Export logs: the daemon link lost under the request, then back: the actions are "
          "back and the next export goes out") {
    LinkedWindow t(fixtureText("groups.json"));
    t.sim.daemonState().edit([](sim::DaemonModel& m) {
        m.logs = {{"/var/log/motion.log", "started"}};
    });
    // The long time-out keeps the request's own timer out of the way, so only the dropped link can
    // end the request.
    t.w->remoteStand()->setLogsTimeout(std::chrono::milliseconds(hangMs()));
    sim::DaemonFaults f;
    f.targetCode = int(Cmd::GET_LOGS);
    f.count = 1;
    f.noReply = true;
    t.sim.daemon().setFrameFaults(f);
    // Clearing the recording just before the export makes the counts below see only what this
    // export sends.
    t.sim.daemon().clearRecording();
    exportLogs(t);
    REQUIRE(t.sim.daemon().waitForRequests(1));
    // Exactly one GET_LOGS is out and unanswered when the link is dropped.
    REQUIRE(requestsWith(t.sim, Cmd::GET_LOGS) == 1);

    t.sim.daemon().dropConnections();
    REQUIRE(
        QTest::qWaitFor([&] { return errorBox(*t.w).contains("Connection terminated by stand"); },
                        scaledMs(20000)));
    // With the link down the remote actions stay off; they must come back with the next link-up
    // below.
    CHECK_FALSE(remoteActionsEnabled(*t.w));
    // Nothing more than the link's own loss is said.
    CHECK_FALSE(errorBox(*t.w).contains("logs"));
    hideBoxes(*t.w);

    // The spy is made before reconnecting, so the new link-up's parse is caught. The wait needs
    // both the parse and the enabled actions.
    QSignalSpy parsed(t.w->remoteStand(), &RemoteStand::configFileParsingSuccess);
    emit t.w->connectServer(QStringLiteral("127.0.0.1"), t.sim.daemonPort());
    REQUIRE(QTest::qWaitFor([&] { return parsed.count() >= 1 && remoteActionsEnabled(*t.w); },
                            scaledMs(20000)));
    exportLogsSaved(t);
}

TEST_CASE("a startup script that is no application list is refused in a box: no restart, nothing "
          "sent") {
    // One linked window serves every row. Each row clears the recording and hides its box, so rows
    // do not see each other's requests or messages.
    LinkedWindow t(fixtureText("groups.json"));
    QTemporaryDir files;
    const QString path = files.filePath("startup.json");
    struct Row {
        const char* name;
        QByteArray content;
        const char* reason;
    };
    // Elements are counted from one: "element 2" names the second entry, {"args": []}, which has
    // no name.
    const Row rows[] = {
        {"not JSON", "apps: motion", "it is not JSON ("},
        {"no \"apps\"", R"({"applications": [{"name": "motion"}]})",
         "it has no list under \"apps\""},
        {"\"apps\" not a list", R"({"apps": {"name": "motion"}})", "it has no list under \"apps\""},
        {"a list at the top", R"([{"name": "motion"}])", "it has no list under \"apps\""},
        {"an empty list", R"({"apps": []})", "its list under \"apps\" is empty"},
        {"an element without a name", R"({"apps": [{"name": "motion"}, {"args": []}]})",
         "element 2 of \"apps\" has no name"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        t.sim.daemon().clearRecording();
        // The same path is rewritten for each row, so the dialog always answers startup.json and
        // the box's prefix names it.
        write_bytes(path, r.content);
        FileDialogAnswers answers({path});
        t.trigger("actionWrite_startup_script");
        // Read at once after the trigger: the refusal must come before anything goes out.
        const QString box = errorBox(*t.w);
        CHECK(box.startsWith("Startup script not sent: startup.json: "));
        CHECK(box.contains(r.reason));
        // No restart cycle: the actions and the Connect button stay.
        CHECK(t.w->findChild<QAction*>("actionWrite_configuration")->isEnabled());
        CHECK(t.w->findChild<QPushButton*>("pb_connect")->isEnabled());
        // A request sent after it would have come after this one.
        t.trigger("actionRead_startup_script");
        REQUIRE(t.sim.daemon().waitForRequests(1));
        // Both counts are zero only if the refused write sent neither the list nor a restart
        // before the marker request.
        CHECK(requestsWith(t.sim, Cmd::SET_APPS_LIST) == 0);
        CHECK(requestsWith(t.sim, Cmd::APPS_RESTART) == 0);
        for (QMessageBox* b : t.w->findChildren<QMessageBox*>())
            b->hide();
    }
}

TEST_CASE("sending asks once, naming an empty project, and No sends nothing") {
    LinkedWindow t(fixtureText("every_kind.json"));
    // Nothing edited since the link-up's read: no question before emptying.
    t.trigger("actionCreatenew_config");
    REQUIRE(t.w->remoteStand()->devices().isEmpty());
    t.sim.daemon().clearRecording();
    {
        ModalAnswer confirm("Replace the configuration of the controller at 127.0.0.1 with an "
                            "EMPTY configuration (no devices, no axes)?",
                            "No");
        t.trigger("actionWrite_configuration");
        CHECK_ANSWERED(confirm);
    }
    // Answering No must also keep config.json from being written into the working folder, not only
    // from being sent.
    CHECK_FALSE(QFile::exists(t.work.filePath("config.json")));
    // A request sent after it would have come after this one.
    t.trigger("actionRead_startup_script");
    REQUIRE(t.sim.daemon().waitForRequests(1));
    CHECK(requestsWith(t.sim, Cmd::SET_CONFIG) == 0);
    // The daemon still holds the configuration it started with.
    CHECK(t.sim.daemonState().snapshot().config.value_or("") == fixtureText("every_kind.json"));
}

TEST_CASE("reading the controller's configuration over unsaved edits asks first") {
    LinkedWindow t(fixtureText("groups.json"));
    // The edit makes the held project differ from what was last read, which is what raises the
    // question.
    t.w->remoteStand()->setModelNumber("edited");
    const QByteArray edited = t.w->remoteStand()->exportConfig();
    t.sim.daemon().clearRecording();
    {
        ModalAnswer box("The configuration has changes that are not saved. Save them first?",
                        "Cancel");
        t.trigger("actionRead_configuration");
        CHECK_ANSWERED(box);
    }
    t.trigger("actionRead_startup_script");
    REQUIRE(t.sim.daemon().waitForRequests(1));
    // Cancel leaves both sides alone: no GET_CONFIG goes out, and the held project keeps the edit.
    CHECK(requestsWith(t.sim, Cmd::GET_CONFIG) == 0);
    CHECK(t.w->remoteStand()->exportConfig() == edited);

    // Made before Discard, so the parse of the read it lets through is counted.
    QSignalSpy parsed(t.w->remoteStand(), &RemoteStand::configFileParsingSuccess);
    {
        ModalAnswer box("The configuration has changes that are not saved. Save them first?",
                        "Discard");
        t.trigger("actionRead_configuration");
        CHECK_ANSWERED(box);
    }
    REQUIRE(QTest::qWaitFor([&] { return parsed.count() >= 1; }, scaledMs(10000)));
    CHECK(t.w->remoteStand()->exportConfig() != edited);
}

TEST_CASE("a configuration from the controller beyond the bounds is reported, not lost in "
          "silence") {
    // A valid document, padded past the largest frame the link reads.
    auto padded = [] {
        QByteArray config = fixtureText("groups.json").trimmed();
        config.chop(1);
        return config + ", \"padding\": \"" + QByteArray(int(FrameReassembler::MaxPayload), 'x') +
               "\"}";
    };
    // Builds a list of n empty device objects: devices(3) gives {"devices": [{},{},{}]}.
    auto devices = [](int n) {
        QByteArray doc = "{\"devices\": [";
        for (int i = 0; i < n; ++i)
            doc += i ? ",{}" : "{}";
        return doc + "]}";
    };
    struct Row {
        const char* what;
        std::function<QByteArray()> config;
        const char* starts;
        QString part;
    };
    // The second row uses MaxDevices + 1, so its message names 4097 devices against the 4096
    // accepted.
    const Row rows[] = {
        {"larger than a frame", padded, "The controller sent a reply of ",
         QString("bytes, more than the %1 bytes this program reads; nothing of it was taken")
             .arg(FrameReassembler::MaxPayload)},
        {"too many devices", [&] { return devices(ConfigBounds::MaxDevices + 1); },
         "Configuration not loaded: ",
         "the configuration has 4097 devices, more than the 4096 "
         "accepted"},
    };
    // The window is set up by hand because LinkedWindow demands a successful link-up parse, which
    // here must never come.
    for (const Row& r : rows) {
        CAPTURE(r.what);
        LockedConsole console;
        SimFixture sim;
        QTemporaryDir work;
        const QString savedFolder = QDir::currentPath();
        fresh_preferences();
        REQUIRE(QDir::setCurrent(work.path()));
        sim.daemonState().edit([&](sim::DaemonModel& m) { m.config = r.config(); });
        {
            // Kept in an inner block, so the window is destroyed before the working folder is
            // restored below.
            MainWindow w;
            QSignalSpy parsed(w.remoteStand(), &RemoteStand::configFileParsingSuccess);
            emit w.connectServer(QStringLiteral("127.0.0.1"), sim.daemonPort());
            // The box collects every error while it is open: a simulator
            // that takes seconds to build the reply is first reported as
            // not answering, which is true.
            const bool reported =
                QTest::qWaitFor([&] { return errorBox(w).contains(r.part); }, scaledMs(30000));
            const QString box = errorBox(w);
            CAPTURE(box.toStdString());
            CHECK(reported);
            const QStringList lines = box.split('\n');
            // The expected beginning is looked for on any line, since the box may already hold
            // other messages.
            CHECK(std::any_of(lines.begin(), lines.end(),
                              [&](const QString& line) { return line.startsWith(r.starts); }));
            // No parse means nothing of the refused configuration reached the project.
            CHECK(parsed.count() == 0);
            // The link goes on: the polls are answered.
            const int polls = sim.daemon().answeredPollCount();
            CHECK(QTest::qWaitFor([&] { return sim.daemon().answeredPollCount() > polls + 3; },
                                  scaledMs(10000)));
        }
        QDir::setCurrent(savedFolder);
    }
}
