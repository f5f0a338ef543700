// The language switched in a running window, connected to the simulator:
// afterwards no page and no open dialog shows a text of the old language,
// texts the code builds (task rows, list rows, combo entries, the status bar)
// included. A Russian text is one with a Cyrillic letter; an English one is a
// source text of the Russian catalogue that has a translation. Texts that are
// the same in both languages by design are listed below with their reason.
#include <doctest/doctest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <set>
#include <vector>
#include <string>

#include "ui/editors/axissettingstab.h"
#include "ui/shell/mainwindow.h"
#include "ui/telemetry/telemetrymonitortab.h"
#include "ui/telemetry/telemetrywidget.h"
#include "ui/telemetry/tilelabel.h"
#include "ui/tools/loadencodermaster.h"
#include "ui/tools/mechanicalgearcalc.h"
#include "model/PulseCalcSettings.h"
#include "model/string_constants.h"
#include "support/catalogue_file.h"
#include "support/preference_store.h"
#include "support/sim_fixture.h"
#include "support/time_scale.h"
#include "support/window_on_sim.h"
#include "support/window_test_helpers.h"

namespace {

// Texts the program shows in one language whatever the choice, where it
// shows them (a part of the place named by where(): the classes of the
// window, page or dialog and of the widget), and why.
struct FixedTexts {
    // Matched as a substring of the place built by where(), not as a whole place.
    const char* place;
    const char* reason;
    // Compared whole, after trimming, with each shown text; a text that only starts with one of
    // these does not match.
    std::vector<const char*> texts;
};
// Each entry excuses its texts only at places containing its `place`, so a listed text shown
// anywhere else is still reported.
const FixedTexts kFixedTexts[] = {
    // Written in Russian in the forms and the code, with no English.
    {"MainWindow/QMenuBar",
     "the Utilities menu's entries are written in Russian",
     {"Снимок состояния", "Мастер сетевых настроек", "Мастер обновлений"}},
    {"AxisControlTab",
     "the Axis control page's hint is written in Russian",
     {"Нажмите \"пробел\", чтобы повторить последнее действие."}},
    {"OneAxisCorrectionTable",
     "the correction panel's caption is written in Russian",
     {"Таблица одноосевой коррекции:"}},
    {"SystemSettingsTab",
     "the serial-port lists' \"no port\" entry is written in Russian",
     {"нет"}},
    {"GroupSettings",
     "the interpolation group editor is written in Russian",
     {"Выбор драйвера:", "Тип:", "Имя:"}},
    {"DeviceSettingsTab",
     "the drive editor's limit-switch option is written in Russian",
     {"Обновление состояния концевых датчиков (замедляет цикл опроса)"}},
    {"TelemetryMonitorTab",
     "the message channel's caption is written in Russian",
     {"Шина сообщений:"}},
    {"SettingsWidget",
     "the gear-editor options are written in Russian",
     {"Элементы управления", "Прямое задание передаточного отношения. (устаревш)",
      "Наборный режим передаточного отношения."}},
    {"SnapshotWidget",
     "the snapshot dialog is written in Russian",
     {"Мастер снимков состояния", "Прогресс:", "Загрузить снимок", "Создать снимок"}},
    {"NetworkMaster",
     "the network wizard is written in Russian",
     {"Мастер удалённой настройки сети", "Мостовое соединение", "Имя:", "Метод:", "Применить",
      "Запросить конфигурацию", "Поиск", "Указать IP"}},
    {"UpdaterWidget",
     "the update wizard is written in Russian",
     {"Мастер обновлений", "Мастер сетевых настроек", "Экспертные опции", "Контрольная панель",
      "IP адрес:", "Файл:", "Обзор ...", "Обновить пакеты", "Информация",
      "Перезагрузить удалённую машину", "Выполнить обновление"}},
    {"MechanicalGearCalc",
     "the gear calculator's encoder choice and links switch are written "
     "in Russian, as are the kinds of load-side encoder",
     {"Наборный режим", HAVE_NOT_EXTERNAL_ENCODER, RENISHAW_LINEAR, RENISHAW_ROTARY,
      "Тип датчика выходного звена. Обратите внимание, что данная настройка позволяет указать "
      "тип выходного датчика, но не активирует режим работы с выходным датчиком. Соответствующий "
      "режим активируется в \"Управление устройством / LoadSideMaster\" путём записи "
      "необходимых параметров."}},
    {"MechanicalGearCalc",
     "the chain editor's product caption is written in Russian",
     {"Передаточное отношение:"}},
    {"QDialog",
     "the chooser of a new link is written in Russian, as are the kinds of link",
     {"Добавить связь"}},
    {"SubAxesSettings",
     "the sub-axes dialog's reverse switch and row flag are written in Russian",
     {"Реверс", "инвертирована"}},
    {"ManualServoControl",
     "the manual control's unit switch is written in Russian",
     {"Управление в юнитах"}},
    {"GroupCorrectionTable",
     "the group correction table is written in Russian but for its "
     "grid captions",
     {"Активен", "Вертикальная ось:", "Горизонтальная ось:", "Срез по:", "Скачать таблицу",
      "Экспорт...", "Импорт...", "Показать сериализацию", "Переслать на устройство"}},
    {"LoadEncoderMaster",
     "the load-side encoder set-up is written in Russian",
     {"Перед первым включением внешнего датчика не забудьте настроить",
      "и проверить передаточные числа в настройках оси.",
      "Режим без внешнего энкодера:", "Режим с внешним энкодером:", "Установить"}},
    // Written in English, with no entry in the catalogue (the same words have
    // one elsewhere).
    {"OneAxisCorrectionTable", "the correction panel is written in English", {"Value", "Delete"}},
    {"TileLabel",
     "the telemetry tiles are written in English",
     {"Name", "Name:", "Type", "Type:", "Connected", "Common"}},
    {"QDialogButtonBox",
     "Qt's standard buttons: no catalogue of Qt's own texts is loaded",
     {"Cancel", "OK"}},
    {"ConfigPreviewDialog", "the preview's button is written in English", {"Ok"}},
    {"StartupWizard", "the startup wizard's button is written in English", {"Ok"}},
    {"NetworkMaster",
     "the network wizard's address fields are written in English",
     {"dhcp", "static", "IPAddress:", "NetMask:", "Gateway:"}},
    {"ManualServoControl",
     "the manual control's buttons are written in English",
     {"Back", "Forw", "Stop"}},
    {"LoadEncoderMaster", "the load-side encoder set-up has no catalogue context", {"Form"}},
};

// Returns true when a shown text is one the program keeps in one language. Each entry whose place
// is a substring of `place` is tried, so one place can match several entries: both
// "MechanicalGearCalc" entries apply to the calculator, and "QDialog" also matches any place
// naming a "QDialogButtonBox". The listed texts are trimmed before comparing, because add() stores
// trimmed texts.
bool fixed(const QString& place, const QString& text) {
    for (const FixedTexts& f : kFixedTexts)
        if (place.contains(QLatin1String(f.place)))
            for (const char* t : f.texts)
                if (text == QString::fromUtf8(t).trimmed())
                    return true;
    // The kinds of link and their arguments' names (model texts).
    if (place.contains(QLatin1String("QDialog")) || place.contains("MechanicalGearCalc"))
        for (const auto& kind : link_types) {
            // The names of the kinds and of their arguments come from the model, not the
            // catalogue, so they are compared here rather than listed in kFixedTexts.
            if (text == QString::fromStdString(kind->name()))
                return true;
            for (const std::string& arg : kind->arg_names())
                if (text == QString::fromStdString(arg))
                    return true;
        }
    return false;
}

// Where a widget shows: the windows and our own widgets around it, and it.
QString where(const QWidget* w) {
    // The widget's own part comes last; each kept ancestor is prepended, so the outermost window
    // ends up first.
    QStringList chain{who(w)};
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const QString c = p->metaObject()->className();
        // Qt's plain containers (frames, stacked widgets, scroll areas) are skipped, so a place
        // names only windows, our own classes and button boxes. A QDialog that is a window is
        // kept, which is what the "QDialog" entries of kFixedTexts match.
        if (!c.startsWith('Q') || p->isWindow() || c == QLatin1String("QDialogButtonBox"))
            chain.prepend(who(p));
    }
    return chain.join('/');
}

