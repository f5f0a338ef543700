// What the tiles show on screen, on the real pages: texts that fit or are
// elided with their full text as a tool tip, rows that scroll sideways, tiles
// greyed when their link drops, and a screen that follows a flood at a
// bounded pace while every value is applied.
#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QPushButton>
#include <QScrollBar>

#include "axiscontrol/page_fixture.h"
#include "support/locked_console.h"
#include "ui/telemetry/telemetrymonitortab.h"
#include "ui/telemetry/telemetrywidget.h"
#include "ui/telemetry/tilelabel.h"
#include "ui/telemetry/tilestrip.h"
#include "telemetry_fixture.h"
#include "support/time_scale.h"

namespace {

const QString kLongName = "Gantry left carriage, lower drive, motor three of four (spare)";

// Nine servos, the fifth with a name too long for any tile; axis 0 drives
// the first three.
QByteArray many_servos() {
    QString devices;
    for (int i = 0; i < 9; ++i) {
        const QString name = i == 4 ? kLongName : QString("DRIVE%1").arg(i);
        devices += QString(R"({"name": "%1", "type": "mitsuservo_type_B", "status": "0",
            "alarm": "0", "pos": "-1234567", "upos": "-12345.678901", "limit_switch": "0",
            "has_backward_switch": "1", "has_forward_switch": "1"},)")
                       .arg(name);
    }
    devices.chop(1);
    return QString(R"({"idn": "K,Sim,1,5-16", "devices": [%1],
        "axes": [{"name": "X", "type": "simple_axis", "status": "0", "devices": "0,1,2",
                  "upos": "-12345.678901", "upos_ncor": "-12345.678901"},
                 {"name": "Y", "type": "simple_axis", "status": "0", "devices": "3",
                  "upos": "0", "upos_ncor": "0"}],
        "groups": [{"name": "XY", "axes": "0,1"}]})")
        .arg(devices)
        .toUtf8();
}

void lay_out() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// Every text of the tiles under `root` that is shown: a text that fits the
// widest a label gets is shown whole, a longer one elided with its full text
// as the tool tip. Returns the number of labels looked at.
int check_texts_readable(QWidget* root) {
    int seen = 0;
    for (TileLabel* label : root->findChildren<TileLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty())
            continue;
        ++seen;
        const std::string text = label->text().toStdString();
        const std::string tile = label->parent()->metaObject()->className();
        CAPTURE(text);
        CAPTURE(tile);
        const QFontMetrics fm = label->fontMetrics();
        const int width = fm.horizontalAdvance(label->text());
        if (width <= fm.averageCharWidth() * TileLabel::kWidestChars) {
            CHECK_FALSE(label->is_elided());
            CHECK(label->shown_text() == label->text());
            CHECK(label->width() >= width);
            CHECK(label->toolTip().isEmpty());
        } else {
            CHECK(label->is_elided());
            CHECK(label->shown_text().endsWith(QChar(0x2026)));
            CHECK(fm.horizontalAdvance(label->shown_text()) <= label->width());
            CHECK(label->toolTip() == label->text());
        }
    }
    return seen;
}

} // namespace

TEST_CASE("telemetry page: every tile text can be read, and a row too long scrolls sideways") {
    LockedConsole quiet;
    LiveFixture f(many_servos());
    TelemetryMonitorTab page(nullptr, &f.client());
    page.resize(900, 900);
    // Filled while hidden, as the page is behind another one of the window.
    REQUIRE(f.connect());
    LiveFixture::settle();
    page.show();
    lay_out();
    REQUIRE(page.device_tiles().size() == 9);

    CHECK(check_texts_readable(&page) > 9 * 10);
    for (TelemetryDeviceWidget* tile : page.device_tiles())
        CHECK(tile->width() >= tile->minimumSizeHint().width());
    auto* devices = page.findChild<TileStrip*>("devices_monitor_widget_strip");
    REQUIRE(devices);
    CHECK(devices->horizontalScrollBar()->isVisible());
    CHECK(devices->horizontalScrollBar()->maximum() > 0);
    // The tiles' full height is shown, the scroll bar below them.
    CHECK(devices->viewport()->height() >= page.device_tiles()[0]->minimumSizeHint().height());
    CHECK(page.device_tiles()[0]->height() >= page.device_tiles()[0]->minimumSizeHint().height());

    // Two axis tiles fit: no scroll bar there.
    auto* axes = page.findChild<TileStrip*>("axes_monitor_widget_strip");
    REQUIRE(axes);
    CHECK_FALSE(axes->horizontalScrollBar()->isVisible());

    TileLabel* name = label_with_text(page.device_tiles()[4], kLongName);
    REQUIRE(name);
    CHECK(name->is_elided());
}

TEST_CASE("axis control page: its tiles can be read at 1280 pixels, and scroll when they "
          "need more") {
    PageFixture p(many_servos());
    p.tab.resize(1280, 700);
    p.tab.show();
    p.tab.update_config();
    REQUIRE(p.connect());
    lay_out();
    REQUIRE(p.tab.device_tiles().size() == 3);
    CHECK(check_texts_readable(&p.tab) > 4 * 8);
    // A column at the right of the page, as wide as its widest tile: more
    // tiles than it is high scroll up and down, none is cut at the side.
    auto* strip = p.tab.findChild<TileStrip*>("axis_monitor_strip");
    REQUIRE(strip);
    CHECK(strip->widget() == p.w("axis_monitor"));
    CHECK_FALSE(strip->horizontalScrollBar()->isVisible());
    const QSize needed = p.w("axis_monitor")->minimumSizeHint();
    CHECK(strip->viewport()->width() >= needed.width());
    CHECK(strip->verticalScrollBar()->isVisible() ==
          (strip->viewport()->height() < needed.height()));
    CHECK(p.tab.axis_tile()->width() >= p.tab.axis_tile()->minimumSizeHint().width());
    for (TelemetryDeviceWidget* tile : p.tab.device_tiles()) {
        CHECK(tile->width() >= tile->minimumSizeHint().width());
        CHECK(tile->x() == p.tab.axis_tile()->x());
    }
}

