// What the load-encoder set-up reads and writes through the page.
#include "servo_page.h"

#include <stdexcept>

#include "model/AxisRecord.h"
#include "model/PulseCalcSettings.h"
#include "link/RemoteStand.h"

TEST_CASE("the page's cells, paired axis and gear for the load-encoder set-up") {
    ServoPage p;
    CHECK(p.tab->current_device_no() == 0);
    CHECK(p.tab->current_device() == &p.device(0));

    p.tab->update_parameter("PE04", "12");
    CHECK(p.tab->get_parameter_value("PE04") == "12");
    CHECK_FALSE(p.tab->tableChanged);
    CHECK_THROWS_WITH_AS(p.tab->get_parameter_value("XX01"), "undefined parameter name",
                         std::runtime_error);

    CHECK(p.tab->get_paired_axis_name() == "simple_axis");
    // The gear comes from the project's axis record of that name.
    QFile config(QString(KESTRUM_FIXTURES) + "/config/every_kind.json");
    REQUIRE(config.open(QIODevice::ReadOnly));
    CHECK_THROWS_WITH_AS(p.tab->get_gear_settings(), "axis not found", std::runtime_error);
    RemoteStand* stand = p.tab->stand();
    REQUIRE(stand == p.w->remoteStand());
    stand->configFileOpened(config.readAll());
    REQUIRE(stand->axes().size() > 0);
    REQUIRE(stand->axes()[0]->name() == "simple_axis");
    stand->axes()[0]->setCalcSettings([&] {
        PulseCalcSettings s = stand->axes()[0]->calcSettings();
        s.beta = 7.5;
        return s;
    }());
    CHECK(p.tab->get_gear_settings().beta == 7.5);

    // A drive on no axis.
    p.select(kSimOne);
    CHECK_THROWS_WITH_AS(p.tab->get_paired_axis_name(), "axis not found", std::runtime_error);

    // After a disconnect the list still names devices the client no longer has.
    p.select(0);
    emit p.w->disconnectScpi();
    REQUIRE(QTest::qWaitFor([&] { return p.w->serverClient()->devs().empty(); }, kWaitMs));
    CHECK(p.tab->current_device_no() == 0);
    CHECK(p.tab->current_device() == nullptr);
    CHECK_THROWS_WITH_AS(p.tab->get_paired_axis_name(), "axis not found", std::runtime_error);
}