// Turns a widget text into what the user reads: rich text becomes plain text, and the '&' that
// marks a mnemonic is dropped while "&&" stays a literal '&'. Example: "Save && &Quit" becomes
// "Save \x01 &Quit", then "Save \x01 Quit", then "Save & Quit".
QString plain(QString text) {
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    // "&&" is parked as \x01 first; removing every '&' before that would lose the literal
    // ampersand too.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// What the user reads: (where, text).
using Shown = std::set<std::pair<QString, QString>>;

// Empty or whitespace-only texts are dropped. The set merges the same text at the same place, so a
// page collected twice reports each fault once.
void add(Shown& shown, const QString& place, const QString& text) {
    const QString t = plain(text).trimmed();
    if (!t.isEmpty())
        shown.insert({place, t});
}

// `what` is appended as is, so callers pass it with a leading space (" tool tip") or empty for the
// widget's main text.
void add(Shown& shown, const QWidget* w, const char* what, const QString& text) {
    add(shown, where(w) + what, text);
}

// Reads the headers and cells of an item view from its model. Only the first 50 rows are read, and
// only top-level rows under the root index; children of tree items are not visited.
void add_view(Shown& shown, QAbstractItemView* v) {
    QAbstractItemModel* m = v->model();
    if (!m)
        return;
    // qobject_cast yields null for list and tree views, so only tables get their headers read, and
    // only the headers the user can see.
    auto* table = qobject_cast<QTableView*>(v);
    if (table && table->horizontalHeader()->isVisible())
        for (int c = 0; c < m->columnCount(v->rootIndex()); ++c)
            add(shown, v, " header", m->headerData(c, Qt::Horizontal).toString());
    if (table && table->verticalHeader()->isVisible())
        for (int r = 0; r < std::min(m->rowCount(), 50); ++r)
            add(shown, v, " row header", m->headerData(r, Qt::Vertical).toString());
    // Each cell gives its display text; a cell whose text is empty is dropped by add().
    for (int r = 0; r < std::min(m->rowCount(v->rootIndex()), 50); ++r)
        for (int c = 0; c < m->columnCount(v->rootIndex()); ++c)
            add(shown, v, " cell", m->index(r, c, v->rootIndex()).data().toString());
}

// The texts of the widgets of `window` shown now (a page not in front is
// hidden: the caller brings each to the front).
void collect(QWidget* window, Shown& shown) {
    // The title is taken even for a page, though only a window shows it.
    add(shown, window, " title", window->windowTitle());
    // findChildren is recursive, so it also yields dialogs parented to this window and their
    // widgets; the window() test below leaves those to their own collect call.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A widget on a tab page not in front is not visible, so only the front page's texts are
        // read.
        if (!w->isVisible() || w->window() != window)
            continue;
        // Every visible widget's tool tip counts, whatever its type.
        add(shown, w, " tool tip", w->toolTip());
        // Only the first matching cast applies, so each widget contributes one kind of text
        // besides its tool tip.
        if (auto* l = qobject_cast<QLabel*>(w))
            add(shown, w, "", l->text());
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(shown, w, "", b->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            add(shown, w, "", g->title());
        else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // The line edit's content counts as a shown text too, so a value the code writes in a
            // language would be caught.
            add(shown, w, "", e->text());
            add(shown, w, " placeholder", e->placeholderText());
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // All items count, not just the current one, since the user sees them all when the
            // list opens.
            for (int i = 0; i < c->count(); ++i)
                add(shown, w, " item", c->itemText(i));
        } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
            // Only the special value text is read; a spin box's number is not a text of either
            // language.
            add(shown, w, "", s->specialValueText());
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            add_view(shown, v);
        } else if (auto* t = qobject_cast<TileLabel*>(w)) {
            add(shown, w, "", t->text());
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            // Tab titles of pages not in front are read as well, since the tab bar shows them all.
            for (int i = 0; i < tabs->count(); ++i)
                add(shown, w, " tab", tabs->tabText(i));
        }
    }
    // Menus are not visible while closed, so their entries are read from the actions instead of
    // the widget walk.
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        // A std::function rather than a plain lambda, so the walk can call itself for submenus.
        std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
            for (QAction* a : actions) {
                // Every entry of a bar, submenus included, is recorded under the bar's place plus
                // " entry"; the "MainWindow/QMenuBar" entry of kFixedTexts matches that place.
                add(shown, where(bar) + " entry", a->text());
                if (a->menu())
                    walk(a->menu()->actions());
            }
        };
        walk(bar->actions());
    }
}

