// The Value cells' editor and the page's value check, and the catalogue
// defaults.
#include "servo_page.h"

#include <QRegExpValidator>
#include <QStyleOptionViewItem>
#include <QTabWidget>

#include "ui/control/tablevaluedelegate.h"

namespace {

struct EditorCase {
    const char* format;
    const char* range;
    const char* input;
    bool accepted;
};

// Opens the delegate's editor on the Value cell of a one-row table.
struct DelegateTable {
    QTableWidget table{1, 6};
    TableValueDelegate delegate{nullptr, nullptr};
    DelegateTable(const QString& format, const QString& range) {
        table.setItem(0, 3, new QTableWidgetItem(format));
        table.setItem(0, 4, new QTableWidgetItem(range));
        table.setItem(0, 5, new QTableWidgetItem());
    }
    std::unique_ptr<QLineEdit> editor() {
        QWidget* e = delegate.createEditor(table.viewport(), QStyleOptionViewItem(),
                                           table.model()->index(0, 5));
        auto* line = qobject_cast<QLineEdit*>(e);
        REQUIRE(line);
        return std::unique_ptr<QLineEdit>(line);
    }
};

} // namespace

TEST_CASE("the value editor takes what the row's format allows, at most 8 characters") {
    const EditorCase cases[] = {
        {"HEX", "0000-00FF", "1a2B", true},
        {"HEX", "0000-00FF", "-FF", true},
        {"HEX", "0000-00FF", "12G", false},
        {"DEC", "0.0-100.0", "12.5", true},
        {"DEC", "0.0-100.0", "12.", true},
        {"DEC", "0.0-100.0", "-3", true},
        {"DEC", "0.0-100.0", "1.2.3", false},
        {"DEC", "1-40", "3.5", false},
        {"DEC", "1-40", "-7", true},
        {"DEC", "1-40", "1e3", false},
        // Only the first letter of the format decides.
        {"Hx", "1-40", "ab", true},
        {"", "1-40", "ab", false},
    };
    for (const EditorCase& c : cases) {
        CAPTURE(std::string(c.format));
        CAPTURE(std::string(c.range));
        CAPTURE(std::string(c.input));
        DelegateTable t(c.format, c.range);
        std::unique_ptr<QLineEdit> editor = t.editor();
        QString text = c.input;
        int pos = 0;
        CHECK((editor->validator()->validate(text, pos) == QValidator::Acceptable) == c.accepted);
    }

    SUBCASE("a ninth character is not taken, typed or filled in") {
        DelegateTable t("DEC", "1-16777215");
        std::unique_ptr<QLineEdit> editor = t.editor();
        QTest::keyClicks(editor.get(), "123456789");
        CHECK(editor->text() == "12345678");
        t.table.item(0, 5)->setText("1234567890");
        t.delegate.setEditorData(editor.get(), t.table.model()->index(0, 5));
        CHECK(editor->text() == "12345678");
        editor->setText("42");
        t.delegate.setModelData(editor.get(), t.table.model(), t.table.model()->index(0, 5));
        CHECK(t.table.item(0, 5)->text() == "42");
    }

    SUBCASE("a validator of the delegate's own serves every row") {
        QRegExpValidator own(QRegExp("^x+"));
        TableValueDelegate d(&own, nullptr);
        DelegateTable t("HEX", "0000-00FF");
        QWidget* e = d.createEditor(t.table.viewport(), QStyleOptionViewItem(),
                                    t.table.model()->index(0, 5));
        CHECK(qobject_cast<QLineEdit*>(e)->validator() == &own);
        delete e;
    }
}

namespace {

struct CheckCase {
    const char* name;
    const char* stored;   // the device's stored value
    const char* before;   // the cell's text when the editor opens
    const char* typed;    // typed over it; null: left with Escape
    const char* expected; // the cell afterwards
    bool changed;         // tableChanged afterwards, from false
};

} // namespace

