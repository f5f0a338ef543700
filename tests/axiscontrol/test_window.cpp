// The main window on a screen smaller than its form: where it opens, how
// small it may get, and that a page which needs more room scrolls instead of
// cutting its texts. In both languages, with the preferences of a first run.
#include <doctest/doctest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include <string>

#include "ui/control/axiscontroltab.h"
#include "ui/shell/mainwindow.h"
#include "support/preference_store.h"
#include "support/window_test_helpers.h"
#include "ui/telemetry/telemetrywidget.h"

namespace {

bool in_tile(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (qobject_cast<TelemetryWidget*>(w))
            return true;
    return false;
}

// The texts of the page that are shown narrower than they are. The tiles'
// insides are the tiles' own business (their tests); here the page must give
// them and everything else the room they ask for.
QStringList cut_texts(QWidget& page) {
    QStringList cut;
    for (QLabel* l : page.findChildren<QLabel*>())
        if (l->isVisible() && !in_tile(l) && l->width() < l->minimumSizeHint().width())
            cut << l->text();
    for (QAbstractButton* b : page.findChildren<QAbstractButton*>())
        if (b->isVisible() && !in_tile(b) &&
            (b->width() < b->fontMetrics().horizontalAdvance(b->text()) ||
             b->height() < b->fontMetrics().height()))
            cut << b->text();
    return cut;
}

// One language per case: a window takes seconds under the sanitizers.
void check_window(const std::string& language) {
    TemporaryWorkingFolder cwd;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    clear_preference_store();
    restart_preferences()->setLanguage(language);
    MainWindow w;
    w.show();
    REQUIRE(QTest::qWaitForWindowExposed(&w));
    // The form is larger than this screen; the window is not.
    CHECK(screen.contains(w.frameGeometry()));
    const QSize least = w.minimumSize().expandedTo(w.minimumSizeHint());
    CHECK(least.width() < 1280);
    CHECK(least.height() < 800);

    auto* page = w.findChild<AxisControlTab*>();
    REQUIRE(page);
    // With the correction panel open the page needs the most room.
    child<QAbstractButton>(*page, "pb_expander")->click();
    for (const QSize size : {QSize(1280, 800), QSize(1200, 760), least}) {
        CAPTURE(size.width());
        CAPTURE(size.height());
        w.resize(size);
        QApplication::processEvents();
        CHECK(cut_texts(*page).join(" | ").toStdString() == "");
        // Too narrow for the page: it scrolls.
        auto* scroll = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
        REQUIRE(scroll);
        CHECK(page->width() >= page->minimumSizeHint().width());
        CHECK(scroll->horizontalScrollBar()->isVisible() ==
              (scroll->viewport()->width() < page->minimumSizeHint().width()));
    }
}

} // namespace

TEST_CASE("window in Russian: opens within the screen, stays small enough, its pages scroll") {
    check_window("ru");
}

TEST_CASE("window in English: opens within the screen, stays small enough, its pages scroll") {
    check_window("en");
}
