// The Telemetry page against a client connected to the simulator.
#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>

#include "support/locked_console.h"
#include "ui/telemetry/telemetrymonitortab.h"
#include "ui/telemetry/telemetrywidget.h"
#include "telemetry_fixture.h"
#include "support/time_scale.h"

namespace {

QWidget* child(QWidget* page, const char* name) {
    return page->findChild<QWidget*>(name);
}

// Counts the items in a row container's layout; a container without a layout counts as empty
// instead of failing.
int row_count(QWidget* page, const char* container) {
    QLayout* l = child(page, container)->layout();
    return l ? l->count() : 0;
}

// Runs now the deletions that deleteLater has scheduled, which would otherwise wait for the event
// loop.
void delete_scheduled() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives one entry per text block of the log view, that is one per line; an empty message yields an
// empty entry.
QStringList log_lines(QWidget* page) {
    auto* view = page->findChild<QPlainTextEdit*>("message_bus_view");
    QStringList lines;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

} // namespace

TEST_CASE("page: the group row appears from API version 516 on") {
    for (int version : {515, 516}) {
        CAPTURE(version);
        LockedConsole quiet;
        LiveFixture f;
        // The version minus 500 becomes the last field: 515 gives 5-15 and 516 gives 5-16.
        f.sim.model().setIdn(QString("K,Sim,1,5-%1").arg(version - 500));
        TelemetryMonitorTab page(nullptr, &f.client());
        REQUIRE(f.connect());
        LiveFixture::settle();
        // The default simulator model has 8 devices, 5 axes and one group, each with one tile and
        // one layout row.
        CHECK(page.device_tiles().size() == 8);
        CHECK(page.axis_tiles().size() == 5);
        CHECK(row_count(&page, "devices_monitor_widget") == 8);
        CHECK(row_count(&page, "axes_monitor_widget") == 5);
        // Only version 516 shows the groups label, row and tile.
        const bool groups = version > 515;
        CHECK(child(&page, "groups_lbl")->isVisibleTo(&page) == groups);
        CHECK(child(&page, "groups_monitor_widget")->isVisibleTo(&page) == groups);
        CHECK(page.group_tiles().size() == (groups ? 1u : 0u));
        CHECK(row_count(&page, "groups_monitor_widget") == (groups ? 1 : 0));
        if (groups) {
            TelemetryGroupWidget* g = page.group_tiles()[0];
            // The XY group's tile shows Unknown in row 0 and its name in row 1, on a green
            // background, with an enabled Correction table button in row 2.
            CHECK(cell(g, 0, 1) == "Unknown");
            CHECK(cell(g, 1, 1) == "XY");
            CHECK(background(g) == QColor(6, 200, 37));
            auto* correction = qobject_cast<QPushButton*>(cell_widget(g, 2, 0));
            REQUIRE(correction);
            CHECK(correction->text() == "Correction table");
            CHECK(correction->isEnabled());
        }
    }
}

TEST_CASE("page: selecting it twice leaves one tile per item, and only the new tiles follow") {
    LockedConsole quiet;
    LiveFixture f;
    TelemetryMonitorTab page(nullptr, &f.client());
    REQUIRE(f.connect());
    LiveFixture::settle();
    // Clears deletions left over from building the page, so that the QPointers below track only
    // the tiles of the selections.
    delete_scheduled();

    // The first selection's tiles are kept as weak pointers; the second selection replaces them.
    page.tab_selected_event();
    std::vector<QPointer<TelemetryDeviceWidget>> first;
    for (TelemetryDeviceWidget* t : page.device_tiles())
        first.emplace_back(t);
    page.tab_selected_event();
    // There is still one tile and one layout row per item, not twice as many.
    REQUIRE(page.device_tiles().size() == 8);
    CHECK(row_count(&page, "devices_monitor_widget") == 8);
    CHECK(row_count(&page, "axes_monitor_widget") == 5);
    CHECK(row_count(&page, "groups_monitor_widget") == 1);

    // The old tiles still exist until the deletions run; they must no longer
    // follow their devices by then.
    REQUIRE(first[6]);
    // The refusal of device 6 reaches only the new tile; the old tile keeps the Connected it had.
    f.client().devices()[6].update_status(DeviceStatus::Refuse);
    CHECK(cell(page.device_tiles()[6], 2, 1) == "Not connected");
    CHECK(cell(first[6], 2, 1) == "Connected");

    // Once the deletions have run, every old tile is gone and the page holds only the 8 new device
    // tiles and 5 new axis tiles.
    delete_scheduled();
    for (const QPointer<TelemetryDeviceWidget>& t : first)
        CHECK(t.isNull());
    CHECK(page.findChildren<TelemetryDeviceWidget*>().size() == 8);
    CHECK(page.findChildren<TelemetryAxisWidget*>().size() == 5);
}

TEST_CASE("page: a disconnect empties the rows and keeps the labels") {
    LockedConsole quiet;
    LiveFixture f;
    TelemetryMonitorTab page(nullptr, &f.client());
    REQUIRE(f.connect());
    LiveFixture::settle();
    REQUIRE(page.device_tiles().size() == 8);

    f.w.close();
    REQUIRE(f.w.ev.waitFor("lost"));
    LiveFixture::settle();
    // After the loss is handled, every tile list and row is empty, while the four section labels
    // stay visible.
    CHECK(page.device_tiles().empty());
    CHECK(page.axis_tiles().empty());
    CHECK(page.group_tiles().empty());
    for (const char* row :
         {"devices_monitor_widget", "axes_monitor_widget", "groups_monitor_widget"})
        CHECK(row_count(&page, row) == 0);
    for (const char* label : {"label", "label_2", "groups_lbl", "label_3"})
        CHECK(child(&page, label)->isVisibleTo(&page));

    // Selected while disconnected: the rows stay empty.
    page.tab_selected_event();
    CHECK(page.device_tiles().empty());
    // The selection made while disconnected logs this line exactly once.
    CHECK(quiet.count("TelemetryMonitorTab::update_info : not connected") == 1);
}

TEST_CASE("page: the message log takes server messages as plain text across reconnections") {
    LockedConsole quiet;
    LiveFixture f;
    TelemetryMonitorTab page(nullptr, &f.client());
    REQUIRE(f.connect());
    // Pushes wait for the client's subscription to the channel, so that they reach a subscriber.
    REQUIRE(f.sim.notification().waitForSubscription("NOT:SYST:MSGCHAN"));
    // The channel prefix and one space are stripped. Runs of spaces, tags and entities are shown
    // as written, and a bare prefix gives an empty line.
    f.sim.notification().pushTo("NOT:SYST:MSGCHAN", "NOT:SYST:MSGCHAN axis  X   ready");
    f.sim.notification().pushTo("NOT:SYST:MSGCHAN", "NOT:SYST:MSGCHAN <b>bold</b> &lt <br>");
    f.sim.notification().pushTo("NOT:SYST:MSGCHAN", "NOT:SYST:MSGCHAN");
    f.sim.notification().pushTo("NOT:SYST:MSGCHAN", "NOT:SYST:MSGCHAN last");
    REQUIRE(QTest::qWaitFor([&] { return log_lines(&page).size() >= 4; }, scaledMs(20000)));
    const QStringList before = {"axis  X   ready", "<b>bold</b> &lt <br>", "", "last"};
    CHECK(log_lines(&page).join('|').toStdString() == before.join('|').toStdString());

    f.w.close();
    REQUIRE(f.w.ev.waitFor("lost"));
    REQUIRE(f.connect());
    // Before pushing again, the test waits for a second notification connection and for a
    // NOT:SYST:MSGCHAN line on it, so the new messages go to the new subscription.
    REQUIRE(f.sim.notification().transcript().waitForConnections(2));
    REQUIRE(QTest::qWaitFor(
        [&] {
            for (const QByteArray& l : f.subscriptionLines(1))
                if (l.startsWith("NOT:SYST:MSGCHAN"))
                    return true;
            return false;
        },
        scaledMs(20000)));
    f.sim.notification().pushTo("NOT:SYST:MSGCHAN", "NOT:SYST:MSGCHAN again");
    f.sim.notification().pushTo("NOT:SYST:MSGCHAN", "NOT:SYST:MSGCHAN end");
    REQUIRE(QTest::qWaitFor([&] { return log_lines(&page).contains("end"); }, scaledMs(20000)));
    LiveFixture::settle();
    // The lines from before the reconnection stay, and the new ones follow them.
    CHECK(log_lines(&page) == before + QStringList{"again", "end"});
}

TEST_CASE("page: the message log keeps the newest 10000 lines") {
    // No client is needed, because only the view's line limit is tested.
    TelemetryMonitorTab page(nullptr, nullptr);
    auto* view = page.findChild<QPlainTextEdit*>("message_bus_view");
    QStringList burst;
    for (int i = 0; i < 10004; ++i)
        burst << QString::number(i);
    // One append of 10004 lines (0 to 10003) and then one more gives 10005 lines; the oldest five,
    // 0 to 4, are dropped, leaving 5 to 10004.
    view->appendPlainText(burst.join('\n'));
    view->appendPlainText("10004");
    const QStringList lines = log_lines(&page);
    CHECK(lines.size() == 10000);
    CHECK(lines.front() == "5");
    CHECK(lines.back() == "10004");
}