TEST_CASE("the value check clamps to the range, reformats, and marks real changes") {
    ServoPage p;
    const CheckCase cases[] = {
        {"PA06", "1", "", "20000000", "16777215", true},
        {"PA06", "3", "", "-5", "1", true},
        {"PA11", "100.0", "", "150", "100.00", false},
        {"PA11", "100.0", "", "12.5", "12.50", true},
        {"PC19", "0010", "", "0010", "10", false},
        {"PC19", "0010", "", "1a", "1A", true},
        {"PA02", "0000", "", "-FF", "0", false},
        {"PA02", "0000", "", "1FF", "FF", true},
        // Escape keeps the cell's text, and the check still runs on it.
        {"PA06", "1", "20000000", nullptr, "16777215", true},
        {"PA09", "16", "16", nullptr, "16", false},
        // An empty cell stays empty: no value appears by opening an editor.
        {"PA09", "", "", nullptr, "", false},
    };
    for (const CheckCase& c : cases) {
        CAPTURE(std::string(c.name));
        CAPTURE(std::string(c.typed ? c.typed : "<Escape>"));
        p.device(0).setParamValue(c.name, c.stored);
        p.tab->update_parameter(c.name, c.before);
        p.tab->tableChanged = false;
        p.edit(c.name, c.typed);
        CHECK(p.value(c.name) == c.expected);
        CHECK(p.tab->tableChanged == c.changed);
    }

    SUBCASE("an edit that ends on the stored value leaves a set flag set") {
        p.device(0).setParamValue("PA06", "7");
        p.tab->tableChanged = true;
        p.edit("PA06", "7");
        CHECK(p.value("PA06") == "7");
        CHECK(p.tab->tableChanged);
    }
}

TEST_CASE("a typed value that is clamped to its range is said in the status bar") {
    ServoPage p;
    p.edit("PA09", "99");
    CHECK(p.value("PA09") == "40");
    CHECK(p.w->statusBar()->currentMessage() == "PA09: 99 is outside 1-40, set to 40");
    p.edit("PC19", "FFFFF");
    CHECK(p.w->statusBar()->currentMessage() == "PC19: FFFFF is outside 0000-0151, set to 151");
    // A value within the range is taken as typed, with nothing to say.
    p.w->statusBar()->clearMessage();
    p.edit("PA09", "12");
    CHECK(p.value("PA09") == "12");
    CHECK(p.w->statusBar()->currentMessage().isEmpty());
}

TEST_CASE("Set all to default fills the catalogue defaults, leading zeros dropped") {
    ServoPage p;
    struct {
        const char* name;
        const char* catalogue;
        const char* shown;
    } const cases[] = {
        {"PA02", "0000", "0"},   {"PA19", "00AA", "AA"}, {"PA01", "1000", "1000"},
        {"PB21", "0.00", ".00"}, {"PB30", "0.0", ".0"},  {"PA11", "100.0", "100.0"},
    };
    p.click("pb_setParamsToDefault");
    for (const auto& c : cases) {
        CAPTURE(std::string(c.name));
        CHECK(typeA()[p.row(c.name)].default_value == c.catalogue);
        CHECK(p.value(c.name) == c.shown);
    }
    // Nothing reaches the drive, and nothing counts as edited.
    CHECK(p.sent().isEmpty());
    CHECK_FALSE(p.tab->tableChanged);
    CHECK(p.device(0).getParamValue("PA01").isEmpty());
}

TEST_CASE("closing the window while a value is being edited") {
    // The window deletes its server client before its pages; the editor
    // losing its focus on the way runs the value check, which must find no
    // client.
    ServoPage p;
    p.w->show();
    REQUIRE(QTest::qWaitForWindowExposed(p.w.get()));
    auto* tabs = p.w->findChild<QTabWidget*>("tabWidget");
    tabs->setCurrentWidget(p.w->findChild<QWidget*>("t_devices_tab"));
    const QModelIndex cell = p.table->model()->index(p.row("PA06"), DeviceControlTab::ValueColumn);
    p.table->setCurrentIndex(cell);
    p.table->edit(cell);
    QWidget* editor = p.table->indexWidget(cell);
    REQUIRE(editor);
    editor->setFocus();
    QTest::keyClicks(editor, "12");
    p.w.reset();
}
