// Projects of more than 255 axes or devices: rows and records are matched by
// int, so the 256th and later are edited like the others. Building some
// hundred list rows takes seconds under the sanitizers, so these cases run on
// their own (see CMakeLists.txt).
#include "devicetab/device_page.h"

#include <memory>

#include "model/OldApiAxis.h"

TEST_CASE("more than 255 axes: editing the last changes only it") {
    // Row 256 is row 0 in eight bits.
    AxisPage p;
    ProjectState project;
    for (int i = 0; i < 257; ++i)
        project.axes().append(std::make_shared<OldApiAxis>(QString("a%1").arg(i), AxisType::Simple,
                                                           AxisMotion::Linear));
    p.stand.setProject(project);
    p.refresh();
    p.tab.setCurrentListRow(256);
    CHECK(p.name->text() == "a256");
    p.edit->click();
    p.name->setText("last");
    p.apply->click();
    const QJsonArray axes = p.writtenAxes();
    REQUIRE(axes.size() == 257);
    CHECK(axes[256].toObject()["name"].toString() == "last");
    CHECK(axes[0].toObject()["name"].toString() == "a0");
    CHECK(label(p.row(256), "l_Name") == "last");
    CHECK(label(p.row(0), "l_Name") == "a0");
}

TEST_CASE("more than 255 devices: editing the 256th changes that device only") {
    DevicePage p;
    ProjectState project;
    for (int i = 0; i < 257; ++i)
        project.devices().append(
            std::make_shared<DeviceRecord>(QString("d%1").arg(i), DeviceType::ServoTypeB));
    p.stand.setProject(project);
    p.refresh();
    p.tab.setCurrentListRow(255);
    CHECK(p.name->text() == "d255");
    DevicePage::type(p.name, "renamed");
    p.tab.setCurrentListRow(256);
    DevicePage::type(p.servoAddr, "42");
    const QJsonArray devices = p.written()["devices"].toArray();
    REQUIRE(devices.size() == 257);
    CHECK(devices[255].toObject()["name"].toString() == "renamed");
    CHECK(devices[256].toObject()["address"].toInt() == 42);
    CHECK(devices[0].toObject()["name"].toString() == "d0");
    CHECK(devices[0].toObject()["address"].toInt() == 0);
    CHECK(devices[254].toObject()["name"].toString() == "d254");
}
