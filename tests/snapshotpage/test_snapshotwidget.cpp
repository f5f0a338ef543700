// The snapshot dialog, offscreen, with the motion-server client on its
// worker thread linked to the simulated server: the log and progress per
// drive, the saved document, failures on the way and the dialog closing
// while its download waits for the server.
#include <doctest/doctest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "link/ScpiClient.h"
#include "model/util.h"
#include "ui/tools/snapshotwidget.h"
#include "support/locked_console.h"
#include "support/scpi_on_worker.h"
#include "support/sim_fixture.h"
#include "support/time_scale.h"

namespace {

const QByteArray kModel = R"({
    "idn": "Kestrum,Motion server simulator,SIM0001,5-16",
    "default_reply": "7",
    "devices": [
        {"name": "X1", "type": "mitsuservo_type_A", "params": {"PA01": "1000"}},
        {"name": "Y1", "type": "mitsuservo_type_B"},
        {"name": "X2", "type": "mitsuservo_type_A", "params": {"PA01": "2000"}}
    ]})";

// With no type A drive, nothing is queried and the bar never moves.
const QByteArray kNoTypeA = R"({
    "idn": "Kestrum,Motion server simulator,SIM0001,5-16",
    "devices": [{"name": "Y1", "type": "mitsuservo_type_B"}, {"name": "C", "type": "movrixcnc"}]})";

// Returned by the dialog's config callback and expected unchanged in the saved document.
const QJsonObject kConfig{{"loglevel", 2}, {"axes", QJsonArray()}};

// The dialog over a client that is linked to the simulator (devices > 0) or
// not connected at all (devices == 0). The dialog goes before the client.
struct SnapshotPage {
    // Members are built in declaration order, so w exists before the dialog takes w.client, and
    // the dialog, declared last, is destroyed first. The config callback throws configError
    // whenever it is set.
    explicit SnapshotPage(const QByteArray& model = kModel, size_t devices = 3)
        : sim(model), dialog(nullptr, w.client, [this] {
              if (!configError.empty())
                  throw std::runtime_error(configError);
              return kConfig;
          }) {
        // With zero devices the client is never opened and stays unconnected.
        if (devices > 0) {
            w.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
            // Waits until the client has built the model's device list; scaledMs stretches the
            // wait.
            REQUIRE(QTest::qWaitFor([&] { return w.client->devices().size() == devices; },
                                    scaledMs(20000)));
        }
        dialog.askSaveFileName = [this](QWidget*, const QString& caption, const QString& filter) {
            asked << caption + " | " + filter;
            return savePath;
        };
        // Records every value the bar takes, so a test can count how often it reached 100.
        QObject::connect(progress(), &QProgressBar::valueChanged,
                         [this](int v) { progressSeen.push_back(v); });
    }

    QTextEdit* log() { return dialog.findChild<QTextEdit*>("textEdit"); }
    QProgressBar* progress() { return dialog.findChild<QProgressBar*>("progressBar"); }
    QPushButton* save() { return dialog.findChild<QPushButton*>("save_snapshot"); }
    QPushButton* load() { return dialog.findChild<QPushButton*>("load_snapshot"); }
    QString text() { return log()->toPlainText(); }
    // Counts the parameter queries over the whole command transcript, whatever device they name.
    int queries() {
        int n = 0;
        for (const QByteArray& line : sim.command().transcript().allLines())
            n += line.contains(":PARAM? ");
        return n;
    }

    // Presses "Создать снимок" and waits until the run has ended: with an
    // error line, or with the save question (posted after the buttons).
    void run() {
        // asked must grow past its size before the click; otherwise an earlier save question would
        // end the wait at once.
        const int before = asked.size();
        save()->click();
        REQUIRE(QTest::qWaitFor(
            [&] {
                // The save button is enabled again only after the run has ended. Either a new save
                // question or an error line shows how it ended.
                return save()->isEnabled() && (asked.size() > before || text().contains("Error: "));
            },
            scaledMs(60000)));
    }

    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker w;
    std::string configError;
    QString savePath;
    QStringList asked;
    std::vector<int> progressSeen;
    SnapshotWidget dialog;
};

} // namespace

