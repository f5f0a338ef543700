// Every page and every dialog the menus and pages reach, in the real window
// connected to the simulator (so that live values are in place), on the
// screen this program runs on (the CTest entries run it under a virtual X
// server of 1280 x 800 and of 1600 x 1000), in Russian and in English.
//
// Besides the states a session passes through, the Axis control, Telemetry,
// System settings and Device control pages are checked holding the longest
// values they take: positions of 8 digits and drive counts of 10 pushed to
// the tiles, the widest legal value typed into every number field with a
// maximum length, a correction table and the parameter table filled with the
// longest numbers and names; and the window at its own minimum size.
//
// A state fails on: a window larger than the screen's free area; a text of a
// label, button, check box, line edit, combo box, table cell or header wider
// or taller than the room its widget gives it (measured with the widget's
// font, elided texts included), or cut at the side of a scroll area; a chart
// axis whose labels the chart elides; a horizontal scroll bar on a page. A
// screenshot of each state is saved to test-artifacts/layout for people to
// look at.
#include <doctest/doctest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>
#include <QtTest/QTest>

#include <cstdlib>
#include <functional>
#include <string>

#include "model/settings.h"
#include "ui/control/axiscontroltab.h"
#include "ui/control/plotmodule.h"
#include "ui/editors/axissettingstab.h"
#include "ui/shell/mainwindow.h"
#include "ui/telemetry/telemetrymonitortab.h"
#include "ui/telemetry/telemetrywidget.h"
#include "ui/telemetry/tilelabel.h"
#include "ui/tools/linksmechanicalgear.h"
#include "ui/tools/oneaxiscorrectiontable.h"
#include "ui/tools/loadencodermaster.h"
#include "link/ScpiClient.h"
#include "model/PulseCalcSettings.h"
#include "model/configmanager.h"
#include "support/preference_store.h"
#include "support/sim_fixture.h"
#include "support/window_on_sim.h"
#include "support/window_test_helpers.h"
#include "support/time_scale.h"

namespace {

// A dialog without a window manager's frame (as under the test's X server)
// gets a title bar on a desktop, which may also have a panel: this much of
// the screen's height is kept for the two.
constexpr int kTitleBarRoom = 80;

// Known, intended exceptions: a scroll area (by object name) that may show
// texts cut at its left or right edge, and why. Cut at the top or bottom edge
// of a scroll area is a text scrolled half out of view, not a fault: it is
// read by scrolling.
struct Exception {
    const char* area;
    const char* reason;
};
const Exception kExceptions[] = {
    {"axes_monitor_widget_strip", "the Telemetry page shows a tile for every axis of the "
                                  "controller, more than any screen is wide: the row scrolls"},
    {"devices_monitor_widget_strip", "the Telemetry page shows a tile for every drive of the "
                                     "controller, more than any screen is wide: the row scrolls"},
    {"groups_monitor_widget_strip", "the Telemetry page shows a tile for every group of the "
                                    "controller: the row scrolls"},
};

bool excepted(const QWidget* area) {
    for (const Exception& e : kExceptions)
        if (area->objectName() == e.area)
            return true;
    return false;
}

QString plain(QString text) {
    // "&&" shows one ampersand, a single one marks the shortcut.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int text_width(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

bool shown(const QWidget* w) {
    return w->isVisible() && w->width() > 0 && w->height() > 0;
}

// A label needs its text's width on one line or, word-wrapped, the height of
// its lines at its width.
void check_label(QLabel* l, QStringList& faults) {
    if (l->text().isEmpty() || !l->pixmap(Qt::ReturnByValue).isNull())
        return;
    const QSize need = l->minimumSizeHint();
    if (l->wordWrap()) {
        if (l->height() < l->heightForWidth(l->width()))
            faults << QString("%1 '%2': needs %3 px of height, has %4")
                          .arg(who(l), l->text())
                          .arg(l->heightForWidth(l->width()))
                          .arg(l->height());
        return;
    }
    if (l->width() < need.width() || l->height() < l->fontMetrics().height())
        faults << QString("%1 '%2': needs %3 x %4, has %5 x %6")
                      .arg(who(l), l->text())
                      .arg(need.width())
                      .arg(l->fontMetrics().height())
                      .arg(l->width())
                      .arg(l->height());
}

void check_button(QAbstractButton* b, QStringList& faults) {
    const QString text = plain(b->text());
    if (text.isEmpty())
        return;
    QRect room;
    int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    if (auto* cb = qobject_cast<QCheckBox*>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(cb);
        opt.text = cb->text();
        room = cb->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, cb);
    } else if (auto* rb = qobject_cast<QRadioButton*>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(rb);
        opt.text = rb->text();
        room = rb->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, rb);
    } else if (auto* pb = qobject_cast<QPushButton*>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(pb);
        opt.text = pb->text();
        room = pb->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, pb);
    } else {
        room = b->contentsRect().adjusted(3, 3, -3, -3);
    }
    const int need = text_width(b->fontMetrics(), text) + icon;
    if (room.width() < need || b->height() < b->fontMetrics().height())
        faults << QString("%1 '%2': needs %3 px, has %4 x %5")
                      .arg(who(b), text)
                      .arg(need)
                      .arg(room.width())
                      .arg(b->height());
}

