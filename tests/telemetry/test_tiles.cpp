// The axis, device and group tiles, bound to live objects of a client
// connected to the simulator; values are published on the live objects.
#include <doctest/doctest.h>

#include <QPushButton>

#include "support/locked_console.h"
#include "ui/telemetry/telemetrywidget.h"
#include "telemetry_fixture.h"

namespace {

// Tile backgrounds: good, worse, yellow for statuses shown by number, and grey for a refused
// device.
const QColor kGood(6, 200, 37);
const QColor kWorse(242, 10, 10);
const QColor kYellow(255, 255, 0);
const QColor kGray(160, 160, 164);

// The style sheets of the axis tile's tandem label, red when not synced and green when synced.
const char* const kRed = "QLabel { border: 1px solid black; background-color : red; }";
const char* const kGreen = "QLabel { border: 1px solid black; background-color : green; }";
// The limit-switch boxes: Qt's red and green ("green" in a style sheet).
const QColor kRedBox(255, 0, 0);
const QColor kGreenBox(0, 128, 0);

// Servos with both switches, none, and only the backward one; a sync device.
const char* const kDevices = R"M({"devices": [
    {"name": "BOTH", "type": "mitsuservo_type_B", "status": "0", "alarm": "22",
     "has_backward_switch": "1", "has_forward_switch": "1", "limit_switch": "0"},
    {"name": "NONE", "type": "mitsuservo_type_A", "status": "0",
     "has_backward_switch": "0", "has_forward_switch": "0", "limit_switch": "0"},
    {"name": "LEFT", "type": "kollmorgen_servo", "status": "0",
     "has_backward_switch": "1", "has_forward_switch": "0", "limit_switch": "0"},
    {"name": "SY", "type": "sync", "status": "0"}],
  "axes": [], "groups": []})M";

} // namespace

TEST_CASE("device tile: each status code shows its text on its colour") {
    LockedConsole quiet;
    LiveFixture f(kDevices);
    REQUIRE(f.connect());
    // Device 3 is SY, a sync device, which starts as Connected on the good colour.
    Device& d = f.client().devices()[3];
    TelemetryDeviceWidget tile(&d, nullptr);
    CHECK(cell(&tile, 2, 1) == "Connected");
    CHECK(background(&tile) == kGood);
    struct Row {
        DeviceStatus status;
        const char* text;
        QColor colour;
    };
    // A status with a name shows that name; Unknown and Unknown2 show their number on yellow.
    // Ready comes last, so the tile ends as it began.
    const Row rows[] = {
        {DeviceStatus::Alarm, "Alarm", kWorse},    {DeviceStatus::Refuse, "Not connected", kGray},
        {DeviceStatus::Unknown, "3", kYellow},     {DeviceStatus::Unknown2, "10", kYellow},
        {DeviceStatus::Ready, "Connected", kGood},
    };
    for (const Row& r : rows) {
        CAPTURE(r.text);
        d.update_status(r.status);
        CHECK(cell(&tile, 2, 1) == r.text);
        CHECK(background(&tile) == r.colour);
    }
}

TEST_CASE("device tile: alarm codes as text, and a servo follows its alarm code") {
    struct Row {
        int code;
        const char* text;
    };
    // 0 and negative codes give ---. Any other code is lower-case hex after 0x, padded with spaces
    // to four characters: 1 gives "0x1 ", and 4096 needs six characters, so it gets no padding.
    const Row rows[] = {{0, "---"},   {-1, "---"},   {1, "0x1 "},     {10, "0xa "},
                        {22, "0x16"}, {255, "0xff"}, {4096, "0x1000"}};
    for (const Row& r : rows) {
        CAPTURE(r.code);
        CHECK(TelemetryDeviceWidget::alarm_code_to_string(r.code) == r.text);
    }

    LockedConsole quiet;
    LiveFixture f(kDevices);
    REQUIRE(f.connect());
    // Device 0 is BOTH, whose model alarm is 22, which shows as 0x16 once the status is Alarm.
    TelemetryDeviceWidget tile(&f.client().devices()[0], nullptr);
    // Status Ready: the alarm subject holds -1.
    CHECK(cell(&tile, 4, 1) == "---");
    // An alarm status reads the code from the server.
    f.client().devices()[0].update_status(DeviceStatus::Alarm);
    CHECK(cell(&tile, 4, 1) == "0x16");
    // A later alarm code replaces the cell's text directly.
    f.client().devices()[0].update_alarm(255);
    CHECK(cell(&tile, 4, 1) == "0xff");
}

