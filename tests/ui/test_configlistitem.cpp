/*
 * Checks ConfigListItem, the row widget of the configuration lists. The tests cover the labels it
 * fills from an axis or device record, the add or remove button with its style sheet and clicked
 * signal, the fixed size hint, and the captions that restranslateUi puts back. texts() reads the
 * four labels by object name from the row's widget.
 */
#include <doctest/doctest.h>

#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <string>

#include "model/DeviceRecord.h"
#include "model/ModernApiAxis.h"
#include "model/OldApiAxis.h"
#include "ui/editors/configlistitem.h"

namespace {

struct RowTexts {
    QString name, type, api, info;
};

// Returns "<no label>" for a missing label, so a check fails with visible text instead of
// dereferencing null.
QString label(const ConfigListItem& row, const char* name) {
    const auto* l = row.getWidget()->findChild<QLabel*>(name);
    return l ? l->text() : "<no label>";
}

RowTexts texts(const ConfigListItem& row) {
    return {label(row, "l_Name"), label(row, "l_Type"), label(row, "l_Api_type"),
            label(row, "l_info")};
}

} // namespace

TEST_CASE("list row: an axis row shows its name, kind and API kind") {
    struct Row {
        AxisType type;
        const char* typeText;
        const char* apiText;
    };
    // Common gets a ModernApiAxis and every other row an OldApiAxis. The value cast from 7 shows
    // an empty type text with Old API.
    const Row rows[] = {
        {AxisType::Simple, "Simple", "Old API"},    {AxisType::Sync, "Scanning", "Old API"},
        {AxisType::Common, "Common", "Modern API"}, {AxisType::Unknown, "Unknown", "Old API"},
        {static_cast<AxisType>(7), "", "Old API"},
    };
    QWidget tab;
    for (const Row& r : rows) {
        CAPTURE(std::string(r.typeText));
        std::unique_ptr<AxisRecord> axis;
        if (r.type == AxisType::Common)
            axis = std::make_unique<ModernApiAxis>("tandem", r.type, AxisMotion::Round);
        else
            axis = std::make_unique<OldApiAxis>("tandem", r.type, AxisMotion::Round);
        ConfigListItem row(*axis, &tab);
        const RowTexts t = texts(row);
        CHECK(t.name == "tandem");
        CHECK(t.type == r.typeText);
        CHECK(t.api == r.apiText);
        // Axis rows leave the info label empty.
        CHECK(t.info == "");
    }
}

TEST_CASE("list row: a device row shows its name, kind, API kind and address") {
    struct Row {
        DeviceType type;
        quint8 address;
        const char* typeText;
        const char* apiText;
        const char* info;
    };
    // Servo types A and B, Sync and Kollmorgen rows show the RS-485 address as "addr:N", 255
    // included. Simulator, MovrixCnc and unknown rows leave info empty even with address 3.
    const Row rows[] = {
        {DeviceType::ServoTypeA, 1, "Mitsu servo type A", "Old API", "addr:1"},
        {DeviceType::ServoTypeB, 12, "Mitsu servo type B", "Old API", "addr:12"},
        {DeviceType::Sync, 3, "Sync", "Old API", "addr:3"},
        {DeviceType::Simulator, 3, "Simulator servo", "Old API", ""},
        {DeviceType::SimulatorSync, 3, "Simulator sync", "Old API", ""},
        {DeviceType::MovrixCnc, 3, "MovrixCnc", "Modern API", ""},
        {DeviceType::KollmServo, 255, "Kollmorgen servo", "Old API", "addr:255"},
        {DeviceType::Unknown, 3, "Unknown", "Old API", ""},
    };
    QWidget tab;
    for (const Row& r : rows) {
        CAPTURE(std::string(r.typeText));
        DeviceRecord device("drive 1", r.type);
        device.setRs485address(r.address);
        ConfigListItem row(device, &tab);
        const RowTexts t = texts(row);
        CHECK(t.name == "drive 1");
        CHECK(t.type == r.typeText);
        CHECK(t.api == r.apiText);
        CHECK(t.info == r.info);
    }
}