void check_line_edit(QLineEdit* e, QStringList& faults) {
    const QString text = e->displayText().isEmpty() ? e->placeholderText() : e->displayText();
    if (text.isEmpty())
        return;
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->contentsRect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    room = room.marginsRemoved(e->textMargins());
    // The field keeps two pixels on each side and one for the cursor.
    const int has = room.width() - 2 * 2 - 1;
    const int need = e->fontMetrics().horizontalAdvance(text);
    if (has < need || e->height() < e->fontMetrics().height())
        faults << QString("%1 '%2': needs %3 px, has %4 x %5")
                      .arg(who(e), text)
                      .arg(need)
                      .arg(has)
                      .arg(e->height());
}

void check_combo(QComboBox* c, QStringList& faults) {
    if (c->isEditable())
        return; // its line edit is checked as one
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = false;
    opt.frame = c->hasFrame();
    const QRect room =
        c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    // The list the combo box drops is as wide as the box: every item must fit.
    for (int i = 0; i < c->count(); ++i) {
        const QString text = c->itemText(i);
        int need = c->fontMetrics().horizontalAdvance(text);
        if (!c->itemIcon(i).isNull())
            need += c->iconSize().width() + 4;
        if (room.width() < need) {
            faults << QString("%1 item '%2': needs %3 px, has %4")
                          .arg(who(c), text)
                          .arg(need)
                          .arg(room.width());
        }
    }
}

void check_item_view(QAbstractItemView* v, QStringList& faults) {
    QAbstractItemModel* m = v->model();
    if (!m)
        return;
    auto* table = qobject_cast<QTableView*>(v);
    if (table) {
        QHeaderView* h = table->horizontalHeader();
        if (h->isVisible()) {
            const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
            for (int c = 0; c < m->columnCount(); ++c) {
                if (h->isSectionHidden(c))
                    continue;
                const QString text = m->headerData(c, Qt::Horizontal).toString();
                const int need = text_width(h->fontMetrics(), text) + 2 * margin;
                if (!text.isEmpty() && h->sectionSize(c) < need)
                    faults << QString("%1 header '%2': needs %3 px, has %4")
                                  .arg(who(v), text)
                                  .arg(need)
                                  .arg(h->sectionSize(c));
            }
        }
    }
    // The rows in view (a long list scrolls).
    const int first = v->indexAt(QPoint(1, 1)).row();
    if (first < 0)
        return;
    const int columns = m->columnCount(v->rootIndex());
    for (int r = first; r < m->rowCount(v->rootIndex()); ++r) {
        const QModelIndex row = m->index(r, 0, v->rootIndex());
        const QRect rowRect = v->visualRect(row);
        if (rowRect.top() > v->viewport()->height())
            break;
        for (int c = 0; c < columns; ++c) {
            const QModelIndex idx = m->index(r, c, v->rootIndex());
            if (table && table->isColumnHidden(c))
                continue;
            if (v->indexWidget(idx))
                continue; // a widget of its own, checked as one
            const QString text = idx.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            QStyleOptionViewItem opt;
            opt.initFrom(v);
            opt.font = v->font();
            opt.fontMetrics = v->fontMetrics();
            opt.rect = v->visualRect(idx);
            opt.features |= QStyleOptionViewItem::HasDisplay;
            const QSize need = v->itemDelegate(idx)->sizeHint(opt, idx);
            const QRect has = v->visualRect(idx);
            // A list whose rows are as wide as its view: a row wider than the
            // view is cut.
            const int room = table ? has.width() : v->viewport()->width() - has.left();
            if (room < need.width() || has.height() < v->fontMetrics().height())
                faults << QString("%1 cell (%2, %3) '%4': needs %5 px, has %6 x %7")
                              .arg(who(v))
                              .arg(r)
                              .arg(c)
                              .arg(text)
                              .arg(need.width())
                              .arg(room)
                              .arg(has.height());
        }
    }
}

