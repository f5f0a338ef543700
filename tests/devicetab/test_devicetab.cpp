// The device settings page: the list, the fields of each kind, edits,
// adding and deleting, and the axis page's device lists that follow them.
#include "device_page.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTranslator>

#include <functional>
#include <memory>
#include <vector>

#include "model/ProjectState.h"
#include "ui/widgets/mylineedit.h"
#include "support/modal_answer.h"
#include "support/context_translator.h"
#include "support/time_scale.h"

namespace {

// a_servo (MR-J4-A, compensation and limit switches on), b_servo, sync_dev,
// sim_servo, sim_sync, cnc, kollm, other (unknown kind).
const char kEveryKind[] = "config/every_kind.json";

// "name kind servo-address axis-address prefix" as the fields show them.
std::string shown(DevicePage& p) {
    // A page showing no device yields " [] 0 0 ''", which is what the empty-state test compares
    // against.
    return (p.name->text() + " [" + p.kind->currentText() + "] " +
            QString::number(p.servoAddr->value()) + " " + QString::number(p.axisAddr->value()) +
            " '" + p.prefix->text() + "'")
        .toStdString();
}

// The enabled fields among name, kind, servo address, axis address, prefix,
// compensation, limit switches.
std::string enabled(DevicePage& p) {
    // The field names are collected in a fixed order, so the result can be compared as a single
    // string.
    QStringList on;
    // The last two entries go through option(). If either box cannot be found on the page or among
    // the top-level widgets, the test fails there.
    const std::pair<const char*, QWidget*> fields[] = {{"name", p.name},
                                                       {"kind", p.kind},
                                                       {"servo", p.servoAddr},
                                                       {"axis", p.axisAddr},
                                                       {"prefix", p.prefix},
                                                       {"compensation", p.compensation()},
                                                       {"limits", p.limitSwitches()}};
    for (const auto& f : fields)
        if (f.second->isEnabled())
            on << f.first;
    return on.join(' ').toStdString();
}

// ModalAnswer matches on this text, so it has to be the dialog's question word for word, quotes
// included.
std::string deleteText(const char* name) {
    return std::string("Do you want to delete device \"") + name + "\"?";
}

} // namespace

TEST_CASE("before the first configuration the list is empty and the fields are off") {
    DevicePage p;
    CHECK(p.list->count() == 0);
    // The MR-J4-A options are not on the page yet.
    CHECK_FALSE(p.optionsPlaced());
    // Even before any configuration is loaded, the two drive-option boxes report as enabled.
    // option() finds them among the top-level widgets because they have not joined the page yet.
    CHECK(enabled(p) == "compensation limits");
}

TEST_CASE("fields per kind: enabled, loaded, and the MR-J4-A options placed at selection") {
    struct Row {
        int row;
        // The rows run in sequence on one page, and a field that a kind does not use keeps the
        // value of the row before. For example, b_servo shows axis 0 from a_servo, and sim_servo
        // shows axis 3 from sync_dev. Reordering the rows changes the expected texts.
        const char* shown; // kept fields show the device before
        const char* enabled;
        bool options;
        const char* checks; // compensation, limit switches
    };
    const Row rows[] = {
        {0, "a_servo [MR-J4-A] 1 0 ''", "name kind servo compensation limits", true, "on on"},
        {1, "b_servo [MR-J4-B] 2 0 ''", "name kind servo compensation limits", false, "off off"},
        {2, "sync_dev [Sync device] 2 3 ''", "name kind axis limits", false, "off off"},
        {3, "sim_servo [Simulator] 4 3 ''", "name kind servo compensation limits", false,
         "off off"},
        {4, "sim_sync [Simulator sync] 4 5 ''", "name kind axis limits", false, "off off"},
        {5, "cnc [MovrixCnc] 4 5 'cnc0'", "name kind prefix limits", false, "off off"},
        {6, "kollm [Kollmorgen servo] 6 5 'cnc0'", "name kind servo compensation limits", false,
         "off off"},
        {7, "other [] 0 5 'cnc0'", "name kind limits", false, "off off"},
    };
    DevicePage p(kEveryKind);
    // The configuration is taken before any selection, so the final check can prove that selecting
    // rows alone writes nothing.
    const QByteArray before = p.stand.exportConfig();
    for (const Row& r : rows) {
        CAPTURE(r.row);
        // setCurrentListRow is used here instead of show(), because every row differs from the one
        // before and selection is what places the MR-J4-A options.
        p.tab.setCurrentListRow(r.row);
        CHECK(shown(p) == r.shown);
        CHECK(enabled(p) == r.enabled);
        // Only the MR-J4-A row, row 0, brings its option widget into the page's slot.
        CHECK(p.optionsPlaced() == r.options);
        CHECK(std::string(p.compensation()->isChecked() ? "on" : "off") + " " +
                  (p.limitSwitches()->isChecked() ? "on" : "off") ==
              r.checks);
    }
    CHECK(p.stand.exportConfig() == before);
}