TEST_CASE("list row: the button's look, its flag and the size hint by kind of row") {
    const OldApiAxis axis("a", AxisType::Simple, AxisMotion::Linear);
    const DeviceRecord device("d", DeviceType::Sync);
    struct Row {
        const char* what;
        std::function<ConfigListItem*(QWidget*)> make;
        bool adder;
    };
    // The group row is built as an adder and then filled by the setters, yet it stays an adder.
    const Row rows[] = {
        {"adder row", [](QWidget* tab) { return new ConfigListItem(tab); }, true},
        {"axis row", [&](QWidget* tab) { return new ConfigListItem(axis, tab); }, false},
        {"device row", [&](QWidget* tab) { return new ConfigListItem(device, tab); }, false},
        {"group row filled by the setters",
         [](QWidget* tab) {
             auto* row = new ConfigListItem(tab);
             row->set_name("g1");
             row->set_type("MovrixCNC");
             row->set_api_type("Modern API");
             row->set_info("long text that is wider than the row would need");
             return row;
         },
         true},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        // Built and handed over the way the tabs do it: the list owns both.
        QWidget tab;
        // The list is a child of tab and takes the row through addItem, so each iteration's tab
        // destroys both.
        auto* list = new QListWidget(&tab);
        ConfigListItem* row = r.make(&tab);
        QSignalSpy clicked(row, &ConfigListItem::buttonClicked);
        list->addItem(row);
        list->setItemWidget(row, row->getWidget());

        CHECK(row->isAdderItem() == r.adder);
        // Every kind of row has the 699x28 size hint, even with an info text wider than the row.
        CHECK(row->sizeHint() == QSize(699, 28));
        CHECK(row->getButton()->styleSheet() ==
              (r.adder ? ConfigListItem::btAddStyle : ConfigListItem::btRemoveStyle));
        row->getButton()->click();
        REQUIRE(clicked.count() == 1);
        // The clicked signal carries the adder flag, true only for adder rows.
        CHECK(clicked.at(0).at(0).toBool() == r.adder);
    }
}

TEST_CASE("list row: the button style sheets and their images") {
    // The style strings hold runs of 22 or 25 spaces between rules, so the comparison is exact
    // down to whitespace.
    const std::string add =
        "QPushButton { image: url(:/img/add.png); border: none;}" + std::string(22, ' ') +
        "QPushButton:hover { image: url(:/img/add_hover.png);}" + std::string(22, ' ') +
        "QPushButton:pressed { image: url(:/img/add.png);}";
    const std::string remove =
        "QPushButton { image: url(:/img/remove.png); border: none;}" + std::string(25, ' ') +
        "QPushButton:hover { image: url(:/img/remove_hover.png);}" + std::string(25, ' ') +
        "QPushButton:pressed { image: url(:/img/remove.png);}";
    CHECK(ConfigListItem::btAddStyle.toStdString() == add);
    CHECK(ConfigListItem::btRemoveStyle.toStdString() == remove);

    // The images come with the user-interface library.
    for (const char* image :
         {":/img/add.png", ":/img/add_hover.png", ":/img/remove.png", ":/img/remove_hover.png"}) {
        CAPTURE(std::string(image));
        // Each image must load from the Qt resources.
        CHECK_FALSE(QPixmap(image).isNull());
    }
}

TEST_CASE("list row: retranslating a filled row puts the captions back") {
    QWidget tab;
    DeviceRecord device("servo", DeviceType::ServoTypeA);
    device.setRs485address(4);
    ConfigListItem row(device, &tab);
    REQUIRE(texts(row).info == "addr:4");
    // Retranslating replaces the filled texts with the caption texts and clears info, but keeps
    // the row's kind and its remove style.
    row.restranslateUi();
    const RowTexts t = texts(row);
    CHECK(t.name == "Name");
    CHECK(t.type == "Type");
    CHECK(t.api == "API Type");
    CHECK(t.info == "");
    // The row stays a record row.
    CHECK_FALSE(row.isAdderItem());
    CHECK(row.getButton()->styleSheet() == ConfigListItem::btRemoveStyle);
}
