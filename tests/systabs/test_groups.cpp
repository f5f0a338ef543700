// The interpolation groups page against a held project without a link: the
// list and its add row, the add dialog, the group editor, and editors left
// over from a replaced project.
#include <doctest/doctest.h>

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>

#include <functional>
#include <string>

#include "link/RemoteStand.h"
#include "ui/editors/configlistitem.h"
#include "ui/widgets/containerwidget.h"
#include "ui/editors/groupsettings.h"
#include "ui/editors/igroupsettingstab.h"
#include "support/console_capture.h"
#include "support/modal_answer.h"
#include "written_config.h"

namespace {

// Two CNC drivers around a servo; group "odd" names a driver that is gone.
const char kGroups[] = R"({
    "devices": [
        {"name": "cnc1", "type": "movrixcnc", "prefix": "a"},
        {"name": "s1", "type": "mitsuservo_type_A"},
        {"name": "cnc2", "type": "movrixcnc", "prefix": "b"}
    ],
    "axes": [],
    "intgroups": [
        {"name": "g0", "type": "movrixcnc_igroup", "axes": ["x", "y"], "driver": "cnc2"},
        {"name": "g1", "type": "unknown", "axes": [], "driver": "cnc1"},
        {"name": "odd", "type": "unknown", "axes": ["a"], "driver": "gone"}
    ]
})";

// A configuration with no devices, axes or groups: loading it leaves the list with only its add
// row, which shows that the page drops group rows and their editor.
const char kNoGroups[] = R"({"devices": [], "axes": [], "intgroups": []})";

// Members are initialized in declaration order, so the stand exists before the tab that reads it,
// and the tab exists before list and area are looked up in it by object name. The stand has no
// link, so every write lands only in its held project.
struct Page {
    RemoteStand stand;
    IGroupSettingsTab tab{nullptr, &stand, nullptr};
    QListWidget* list = tab.findChild<QListWidget*>("igroup_lw");
    ContainerWidget* area = tab.findChild<ContainerWidget*>("container");

    Page() {
        REQUIRE(list);
        REQUIRE(area);
    }

    // A configuration arrives and the window tells the page.
    void load(const char* config) {
        // The stand parses the text into its project first, and the tab then rebuilds its list.
        // Only the second step replaces editors: after the first alone, an editor already on
        // screen stays there.
        stand.configFileOpened(QByteArray(config));
        tab.config_file_parsing_finished();
    }

    // dynamic_cast gives null for an item that is not a ConfigListItem or for a row past the end.
    // rowLabel then returns "(no such label)", so a missing row fails its CHECK with a readable
    // value instead of crashing.
    ConfigListItem* row(int i) const { return dynamic_cast<ConfigListItem*>(list->item(i)); }
    std::string rowLabel(int i, const char* label) const {
        const ConfigListItem* item = row(i);
        const QLabel* shown = item ? item->getWidget()->findChild<QLabel*>(label) : nullptr;
        return shown ? shown->text().toStdString() : std::string("(no such label)");
    }

    // The widgets the editor area shows.
    QList<QWidget*> shown() const {
        // Counts only direct children of the area that are not hidden. Before any row is chosen
        // this is the area's own label; with a group row current it is that group's editor.
        QList<QWidget*> out;
        for (QWidget* w : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!w->isHidden())
                out << w;
        return out;
    }
    GroupSettings* editor() const {
        const QList<QWidget*> w = shown();
        // Exactly one shown widget, and it must be a GroupSettings. input() therefore stops the
        // test when no group row, or the add row, is current.
        REQUIRE(w.size() == 1);
        auto* e = qobject_cast<GroupSettings*>(w.front());
        REQUIRE(e);
        return e;
    }
    template <typename W> W* input(const char* name) const {
        W* w = editor()->findChild<W*>(name);
        REQUIRE(w);
        return w;
    }