TEST_CASE("adding a device") {
    DevicePage p(kEveryKind);
    const std::string lists = p.axisPageLists();
    // The last list row is the adder row, labelled "Name". Clicking its button inserts "unnamed"
    // in front of it.
    p.row(p.list->count() - 1)->getButton()->click();

    CHECK(p.rows() == "a_servo b_servo sync_dev sim_servo sim_sync cnc kollm other unnamed Name");
    CHECK(p.tab.currentListRow() == 0); // not selected
    CHECK(p.writtenNames() ==
          "a_servo b_servo sync_dev sim_servo sim_sync cnc kollm other unnamed");
    // The new device has no kind yet, so neither of the axis page's lists gains an entry.
    CHECK(p.axisPageLists() == lists);

    p.tab.setCurrentListRow(8);
    // An index of -1 means no kind is selected, which is also why the axis and prefix fields stay
    // off.
    CHECK(p.kind->currentIndex() == -1);
    CHECK(p.kind->currentText().isEmpty());
    CHECK(p.name->text() == "unnamed");
    CHECK(enabled(p) == "name kind limits");

    // Choosing MR-J4-A enables the bus address at once; the drive options
    // follow at the next selection.
    p.kind->setCurrentIndex(0);
    CHECK(enabled(p) == "name kind servo compensation limits");
    CHECK_FALSE(p.optionsPlaced());
    // show(8) steps through row 0 and back to row 8. That fresh selection of an MR-J4-A row is
    // what places the options.
    p.show(8);
    CHECK(p.optionsPlaced());
    CHECK(label(p.row(8), "l_Type") == "Mitsu servo type A");
    // As an MR-J4-A drive, "unnamed" now appears in the primary list in front of "None", and not
    // in the sync list.
    CHECK(p.axisPageLists() ==
          "a_servo b_servo sim_servo kollm unnamed None / sync_dev sim_sync None");
    CHECK(p.writtenDevice(8)["type"].toString() == "mitsuservo_type_A");
}

namespace {

// written holds "key=value" pairs in the order of keys. The rows use "-" for a key that is
// expected to be missing from the written device.
struct EditRow {
    const char* what;
    int row;
    std::function<void(DevicePage&)> edit;
    QStringList keys;
    const char* written; // the keys of the written device
};

// One page, the rows in order: each shows its device afresh and edits it,
// on top of the rows before.
void editRows(const std::vector<EditRow>& rows) {
    // A single page is shared by all rows, so each edit builds on the earlier ones. For example,
    // a_servo's limit switches are turned off before its compensation is.
    DevicePage p(kEveryKind);
    for (const EditRow& r : rows) {
        CAPTURE(std::string(r.what));
        // show() reloads the fields even if the row is already current, so each row starts from
        // the stored device.
        p.show(r.row);
        r.edit(p);
        CHECK(pick(p.writtenDevice(r.row), r.keys) == r.written);
        // The list label of the row has to match the written name after every edit, not only after
        // name edits.
        CHECK(label(p.row(r.row), "l_Name") == p.writtenDevice(r.row)["name"].toString());
    }
}

} // namespace