// The catalogue's source texts that have a translation of their own: an
// English text of the interface.
const std::set<QString>& translated_sources() {
    // Read once per run and kept for both tests.
    static const std::set<QString> sources = [] {
        std::set<QString> s;
        // Entries whose translation is empty or equal to the source are skipped. A source such as
        // "OK" translated as "OK" is therefore not treated as English.
        for (const CatalogueMessage& m :
             readMessages(QStringLiteral(KESTRUM_SOURCE_DIR) + "/resources/Kestrum_ru_RU.ts"))
            if (!m.translation.isEmpty() && m.translation != m.source)
                s.insert(m.source.trimmed());
        return s;
    }();
    return sources;
}

// True when the text has any letter of the basic Cyrillic block, U+0400 to U+04FF.
bool russian(const QString& text) {
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return cyrillic.match(text).hasMatch();
}

// An English text of the catalogue, whole or as the start of a text the
// code joins to it ("Errors: " + "None").
bool english(const QString& text) {
    for (const QString& s : translated_sources())
        if (text == s ||
            (s.size() > 3 && (s.endsWith(':') || s.endsWith(' ')) && text.startsWith(s)))
            return true;
    return false;
}

// The texts of the old language among those shown.
QStringList old_texts(const Shown& shown, const std::string& old_language) {
    // Each fault is "place: 'text'", one per line once joined, so a failed CHECK names where every
    // text was seen.
    QStringList faults;
    for (const auto& [place, text] : shown) {
        // Fixed texts are excused before the language test.
        if (fixed(place, text))
            continue;
        // Any old language other than "ru" is checked with the English catalogue test.
        if (old_language == "ru" ? russian(text) : english(text))
            faults << place + ": '" + text + "'";
    }
    return faults;
}

