/*
 * Drives the sub-axes dialog through its own widgets, found by object name, and checks the list of
 * sub-axes it gives back. Each case builds a Dialog, which first checks that every widget was
 * found and then loads the device list and the sub-axes through updateDevList and
 * updateSubAxesList. Results are read through rows(), which flattens get_subaxes into one short
 * text, so each expectation is a single string comparison. Cases that need the dialog to be modal
 * call exec and let ModalAnswer act on the open window, then press a named button.
 */
#include <doctest/doctest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>

#include <functional>
#include <string>
#include <vector>

#include "model/MoveApi.h"
#include "ui/editors/subaxessettings.h"
#include "ui/editors/subaxisitem.h"
#include "support/console_capture.h"
#include "support/modal_answer.h"

namespace {

// The warning Add raises when the list already holds six rows; ModalAnswer matches the text
// exactly and answers OK.
const char kTooMany[] = "Maximum number of subaxes is 6";
// The warning Ok raises when the first row is reversed; it is matched exactly, so it must stay
// byte for byte as the dialog shows it.
const char kReversedMain[] = "Основная подось не может быть инвертированной.";

// The dialog with its widgets found by name, as the engineer sees them.
struct Dialog {
    // Declared first so it already exists when the findChild initialisers below run against it,
    // since members are initialised in declaration order.
    SubAxesSettings dlg;
    QListWidget* list = dlg.findChild<QListWidget*>("lw_subaxesList");
    QComboBox* servo = dlg.findChild<QComboBox*>("cb_servo");
    QCheckBox* reverse = dlg.findChild<QCheckBox*>("cb_reverse");
    QLineEdit* symbol = dlg.findChild<QLineEdit*>("le_symbol");
    QPushButton* add = dlg.findChild<QPushButton*>("pb_add");
    QPushButton* del = dlg.findChild<QPushButton*>("pb_delete");
    QPushButton* ok = dlg.findChild<QPushButton*>("pb_ok");

    // Every widget pointer is REQUIREd here, so a renamed widget in the form fails at once with a
    // clear message instead of as a null dereference later in a case.
    Dialog(QVector<QString> devices, QVector<SubAxis> subAxes) {
        REQUIRE(list);
        REQUIRE(servo);
        REQUIRE(reverse);
        REQUIRE(symbol);
        REQUIRE(add);
        REQUIRE(del);
        REQUIRE(ok);
        dlg.updateDevList(devices);
        dlg.updateSubAxesList(subAxes);
    }

    // "X/s1 Y/s2/rev": the sub-axes the dialog gives back.
    std::string rows() {
        std::string out;
        for (const SubAxis& s : dlg.get_subaxes()) {
            if (!out.empty())
                out += ' ';
            // Each row is written as symbol, slash, servo name, with /rev added for a reversed
            // row; an empty servo gives "X/", and an empty list gives an empty string.
            out += s.symbol() + "/" + s.servoName() + (s.reverse() ? "/rev" : "");
        }
        return out;
    }
};

// Lets a case write its rows inline; each SubAxis is given as servo, symbol, reverse, as rows()
// shows: {"s1", "X", true} reads back as "X/s1/rev".
QVector<SubAxis> subAxes(std::initializer_list<SubAxis> list) {
    return QVector<SubAxis>(list);
}

} // namespace

// The symbol comes from the row count. Three Adds on an empty list give X, Y and Z, each with the
// first device s1 and not reversed, even though the reverse box was checked first. After row 1 is
// deleted two rows are left, so the next Add again takes count 2 and repeats Z.
TEST_CASE("sub-axes: Add names the row by the row count and takes the first device") {
    Dialog d({"s1", "s2"}, {});
    CHECK_FALSE(d.del->isEnabled());
    d.reverse->setChecked(true); // the editors do not shape a new row
    for (int i = 0; i < 3; ++i)
        d.add->click();
    CHECK(d.rows() == "X/s1 Y/s1 Z/s1");
    // Add does not select the row it creates.
    CHECK_FALSE(d.list->currentItem());

    d.list->setCurrentRow(1);
    CHECK(d.del->isEnabled());
    // The symbol field shows the selected row's symbol but cannot be edited.
    CHECK_FALSE(d.symbol->isEnabled());
    CHECK(d.symbol->text() == "Y");
    d.del->click();
    CHECK(d.rows() == "X/s1 Z/s1");
    // The list selects the next row, and the editors follow it.
    CHECK(d.symbol->text() == "Z");
    d.add->click();
    CHECK(d.rows() == "X/s1 Z/s1 Z/s1");

    // Loading an empty list resets the count, so the next Add starts again at X.
    d.dlg.updateSubAxesList({});
    d.add->click();
    d.list->setCurrentRow(0);
    CHECK(d.servo->isEnabled());
    d.del->click();
    // Nothing left to select: the editors close.
    CHECK(d.rows() == "");
    CHECK_FALSE(d.del->isEnabled());
    CHECK_FALSE(d.servo->isEnabled());
    CHECK_FALSE(d.reverse->isEnabled());
}