void check_tile_label(TileLabel* l, QStringList& faults) {
    if (l->is_elided() || l->height() < l->fontMetrics().height())
        faults << QString("%1 '%2': shown as '%3' in %4 x %5")
                      .arg(who(l), l->text(), l->shown_text())
                      .arg(l->width())
                      .arg(l->height());
}

// Qt Charts draws an axis label it has no room for cut, ending in "...".
void check_chart(QtCharts::QChartView* view, QStringList& faults) {
    if (!view->scene() || !view->chart())
        return;
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible())
            continue;
        const QString s = text->toPlainText();
        if (s.endsWith(QStringLiteral("...")) || s.endsWith(QChar(0x2026)))
            faults << QString("%1: axis label '%2'").arg(who(view), s);
    }
    // Readable ticks: a value axis with fewer than three says little.
    for (QtCharts::QAbstractAxis* axis : view->chart()->axes())
        if (auto* values = qobject_cast<QtCharts::QValueAxis*>(axis))
            if (values->tickCount() < 3)
                faults
                    << QString("%1: an axis with %2 ticks").arg(who(view)).arg(values->tickCount());
}

// Whether `w` lies wholly outside the part of its scroll areas in view: it is
// reached by scrolling, and checked where it shows.
bool scrolled_away(QWidget* w) {
    QRect r = w->rect();
    for (QWidget* p = w; !p->isWindow(); p = p->parentWidget()) {
        r = r.translated(p->pos()).intersected(p->parentWidget()->rect());
        if (r.isEmpty())
            return true;
    }
    return false;
}

// The scroll area that shows only a part of `w`'s width (a tile cut in the
// middle of its texts by the edge of its row), else null.
QAbstractScrollArea* cut_sideways_by(QWidget* w) {
    QRect r = w->rect();
    for (QWidget* p = w; !p->isWindow(); p = p->parentWidget()) {
        r = r.translated(p->pos()).intersected(p->parentWidget()->rect());
        if (r.width() < w->width())
            for (QWidget* a = p->parentWidget(); a; a = a->parentWidget())
                if (auto* area = qobject_cast<QAbstractScrollArea*>(a))
                    return area;
    }
    return nullptr;
}

bool holds_text(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w))
        return !l->text().isEmpty();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return !b->text().isEmpty();
    if (auto* t = qobject_cast<TileLabel*>(w))
        return !t->text().isEmpty();
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w);
}

QStringList layout_faults(QWidget* root) {
    QStringList faults;
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!shown(w) || scrolled_away(w) || w->window() != root)
            continue;
        if (holds_text(w))
            if (QAbstractScrollArea* area = cut_sideways_by(w))
                if (!excepted(area))
                    faults << QString("%1: cut at the side of %2").arg(who(w), who(area));
        if (auto* l = qobject_cast<QLabel*>(w))
            check_label(l, faults);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            check_button(b, faults);
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            check_line_edit(e, faults);
        else if (auto* c = qobject_cast<QComboBox*>(w))
            check_combo(c, faults);
        else if (auto* v = qobject_cast<QAbstractItemView*>(w))
            check_item_view(v, faults);
        else if (auto* t = qobject_cast<TileLabel*>(w))
            check_tile_label(t, faults);
        else if (auto* chart = qobject_cast<QtCharts::QChartView*>(w))
            check_chart(chart, faults);
    }
    return faults;
}

QRect free_area() {
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return area;
}

QString window_fault(QWidget* window) {
    const QRect area = free_area();
    const QRect frame = window->frameGeometry();
    // The main window fits itself to the screen, its frame included, once
    // it is shown; a dialog opens at the size its form asks for.
    const bool framed = frame.size() != window->size() || !qobject_cast<QDialog*>(window);
    const QSize room = area.size() - QSize(0, framed ? 0 : kTitleBarRoom);
    if (frame.width() > room.width() || frame.height() > room.height())
        return QString("%1 is %2 x %3 on a free area of %4 x %5 (%6 of it for the title bar)")
            .arg(who(window))
            .arg(frame.width())
            .arg(frame.height())
            .arg(area.width())
            .arg(area.height())
            .arg(framed ? 0 : kTitleBarRoom);
    if (!area.contains(frame))
        return QString("%1 lies at %2,%3 outside the free area")
            .arg(who(window))
            .arg(frame.x())
            .arg(frame.y());
    return QString();
}