TEST_CASE("device tile: limit-switch labels follow the switch flags and the status") {
    LockedConsole quiet;
    LiveFixture f(kDevices);
    REQUIRE(f.connect());
    struct Row {
        int device;
        int status;
        bool negShown;
        QColor neg;
        bool posShown;
        QColor pos;
    };
    // Each row builds a fresh tile and sets one switch status. BOTH shows both boxes, coloured by
    // the status. NONE hides both boxes and LEFT shows only NEG_LS, so the colours of hidden boxes
    // are never checked.
    const Row rows[] = {
        {0, 0, true, kGreenBox, true, kGreenBox}, {0, 1, true, kRedBox, true, kGreenBox},
        {0, 2, true, kGreenBox, true, kRedBox},   {0, 10, true, kRedBox, true, kRedBox},
        {0, 7, true, kGreenBox, true, kGreenBox}, {1, 10, false, kRedBox, false, kRedBox},
        {2, 10, true, kRedBox, false, kRedBox},
    };
    for (const Row& r : rows) {
        CAPTURE(r.device);
        CAPTURE(r.status);
        Device& d = f.client().devices()[size_t(r.device)];
        TelemetryDeviceWidget tile(&d, nullptr);
        d.update_limit_switch_status(r.status);
        TileLabel* neg = label_with_text(&tile, "NEG_LS");
        TileLabel* pos = label_with_text(&tile, "POS_LS");
        REQUIRE(neg);
        REQUIRE(pos);
        // NEG_LS and POS_LS share row 3, with NEG_LS on the left.
        CHECK(cell_widget(&tile, 3, 0) == neg);
        CHECK(cell_widget(&tile, 3, 1) == pos);
        CHECK(neg->isVisibleTo(&tile) == r.negShown);
        CHECK(pos->isVisibleTo(&tile) == r.posShown);
        if (r.negShown) {
            CHECK(neg->box_color() == r.neg);
            CHECK(neg->has_border());
        }
        if (r.posShown) {
            CHECK(pos->box_color() == r.pos);
            CHECK(pos->has_border());
        }
    }
}

TEST_CASE("device tile: a servo gets position rows and one button however often it is "
          "subscribed, and a sync device keeps four rows") {
    LockedConsole quiet;
    LiveFixture f(kDevices);
    REQUIRE(f.connect());

    Device& servo = f.client().devices()[0];
    TelemetryDeviceWidget tile(&servo, nullptr);
    // Two extra subscriptions to the same device must add no rows, buttons or labels, as the
    // counts below confirm.
    tile.subscribe_to_notifications(&servo);
    tile.subscribe_to_notifications(&servo);
    servo.update_position(-5);
    servo.update_unit_position(2.5);
    CHECK(cell(&tile, 0, 1) == "mitsuservo_type_B");
    CHECK(cell(&tile, 1, 1) == "BOTH");
    CHECK(cell(&tile, 4, 0) == "Alarm:");
    CHECK(cell(&tile, 5, 0) == "Pulse pos:");
    CHECK(cell(&tile, 5, 1) == "-5");
    CHECK(cell(&tile, 6, 0) == "Unit pos:");
    CHECK(cell(&tile, 6, 1) == "2.500000");
    const QList<QPushButton*> buttons = tile.findChildren<QPushButton*>();
    REQUIRE(buttons.size() == 1);
    CHECK(buttons[0]->text() == "Manual control");
    // The single Manual control button sits in row 7, below the two position rows.
    CHECK(cell_widget(&tile, 7, 0) == buttons[0]);
    int negLabels = 0;
    for (TileLabel* l : tile.findChildren<TileLabel*>())
        negLabels += l->text() == "NEG_LS";
    CHECK(negLabels == 1);

    // A sync device has its Alarm row at 3, nothing from row 4 on, and no button.
    TelemetryDeviceWidget sync(&f.client().devices()[3], nullptr);
    CHECK(cell(&sync, 0, 1) == "sync");
    CHECK(cell(&sync, 1, 1) == "SY");
    CHECK(cell(&sync, 3, 0) == "Alarm:");
    for (int row = 4; row <= 7; ++row)
        CHECK(cell_widget(&sync, row, 0) == nullptr);
    CHECK(sync.findChildren<QPushButton*>().isEmpty());
}

