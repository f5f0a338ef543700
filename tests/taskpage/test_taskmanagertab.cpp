// The "System tasks" page, offscreen: a daemon channel on its worker thread
// linked to the simulated daemon (whose line ports the page dials when the
// link comes up), list and state updates handed to the page by the test as
// the window's connections would, and the page's own controls.
#include <doctest/doctest.h>

#include <memory>

#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest/QTest>

#include <QTranslator>

#include "link/ScpiClient.h"
#include "ui/tools/snapshotwidget.h"
#include "support/locked_console.h"
#include "support/sim_fixture.h"
#include "support/stand_on_worker.h"
#include "ui/tools/taskmanagertab.h"
#include "support/context_translator.h"
#include "support/time_scale.h"

namespace {

// Copies the listed files into the QVector the daemon model keeps.
sim::DaemonApp app(const char* name, std::vector<sim::DaemonLinkedFile> linked = {}) {
    sim::DaemonApp a;
    a.name = name;
    a.linked = QVector<sim::DaemonLinkedFile>(linked.begin(), linked.end());
    return a;
}

// The name is left empty; each addError call adds one to the error count that column 4 shows, as
// the checks of 2 and 3 errors below rely on.
AppInfo info(quint32 pid, quint64 uptime, bool active, int errors = 0) {
    AppInfo a("", pid, uptime, active);
    for (int i = 0; i < errors; ++i)
        a.addError(1);
    return a;
}

// Each page starts with a daemon of the given version and three tasks: motion with an editable and
// a read-only file, io with one editable file, web with none.
struct TaskPage {
    explicit TaskPage(const QByteArray& apiVersion = "120") {
        sim.daemonState().edit([&](sim::DaemonModel& m) {
            m.apiVersion = apiVersion;
            m.apps = {app("motion", {{true, "motion.conf", "/etc/motion.conf", "a=1\n"},
                                     {false, "motion.log", "/var/log/motion.log", ""}}),
                      app("io", {{true, "io.conf", "/etc/io.conf", ""}}), app("web")};
        });
    }

    QTableWidget* table() { return tab.findChild<QTableWidget*>("tw_tasks"); }
    QTextEdit* logedit() { return tab.findChild<QTextEdit*>("logedit"); }
    QTabWidget* pages() { return tab.findChild<QTabWidget*>("linked_tabs"); }
    QPushButton* button(const char* name) { return tab.findChild<QPushButton*>(name); }
    QString text(int row, int col) {
        auto* item = table()->item(row, col);
        return item ? item->text() : "<none>";
    }
    QStringList pageTitles() {
        QStringList t;
        for (int i = 0; i < pages()->count(); ++i)
            t << pages()->tabText(i);
        return t;
    }
    // Counts the line over every connection of the primary port: after a second link-up it
    // includes both, as the count of 6 below shows.
    int lineRequests(const QByteArray& line) { return sim.taskManager().transcript().count(line); }

    // Opens the daemon link on the worker; the page dials its line ports itself when the link
    // comes up, so the test only waits for the line to connect.
    void linkUp() {
        w.open(sim.daemonPort());
        REQUIRE(QTest::qWaitFor([&] { return tab.lineConnected(); }, scaledMs(20000)));
    }
    // Waits until the page has seen the link go down and dropped its line.
    void linkDown() {
        w.close();
        REQUIRE(QTest::qWaitFor([&] { return !tab.lineConnected(); }, scaledMs(20000)));
    }
    // Names in the order of the daemon model's tasks.
    void listThree() { tab.updateAppsList({"motion", "io", "web"}); }
    // Runs the event loop until every request of the line has been answered.
    void settle() {
        REQUIRE(QTest::qWaitFor([&] { return !tab.lineBusy(); }, scaledMs(20000)));
    }

    // Order matters: tab's initializer reads w.stand and sim's ports, so it is built last and
    // destroyed first, before the link and the simulated daemon go away.
    LockedConsole console;
    SimFixture sim;
    StandOnWorker w;
    // A generous reply time-out: a loaded machine must not fail a reply.
    TaskManagerTab tab{nullptr, w.stand, sim.taskPort(), sim.taskFallbackPort(),
                       std::chrono::milliseconds(scaledMs(15000))};
};

} // namespace