// Runs three rounds of posted and queued events, so that events posted while the first ones are
// handled also run before texts are read.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

void choose(MainWindow& w, const std::string& language) {
    // Any language other than "en" picks the Russian action.
    child<QAction>(w, language == "en" ? "actionEnglish" : "actionRussian")->trigger();
    settle();
}

// Returns the first visible widget of type T under root in findChildren order, or null when none
// is visible.
template <typename T> T* find_shown(QWidget& root) {
    for (T* t : root.findChildren<T*>())
        if (t->isVisible())
            return t;
    return nullptr;
}

// Unlike find_shown, keeps the last visible button found, not the first; null when none is
// visible.
QAbstractButton* shown_button(QWidget& root) {
    QAbstractButton* found = nullptr;
    for (QAbstractButton* b : root.findChildren<QAbstractButton*>())
        if (b->isVisible())
            found = b;
    return found;
}

struct Languages {
    std::string from;
    std::string to;
};

// Runs `open` (which shows a modal dialog and returns when it ends); once the
// dialog shows, `inside` runs in it, the language is switched and the
// dialog's texts are checked; then the dialog is closed.
void check_dialog(MainWindow& w, const Languages& l, const char* name,
                  const std::function<void()>& open,
                  const std::function<void(QDialog*)>& inside = nullptr) {
    // Puts the dialog's name into the failure message of every check below.
    CAPTURE(name);
    // The old language is chosen again before opening, since a previous check left the window in
    // the new one.
    choose(w, l.from);
    // A modal dialog already open (the calculator around the chooser of a link) is ignored, so
    // only the one `open` shows is checked.
    QWidget* before = QApplication::activeModalWidget();
    bool seen = false;
    // `open` blocks in the dialog's own event loop, so the check runs from a timer that fires
    // inside that loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Does nothing until a new modal QDialog is active; `seen` keeps the check from running
        // twice if the timer fires again before it stops.
        if (!d || d == before || seen)
            return;
        seen = true;
        poll.stop();
        if (inside)
            inside(d);
        // The switch happens while the dialog is open, so the dialog must follow it without being
        // reopened.
        choose(w, l.to);
        Shown shown;
        collect(d, shown);
        // Comparing the joined faults with "" makes a failure print the whole list.
        CHECK(old_texts(shown, l.from).join("\n").toStdString() == "");
        // Rejecting ends the dialog's loop, so `open` returns.
        d->reject();
    });
    poll.start(20);
    open();
    // Fails when `open` returned without a new modal dialog ever showing.
    CHECK(seen);
}

