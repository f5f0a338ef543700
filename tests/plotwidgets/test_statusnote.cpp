// What an action did, in the main window's status bar: a standing message
// (a link that is down) comes back after a note, a newer message is kept.
#include <doctest/doctest.h>

#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include "support/time_scale.h"
#include "ui/widgets/statusnote.h"

TEST_CASE(
    "a status note from a page shows in its window's bar, and a standing message comes back") {
    QMainWindow main;
    auto* page = new QWidget;
    main.setCentralWidget(page);
    QStatusBar* bar = main.statusBar();

    // No standing message: the note stays.
    showStatusNote(page, "Saved", 1);
    CHECK(bar->currentMessage() == "Saved");

    bar->showMessage("The motion server link is down");
    showStatusNote(page, "PA09 = 12 written to X1", 1);
    CHECK(bar->currentMessage() == "PA09 = 12 written to X1");
    // A second note keeps the standing message to come back to.
    showStatusNote(page, "Saved again", 1);
    CHECK(QTest::qWaitFor([&] { return bar->currentMessage() == "The motion server link is down"; },
                          hangMs()));

    // What replaced the note meanwhile is not overwritten: the note's timer,
    // due first, has run by the time a later one runs.
    showStatusNote(page, "Saved", 1);
    bar->showMessage("Other");
    bool later = false;
    QTimer::singleShot(20, bar, [&later] { later = true; });
    REQUIRE(QTest::qWaitFor([&] { return later; }, hangMs()));
    CHECK(bar->currentMessage() == "Other");
}
