// The page on the configuration the simulated controller hands over at
// link-up, as the engineer first sees it.
#include "device_page.h"

#include <QDir>
#include <QImage>

#include "support/linked_stand.h"

TEST_CASE("after link-up the page lists the controller's devices and edits them") {
    LinkedStand t;
    REQUIRE(t.ev.waitForStarting("parsed", 1, 20000));
    RemoteStand& stand = *t.w.stand;
    REQUIRE(stand.devices().size() > 1);

    // The main window's hand-over, on the GUI thread where the project lives.
    AxisSettingsTab axisTab(nullptr, &stand, nullptr);
    DeviceSettingsTab tab(nullptr, &stand, nullptr);
    tab.setAxisSettingsTab(&axisTab);
    auto* list = field<QListWidget>(&tab, "lw_devicesList");
    tab.config_file_parsing_finished(stand.devices());
    axisTab.config_file_parsing_finished(stand.axes());
    tab.setConfigEditControlsEnabled(true);
    axisTab.setConfigEditControlsEnabled(true);
    tab.setCurrentListRow(0);

    REQUIRE(list->count() == stand.devices().size() + 1);
    for (int i = 0; i < stand.devices().size(); ++i) {
        CAPTURE(i);
        CHECK(label(dynamic_cast<ConfigListItem*>(list->item(i)), "l_Name") ==
              stand.devices()[i]->name());
    }

    tab.resize(1100, 640);
    tab.show();
    REQUIRE(QTest::qWaitForWindowExposed(&tab));
    // For people to look at, never compared.
    const QString dir = QString(KESTRUM_BINARY_DIR) + "/test-artifacts/devicetab";
    QDir().mkpath(dir);
    const QImage shot = tab.grab().toImage();
    CHECK_FALSE(shot.isNull());
    CHECK(shot.save(dir + "/device_settings_after_link_up.png"));

    // A rename reaches the configuration that would be sent, and the axis
    // page's lists.
    const QString old = stand.devices()[0]->name();
    DevicePage::type(field<QLineEdit>(&tab, "le_deviceName"), "renamed");
    const QJsonArray devices =
        QJsonDocument::fromJson(stand.exportConfig()).object()["devices"].toArray();
    CHECK(devices[0].toObject()["name"].toString() == "renamed");
    const std::string lists = entries(*field<QComboBox>(&axisTab, "cb_axisDevicesAssign_2")) + " " +
                              entries(*field<QComboBox>(&axisTab, "cb_axisSyncDev_2")) + " " +
                              entries(*field<QComboBox>(&axisTab, "cb_moveApiDriver"));
    CHECK(lists.find("renamed") != std::string::npos);
    CHECK(lists.find(old.toStdString() + " ") == std::string::npos);
}