// With no devices the new row's servo name is empty, so rows() ends at the slash.
TEST_CASE("sub-axes: with no device offered a new row has an empty servo") {
    Dialog d({}, {});
    d.add->click();
    CHECK(d.rows() == "X/");
}

// Loading devices while no row is selected prints a line on the console instead of failing;
// ConsoleCapture records it together with its CRLF ending.
TEST_CASE("sub-axes: the editors report when no row is selected") {
    SubAxesSettings dlg;
    ConsoleCapture console;
    dlg.updateDevList({"s1"});
    CHECK(console.text == "SubAxisItem is null\r\n");
}

// The limit of six applies only to Add. With six rows loaded, Add warns and adds nothing. Deleting
// the third row (Z) leaves five, so the next Add takes count 5 and names its row C again. Eight
// rows loaded through updateSubAxesList are all kept, and Add still refuses.
TEST_CASE("sub-axes: six rows at most are added, a longer list is shown whole") {
    const QVector<SubAxis> six = subAxes({{"a", "X", false},
                                          {"a", "Y", false},
                                          {"a", "Z", false},
                                          {"a", "A", false},
                                          {"a", "B", false},
                                          {"a", "C", false}});
    Dialog d({"s1"}, six);
    {
        ModalAnswer warning(kTooMany, "OK");
        d.add->click();
        CHECK_ANSWERED(warning);
    }
    CHECK(d.list->count() == 6);
    d.list->setCurrentRow(2);
    d.del->click();
    d.add->click();
    CHECK(d.rows() == "X/a Y/a A/a B/a C/a C/s1");

    QVector<SubAxis> eight = six;
    eight << SubAxis("b", "X", false) << SubAxis("c", "Y", true);
    d.dlg.updateSubAxesList(eight);
    CHECK(d.rows() == "X/a Y/a Z/a A/a B/a C/a X/b Y/c/rev");
    {
        ModalAnswer warning(kTooMany, "OK");
        d.add->click();
        CHECK_ANSWERED(warning);
    }
    CHECK(d.list->count() == 8);
}

// The rule is checked when Ok is pressed inside exec. A reversed first row raises the warning and
// leaves the dialog visible and its rows unchanged, so the outer answer has to end it with Cancel,
// and exec returns Rejected.
TEST_CASE("sub-axes: only the first row may be reversed") {
    SUBCASE("a reversed first row is refused and the dialog stays open") {
        Dialog d({"s1"}, subAxes({{"s1", "X", true}, {"s1", "Y", false}}));
        // The callback runs while exec's window is open; the warning is answered inside it, before
        // the outer Cancel is pressed.
        ModalAnswer dialog("Form", "Cancel", [&](QWidget*) {
            ModalAnswer warning(kReversedMain, "OK");
            d.ok->click();
            CHECK_ANSWERED(warning);
            CHECK(d.dlg.isVisible());
            CHECK(d.rows() == "X/s1/rev Y/s1");
        });
        CHECK(d.dlg.exec() == QDialog::Rejected);
        CHECK_ANSWERED(dialog);
    }
    SUBCASE("a reversed later row is accepted") {
        Dialog d({"s1"}, subAxes({{"s1", "X", false}, {"s2", "Y", true}}));
        ModalAnswer dialog("Form", "Ok");
        CHECK(d.dlg.exec() == QDialog::Accepted);
        CHECK_ANSWERED(dialog);
        CHECK(d.rows() == "X/s1 Y/s2/rev");
    }
    // An empty list has no first row, so there is nothing to refuse.
    SUBCASE("an empty list is accepted") {
        Dialog d({"s1"}, {});
        ModalAnswer dialog("Form", "Ok");
        CHECK(d.dlg.exec() == QDialog::Accepted);
        CHECK_ANSWERED(dialog);
        CHECK(d.dlg.get_subaxes().empty());
    }
}