TEST_CASE("axis control page: a dropped link greys the axis tile until new tables bind it") {
    PageFixture p;
    p.tab.update_config();
    REQUIRE(p.connect());
    TelemetryAxisWidget* tile = p.tab.axis_tile();
    p.f.client().axis(0)->update_position(2.5);
    CHECK(background(tile) == QColor(6, 200, 37));
    CHECK(tile->is_live());
    CHECK(cell(tile, 3, 1) == "0");

    p.f.w.close();
    REQUIRE(p.f.w.ev.waitFor("lost"));
    LiveFixture::settle();
    CHECK_FALSE(tile->is_live());
    CHECK(background(tile) == QColor(160, 160, 164));
    CHECK(cell(tile, 3, 1) == "Not connected");
    // The last values stay, dimmed.
    CHECK(cell(tile, 2, 1) == "X");
    CHECK(cell(tile, 4, 1) == "2.500000");
    for (TileLabel* l : tile->findChildren<TileLabel*>()) {
        CAPTURE(l->text());
        CHECK(l->is_dimmed());
    }
    // The tandem state is no longer known either.
    auto* tandem = label_with_text<QLabel>(tile, "Tandem Synced");
    REQUIRE(tandem);
    CHECK_FALSE(tandem->styleSheet().contains("green"));

    REQUIRE(p.connect());
    CHECK(tile->is_live());
    CHECK(background(tile) == QColor(6, 200, 37));
    CHECK(cell(tile, 3, 1) == "0");
    for (TileLabel* l : tile->findChildren<TileLabel*>())
        CHECK_FALSE(l->is_dimmed());
    CHECK(tandem->styleSheet().contains("green"));
}

TEST_CASE("tiles of every kind turn grey on a disconnect, and their buttons stay as they were") {
    LockedConsole quiet;
    LiveFixture f;
    REQUIRE(f.connect());
    TelemetryDeviceWidget servo(&f.client().devices()[0], nullptr);
    TelemetryDeviceWidget sync(&f.client().devices()[6], nullptr);
    TelemetryGroupWidget group(nullptr, nullptr);
    group.subscribe_to_notifications(&f.client(), 0);
    f.client().devices()[0].update_position(77);
    auto* manual = servo.findChild<QPushButton*>();
    REQUIRE(manual);
    REQUIRE(manual->isEnabled());

    f.w.close();
    REQUIRE(f.w.ev.waitFor("lost"));
    LiveFixture::settle();
    struct Row {
        const char* name;
        TelemetryWidget* tile;
        QString status; // the status cell's text, or "" for a tile without one
    };
    const Row rows[] = {{"servo", &servo, "Not connected"},
                        {"sync", &sync, "Not connected"},
                        {"group", &group, ""}};
    for (const Row& r : rows) {
        CAPTURE(r.name);
        CHECK_FALSE(r.tile->is_live());
        CHECK(background(r.tile) == QColor(160, 160, 164));
        if (!r.status.isEmpty())
            CHECK(cell(r.tile, 2, 1) == r.status);
        for (TileLabel* l : r.tile->findChildren<TileLabel*>())
            CHECK(l->is_dimmed());
    }
    CHECK(cell(&servo, 5, 1) == "77");
    CHECK(cell(&group, 1, 1) == "XY");
    CHECK(manual->isEnabled());
    CHECK(manual->isVisibleTo(&servo));
    CHECK(group.findChild<QPushButton*>()->isEnabled());
}

namespace {
// Counts the frames a window paints.
class FrameCounter : public QObject {
public:
    explicit FrameCounter(QWidget* window) { window->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        frames += e->type() == QEvent::UpdateRequest;
        return false;
    }
    int frames = 0;
};
} // namespace

TEST_CASE("tile under a flood: every value is applied, the screen follows at a bounded pace, "
          "and the shadow is made again only for a new text") {
    LockedConsole quiet;
    LiveFixture f;
    REQUIRE(f.connect());
    Device& d = f.client().devices()[0];
    TelemetryDeviceWidget tile(&d, nullptr);
    tile.show();
    lay_out();
    QCoreApplication::processEvents();
    auto* value = qobject_cast<TileLabel*>(cell_widget(&tile, 5, 1));
    REQUIRE(value);
    FrameCounter counter(&tile);

    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= 120; ++i) {
        d.update_position(i);
        d.update_status(i % 2 ? DeviceStatus::Alarm : DeviceStatus::Ready);
        // Each value is in the tile at once, whatever reaches the screen.
        REQUIRE(value->text() == QString::number(i));
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = clock.elapsed();
    CHECK(background(&tile) == QColor(6, 200, 37));
    CAPTURE(elapsed);
    // At most one frame per 33 ms, one more for the first value.
    CHECK(counter.frames <= int(elapsed / 33) + 2);

    // The last value reaches the screen with the next frame.
    REQUIRE(QTest::qWaitFor([&] { return value->shadow_renders() > 0 && counter.frames > 0; },
                            scaledMs(5000)));
    QTest::qWait(80);
    const int renders = value->shadow_renders();
    value->repaint();
    CHECK(value->shadow_renders() == renders);
    d.update_position(-5);
    value->repaint();
    CHECK(value->shadow_renders() == renders + 1);
}