TEST_CASE("snapshot: drives downloaded, document shown and saved") {
    QTemporaryDir dir;
    SnapshotPage p;
    // Y1 is skipped by the download, so this held value must reach the saved file as it is.
    p.w.client->devices()[1].setParamValue("PA01", "held");
    p.savePath = dir.filePath("snap.json");
    p.run();

    const QString log = p.text();
    // The log's own lines come before the document, which follows this marker.
    const int done = log.indexOf("Done.\nResult:\n{");
    REQUIRE(done > 0);
    CHECK(log.left(done) == "Download parameters from device X1 1/3\n"
                            "Skip device without parameters Y1 2/3\n"
                            "Download parameters from device X2 3/3\n");
    CHECK(log.endsWith("}\n\nFile saved.\n"));
    // The bar runs to 100 once per drive.
    CHECK(std::count(p.progressSeen.begin(), p.progressSeen.end(), 100) == 2);
    CHECK(p.progress()->value() == 100);
    CHECK(p.asked == QStringList{"Save snapshot | Snapshot (*.json)"});

    QFile f(p.savePath);
    REQUIRE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    // done + 14 skips "Done.\nResult:\n" (6 + 8 characters), so the shown document must equal the
    // saved file byte for byte.
    CHECK(log.mid(done + 14, saved.size()) == QString::fromUtf8(saved));
    CHECK(saved.startsWith("{\n    \"config\": {\n        \"axes\": [\n        ],\n"));
    const QJsonObject doc = QJsonDocument::fromJson(saved).object();
    const QJsonArray devices = doc["devpar"].toObject()["devices"].toArray();
    REQUIRE(devices.size() == 3);
    const auto params = [&](int i) {
        return devices[i].toObject()["params"].toObject()["parameters"].toObject();
    };
    CHECK(params(0)["PA01"] == "1000");
    // PA02 is not in X1's model params, so it reads as default_reply "7".
    CHECK(params(0)["PA02"] == "7");
    CHECK(params(1) == QJsonObject{{"PA01", "held"}});
    CHECK(params(2)["PA01"] == "2000");
    CHECK(devices[1].toObject()["type"] == "mitsuservo_type_B");
    CHECK(doc["config"].toObject() == kConfig);
    // The live drives hold what was read.
    CHECK(p.w.client->devices()[2].getParamValue("PA01") == "2000");

    SUBCASE("a second snapshot starts from an empty log and progress 0") {
        // Calling the handler directly shows its state at the start: log cleared, bar at 0, and
        // both buttons off while the run goes on.
        p.dialog.on_save_snapshot_clicked();
        CHECK(p.text().isEmpty());
        CHECK(p.progress()->value() == 0);
        CHECK_FALSE(p.save()->isEnabled());
        CHECK_FALSE(p.load()->isEnabled());
    }
}

TEST_CASE("snapshot: no drive with a table, and no devices at all") {
    SUBCASE("only skip lines, the bar stays at 0") {
        SnapshotPage p(kNoTypeA, 2);
        p.run();
        CHECK(p.text().startsWith("Skip device without parameters Y1 1/2\n"
                                  "Skip device without parameters C 2/2\n"
                                  "Done.\nResult:\n{"));
        // No query is sent, so the bar keeps its starting value of 0.
        CHECK(p.progress()->value() == 0);
        CHECK(p.queries() == 0);
        // The document is still offered for saving once.
        CHECK(p.asked.size() == 1);
    }
    SUBCASE("not connected: config and an empty device list") {
        // Not connected: the document holds only the config and an empty device list.
        SnapshotPage p(kModel, 0);
        p.run();
        CHECK(p.text().startsWith("Done.\nResult:\n{"));
        CHECK(p.text().contains("\"devpar\": {\n        \"devices\": [\n        ]\n    }"));
        CHECK(p.text().contains("\"loglevel\": 2"));
    }
}

TEST_CASE("snapshot: a failing download ends with an error line and offers no save") {
    struct Row {
        const char* name;
        std::function<void(sim::Faults&)> fault;
    };
    // The third query of the first drive fails.
    const Row rows[] = {
        {"the server stalls",
         [](sim::Faults& f) { f.silent.setPattern("^DEV0:PARAM\\? \"PA03\""); }},
        {"the link drops",
         [](sim::Faults& f) { f.closeMidReply.setPattern("^DEV0:PARAM\\? \"PA03\""); }},
    };
    for (const Row& row : rows) {
        const std::string shown = row.name;
        CAPTURE(shown);
        SnapshotPage p;
        p.sim.command().changeFaults(row.fault);
        // The path is never used, since no save question is asked after an error.
        p.savePath = "/nonexistent/never.json";
        p.run();
        const QString text = p.text();
        CHECK(text.startsWith("Download parameters from device X1 1/3\nError: "));
        CHECK(text.contains("PA03"));
        CHECK_FALSE(text.contains("Done."));
        // Three queries, PA01 to PA03, and none after the failing one.
        CHECK(p.queries() == 3);
        CHECK(p.asked.isEmpty());
        // After an error the load button is enabled again.
        CHECK(p.load()->isEnabled());
    }
}