TEST_CASE("edits reach the record: name, kind, addresses and prefix") {
    // Kind index 2 writes type "sync" together with the axis-address field's value, 0, which is
    // still shown from b_servo in the row before.
    editRows({
        {"name",
         1,
         [](DevicePage& p) { DevicePage::type(p.name, "b2"); },
         {"name", "type"},
         "name=b2 type=mitsuservo_type_B"},
        {"kind",
         3,
         [](DevicePage& p) { p.kind->setCurrentIndex(2); },
         {"name", "type", "address"},
         "name=sim_servo type=sync address=0"},
        {"RS-485 address",
         0,
         [](DevicePage& p) { DevicePage::type(p.servoAddr, "9"); },
         {"address"},
         "address=9"},
        {"prefix",
         5,
         [](DevicePage& p) { DevicePage::type(p.prefix, "cnc7"); },
         {"prefix"},
         "prefix=cnc7"},
        {"axis address",
         2,
         [](DevicePage& p) { DevicePage::type(p.axisAddr, "12"); },
         {"address"},
         "address=12"},
    });
}

TEST_CASE("edits reach the record: drive options") {
    // Turning compensation on for b_servo writes the period 8388608. Turning limit switches off
    // for a_servo drops request_limit_switches but keeps a_servo's own period. Turning
    // compensation off afterwards drops the period as well.
    editRows({
        {"compensation on",
         1,
         [](DevicePage& p) { p.compensation()->click(); },
         {"power_off_periodical_correction_period"},
         "power_off_periodical_correction_period=8388608"},
        {"limit-switch polling on",
         6,
         [](DevicePage& p) { p.limitSwitches()->click(); },
         {"request_limit_switches"},
         "request_limit_switches=true"},
        {"limit-switch polling off",
         0,
         [](DevicePage& p) { p.limitSwitches()->click(); },
         {"request_limit_switches", "power_off_periodical_correction_period"},
         "request_limit_switches=- power_off_periodical_correction_period=6000000000"},
        {"compensation off",
         0,
         [](DevicePage& p) { p.compensation()->click(); },
         {"power_off_periodical_correction_period", "request_limit_switches"},
         "power_off_periodical_correction_period=- request_limit_switches=-"},
    });
}

TEST_CASE("the compensation switch stores the encoder period both ways") {
    DevicePage p(kEveryKind);
    // The handle is fetched once and read after every click, so the checks require that edits show
    // through it.
    const auto a = p.stand.getDeviceData(0);
    // a_servo starts with compensation on, so this first click turns it off. The check that
    // follows shows the period is still rewritten to 8388608.
    p.compensation()->click();
    CHECK_FALSE(a->powerOffPeriodicalCompensationEnabled());
    CHECK(a->powerOffPeriodicalCompensationPeriod() == 8388608);
    p.compensation()->click();
    CHECK(a->powerOffPeriodicalCompensationEnabled());
    CHECK(a->powerOffPeriodicalCompensationPeriod() == 8388608);
    // The written period is 8388608, the value stored by the clicks, so the record a_servo was
    // loaded with does not win.
    CHECK(p.writtenDevice(0)["power_off_periodical_correction_period"].toInt() == 8388608);
}

TEST_CASE("every edit stores the axis-address field, whichever field sent it") {
    DevicePage p(kEveryKind);
    p.tab.setCurrentListRow(2); // sync_dev: the field shows 3
    p.tab.setCurrentListRow(1); // b_servo: the field keeps 3
    // Editing only the name still stores 3, the value left in the axis-address field, even though
    // b_servo's kind does not use that field.
    DevicePage::type(p.name, "b2");
    CHECK(p.stand.getDeviceData(1)->axisAddress() == 3);
    // Made a scanning device, it is written with that address.
    p.kind->setCurrentIndex(2);
    CHECK(pick(p.writtenDevice(1), {"name", "type", "address"}) == "name=b2 type=sync address=3");
}