// The editors write only into the selected row. Changing the servo and the reverse box on row 1
// updates both the returned list and that row's label. Moving to row 2 loads row 2's values into
// the editors without writing them back into row 1.
TEST_CASE("sub-axes: the servo choice and the reverse box change only the selected row") {
    Dialog d({"s1", "s2", "s3"},
             subAxes({{"s1", "X", false}, {"s2", "Y", false}, {"s1", "Z", false}}));
    d.list->setCurrentRow(1);
    CHECK(d.servo->currentText() == "s2");
    CHECK_FALSE(d.reverse->isChecked());
    CHECK(d.rows() == "X/s1 Y/s2 Z/s1");

    d.servo->setCurrentText("s3");
    d.reverse->setChecked(true);
    CHECK(d.rows() == "X/s1 Y/s3/rev Z/s1");
    // The row widget is taken through itemWidget so that its reverse label can be checked
    // directly.
    auto* row = qobject_cast<SubAxisItem*>(d.list->itemWidget(d.list->item(1)));
    REQUIRE(row);
    CHECK(row->findChild<QLabel*>("l_reverse")->text() == "инвертирована");

    // Selecting another row shows it and changes nothing.
    d.list->setCurrentRow(2);
    CHECK(d.servo->currentText() == "s1");
    CHECK_FALSE(d.reverse->isChecked());
    CHECK(d.symbol->text() == "Z");
    CHECK(d.rows() == "X/s1 Y/s3/rev Z/s1");
    // Checking and unchecking the box on row 2 leaves row 2 unreversed and does not touch row 1 or
    // its label.
    d.reverse->setChecked(true);
    d.reverse->setChecked(false);
    CHECK(d.rows() == "X/s1 Y/s3/rev Z/s1");
    CHECK(row->findChild<QLabel*>("l_reverse")->text() == "инвертирована");
}

// A stored servo that is missing from the device list is not overwritten when its row is shown.
// The combo still shows s1, yet rows() keeps "gone" until a servo is actually chosen.
TEST_CASE("sub-axes: a servo that is not offered stays until another is chosen") {
    Dialog d({"s1", "s2"}, subAxes({{"s1", "X", false}, {"gone", "Y", false}}));
    d.list->setCurrentRow(0);
    d.list->setCurrentRow(1);
    CHECK(d.servo->currentText() == "s1");
    CHECK(d.rows() == "X/s1 Y/gone");
    d.servo->setCurrentText("s2");
    CHECK(d.rows() == "X/s1 Y/s2");
}

// The three ways out share one body. Each case edits inside exec (adds a row, then changes row 0's
// servo) and then leaves by the Cancel button, by Escape or by closing the window; the two rows
// with no button name leave through their callback.
TEST_CASE("sub-axes: Cancel, Escape and closing the window reject and leave the list") {
    struct Row {
        const char* way;
        const char* button;
        std::function<void(QWidget*)> end;
    };
    const Row rows[] = {
        {"Cancel", "Cancel", {}},
        {"Escape", "", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"closing the window", "", [](QWidget* w) { w->close(); }},
    };
    for (const Row& r : rows) {
        // Names the way out in the report when a check inside this pass fails.
        CAPTURE(std::string(r.way));
        Dialog d({"s1", "s2"}, subAxes({{"s1", "X", false}}));
        ModalAnswer dialog("Form", r.button, [&](QWidget* w) {
            d.add->click();
            d.list->setCurrentRow(0);
            d.servo->setCurrentText("s2");
            if (r.end)
                r.end(w);
        });
        // The caller keeps its list unless the dialog is accepted.
        CHECK(d.dlg.exec() == QDialog::Rejected);
        CHECK_ANSWERED(dialog);
        // The editing panel closes with the dialog.
        CHECK_FALSE(d.dlg.findChild<QWidget*>("widget_edit")->isEnabled());
    }
}

// Walks the focus chain from the dialog until it comes back round, keeping only push buttons; the
// guard stops the walk after 100 steps if the chain never returns to the dialog.
TEST_CASE("sub-axes: the action buttons take the focus in creation order") {
    Dialog d({}, {});
    const char* order[] = {"pb_cancel", "pb_delete", "pb_ok", "pb_add"};
    std::vector<std::string> seen;
    QWidget* w = d.dlg.nextInFocusChain();
    for (int guard = 0; w != &d.dlg && guard < 100; ++guard, w = w->nextInFocusChain())
        if (qobject_cast<QPushButton*>(w))
            seen.push_back(w->objectName().toStdString());
    CHECK(seen == std::vector<std::string>(std::begin(order), std::end(order)));
}