    // "g0:movrixcnc_igroup:x,y:cnc2 g1:unknown::cnc1": the written groups.
    std::string groups() {
        // Reads what the stand would write, not what the page shows. A group with no axes gives an
        // empty field between two colons, as in "g1:unknown::cnc1".
        std::string t;
        for (const QJsonValue& v : writtenConfig(stand).value("intgroups").toArray()) {
            const QJsonObject g = v.toObject();
            QStringList axes;
            for (const QJsonValue& a : g.value("axes").toArray())
                axes << a.toString();
            t += (t.empty() ? "" : " ") +
                 (g.value("name").toString() + ":" + g.value("type").toString() + ":" +
                  axes.join(',') + ":" + g.value("driver").toString())
                     .toStdString();
        }
        return t;
    }
};

void typeAt(QLineEdit* field, const QString& text) {
    // A line edit whose text was set keeps its cursor at the end, so the clicks append: "2" typed
    // into "odd" gives "odd2".
    field->setFocus();
    QTest::keyClicks(field, text);
}

// Replaces the field's text the way the engineer would.
void retype(QLineEdit* field, const QString& text) {
    // Select-all and Backspace empty the field first; typing an empty text then leaves it empty,
    // which the axis test relies on.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace

TEST_CASE("groups page: the list shows the groups and an add row, which has no editor") {
    Page page;
    // Nothing has been loaded yet, so the list has no rows at all, not even the add row.
    CHECK(page.list->count() == 0);
    CHECK(page.shown().size() == 1); // the area's own label until a row is chosen

    page.load(kGroups);
    // Three groups plus the add row. No row is current after a load, so no editor is shown yet.
    REQUIRE(page.list->count() == 4);
    CHECK(page.list->currentRow() == -1);
    CHECK(page.rowLabel(0, "l_Name") == "g0");
    CHECK(page.rowLabel(0, "l_Type") == "movrixcnc_igroup");
    CHECK(page.rowLabel(0, "l_Api_type").empty());
    CHECK(page.rowLabel(2, "l_Name") == "odd");
    CHECK(page.row(3)->isAdderItem());
    CHECK(page.rowLabel(3, "l_Name") == "Name");

    page.list->setCurrentRow(1);
    CHECK(page.input<QLineEdit>("le_name")->text() == "g1");

    // The capture records what the page prints while the add row becomes current: it reports that
    // it has no editor widget, and the area shows nothing.
    ConsoleCapture console;
    page.list->setCurrentRow(3);
    CHECK(page.shown().isEmpty());
    CHECK(console.text.find("wdg == nullptr") != std::string::npos);

    // A configuration without groups while a group row is current.
    page.list->setCurrentRow(0);
    // Loaded while group row 0 is current: the stale editor must go along with the rows.
    page.load(kNoGroups);
    CHECK(page.list->count() == 1);
    CHECK(page.row(0)->isAdderItem());
    CHECK(page.shown().isEmpty());
    // Choosing the add row again still shows nothing and writes no group.
    page.list->setCurrentRow(0);
    CHECK(page.shown().isEmpty());
    CHECK(page.groups().empty());
}

TEST_CASE("groups page: only OK in the add dialog adds a group, of the chosen kind") {
    struct Row {
        const char* what;
        const char* button;
        ModalAnswer::Action action;
        int groupsAfter;
    };
    // A row names a button for the answer to press, or an empty name and an action; Escape and the
    // close button must reject like Cancel. Only OK should leave four groups.
    const Row rows[] = {
        {"OK", "OK", nullptr, 4},
        {"Cancel", "Cancel", nullptr, 3},
        {"Escape", "", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }, 3},
        {"close button", "", [](QWidget* d) { d->close(); }, 3},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        // A new page for each row, so a group added by one row cannot change the next row's count.
        Page page;
        page.load(kGroups);
        const std::string before = page.groups();
        QStringList kinds;
        // The answer is armed for a box titled "Dialog". Its callback first lists the dialog's
        // kinds, with "*" marking the current one, then runs the row's action.
        ModalAnswer answer("Dialog", row.button, [&](QWidget* d) {
            if (auto* l = d->findChild<QListWidget*>("listWidget"))
                for (int i = 0; i < l->count(); ++i)
                    kinds << l->item(i)->text() + (l->currentRow() == i ? "*" : "");
            if (row.action)
                row.action(d);
        });
        // click() returns only after the dialog's exec() has ended, so the counts below already
        // reflect the answer.
        page.row(3)->getButton()->click();
        CHECK_ANSWERED(answer);
        // Only one kind is offered, and it is chosen in advance, so OK alone picks it.
        CHECK(kinds == QStringList{"MovrixCNC*"});
        CHECK(int(page.stand.project().groups().size()) == row.groupsAfter);
        CHECK(page.list->count() == row.groupsAfter + 1);
        if (row.groupsAfter == 4) {
            // The new group goes to the end: named "unnamed", of the chosen kind, with no axes and
            // an empty driver.
            CHECK(page.groups() == before + " unnamed:movrixcnc_igroup::");
            CHECK(page.rowLabel(3, "l_Name") == "unnamed");
            CHECK(page.rowLabel(3, "l_Type") == "movrixcnc_igroup");
            // The add row moves down and stays last.
            CHECK(page.row(4)->isAdderItem());
        } else {
            CHECK(page.groups() == before);
        }
    }
}