void check_switch(const Languages& l) {
    // The window starts in the old language, so the preference is set before it is built.
    TemporaryWorkingFolder cwd;
    clear_preference_store();
    restart_preferences()->setLanguage(l.from);
    SimFixture sim;
    usePortsOf(sim);

    MainWindow w;
    w.show();
    REQUIRE(QTest::qWaitForWindowExposed(&w));
    // Connects to the simulator, which listens on the local address.
    child<QLineEdit>(w, "le_ip")->setText("127.0.0.1");
    child<QPushButton>(w, "pb_connect")->click();
    auto* tabs = child<QTabWidget>(w, "tabWidget");
    auto* axes = child<QComboBox>(w, "cb_axesList");
    auto* axisRows = child<QListWidget>(w, "lw_axesList_2");
    auto* tasks = child<QTableWidget>(w, "tw_tasks");
    // Every page filled: the axes, the list rows, the task rows with their
    // buttons.
    REQUIRE(QTest::qWaitFor(
        [&] {
            // Waits until the axis lists are filled, the first task row has its button in column 5
            // and the simulator counts exactly one open connection.
            return axes->count() > 0 && axisRows->count() > 1 && tasks->rowCount() > 0 &&
                   tasks->cellWidget(0, 5) && sim.jsonApi().openConnections() == 1;
        },
        scaledMs(30000)));
    auto* telemetry = w.findChild<TelemetryMonitorTab*>();
    // Every page is brought to the front once before any subcase reads it.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        settle();
    }
    tabs->setCurrentWidget(child<QWidget>(w, "t_telemetry"));
    // The telemetry page must show a device's widget, which later gives the manual control's
    // button.
    REQUIRE(QTest::qWaitFor([&] { return find_shown<TelemetryDeviceWidget>(*telemetry); },
                            scaledMs(20000)));

    // doctest runs the whole case from its start for each subcase, so each gets a fresh window and
    // connection.
    SUBCASE("every page") {
        // The editors of the list pages show the first record; the axis
        // page's second axis has the other API's editor.
        for (const char* list : {"lw_axesList_2", "lw_devicesList", "igroup_lw"})
            child<QListWidget>(w, list)->setCurrentRow(0);
        // The language is switched once; each page is then brought to the front and read, since
        // hidden pages give no texts.
        choose(w, l.to);
        Shown shown;
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            settle();
            collect(&w, shown);
        }
        // The second axis row shows the other API's editor, which no page visit above displays.
        tabs->setCurrentWidget(child<QWidget>(w, "t_axisSettings"));
        axisRows->setCurrentRow(1);
        settle();
        collect(&w, shown);
        CHECK(old_texts(shown, l.from).join("\n").toStdString() == "");
    }

    // Checks that only the "None" entry of each device list changes, so a switch does not drop or
    // rename the devices.
    SUBCASE("the device lists keep their devices, only \"None\" follows") {
        const char* lists[] = {"cb_axisDevicesAssign_2", "cb_axisSyncDev_2", "cb_moveApiDriver",
                               "cb_scanApiDriver"};
        const auto items = [&w](const char* name) {
            auto* box = child<QComboBox>(w, name);
            QStringList texts;
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
            return texts;
        };
        std::vector<QStringList> before;
        for (const char* list : lists)
            before.push_back(items(list));
        choose(w, l.to);
        for (size_t i = 0; i < std::size(lists); ++i) {
            CAPTURE(lists[i]);
            // More than one entry means there is a device besides "None".
            REQUIRE(before[i].size() > 1);
            // The "None" entry is expected to be the last one.
            before[i].last() = l.to == "en" ? "None" : "нет";
            CHECK(items(lists[i]).join('|').toStdString() == before[i].join('|').toStdString());
        }
    }

    SUBCASE("every dialog open during the switch") {
        // Each menu action with the name of the dialog it opens, used in failure messages.
        const std::pair<const char*, const char*> actions[] = {
            {"actionSettings", "SettingsWidget"},
            {"actionConfig_preview", "ConfigPreviewDialog"},
            {"action_startup_wizard", "StartupWizard"},
            {"system_snapshot_action", "SnapshotWidget"},
            {"action_network_settings", "NetworkMaster"},
            {"actionUpload_master", "UpdaterWidget"},
        };
        for (const auto& [action, dialog] : actions) {
            auto* a = child<QAction>(w, action);
            // Triggering the action opens the modal dialog and returns once check_dialog rejects
            // it.
            check_dialog(w, l, dialog, [a] { a->trigger(); });
        }

        // The dialogs of the pages: the gear calculator (both editors and
        // the chooser of a new link) and the sub-axes of the axis editor,
        // the adder of interpolation groups, a drive's manual control and a
        // group's correction table.
        auto* axisSettings = w.findChild<AxisSettingsTab*>();
        tabs->setCurrentWidget(child<QWidget>(w, "t_axisSettings"));
        axisRows->setCurrentRow(0);
        child<QAbstractButton>(*axisSettings, "pb_edit")->click();
        settle();
        // The axis editor's edit button is clicked first; shownGearButton must then find the gear
        // button in the axis settings.
        QAbstractButton* calc = shownGearButton(*axisSettings);
        REQUIRE(calc);
        // The calculator is checked with links off and on, since each setting shows a different
        // editor.
        for (bool links : {false, true})
            check_dialog(
                w, l, links ? "MechanicalGearCalc, links" : "MechanicalGearCalc",
                [calc] { calc->click(); },
                [links](QDialog* d) { child<QCheckBox>(*d, "cb_linksMode")->setChecked(links); });
        // A nested check: inside the calculator the chooser of a new link is opened and checked
        // first, then the outer check switches and reads the calculator.
        check_dialog(
            w, l, "AddLinkDialog", [calc] { calc->click(); },
            [&w, &l](QDialog* d) {
                child<QCheckBox>(*d, "cb_linksMode")->setChecked(true);
                auto* plus = child<QAbstractButton>(*d, "pb_plus");
                check_dialog(w, l, "AddLinkDialog", [plus] { plus->click(); });
            });
        auto* subAxes = child<QAbstractButton>(*axisSettings, "btn_subAxes_edit");
        check_dialog(w, l, "SubAxesSettings", [subAxes] { subAxes->click(); });
        // Leaves the axis editor so the pages that follow are not in editing.
        child<QAbstractButton>(*axisSettings, "pb_cancel")->click();

        tabs->setCurrentWidget(child<QWidget>(w, "t_igroups_settings"));
        settle();
        auto* groupRows = child<QListWidget>(w, "igroup_lw");
        // The add button lives in a row's item widget; when several rows have one, the last wins.
        QAbstractButton* addGroup = nullptr;
        for (int i = 0; i < groupRows->count(); ++i)
            if (QWidget* row = groupRows->itemWidget(groupRows->item(i)))
                addGroup = row->findChild<QPushButton*>("pb_AddRemove");
        REQUIRE(addGroup);
        check_dialog(w, l, "IGroupAddDialog", [addGroup] { addGroup->click(); });

        tabs->setCurrentWidget(child<QWidget>(w, "t_telemetry"));
        settle();
        // The last visible button of the shown device widget opens the manual control.
        QAbstractButton* manual = shown_button(*find_shown<TelemetryDeviceWidget>(*telemetry));
        REQUIRE(manual);
        check_dialog(w, l, "ManualServoControl", [manual] { manual->click(); });
        auto* group = find_shown<TelemetryGroupWidget>(*telemetry);
        REQUIRE(group);
        QAbstractButton* correction = shown_button(*group);
        REQUIRE(correction);
        check_dialog(w, l, "GroupCorrectionTable", [correction] { correction->click(); });

        // The load-side encoder set-up: a window of its own, not modal.
        choose(w, l.from);
        tabs->setCurrentWidget(child<QWidget>(w, "t_devices_tab"));
        settle();
        child<QAbstractButton>(w, "pb_loadEncoderMaster")->click();
        QWidget* encoder = nullptr;
        // The set-up is not modal, so it is looked for among the visible top-level widgets rather
        // than as the active modal widget.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && dynamic_cast<LoadEncoderMaster*>(top))
                encoder = top;
        REQUIRE(encoder);
        choose(w, l.to);
        Shown shown;
        collect(encoder, shown);
        CHECK(old_texts(shown, l.from).join("\n").toStdString() == "");
        // Closed so that it does not stay open after the subcase.
        encoder->close();
    }
}

} // namespace

