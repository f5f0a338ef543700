// What a language switch or the preferences dialog leaves on the page, and
// where the correction panel goes when it opens.
#include <doctest/doctest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTranslator>

#include "ui/tools/oneaxiscorrectiontable.h"
#include "page_fixture.h"
#include "support/time_scale.h"

namespace {

const char* const kValueLabels[] = {"l_curAxisDeviceVal", "l_curAxisPosVal", "l_curAxisMinLimVal",
                                    "l_curAxisMaxLimVal"};

QStringList value_texts(PageFixture& p) {
    QStringList texts;
    for (const char* name : kValueLabels)
        texts << p.text(name);
    return texts;
}

// Drags a splitter handle sideways by dx, as the mouse does.
void drag(QSplitterHandle* handle, int dx) {
    const QPoint from(handle->width() / 2, handle->height() / 2);
    const QPoint to = from + QPoint(dx, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QApplication::sendEvent(handle, &move);
    QApplication::sendEvent(handle, &release);
}

} // namespace

TEST_CASE(
    "update_config: before a connection the form's texts, after it what was shown and typed") {
    PageFixture p;
    p.tab.update_config();
    // Nothing shown yet: the form's own texts.
    for (const char* name : kValueLabels)
        CHECK(p.text(name) == "<value>");
    CHECK(p.text("le_moveToPos") == "0");
    CHECK(p.text("le_moveInc") == "0");
    CHECK(p.text("le_moveToSpeed") == "100");

    p.f.sim.model().setReply("AXIS1:SETTINGS:DEFSPE?", "55");
    REQUIRE(p.connect());
    p.select(1);
    p.f.client().axis(1)->update_position(7.25);
    // Shown with the next frame.
    REQUIRE(
        QTest::qWaitFor([&] { return p.text("l_curAxisPosVal") == "7.25000"; }, scaledMs(20000)));
    p.edit("le_moveToPos")->setText("12.5");
    p.edit("le_moveInc")->setText("3");
    p.edit("le_moveToSpeed")->setText("250");
    const QStringList shown = value_texts(p);
    CHECK(shown == QStringList{"Y1", "7.25000", "-500.00", "500.00"});

    QTranslator russian;
    REQUIRE(russian.load(":/Kestrum_ru_RU.qm"));
    struct Row {
        const char* name;
        const char* unit;
        bool russian;
        bool panel_open;
        const char* speed;
    };
    const Row rows[] = {
        {"language switch", "rpm", true, false, "250"},
        {"Settings -> OK, panel open", "rpm", true, true, "250"},
        {"back to English", "rpm", false, true, "250"},
        // A speed typed in the other unit would be wrong: the unit's default.
        {"unit changed to ups", "ups", false, true, "0.1"},
        {"unit changed back to rpm: the axis' default speed", "rpm", false, false, "55"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        if (r.panel_open != !p.w("one_axis_correction")->isHidden())
            p.click("pb_expander");
        if (r.russian)
            QCoreApplication::installTranslator(&russian);
        else
            QCoreApplication::removeTranslator(&russian);
        p.set_unit(r.unit);
        // Retranslated, and what was there is back.
        CHECK(p.text("label_3") == (r.russian ? "Выбранная ось:" : "Selected axis:"));
        CHECK(value_texts(p) == shown);
        CHECK(p.text("le_moveToPos") == "12.5");
        CHECK(p.text("le_moveInc") == "3");
        CHECK(p.text("le_moveToSpeed") == r.speed);
        p.edit("le_moveToSpeed")->setText("250");
        CHECK(p.w("one_axis_correction")->isHidden() == !r.panel_open);
        CHECK(p.text("pb_expander") == (r.panel_open ? ">>" : "<<"));
    }
    QCoreApplication::removeTranslator(&russian);

    // Live values still reach the label.
    p.f.client().axis(1)->update_position(-2);
    // Shown with the next frame.
    REQUIRE(
        QTest::qWaitFor([&] { return p.text("l_curAxisPosVal") == "-2.00000"; }, scaledMs(20000)));
}

TEST_CASE("correction panel: opens as wide as it needs, from the plot, and the handle drags") {
    PageFixture p;
    p.tab.update_config();
    p.tab.resize(1280, 640);
    // Laid out as on a screen, but not painted: the plot's drawing would only
    // cost time here.
    p.tab.setAttribute(Qt::WA_DontShowOnScreen);
    p.tab.show();
    REQUIRE(p.connect());
    p.select(2); // Z: no table, the panel is closed
    QApplication::processEvents();
    QWidget* panel = p.w("one_axis_correction");
    QWidget* plot = p.w("plot_container");
    auto* splitter = p.w<QSplitter>("plot_splitter");
    REQUIRE(panel->isHidden());
    const int plot_alone = plot->width();
    // The controls below share their row with the tiles, whose labels widen
    // to the widest value they have shown as positions arrive: the two
    // together keep their width.
    QWidget* strip = p.w("axis_monitor_strip");
    REQUIRE(strip);
    const int below = p.w("groupBox")->width() + strip->width();

    p.click("pb_expander");
    QApplication::processEvents();
    CHECK(panel->width() == panel->sizeHint().width());
    // Nor is it squeezed in height: the plot's row grows for it.
    CHECK(panel->height() >= panel->minimumSizeHint().height());
    // No column of the table is cut.
    auto* table = panel->findChild<QTableWidget*>();
    CHECK(table->horizontalScrollBar()->maximum() == 0);
    // Taken from the plot: the controls below keep their width.
    CHECK(plot->width() + splitter->handleWidth() + panel->width() == plot_alone);
    CHECK(p.w("groupBox")->width() + strip->width() == below);

    // The user drags it narrower (wider than its table it does not get), but
    // never narrower than its buttons.
    const int opened = panel->width();
    drag(splitter->handle(1), 40);
    CHECK(panel->width() == opened - 40);
    drag(splitter->handle(1), -100);
    CHECK(panel->width() == opened);
    drag(splitter->handle(1), 2000);
    CHECK(panel->width() == panel->minimumWidth());
    CHECK(panel->width() >= p.tab.one_axis_correction().get_send_button()->sizeHint().width() * 2);

    // Closed, the plot has the row again; opened again, the panel's own width.
    p.click("pb_expander");
    QApplication::processEvents();
    CHECK(plot->width() == plot_alone);
    p.click("pb_expander");
    QApplication::processEvents();
    CHECK(panel->width() == opened);
}

TEST_CASE(
    "move-to field: ten characters typed at most, a longer position written can be shortened") {
    PageFixture p;
    QLineEdit* target = p.edit("le_moveToPos");
    target->setEnabled(true);
    target->clear();
    QTest::keyClicks(target, "-123456789012");
    CHECK(target->text() == "-123456789");
    // The page writes a position it read; the engineer shortens it, and
    // typing does not make it long again.
    target->setText("-1234567.8912");
    target->end(false);
    QTest::keyClick(target, Qt::Key_Backspace);
    CHECK(target->text() == "-1234567.891");
    QTest::keyClicks(target, "5");
    CHECK(target->text() == "-1234567.891");
    target->setText("12");
    QTest::keyClicks(target, "345");
    CHECK(target->text() == "12345");
}