TEST_CASE("groups page: a group row's button adds nothing") {
    Page page;
    page.load(kGroups);
    // Would add a group if the button opened the dialog: click() returns only
    // after the dialog's exec(), which this answers.
    ModalAnswer answer("Dialog", "OK");
    page.row(0)->getButton()->click();
    // Three groups and four rows, exactly as loaded.
    CHECK(page.stand.project().groups().size() == 3);
    CHECK(page.list->count() == 4);
}

TEST_CASE("groups page: any edit writes all four fields, the shown driver included") {
    struct Row {
        const char* what;
        std::function<void(Page&)> edit;
        const char* written; // the group "odd"
        const char* typeLabel;
    };
    const Row rows[] = {
        {"name", [](Page& p) { typeAt(p.input<QLineEdit>("le_name"), "2"); }, "odd2:unknown:a:cnc1",
         "unknown"},
        {"axes", [](Page& p) { typeAt(p.input<QLineEdit>("le_subaxes"), ",b"); },
         "odd:unknown:a,b:cnc1", "unknown"},
        {"kind", [](Page& p) { p.input<QComboBox>("cb_type")->setCurrentIndex(1); },
         "odd:movrixcnc_igroup:a:cnc1", "movrixcnc_igroup"},
        {"driver only",
         [](Page& p) { QTest::keyClick(p.input<QComboBox>("cb_driver"), Qt::Key_Down); },
         "odd:unknown:a:cnc2", "unknown"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        Page page;
        page.load(kGroups);
        // Row 2 is "odd", whose stored driver "gone" names no device.
        page.list->setCurrentRow(2);
        // The stored driver has no device: the list shows its first driver,
        // and the record keeps its own until the group is edited.
        CHECK(page.input<QComboBox>("cb_driver")->currentText() == "cnc1");
        // Showing the editor writes nothing, so the record still holds "gone".
        CHECK(page.groups() == "g0:movrixcnc_igroup:x,y:cnc2 g1:unknown::cnc1 odd:unknown:a:gone");

        // Any single edit writes all four fields from the editor. Even a name change therefore
        // replaces "gone" with the shown "cnc1", as in "odd2:unknown:a:cnc1".
        row.edit(page);
        CHECK(page.groups() ==
              std::string("g0:movrixcnc_igroup:x,y:cnc2 g1:unknown::cnc1 ") + row.written);
        // The row's type label follows the kind box: index 1 is movrixcnc_igroup.
        CHECK(page.rowLabel(2, "l_Type") == row.typeLabel);
        CHECK(page.rowLabel(2, "l_Api_type").empty());
    }
}

TEST_CASE("groups page: a group's stored driver is shown, and another chosen at once") {
    Page page;
    page.load(kGroups);
    page.list->setCurrentRow(0);
    auto* driver = page.input<QComboBox>("cb_driver");
    // g0's stored driver cnc2 exists, so it is shown as stored.
    CHECK(driver->currentText() == "cnc2");
    const QStringList entries{driver->itemText(0), driver->itemText(1)};
    // Only the two CNC drivers are offered, in configuration order; the servo s1 is not.
    CHECK(entries == QStringList{"cnc1", "cnc2"});
    // Up moves from cnc2 to cnc1 and writes at once. The other groups are unchanged, and "odd"
    // still says "gone".
    QTest::keyClick(driver, Qt::Key_Up);
    CHECK(page.groups() == "g0:movrixcnc_igroup:x,y:cnc1 g1:unknown::cnc1 odd:unknown:a:gone");
}

TEST_CASE("groups page: axis names are split at commas, nothing trimmed") {
    struct Row {
        const char* typed;
        const char* stored;
        const char* shownAgain;
    };
    // Empty pieces are dropped and spaces are kept. "X, Y" stores "X" and " Y" and joins back to
    // "X, Y"; ",a,,b," stores a and b and shows "a,b"; a lone space is one axis.
    const Row rows[] = {
        {"X, Y", "X| Y", "X, Y"}, {",,", "", ""},  {",a,,b,", "a|b", "a,b"}, {"", "", ""},
        {" ", " ", " "},          {"Z", "Z", "Z"},
    };
    // One page for all rows: each row retypes group 0's axes over what the previous row left
    // there.
    Page page;
    page.load(kGroups);
    for (const Row& row : rows) {
        CAPTURE(row.typed);
        page.list->setCurrentRow(0);
        retype(page.input<QLineEdit>("le_subaxes"), row.typed);
        // Joined with '|' so that empty names and spaces stay visible in the compared text.
        std::string stored;
        for (const std::string& a : page.stand.project().groups()[0]->childrens())
            stored += (stored.empty() ? "" : "|") + a;
        CHECK(stored == row.stored);
        // Leaving the group and coming back rebuilds the editor from the project, so the field
        // shows the stored axes joined again, not the typed text.
        page.list->setCurrentRow(1);
        page.list->setCurrentRow(0);
        CHECK(page.input<QLineEdit>("le_subaxes")->text() == row.shownAgain);
    }
}

TEST_CASE("groups page: after choosing other groups the editor edits the chosen one only") {
    Page page;
    page.load(kGroups);
    page.list->setCurrentRow(0);
    // The editor shown for g1 must not go on writing into g1 once g0 is chosen again.
    page.list->setCurrentRow(1);
    page.list->setCurrentRow(0);
    auto* name = page.input<QLineEdit>("le_name");
    CHECK(name->text() == "g0");
    typeAt(name, "z");
    CHECK(page.groups() == "g0z:movrixcnc_igroup:x,y:cnc2 g1:unknown::cnc1 odd:unknown:a:gone");
    CHECK(page.rowLabel(0, "l_Name") == "g0z");
    // g1 keeps its name, so only the current editor wrote.
    CHECK(page.rowLabel(1, "l_Name") == "g1");
}

TEST_CASE("groups page: an editor left over from a replaced project writes nothing") {
    Page page;
    page.load(kGroups);
    page.list->setCurrentRow(0);
    // These pointers stay valid after the project is replaced, because the tab is not rebuilt
    // until later.
    QLineEdit* name = page.input<QLineEdit>("le_name");
    QComboBox* driver = page.input<QComboBox>("cb_driver");

    // The project is replaced; the window has not rebuilt the page yet.
    page.stand.configFileOpened(QByteArray(R"({"devices": [], "axes": [],
        "intgroups": [{"name": "fresh", "type": "unknown", "axes": [], "driver": ""}]})"));
    // Both edits go to the old editor while the stand already holds the new project.
    typeAt(name, "x");
    QTest::keyClick(driver, Qt::Key_Down);
    // The new project is untouched: neither the typed name nor the driver step reached it.
    CHECK(page.groups() == "fresh:unknown::");

    // The window's notice rebuilds the list and removes the old editor from the area.
    page.tab.config_file_parsing_finished();
    CHECK(page.shown().isEmpty());
    page.list->setCurrentRow(0);
    // The fresh editor shows the new project's only group.
    CHECK(page.input<QLineEdit>("le_name")->text() == "fresh");
}