TEST_CASE("name and kind changes refill the axis page's device lists") {
    DevicePage p(kEveryKind);
    // The primary list holds the servo-type devices and the sync list holds the scanning kinds,
    // each ending with "None".
    CHECK(p.axisPageLists() == "a_servo b_servo sim_servo kollm None / sync_dev sim_sync None");
    p.show(1);
    DevicePage::type(p.name, "b2");
    CHECK(p.axisPageLists() == "a_servo b2 sim_servo kollm None / sync_dev sim_sync None");
    p.show(3);
    p.kind->setCurrentIndex(4); // sim_servo becomes a simulated sync device
    CHECK(p.axisPageLists() == "a_servo b2 kollm None / sync_dev sim_servo sim_sync None");
    // An edit that leaves name and kind does not refill: the axis page keeps
    // its lists where the engineer put them.
    field<QComboBox>(&p.axisTab, "cb_axisDevicesAssign_2")->setCurrentIndex(2);
    p.show(0);
    // A servo-address edit on a_servo changes neither name nor kind, so the combo has to keep
    // index 2.
    DevicePage::type(p.servoAddr, "5");
    CHECK(field<QComboBox>(&p.axisTab, "cb_axisDevicesAssign_2")->currentIndex() == 2);
    CHECK(pick(p.writtenDevice(3), {"name", "type"}) == "name=sim_servo type=simulator_syncro");
}

TEST_CASE("deleting a device: No leaves list and project unchanged") {
    DevicePage p(kEveryKind);
    const QByteArray before = p.stand.exportConfig();
    // ModalAnswer waits for a box with this text and presses the button labelled "No".
    ModalAnswer no(QString::fromStdString(deleteText("b_servo")), "No");
    p.row(1)->getButton()->click();
    // CHECK_ANSWERED fails if the question was never shown, so a delete that skipped the question
    // would not pass silently.
    CHECK_ANSWERED(no);
    CHECK(p.rows() == "a_servo b_servo sync_dev sim_servo sim_sync cnc kollm other Name");
    // The whole configuration is compared byte for byte, not just the list of names.
    CHECK(p.stand.exportConfig() == before);
}

TEST_CASE("deleting a device: Yes removes the row and the record at the same index") {
    DevicePage p(kEveryKind);
    p.tab.setCurrentListRow(1);
    ModalAnswer yes(QString::fromStdString(deleteText("b_servo")), "Yes");
    p.row(1)->getButton()->click();
    CHECK_ANSWERED(yes);
    CHECK(p.rows() == "a_servo sync_dev sim_servo sim_sync cnc kollm other Name");
    CHECK(p.writtenNames() == "a_servo sync_dev sim_servo sim_sync cnc kollm other");
    // The row now current shows the device now at its place.
    CHECK(p.tab.currentListRow() == 1);
    CHECK(p.name->text() == "sync_dev");
    // show(1) reloads row 1 from the record, confirming that the fields shown earlier already
    // matched the record now at that index.
    p.show(1);
    CHECK(p.name->text() == "sync_dev");
    // The scanning axis that was driven by it is written without it.
    CHECK(p.axisPageLists() == "a_servo sim_servo kollm None / sync_dev sim_sync None");
    CHECK(p.written()["axes"].toArray()[1].toObject()["servo"].toString() == "none");
}

TEST_CASE("deleting a device: Yes on a row other than the current one keeps the current device") {
    DevicePage p(kEveryKind);
    p.tab.setCurrentListRow(5); // cnc
    ModalAnswer yes(QString::fromStdString(deleteText("a_servo")), "Yes");
    p.row(0)->getButton()->click();
    CHECK_ANSWERED(yes);
    // Deleting a row above the current one moves the current index from 5 to 4, so the same
    // device, cnc, remains selected.
    CHECK(p.tab.currentListRow() == 4);
    CHECK(p.name->text() == "cnc");
    DevicePage::type(p.prefix, "cnc9");
    // The prefix edit lands on the record at index 4, which is cnc's new place, not on whatever
    // device took index 5.
    CHECK(pick(p.writtenDevice(4), {"name", "prefix"}) == "name=cnc prefix=cnc9");
    CHECK(p.written()["axes"].toArray()[0].toObject()["servo"].toString() == "none");
}