// State updates apply by position onto rows that a list created; with no list there are no rows to
// change.
TEST_CASE("task page: list and state updates") {
    TaskPage p;

    // Before any list, state updates change nothing.
    p.tab.updateAppsInfo({info(1, 1, true)});
    CHECK(p.table()->rowCount() == 0);

    p.listThree();
    REQUIRE(p.table()->rowCount() == 3);
    // A fresh row shows Stopped, an empty pid, uptime and error count, and a name cell that can be
    // selected but not edited.
    for (int row = 0; row < 3; ++row) {
        CAPTURE(row);
        CHECK(p.text(row, 1) == "Stopped");
        CHECK(p.text(row, 2).isEmpty());
        CHECK(p.text(row, 3).isEmpty());
        CHECK(p.text(row, 4).isEmpty());
        CHECK(p.table()->item(row, 0)->flags() == (Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    }
    CHECK(p.text(1, 0) == "io");

    // Row 0: 90061 s is 86400 + 3600 + 60 + 1, shown as 001:01:01:01 for one day, hour, minute and
    // second. Row 1 is passed as inactive, so its pid and uptime stay blank while its error count
    // 3 still shows.
    p.tab.updateAppsInfo({info(4242, 90061, true, 2), info(77, 5, false, 3), info(1, 1, true)});
    CHECK(p.text(0, 1) == "Running");
    CHECK(p.text(0, 2) == "4242");
    CHECK(p.text(0, 3) == "001:01:01:01");
    CHECK(p.text(0, 4) == "2");
    CHECK(p.text(1, 1) == "Stopped");
    CHECK(p.text(1, 2).isEmpty());
    CHECK(p.text(1, 3).isEmpty());
    CHECK(p.text(1, 4) == "3");
    // The first state update on filled rows fits the columns and records that in this flag.
    CHECK(p.tab.appsColumnsAutoResized);

    // One Stop and one Start button of width 100 per row, placed once.
    QWidget* firstStop = p.table()->cellWidget(0, 5);
    // Start is pinned to 100 by its minimum and maximum width; Stop is checked by its actual
    // width.
    for (int row = 0; row < 3; ++row) {
        CAPTURE(row);
        auto* stop = qobject_cast<QPushButton*>(p.table()->cellWidget(row, 5));
        auto* start = qobject_cast<QPushButton*>(p.table()->cellWidget(row, 6));
        REQUIRE(stop);
        REQUIRE(start);
        CHECK(stop->text() == "Stop");
        CHECK(start->text() == "Start");
        CHECK(stop->width() == 100);
        CHECK(start->minimumWidth() == 100);
        CHECK(start->maximumWidth() == 100);
    }

    // Four entries for three rows: the fourth is dropped. One entry then changes only row 0, rows
    // 1 and 2 keep pids 8 and 7, and row 0 keeps the same Stop button object.
    SUBCASE("entries without a row are ignored, rows without an entry keep their texts") {
        p.tab.updateAppsInfo(
            {info(9, 1, true), info(8, 1, true), info(7, 1, true), info(6, 1, true)});
        CHECK(p.text(2, 2) == "7");
        CHECK(p.table()->rowCount() == 3);
        p.tab.updateAppsInfo({info(5, 1, true)});
        CHECK(p.text(0, 2) == "5");
        CHECK(p.text(1, 2) == "8");
        CHECK(p.table()->cellWidget(0, 5) == firstStop);
    }
    // A four-name list returns row 0 to Stopped with empty texts, but buttons stay where they were
    // placed and the added row 3 gets none, even after a state update.
    SUBCASE("a new list resets the states and keeps the buttons") {
        p.tab.updateAppsList({"motion", "io", "web", "extra"});
        CHECK(p.text(0, 1) == "Stopped");
        CHECK(p.text(0, 2).isEmpty());
        CHECK(p.text(0, 4).isEmpty());
        CHECK(p.table()->cellWidget(0, 5) == firstStop);
        p.tab.updateAppsInfo(
            {info(1, 1, true), info(1, 1, true), info(1, 1, true), info(1, 1, true)});
        CHECK(p.table()->cellWidget(3, 5) == nullptr);
    }
}

// The action buttons wait for the line; once the link is up the page reads version 120 and enables
// them.
TEST_CASE("task page: link up and down, buttons placed again and linked files of task 0") {
    TaskPage p;
    CHECK_FALSE(p.button("pb_start")->isEnabled());
    p.linkUp();
    CHECK(p.tab.orbisd_api_version() == 120);
    for (const char* name : {"pb_start", "pb_stop", "pb_restart", "pb_logs"})
        CHECK(p.button(name)->isEnabled());

    p.listThree();
    p.tab.updateAppsInfo({info(1, 1, true), info(2, 1, true), info(3, 1, true)});
    p.settle();
    // Once per row placed, always task 0's list.
    CHECK(p.lineRequests("linkeds_b64 0") == 3);
    CHECK(p.lineRequests("linkeds_b64 1") == 0);
    // The pages are the output page, then one per linked file of task 0 in the daemon's order.
    CHECK(p.pageTitles() == QStringList{"stdout", "motion.conf", "motion.log"});
    REQUIRE(p.tab.linked_files().size() == 2);
    // The editable flag of motion.conf arrives as the edited field.
    CHECK(p.tab.linked_files()[0].edited);
    CHECK(p.tab.linked_files()[1].path == "/var/log/motion.log");
    QWidget* stopBefore = p.table()->cellWidget(0, 5);

    // Going down disables the buttons but leaves the table as it was and prints no disconnect
    // error.
    p.linkDown();
    CHECK_FALSE(p.button("pb_start")->isEnabled());
    CHECK(p.text(0, 0) == "motion"); // the table stays as it was
    CHECK(p.console.count("Error disconnecting socket") == 0);

    // Connect again: the window clears the fit flag on Connect.
    p.tab.appsColumnsAutoResized = false;
    // The second link-up dials the primary port again, and the next state update places fresh
    // buttons and asks for task 0's list once per row, three more times.
    p.linkUp();
    p.tab.updateAppsInfo({info(1, 1, true), info(2, 1, true), info(3, 1, true)});
    p.settle();
    CHECK(p.tab.appsColumnsAutoResized);
    CHECK(p.table()->cellWidget(0, 5) != stopBefore);
    CHECK(p.sim.taskManager().transcript().connectionCount() == 2);
    CHECK(p.lineRequests("linkeds_b64 0") == 6);
}

// The fetch on selection depends on the daemon version: 99 does nothing, 100 already clears the
// output and asks for the selected row's linked files, and clearing the selection only empties the
// output view.
TEST_CASE("task page: selecting a task") {
    struct Row {
        const char* name;
        QByteArray version;
        int select;       // row to make current (after row 2 was current)
        bool cleared;     // the output view was emptied
        QByteArray fetch; // linked-file request expected, empty for none
    };
    const Row rows[] = {
        {"version below 100 changes nothing", "99", 1, false, ""},
        {"version 100 clears and fetches", "100", 1, true, "linkeds_b64 1"},
        {"cleared selection only clears", "120", -1, true, ""},
    };
    for (const Row& row : rows) {
        const std::string shown = row.name;
        CAPTURE(shown);
        TaskPage p(row.version);
        p.linkUp();
        p.listThree();
        p.tab.updateAppsInfo({info(1, 1, true), info(2, 1, true), info(3, 1, true)});
        // Row 2 is made current and its requests settled first, so the count taken next sees only
        // what the second selection sends.
        p.table()->setCurrentCell(2, 0);
        p.settle();
        const int before = p.sim.taskManager().transcript().lines(0).size();
        p.logedit()->setPlainText("old output");

        // A row of -1 is paired with a column of -1 to clear the current cell.
        p.table()->setCurrentCell(row.select, row.select < 0 ? -1 : 0);
        p.settle();
        CHECK(p.logedit()->toPlainText().isEmpty() == row.cleared);
        const auto lines = p.sim.taskManager().transcript().lines(0);
        if (row.fetch.isEmpty())
            CHECK(lines.size() == before);
        else
            CHECK(lines.mid(before) == QVector<QByteArray>{row.fetch});
    }
}

// With version 120 but no output entries yet, selecting row 1 empties the view and asks the daemon
// for nothing.
TEST_CASE("task page: a row with no output entry only clears the view") {
    TaskPage p;
    p.linkUp();
    p.listThree(); // no state update yet: no output entries
    p.logedit()->setPlainText("old output");
    p.table()->setCurrentCell(1, 0);
    p.settle();
    CHECK(p.logedit()->toPlainText().isEmpty());
    CHECK(p.lineRequests("linkeds_b64 1") == 0);
}

TEST_CASE("task page: linked-file pages follow the fetched list") {
    TaskPage p;
    p.linkUp();
    // Asking directly fills the pages from task 0's list; the file pages stay empty since only the
    // list is fetched.
    p.tab.update_linked_files_for_task(0);
    p.settle();
    CHECK(p.pageTitles() == QStringList{"stdout", "motion.conf", "motion.log"});
    auto* page = qobject_cast<QTextEdit*>(p.pages()->widget(1));
    REQUIRE(page);
    CHECK(page->toPlainText().isEmpty()); // file texts are not fetched

    // Task 1's list replaces the pages, leaving stdout and its single file.
    p.tab.update_linked_files_for_task(1);

    p.settle();
    CHECK(p.pageTitles() == QStringList{"stdout", "io.conf"});
    CHECK(p.tab.linked_files().size() == 1);

    SUBCASE("a fetch that fails keeps the previous list and pages") {
        // The pattern is anchored at both ends, so only the request for task 2 is cut off.
        p.sim.taskManager().changeFaults(
            [](sim::Faults& f) { f.closeMidReply.setPattern("^linkeds_b64 2$"); });
        p.tab.update_linked_files_for_task(2);
        p.settle();
        CHECK(p.pageTitles() == QStringList{"stdout", "io.conf"});
        CHECK(p.tab.linked_files().size() == 1);
        // A failed fetch is reported on the same parse-error line as a list that does not parse.
        CHECK(p.console.count("linked_files parse error:") == 1);
    }
    SUBCASE("a list that does not parse leaves only the output page") {
        // The program's JSON dialect has no escapes: an escaped quote breaks it.
        p.sim.daemonState().edit([](sim::DaemonModel& m) {
            m.apps[2].linked = {{true, "a\"b", "/x", ""}};
        });
        p.tab.update_linked_files_for_task(2);
        p.settle();
        CHECK(p.pageTitles() == QStringList{"stdout"});
        CHECK(p.tab.linked_files().empty());
        CHECK(p.console.count("linked_files parse error:") == 1);
        // The console also shows the rejected text, which starts with the list's opening.
        CHECK(p.console.count("TEXT: [{") == 1);
    }
}

// All three tasks start stopped; column 6 holds a row's Start button and column 5 its Stop button.
TEST_CASE("task page: per-task and all-task controls") {
    TaskPage p;
    p.linkUp();
    p.listThree();
    p.tab.updateAppsInfo({info(0, 0, false), info(0, 0, false), info(0, 0, false)});

    qobject_cast<QPushButton*>(p.table()->cellWidget(1, 6))->click();
    p.settle();
    CHECK(p.sim.daemonState().snapshot().apps[1].running);
    qobject_cast<QPushButton*>(p.table()->cellWidget(1, 5))->click();
    p.settle();
    CHECK_FALSE(p.sim.daemonState().snapshot().apps[1].running);

    // The window's part comes before the daemon command.
    std::vector<std::string> order;
    // The restart and logs buttons and the startup-script action, fired in turn, must together
    // emit exactly these five signals in this order, and the action also sets its flag.
    QObject::connect(&p.tab, &TaskManagerTab::restartCycleRequested,
                     [&] { order.push_back("cycle"); });
    QObject::connect(&p.tab, &TaskManagerTab::restartApps, [&] { order.push_back("restart"); });
    QObject::connect(&p.tab, &TaskManagerTab::remoteControlsEnabledRequested,
                     [&](bool on) { order.push_back(on ? "remote on" : "remote off"); });
    QObject::connect(&p.tab, &TaskManagerTab::getAppLogs, [&] { order.push_back("logs"); });
    QObject::connect(&p.tab, &TaskManagerTab::getAppsList, [&] { order.push_back("list"); });
    p.button("pb_restart")->click();
    p.button("pb_logs")->click();
    p.tab.on_actionReadStartupScript();
    CHECK(order == std::vector<std::string>{"cycle", "restart", "remote off", "logs", "list"});
    CHECK(p.tab.actionReadAppsListTriggered);

    // "Start" reaches the daemon link on its thread.
    p.button("pb_start")->click();
    // Start goes through the link's worker thread, so the test polls the daemon model until every
    // task runs.
    REQUIRE(QTest::qWaitFor(
        [&] {
            const auto apps = p.sim.daemonState().snapshot().apps;
            return std::all_of(apps.begin(), apps.end(), [](const auto& a) { return a.running; });
        },
        scaledMs(20000)));

    // The startup text goes out and comes back whole.
    const std::string text(3000, 'z');
    std::vector<std::pair<bool, std::string>> answers;
    // Records whether each outcome succeeded, and its value.
    const auto keep = [&](const request::Outcome<std::string>& o) {
        answers.emplace_back(o.ok(), o.get());
    };
    // Both requests are queued on the line and answered in order: the set returns an empty string,
    // the get the 3000 bytes just set.
    p.tab.ask_line(
        &p.tab,
        [&text](TaskManagerClient& line) {
            line.set_apps_config(text);
            return std::string();
        },
        keep);
    p.tab.ask_line(
        &p.tab, [](TaskManagerClient& line) { return line.get_apps_config(); }, keep);
    p.settle();
    REQUIRE(answers.size() == 2);
    CHECK(answers[0].first);
    CHECK(answers[1] == std::make_pair(true, text));
}

// Without a link, the Start and Stop buttons of row 0 print one failure line each, no list is
// fetched, and the version stays 50.
TEST_CASE("task page: per-task buttons while the line is down print their failures") {
    TaskPage p;
    p.listThree();
    p.tab.updateAppsInfo({info(0, 0, false), info(0, 0, false), info(0, 0, false)});
    qobject_cast<QPushButton*>(p.table()->cellWidget(0, 6))->click();
    qobject_cast<QPushButton*>(p.table()->cellWidget(0, 5))->click();
    p.settle();
    CHECK(p.console.count("Error sending command") == 1);
    CHECK(p.console.count("Error writing to socket") == 1);
    CHECK(p.lineRequests("linkeds_b64 0") == 0);
    CHECK(p.tab.orbisd_api_version() == 50);
}

// The checks expect every text as its class name, a bar and the source text, so a text looked up
// under another context would show in them.
TEST_CASE("task page and snapshot dialog: texts are looked up under their class") {
    TaskPage p;
    p.listThree();
    p.tab.updateAppsInfo({info(1, 1, true), info(0, 0, false), info(0, 0, false)});
    ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // update_config and a second state update set the page's texts again while the translator is
    // installed; the snapshot dialog is built while it is installed too.
    p.tab.update_config();
    p.tab.updateAppsInfo({info(1, 1, true), info(0, 0, false), info(0, 0, false)});
    ScpiClient client;
    SnapshotWidget snapshot(nullptr, &client, [] { return QJsonObject(); });
    // Texts set while the translator was installed stay after it is removed.
    QCoreApplication::removeTranslator(&translator);

    CHECK(p.table()->horizontalHeaderItem(0)->text() == "TaskManagerTab|Task");
    CHECK(p.table()->horizontalHeaderItem(6)->text() == "TaskManagerTab|Start/Restart");
    CHECK(p.button("pb_logs")->text() == "TaskManagerTab|Export logs");
    CHECK(p.text(0, 1) == "TaskManagerTab|Running");
    CHECK(p.text(1, 1) == "TaskManagerTab|Stopped");
    CHECK(snapshot.windowTitle() == "SnapshotWidget|Мастер снимков состояния");
    CHECK(snapshot.findChild<QPushButton*>("save_snapshot")->text() ==
          "SnapshotWidget|Создать снимок");
}

TEST_CASE("task page: an open waiting on the primary port is interrupted and dials no other") {
    // The primary port takes the connection and never answers the version:
    // the page's end, or the daemon link going down, must not go on to the
    // fallback port and wait there a whole time-out.
    enum End { PageEnds, LinkDown };
    struct Row {
        const char* name;
        End end;
    };
    const Row rows[] = {{"the page ends", PageEnds}, {"the daemon link goes down", LinkDown}};
    for (const Row& r : rows) {
        CAPTURE(r.name);
        LockedConsole console;
        SimFixture sim;
        StandOnWorker w;
        // The primary port accepts the connection and then never answers the version request.
        sim.taskManager().changeFaults(
            [](sim::Faults& f) { f.silent = QRegularExpression("^api_version$"); });
        // The page is held by pointer so that the first row can destroy it while its open still
        // waits.
        auto tab = std::make_unique<TaskManagerTab>(nullptr, w.stand, sim.taskPort(),
                                                    sim.taskFallbackPort(),
                                                    std::chrono::milliseconds(hangMs()));
        w.open(sim.daemonPort());
        // The link's news reaches the page through this thread's event loop.
        REQUIRE(QTest::qWaitFor(
            [&] { return sim.taskManager().transcript().count("api_version") > 0; }, hangMs()));
        if (r.end == PageEnds) {
            // Destroys the page while its open waits on the primary port.
            tab.reset();
        } else {
            w.close();
            // The line stops being busy once the open gives up, and it never connected.
            REQUIRE(QTest::qWaitFor([&] { return !tab->lineBusy(); }, hangMs()));
            CHECK_FALSE(tab->lineConnected());
        }
        // Neither ending may lead to a dial of the fallback port.
        CHECK(sim.taskManagerFallback().transcript().connectionCount() == 0);
    }
}
