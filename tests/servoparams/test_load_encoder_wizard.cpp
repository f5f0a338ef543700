// The page's "Load Encoder Wizard" button and the dialog it opens.
#include "servo_page.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTextEdit>

#include <vector>

#include "model/AxisRecord.h"
#include "model/PulseCalcSettings.h"
#include "link/RemoteStand.h"
#include "ui/tools/loadencodermaster.h"

namespace {

// Gathers every visible top-level LoadEncoderMaster; the wizard has no parent widget, so it is
// found among the top-level widgets. The QPointer turns null when the dialog is deleted, which
// lets the test see deletion without holding a dangling pointer.
std::vector<QPointer<LoadEncoderMaster>> openWizards() {
    std::vector<QPointer<LoadEncoderMaster>> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<LoadEncoderMaster*>(w); d && d->isVisible())
            out.emplace_back(d);
    return out;
}

} // namespace

TEST_CASE(
    "Load Encoder Wizard opens a set-up that fills the page's cells, and goes with the page") {
    ServoPage p;
    // a_servo drives simple_axis: 0.5 motor revolutions per unit, with a
    // linear encoder of 200000 pulses per unit.
    RemoteStand* stand = p.tab->stand();
    QFile config(QString(KESTRUM_FIXTURES) + "/config/every_kind.json");
    REQUIRE(config.open(QIODevice::ReadOnly));
    stand->configFileOpened(config.readAll());
    REQUIRE(stand->axes()[0]->name() == "simple_axis");
    // The gear is changed on the project's axis record before the button is pressed, so the set-up
    // the wizard loads must come from these values.
    PulseCalcSettings gear = stand->axes()[0]->calcSettings();
    gear.value = 0.5;
    gear.fully_closed_sensor = "renishaw_20000000";
    stand->axes()[0]->setCalcSettings(gear);

    p.click("pb_loadEncoderMaster");
    auto wizards = openWizards();
    REQUIRE(wizards.size() == 1);
    LoadEncoderMaster* wizard = wizards[0];
    CHECK(wizard->parentWidget() == nullptr);
    CHECK(QApplication::activeModalWidget() == nullptr); // not waited for
    const QString info = wizard->findChild<QTextEdit*>("info")->toPlainText();
    // The info text must name the paired axis and device index 0, each on its own line.
    CHECK(info.contains("Имя сопутствующей оси: simple_axis\nИндекс устройства: 0\n"));

    // Pressing load_setup writes each listed parameter into the page's cell; CAPTURE names the row
    // whose check fails.
    wizard->findChild<QPushButton*>("load_setup")->click();
    for (const auto& [name, value] : LoadEncoderMaster::ParameterSet{{"PA01", "1010"},
                                                                     {"PA06", "0001"},
                                                                     {"PC19", "0110"},
                                                                     {"PE04", "200"},
                                                                     {"PE05", "2097"},
                                                                     {"PE34", "0001"},
                                                                     {"PE35", "1"}}) {
        CAPTURE(name.toStdString());
        CHECK(p.value(name) == value);
    }
    // Values put in by the wizard do not mark the table as edited.
    CHECK_FALSE(p.tab->tableChanged);

    // Each press opens a new one; a closed one is deleted.
    p.click("pb_loadEncoderMaster");
    wizards = openWizards();
    REQUIRE(wizards.size() == 2);
    wizards[0]->close();
    // Deletion after close comes through a posted DeferredDelete event; flushing those events here
    // makes it happen before the QPointer check, with no event loop running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CHECK(wizards[0].isNull());
    REQUIRE_FALSE(wizards[1].isNull());

    // The second wizard still has no parent widget, yet destroying the window must destroy it too;
    // its QPointer shows that.
    p.w.reset(); // the page goes with its window
    CHECK(wizards[1].isNull());
}