TEST_CASE("with no device shown the fields are empty and disabled until a device row is selected") {
    struct Row {
        const char* what;
        std::function<void(DevicePage&)> step;
        int current; // the row then current, -1 for none
    };
    // Each step ends with no device shown. Deleting row 7 leaves the current index on row 7, which
    // is now the adder row. A new configuration or a rebuilt list clears the current row to -1.
    const Row rows[] = {
        {"the last device deleted while it is current",
         [](DevicePage& p) {
             p.tab.setCurrentListRow(7);
             ModalAnswer yes(QString::fromStdString(deleteText("other")), "Yes");
             p.row(7)->getButton()->click();
             CHECK_ANSWERED(yes);
         },
         7},
        {"a configuration read that has no row where the current one was",
         [](DevicePage& p) {
             p.tab.setCurrentListRow(7);
             p.open("config/modern_axes.json");
         },
         -1},
        {"a new, empty configuration",
         [](DevicePage& p) {
             p.show(1);
             p.stand.setProject(ProjectState());
             p.refresh(); // row 1 is gone
         },
         -1},
        {"the adder row selected",
         [](DevicePage& p) { p.tab.setCurrentListRow(p.list->count() - 1); }, 8},
        {"the list rebuilt while an MR-J4-A drive is shown",
         [](DevicePage& p) { p.tab.config_file_parsing_finished(p.stand.devices()); }, -1},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        DevicePage p(kEveryKind);
        // Starting on a_servo means every field holds values and the options are placed, so each
        // step has to actively clear all of them.
        p.show(0); // a_servo: every field of a drive loaded, the options placed
        r.step(p);
        CHECK(p.tab.currentListRow() == r.current);
        // The names, kind, addresses and prefix are all cleared, instead of keeping a_servo's
        // values.
        CHECK(shown(p) == " [] 0 0 ''");
        // Only the limit-switch box is left enabled, taken off the page with
        // the MR-J4-A options.
        CHECK(enabled(p) == "limits");
        CHECK_FALSE(p.optionsPlaced());
        CHECK_FALSE(p.compensation()->isChecked());
        CHECK_FALSE(p.limitSwitches()->isChecked());

        // A device row selected shows it and takes edits again.
        if (p.list->count() < 2)
            continue;
        p.show(0);
        // rfind(prefix, 0) == 0 only requires that name and kind are enabled. Which further fields
        // are enabled depends on the kind of the device at row 0.
        CHECK(enabled(p).rfind("name kind", 0) == 0);
        const QString name = p.name->text();
        CHECK_FALSE(name.isEmpty());
        DevicePage::type(p.name, "edited");
        CHECK(p.writtenDevice(0)["name"].toString() == "edited");
    }
}

// Without Return the edit is not finished, yet the space is already refused while typing. The
// 32-character text is committed by Return and written as 31 characters.
TEST_CASE("the name field takes no space and no 32nd character") {
    DevicePage p(kEveryKind);
    p.name->clear();
    QTest::keyClicks(p.name, "a b");
    CHECK(p.name->text() == "ab");
    p.name->clear();
    QTest::keyClicks(p.name, QString(32, 'n'));
    QTest::keyClick(p.name, Qt::Key_Return);
    CHECK(p.writtenDevice(0)["name"].toString() == QString(31, 'n'));
}

TEST_CASE("with the adder row current, typing in the fields changes no record") {
    DevicePage p(kEveryKind);
    const QByteArray before = p.stand.exportConfig();
    p.tab.setCurrentListRow(p.list->count() - 1);
    // As after a configuration has been handed over: every field open.
    p.tab.setConfigEditControlsEnabled(true);
    DevicePage::type(p.name, "typed");
    DevicePage::type(p.servoAddr, "77");
    DevicePage::type(p.axisAddr, "66");
    // Kind index 3 is chosen as well, so changing the kind on the adder row is covered too.
    p.kind->setCurrentIndex(3);
    p.limitSwitches()->click();
    CHECK(p.stand.exportConfig() == before);
}