TEST_CASE("axis tile: a tandem axis, then a plain axis, on the same tile") {
    LockedConsole quiet;
    LiveFixture f;
    REQUIRE(f.connect());
    // Axis 0 of the default model has tandem synchronisation.
    Axis& tandem = *f.client().axes()[0];
    REQUIRE(tandem.has_tandem_synchronization());

    // The tile starts unbound; subscribe_to_notifications binds it to a client and an axis index.
    TelemetryAxisWidget tile(nullptr);
    tile.subscribe_to_notifications(&f.client(), 0);
    QLabel* label = label_with_text<QLabel>(&tile, "Tandem Synced");
    REQUIRE(label);
    CHECK(label->isVisibleTo(&tile));
    CHECK(label->styleSheet() == kGreen);
    // Passing "0" turns the label red and its text to Not Synced.
    tandem.update_tandem_synced("0");
    CHECK(label->text() == "Tandem Not Synced");
    CHECK(label->styleSheet() == kRed);
    CHECK(cell(&tile, 0, 1) == "Common");
    CHECK(cell(&tile, 2, 1) == "X");

    // Rebinding the same tile to axis 1 replaces its rows and hides the tandem label.
    tile.subscribe_to_notifications(&f.client(), 1);
    CHECK(cell(&tile, 1, 1) == "1");
    CHECK(cell(&tile, 2, 1) == "Y");
    CHECK(cell(&tile, 0, 1) == "SimpleAxis");
    CHECK_FALSE(label->isVisibleTo(&tile));
    // The old axis no longer reaches the tile.
    tandem.update_position(7.25);
    // The cell keeps axis 1's 0.000000, because the update on axis 0 no longer reaches the tile.
    CHECK(cell(&tile, 4, 1) == "0.000000");
    f.client().axes()[1]->update_position(-1.5);
    CHECK(cell(&tile, 4, 1) == "-1.500000");
    // Index 5 lies past the model's five axes, so it throws out_of_range.
    CHECK_THROWS_AS(tile.subscribe_to_notifications(&f.client(), 5), std::out_of_range);
}

TEST_CASE("axis tile: an axis of unknown type shows no type row, and the status sets the colour") {
    LockedConsole quiet;
    // One axis whose type the tile has no text for.
    LiveFixture f(R"M({"devices": [{"name": "SY", "type": "sync", "status": "0"}], "groups": [],
        "axes": [{"name": "Q", "type": "mystery_axis", "status": "0", "devices": "0"}]})M");
    REQUIRE(f.connect());
    Axis& a = *f.client().axes()[0];
    TelemetryAxisWidget tile(nullptr);
    tile.subscribe_to_notifications(&f.client(), 0);
    // Both cells of the type row are hidden, while the other rows keep their places.
    CHECK_FALSE(cell_widget(&tile, 0, 0)->isVisibleTo(&tile));
    CHECK_FALSE(cell_widget(&tile, 0, 1)->isVisibleTo(&tile));
    CHECK(cell(&tile, 3, 0) == "Alarm:");
    CHECK(background(&tile) == kGood);
    // NotReady and Unknown both show their number on the worse colour.
    for (AxisStatus s : {AxisStatus::NotReady, AxisStatus::Unknown}) {
        a.update_status(s);
        CHECK(cell(&tile, 3, 1) == QString::number(int(s)));
        CHECK(background(&tile) == kWorse);
    }
    // The uncorrected position appears in row 5 with six decimals.
    a.update_position_not_corrected(3.0);
    CHECK(cell(&tile, 5, 1) == "3.000000");
}