QString artefacts_folder() {
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    const QString dir = QStringLiteral(KESTRUM_BINARY_DIR "/test-artifacts/layout");
    QDir().mkpath(dir);
    return dir + QString("/%1x%2").arg(s.width()).arg(s.height());
}

// Lays the window out and paints it once, as the screen would show it.
void settle(QWidget* window) {
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        // Tiles replaced on a page's selection go as the event loop would
        // let them go: they are no longer on screen.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    (void)window->grab();
    QApplication::processEvents();
}

QWidget* page_object(QTabWidget* tabs, int i) {
    auto* scroll = tabs->widget(i)->findChild<QScrollArea*>();
    return scroll ? scroll->widget() : nullptr;
}

bool page_scrolls_sideways(QTabWidget* tabs, int i) {
    auto* scroll = tabs->widget(i)->findChild<QScrollArea*>();
    return scroll && scroll->horizontalScrollBar()->isVisible();
}

// Checks one state of a window and keeps its picture.
void check_state(QWidget* window, const std::string& language, const QString& state) {
    settle(window);
    const QString shot =
        QString("%1_%2_%3.png").arg(artefacts_folder(), QString::fromStdString(language), state);
    window->grab().save(shot);
    CAPTURE(state.toStdString());
    if (auto* tabs = window->findChild<QTabWidget*>("tabWidget"))
        CHECK_FALSE(page_scrolls_sideways(tabs, tabs->currentIndex()));
    CHECK(window_fault(window).toStdString() == "");
    CHECK(layout_faults(window).join("\n").toStdString() == "");
}

// Runs `open` (which shows a modal dialog and returns when it ends); the
// dialog is checked once `ready` holds for it, then closed.
void check_dialog(const std::function<void()>& open, const std::string& language,
                  const QString& state, const std::function<bool(QDialog*)>& ready = nullptr,
                  const std::function<void(QDialog*)>& inside = nullptr) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || seen || (ready && !ready(d)))
            return;
        seen = true;
        poll.stop();
        check_state(d, language, state);
        if (inside)
            inside(d);
        d->reject();
    });
    poll.start(20);
    open();
    CAPTURE(state.toStdString());
    CHECK(seen);
}

// The longest live values a tile or label shows: positions of 8 digits
// before the point, drive positions of 10 digits.
const QString kLongPosition = QStringLiteral("-12345678.123456");
const QString kLongCount = QStringLiteral("-1234567890");

// Pushes the long values to every axis and drive of the controller and
// waits until the page's tiles show them. Turning the demo off first ends a
// move under way: nothing it sends comes after them.
void push_long_values(SimFixture& sim, MainWindow& w, QWidget& page) {
    sim.host.setDemo(false);
    ScpiClient* client = w.serverClient();
    for (size_t a = 0; a < client->axes().size(); ++a)
        for (const char* key : {"NOT:AXIS%1:UPOS", "NOT:AXIS%1:UPOS:NCOR"})
            sim.notification().pushValue(QString(key).arg(a), kLongPosition);
    for (size_t d = 0; d < client->devices().size(); ++d) {
        sim.notification().pushValue(QString("NOT:DEV%1:POS").arg(d), kLongCount);
        sim.notification().pushValue(QString("NOT:DEV%1:UPOS").arg(d), kLongPosition);
    }
    const auto shows = [&page](const QString& text) {
        for (TileLabel* l : page.findChildren<TileLabel*>())
            if (l->text() == text)
                return true;
        return false;
    };
    const bool shown =
        QTest::qWaitFor([&] { return shows(kLongPosition) && shows(kLongCount); }, scaledMs(20000));
    QStringList texts;
    for (TileLabel* l : page.findChildren<TileLabel*>())
        texts << l->text();
    REQUIRE_MESSAGE(shown, texts.join('|').toStdString());
}