TEST_CASE("Russian to English in a running window: no Russian text is left but the fixed ones") {
    check_switch({"ru", "en"});
}

TEST_CASE("English to Russian in a running window: no English text of the catalogue is left") {
    check_switch({"en", "ru"});
}

// A calculator outside the window: the switch chosen through the window must reach it and keep
// what it shows.
TEST_CASE("a switch keeps the gear calculator's values, chain and product") {
    TemporaryWorkingFolder cwd;
    clear_preference_store();
    restart_preferences()->setLanguage("ru");
    MainWindow w;
    PulseCalcSettings gear;
    gear.twoLink = true;
    gear.gear2num = 2;
    gear.gear2den = 3;
    // One link of the first kind, with 4.0 as its argument.
    gear.set_links({Link(*link_types[0], {4.0})});
    MechanicalGearCalc calc(nullptr);
    calc.setSettings(gear, false);
    auto* links = child<QListWidget>(calc, "lw_links");
    links->setCurrentRow(0); // its argument shows with its name
    const auto shown = [&calc] {
        return QStringList{
            child<QLineEdit>(calc, "sb_gear2div")->text(),
            child<QLabel>(calc, "lbl_fullgear")->text(), child<QLineEdit>(calc, "le_arg0")->text(),
            child<QLabel>(calc, "l_arg0")->text(), child<QPushButton>(calc, "pb_plus")->text()};
    };
    const std::string before = shown().join('|').toStdString();
    // Before the switch: denominator 3, product 4, argument 4 with its name, and a "+" button with
    // no text.
    CHECK(before == "3|4|4|" + link_types[0]->arg_names()[0] + "|");
    choose(w, "en");
    // The English caption shows that the calculator took the switch.
    CHECK(child<QLabel>(calc, "l_gear1_2")->text() == "Gear multiplier:");
    // The values, argument name and product read the same after the switch.
    CHECK(shown().join('|').toStdString() == before);
    CHECK(calc.currentSettings().gear2den == 3);
}