// Handing the same devices over twice must leave the current row at -1 without emitting
// currentRowChanged, and must keep the list and the records unchanged.
TEST_CASE("handing over the same configuration again announces no row change") {
    DevicePage p(kEveryKind);
    QSignalSpy rowChanges(p.list, &QListWidget::currentRowChanged);
    p.tab.config_file_parsing_finished(p.stand.devices());
    p.tab.config_file_parsing_finished(p.stand.devices());
    CHECK(rowChanges.count() == 0);
    CHECK(p.tab.currentListRow() == -1);
    CHECK(p.rows() == "a_servo b_servo sync_dev sim_servo sim_sync cnc kollm other Name");
    CHECK(p.writtenNames() == "a_servo b_servo sync_dev sim_servo sim_sync cnc kollm other");
}

TEST_CASE("the name field selects its whole text when it gains focus") {
    DevicePage p(kEveryKind);
    p.tab.show();
    p.tab.activateWindow();
    // The window has to be active before any focus change takes effect, which is why this is a
    // REQUIRE and not a CHECK.
    REQUIRE(QTest::qWaitForWindowActive(&p.tab));

    SUBCASE("by the tab key") {
        p.list->setFocus();
        REQUIRE(QTest::qWaitFor([&] { return p.list->hasFocus(); }, scaledMs(5000)));
        QWidget* next = p.list;
        // Tab until the name field has the focus.
        for (int i = 0; i < 10 && !p.name->hasFocus(); ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : next,
                            Qt::Key_Tab);
        }
        REQUIRE(p.name->hasFocus());
    }
    SUBCASE("by a click that places the cursor") {
        // A click at x=3 would normally just place the cursor. The check below requires the whole
        // name to be selected anyway.
        QTest::mouseClick(p.name, Qt::LeftButton, Qt::NoModifier, QPoint(3, p.name->height() / 2));
        REQUIRE(p.name->hasFocus());
    }
    // qWaitFor is used because the selection happens some time after focus arrives. Waiting also
    // confirms that the name text itself is unchanged.
    CHECK(QTest::qWaitFor([&] { return p.name->selectedText() == "a_servo"; }, scaledMs(5000)));
    CHECK(p.writtenDevice(0)["name"].toString() == "a_servo");
}

TEST_CASE("a name field destroyed right after gaining focus is left alone") {
    // The field has no parent, so deleting it here is what destroys it while its focus-in handling
    // is still pending.
    auto* field = new MyLineEdit;
    field->setText("x");
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(field, &in);
    delete field;
    // The test passes if nothing fails when the event loop runs after the field is gone.
    QTest::qWait(20); // the posted selection would run here
}

TEST_CASE("a language switch: the page's labels, the new name and the question follow it") {
    DevicePage p(kEveryKind);
    ContextTranslator translator;
    // ContextTranslator turns a source text into "context|text". That makes a translated string
    // recognisable by its "DeviceSettingsTab|" prefix.
    QCoreApplication::installTranslator(&translator);
    p.tab.update_config();
    const QString labels = field<QLabel>(&p.tab, "label")->text() + " " +
                           field<QLabel>(&p.tab, "label_5")->text() + " " + p.tab.windowTitle();
    const QString kindName = p.kind->itemText(0);
    const QString option = p.compensation()->text();
    // The device added while the translator is installed gets the translated default name, which
    // the last check reads back.
    p.row(p.list->count() - 1)->getButton()->click();
    // The button texts are translated too: pressed by role.
    ModalAnswer no(
        "DeviceSettingsTab|Do you want to delete device \"a_servo\"?", "",
        [](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click(); });
    // The delete question is shown in its translated form, and only the "No" button resolves it.
    p.row(0)->getButton()->click();
    CHECK_ANSWERED(no);
    // The translator is installed application-wide, so it is removed right after the translated
    // actions, before the checks.
    QCoreApplication::removeTranslator(&translator);

    CHECK(labels == "DeviceSettingsTab|Name: DeviceSettingsTab|Axis number/address: "
                    "DeviceSettingsTab|Form");
    // The kind names and the option text are expected untranslated, unlike the labels and the
    // window title.
    CHECK(kindName == "MR-J4-A");
    CHECK(option == "Enable periodical compensation for Renishaw circular encoder");
    CHECK(p.writtenDevice(8)["name"].toString() == "DeviceSettingsTab|unnamed");
}