// The widest text a field that holds a number takes when typed: its widest
// digit as often as it takes one, with or without a sign in front.
void type_widest_number(QLineEdit* e) {
    const QFontMetrics fm(e->font());
    QChar widest = QLatin1Char('0');
    for (char c = '0'; c <= '9'; ++c)
        if (fm.horizontalAdvance(QLatin1Char(c)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(c);
    const bool enabled = e->isEnabled();
    e->setEnabled(true);
    QString best;
    for (const QString& start : {QString(), QStringLiteral("-")}) {
        e->clear();
        QTest::keyClicks(e, start + QString(40, widest));
        if (fm.horizontalAdvance(e->text()) > fm.horizontalAdvance(best))
            best = e->text();
    }
    e->setText(best);
    e->setEnabled(enabled);
}

// Every field of `page` with a maxLength that holds a number (the move-to
// field keeps its typed length by its validator) gets its widest legal text
// typed; every spin box shows the bound of its range with the longer text.
// A name or a serial number scrolls while typed like any text and is left
// as it is.
void type_widest_values(QWidget& page) {
    for (QLineEdit* e : page.findChildren<QLineEdit*>()) {
        if (!e->isVisible() || qobject_cast<QAbstractSpinBox*>(e->parentWidget()))
            continue;
        bool number = false;
        (void)e->text().toDouble(&number);
        const bool limited = e->maxLength() < 32767 || e->objectName() == "le_moveToPos";
        if (number && limited)
            type_widest_number(e);
    }
    for (QDoubleSpinBox* b : page.findChildren<QDoubleSpinBox*>())
        if (b->isVisible())
            b->setValue(b->textFromValue(b->minimum()).size() >=
                                b->textFromValue(b->maximum()).size()
                            ? b->minimum()
                            : b->maximum());
}

// Every cell of a table, scrolled into view or not, against its column (a
// wrapped text against its row's height too), as the table's delegate lays
// it out.
QStringList table_faults(QTableView* table) {
    QStringList faults;
    QAbstractItemModel* m = table->model();
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) {
            const QModelIndex idx = m->index(r, c);
            const QString text = idx.data().toString();
            if (table->isColumnHidden(c) || text.isEmpty())
                continue;
            QStyleOptionViewItem opt;
            opt.initFrom(table);
            opt.font = table->font();
            opt.fontMetrics = table->fontMetrics();
            opt.rect = QRect(0, 0, table->columnWidth(c), table->rowHeight(r));
            opt.features |= QStyleOptionViewItem::HasDisplay;
            if (table->wordWrap())
                opt.features |= QStyleOptionViewItem::WrapText;
            const QSize need = table->itemDelegate(idx)->sizeHint(opt, idx);
            if (need.width() > opt.rect.width() || need.height() > opt.rect.height())
                faults << QString("%1 cell (%2, %3) '%4': needs %5 x %6, has %7 x %8")
                              .arg(who(table))
                              .arg(r)
                              .arg(c)
                              .arg(text)
                              .arg(need.width())
                              .arg(need.height())
                              .arg(opt.rect.width())
                              .arg(opt.rect.height());
        }
    return faults;
}

template <typename T> T* find_shown(QWidget& root) {
    for (T* w : root.findChildren<T*>())
        if (w->isVisible())
            return w;
    return nullptr;
}

void check_everything(const std::string& language) {
    TemporaryWorkingFolder cwd;
    clear_preference_store();
    restart_preferences()->setLanguage(language);
    // The gear calculator offers its chain of links too.
    Settings::instance()->setLinksMechanicalGear(true);
    SimFixture sim;
    sim.host.setDemo(true);
    // Process ids as long as a controller's that has run for a while.
    sim.daemonState().edit([](sim::DaemonModel& m) {
        for (sim::DaemonApp& app : m.apps)
            if (app.pid)
                app.pid += 4190000;
    });
    usePortsOf(sim);

    MainWindow w;
    w.show();
    REQUIRE(QTest::qWaitForWindowExposed(&w));
    auto* tabs = child<QTabWidget>(w, "tabWidget");
    check_state(&w, language, "main_disconnected");
    // At the window's own minimum size nothing overlaps.
    {
        const QSize before = w.size();
        w.resize(1, 1);
        settle(&w);
        // The pages scroll; what stands above them must show whole.
        w.grab().save(QString("%1_%2_main_minimum_size.png")
                          .arg(artefacts_folder(), QString::fromStdString(language)));
        QStringList overlaps;
        const QList<QWidget*> top = {
            child<QWidget>(w, "label"),       child<QWidget>(w, "le_ip"),
            child<QWidget>(w, "pb_connect"),  child<QWidget>(w, "l_sysStatusTitle"),
            child<QWidget>(w, "l_sysStatus"), child<QWidget>(w, "l_ctrStatusTitle"),
            child<QWidget>(w, "l_ctrStatus"), child<QWidget>(w, "tabWidget")};
        const auto place = [&w](QWidget* x) {
            return QRect(x->mapTo(&w, QPoint(0, 0)), x->size());
        };
        for (QWidget* x : top) {
            if (auto* l = qobject_cast<QLabel*>(x))
                check_label(l, overlaps);
            else if (auto* b = qobject_cast<QAbstractButton*>(x))
                check_button(b, overlaps);
            else if (auto* e = qobject_cast<QLineEdit*>(x))
                check_line_edit(e, overlaps);
        }
        for (int i = 0; i < top.size(); ++i)
            for (int j = i + 1; j < top.size(); ++j)
                if (place(top[i]).intersects(place(top[j])))
                    overlaps << who(top[i]) + " over " + who(top[j]);
        CHECK(overlaps.join("\n").toStdString() == "");
        w.resize(before);
        settle(&w);
    }

    child<QLineEdit>(w, "le_ip")->setText("127.0.0.1");
    child<QPushButton>(w, "pb_connect")->click();
    auto* axisControl = w.findChild<AxisControlTab*>();
    auto* axesList = child<QComboBox>(*axisControl, "cb_axesList");
    auto* axisSettings = w.findChild<AxisSettingsTab*>();
    auto* axisRows = child<QListWidget>(*axisSettings, "lw_axesList_2");
    REQUIRE(QTest::qWaitFor(
        [&] {
            return axesList->count() > 0 && axisRows->count() > 0 &&
                   sim.jsonApi().openConnections() == 1;
        },
        scaledMs(30000)));

    // Every page, once its live values are in.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QWidget* page = page_object(tabs, i);
        REQUIRE(page);
        const QString name = page->metaObject()->className();
        if (name == "TelemetryMonitorTab")
            REQUIRE(QTest::qWaitFor([&] { return find_shown<TelemetryDeviceWidget>(*page); },
                                    scaledMs(20000)));
        settle(&w);
        CAPTURE(name.toStdString());
        check_state(&w, language, "page_" + name);
    }

    // Where the engineer reads many values at once, enough of them show.
    const int line = w.fontMetrics().height();
    tabs->setCurrentIndex(tabs->indexOf(child<QWidget>(w, "t_telemetry")));
    settle(&w);
    auto* messages = child<QAbstractScrollArea>(w, "message_bus_view");
    CHECK(messages->viewport()->height() >= 8 * line);
    CHECK_FALSE(tabs->currentWidget()->findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
    tabs->setCurrentIndex(tabs->indexOf(child<QWidget>(w, "t_control")));
    settle(&w);
    // Axis X has a table in the simulator, so the correction panel opens with
    // it, unless the table was asked for before the JSON API link was up:
    // then the expander opens it.
    auto* panel = child<QWidget>(*axisControl, "one_axis_correction");
    if (!panel->isVisible())
        child<QAbstractButton>(*axisControl, "pb_expander")->click();
    settle(&w);
    REQUIRE(panel->isVisible());
    check_state(&w, language, "page_AxisControlTab_correction_panel");
    auto* rows = panel->findChild<QTableView*>();
    REQUIRE(rows);
    CHECK(rows->viewport()->height() >= 8 * rows->verticalHeader()->defaultSectionSize());
    auto* chart = axisControl->findChild<QtCharts::QChartView*>();
    REQUIRE(chart);
    CHECK(chart->chart()->plotArea().height() >= 8 * line);
    // A move: the drives' torques are drawn against time.
    child<QLineEdit>(*axisControl, "le_moveToPos")->setText("250");
    child<QAbstractButton>(*axisControl, "pb_moveTo")->click();
    auto* plot = axisControl->findChild<PlotModule*>();
    REQUIRE(plot);
    REQUIRE(QTest::qWaitFor(
        [plot] {
            const auto x = plot->x_range();
            return x.second - x.first > 1 && plot->y_range() != std::make_pair(0.0, 1.0);
        },
        scaledMs(20000)));
    check_state(&w, language, "page_AxisControlTab_moving");

    // The longest values: positions of 8 digits and drive counts of 10 in
    // the tiles, the widest legal value typed into every number field, the
    // correction table filled with numbers as long as those positions.
    push_long_values(sim, w, *axisControl);
    type_widest_values(*axisControl);
    QString table;
    for (int i = 0; i < 12; ++i)
        table += QString("%1%2.123456,%3.654321\n")
                     .arg(kLongPosition.left(1))
                     .arg(12345678 - i)
                     .arg(12345678 + i);
    child<OneAxisCorrectionTable>(*axisControl, "one_axis_correction")->import_csv(table);
    REQUIRE(rows->model()->rowCount() == 13);
    check_state(&w, language, "page_AxisControlTab_long_values");
    CHECK(table_faults(rows).join("\n").toStdString() == "");
    // The limit boxes say what they take.
    for (const char* name : {"sb_setMinLimit", "sb_setMaxLimit"}) {
        auto* limit = child<QDoubleSpinBox>(*axisControl, name);
        CAPTURE(name);
        CHECK(limit->toolTip().contains(limit->textFromValue(limit->minimum())));
        CHECK(limit->toolTip().contains(limit->textFromValue(limit->maximum())));
    }
    tabs->setCurrentIndex(tabs->indexOf(child<QWidget>(w, "t_telemetry")));
    check_state(&w, language, "page_TelemetryMonitorTab_long_values");
    tabs->setCurrentIndex(tabs->indexOf(child<QWidget>(w, "t_sysSettings")));
    settle(&w);
    type_widest_values(*tabs->currentWidget());
    check_state(&w, language, "page_SystemSettingsTab_long_values");
    // The parameter table: every name of the drive's catalogue and, in each
    // row, the longer bound of its range as the value.
    tabs->setCurrentIndex(tabs->indexOf(child<QWidget>(w, "t_devices_tab")));
    settle(&w);
    auto* parameters = child<QTableWidget>(w, "tw_parameters");
    REQUIRE(parameters->rowCount() > 0);
    for (int r = 0; r < parameters->rowCount(); ++r) {
        const bool hex = parameters->item(r, 3)->text() == "HEX";
        const QString range = parameters->item(r, 4)->text();
        double low = 0;
        double high = 0;
        if (!ConfigManager::getRangeValues(range, low, high, hex))
            continue;
        const auto text = [&](double v) {
            return hex ? QString::number(qint64(v), 16).toUpper()
                       : QString::number(v, 'f', range.contains('.') ? 2 : 0);
        };
        parameters->item(r, 5)->setText(text(low).size() > text(high).size() ? text(low)
                                                                             : text(high));
    }
    check_state(&w, language, "page_DeviceControlTab_long_values");
    CHECK(table_faults(parameters).join("\n").toStdString() == "");

    // The dialogs of the menus. Opening a configuration file asks the
    // system's file dialog, which is not ours.
    const std::pair<const char*, const char*> actions[] = {
        {"actionSettings", "SettingsWidget"},
        {"actionConfig_preview", "ConfigPreviewDialog"},
        {"actionLastConfig_preview", "ConfigPreviewDialog_last_loaded"},
        {"action_startup_wizard", "StartupWizard"},
        {"system_snapshot_action", "SnapshotWidget"},
        {"action_network_settings", "NetworkMaster"},
        {"actionUpload_master", "UpdaterWidget"},
    };
    for (const auto& [action, dialog] : actions) {
        auto* a = w.findChild<QAction*>(action);
        CAPTURE(action);
        REQUIRE(a);
        check_dialog([a] { a->trigger(); }, language, QString("dialog_") + dialog);
    }

    // The axis editor: the old API editor on the second axis, the modern
    // one on the first, being edited. Then the dialogs of the pages: the
    // gear calculator of the axis editor, the manual control of a drive
    // tile, the correction table of a group tile.
    tabs->setCurrentIndex(tabs->indexOf(child<QWidget>(w, "t_axisSettings")));
    axisRows->setCurrentRow(1);
    settle(&w);
    check_state(&w, language, "page_AxisSettingsTab_second_axis");
    axisRows->setCurrentRow(0);
    settle(&w);
    child<QAbstractButton>(*axisSettings, "pb_edit")->click();
    settle(&w);
    check_state(&w, language, "page_AxisSettingsTab_editing");
    QAbstractButton* calc = shownGearButton(*axisSettings);
    REQUIRE(calc);
    check_dialog([calc] { calc->click(); }, language, "dialog_MechanicalGearCalc", nullptr,
                 [&language](QDialog* d) {
                     // The chain of links, a link of every kind in it, and the
                     // chooser of a new link.
                     child<QCheckBox>(*d, "cb_linksMode")->setChecked(true);
                     LinksMechanicalGear* links = nullptr;
                     for (QWidget* c : d->findChildren<QWidget*>())
                         if (auto* l = dynamic_cast<LinksMechanicalGear*>(c))
                             links = l;
                     REQUIRE(links);
                     for (const auto& kind : link_types)
                         links->add_new_link(*kind);
                     check_state(d, language, "dialog_MechanicalGearCalc_links");
                     auto* add = child<QAbstractButton>(*d, "pb_plus");
                     check_dialog([add] { add->click(); }, language, "dialog_AddLinkDialog");
                 });
    auto* subAxes = child<QAbstractButton>(*axisSettings, "btn_subAxes_edit");
    check_dialog([subAxes] { subAxes->click(); }, language, "dialog_SubAxesSettings", nullptr,
                 [](QDialog* d) {
                     // Each heading stands over its column.
                     auto* list = child<QListWidget>(*d, "lw_subaxesList");
                     REQUIRE(list->count() > 0);
                     QWidget* row = list->itemWidget(list->item(0));
                     REQUIRE(row);
                     const auto left = [d](QWidget* l) { return l->mapTo(d, QPoint(0, 0)).x(); };
                     for (const auto& [heading, column] :
                          {std::pair{"l_header_symbol", "l_symbol"},
                           std::pair{"l_header_servo", "l_servo"}}) {
                         CAPTURE(heading);
                         CHECK(std::abs(left(child<QLabel>(*d, heading)) -
                                        left(child<QLabel>(*row, column))) <= 4);
                     }
                 });
    child<QAbstractButton>(*axisSettings, "pb_cancel")->click();

    // The load-side encoder set-up of the servo-parameter page: a window of
    // its own, not waited for.
    tabs->setCurrentIndex(tabs->indexOf(child<QWidget>(w, "t_devices_tab")));
    settle(&w);
    child<QAbstractButton>(w, "pb_loadEncoderMaster")->click();
    QWidget* encoder = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && dynamic_cast<LoadEncoderMaster*>(top))
            encoder = top;
    REQUIRE(encoder);
    REQUIRE(QTest::qWaitForWindowExposed(encoder));
    check_state(encoder, language, "dialog_LoadEncoderMaster");
    encoder->close();

    tabs->setCurrentIndex(tabs->indexOf(child<QWidget>(w, "t_telemetry")));
    settle(&w);
    auto* telemetry = w.findChild<TelemetryMonitorTab*>();
    auto* tile = find_shown<TelemetryDeviceWidget>(*telemetry);
    REQUIRE(tile);
    QAbstractButton* manual = nullptr;
    for (QAbstractButton* b : tile->findChildren<QAbstractButton*>())
        if (b->isVisible())
            manual = b;
    REQUIRE(manual);
    check_dialog([manual] { manual->click(); }, language, "dialog_ManualServoControl");
    auto* group = find_shown<TelemetryGroupWidget>(*telemetry);
    REQUIRE(group);
    QAbstractButton* correction = nullptr;
    for (QAbstractButton* b : group->findChildren<QAbstractButton*>())
        if (b->isVisible())
            correction = b;
    REQUIRE(correction);
    // The dialog opens with its axes and asks for the table; it is checked
    // once the table has come (Download is enabled again in the completion
    // that writes the slice), so that the slice's columns are measured with
    // the controller's values in them.
    check_dialog([correction] { correction->click(); }, language, "dialog_GroupCorrectionTable",
                 [](QDialog* d) {
                     auto* grid = d->findChild<QTableView*>("grid_table");
                     auto* slice = d->findChild<QTableWidget*>("slice_table");
                     auto* download = d->findChild<QPushButton*>("download_table");
                     return grid && grid->model() && grid->model()->rowCount() > 0 && slice &&
                            slice->rowCount() > 0 && download && download->isEnabled();
                 });
}

} // namespace

TEST_CASE("every page and dialog fits the screen and shows its texts whole, in Russian") {
    check_everything("ru");
}

TEST_CASE("every page and dialog fits the screen and shows its texts whole, in English") {
    check_everything("en");
}