TEST_CASE("snapshot: a project that cannot be written starts nothing") {
    SnapshotPage p;
    // Makes the config callback throw, so the click ends before any download starts.
    p.configError = "CNC driver is expired";
    p.log()->setPlainText("old");
    p.save()->click();
    // The old text is replaced by the error message alone.
    CHECK(p.text() == "CNC driver is expired\n");
    CHECK(p.save()->isEnabled());
    // Gives any download that had started time to send a query, so that zero queries means none
    // started.
    QTest::qWait(100);
    CHECK(p.queries() == 0);
    CHECK(p.asked.isEmpty());
}

TEST_CASE("snapshot: save cancelled, file that cannot be opened or written") {
    struct Row {
        const char* name;
        QString path;
        const char* last; // the log's last line
    };
    const Row rows[] = {
        {"cancelled", "", "}"},
        {"folder missing", "/nonexistent/dir/snap.json", "Error: cannot open file."},
        {"disk full", "/dev/full", "Error: cannot write file."},
    };
    for (const Row& row : rows) {
        const std::string shown = row.name;
        CAPTURE(shown);
        SnapshotPage p(kModel, 0);
        p.savePath = row.path;
        p.run();
        CHECK(p.text().split('\n', Qt::SkipEmptyParts).last() == row.last);
    }
}

TEST_CASE("snapshot: load leaves an empty log, progress 0 and the buttons off") {
    SnapshotPage p(kModel, 0);
    p.run();
    p.load()->click();
    CHECK(p.text().isEmpty());
    CHECK(p.progress()->value() == 0);
    CHECK_FALSE(p.save()->isEnabled());
    CHECK_FALSE(p.load()->isEnabled());
    // The load handler writes its own name to the console exactly once per click.
    CHECK(p.console.count("SnapshotWidget::on_load_snapshot_clicked") == 1);
}

TEST_CASE("snapshot: the dialog closes at once while its query is held, and its download stops "
          "after that query") {
    LockedConsole console;
    SimFixture sim(kModel);
    ScpiOnWorker w;
    w.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
    REQUIRE(QTest::qWaitFor([&] { return w.client->devices().size() == 3; }, scaledMs(20000)));
    // Only the release ends the held query: the link's own wait is out of reach.
    ScpiClient::Waits waits = w.client->waits();
    // Ten times hangMs puts the client's own reply wait beyond the test's reach, so only
    // releaseHeld ends the held query.
    waits.queryByte = std::chrono::milliseconds(10 * hangMs());
    w.client->setWaits(waits);
    const auto queries = [&] {
        int n = 0;
        for (const QByteArray& line : sim.command().transcript().allLines())
            n += line.contains(":PARAM? ");
        return n;
    };
    // The server holds its reply to X1's PA03 query instead of sending it.
    sim.command().changeFaults(
        [](sim::Faults& f) { f.holdOnly.setPattern(R"(^DEV0:PARAM\? "PA03"$)"); });

    auto* dialog = new SnapshotWidget(nullptr, w.client, [] { return kConfig; });
    bool asked = false;
    dialog->askSaveFileName = [&](QWidget*, const QString&, const QString&) {
        asked = true;
        return QString();
    };
    dialog->show();
    dialog->findChild<QPushButton*>("save_snapshot")->click();
    // Both checks must pass before the close: the query is held and the dialog is still
    // downloading.
    REQUIRE(sim.command().waitForHeld(1));
    REQUIRE(dialog->downloading());

    // A close that waited for the held query would be freed by this watchdog
    // alone, which then says so.
    std::atomic<bool> closed{false};
    std::atomic<bool> freedByWatchdog{false};
    std::thread watchdog([&] {
        for (int ms = 0; ms < scaledMs(10000) && !closed; ++ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!closed) {
            freedByWatchdog = true;
            sim.command().releaseHeld();
        }
    });
    dialog->close();
    CHECK_FALSE(dialog->isVisible());
    CHECK_FALSE(dialog->downloading());
    delete dialog;
    closed = true;
    watchdog.join();
    CHECK_FALSE(freedByWatchdog.load());
    // The reply is still held after the dialog is gone, so the close did not wait for it.
    CHECK(sim.command().heldReplies() == 1);

    // Released afterwards: the download asks nothing more, and the client's
    // job thread is free for the next request.
    sim.command().releaseHeld();
    QObject asker;
    bool next = false;
    // A trivial job on the client; an ok outcome shows the job thread was not left blocked by the
    // abandoned download.
    w.client->ask<int>(
        &asker, [](const request::Ticket&) { return 1; },
        [&](const request::Outcome<int>& outcome) { next = outcome.ok(); });
    REQUIRE(QTest::qWaitFor([&] { return next; }, hangMs()));
    // After the release, the count stays at X1's three queries.
    CHECK(queries() == 3);
    // The dialog was gone before the download could finish, so no save question came.
    CHECK_FALSE(asked);
}
