// The page on the configuration the simulated controller hands over at
// link-up, as the engineer first sees it.
#include "axis_page.h"

#include <QDir>
#include <QImage>

#include "support/linked_stand.h"

TEST_CASE("after link-up the page lists the controller's axes and edits them") {
    LinkedStand t;
    REQUIRE(t.ev.waitForStarting("parsed", 1, 20000));
    RemoteStand& stand = *t.w.stand;
    REQUIRE(stand.axes().size() > 1);

    // The main window's hand-over, on the GUI thread where the project lives.
    AxisSettingsTab tab(nullptr, &stand, nullptr);
    auto* list = field<QListWidget>(&tab, "lw_axesList_2");
    tab.config_file_parsing_finished(stand.axes());
    tab.setConfigEditControlsEnabled(true);
    tab.setCurrentListRow(1);

    REQUIRE(list->count() == stand.axes().size() + 1);
    for (int i = 0; i < stand.axes().size(); ++i) {
        CAPTURE(i);
        CHECK(label(dynamic_cast<ConfigListItem*>(list->item(i)), "l_Name") ==
              stand.axes()[i]->name());
    }

    tab.resize(1200, 640);
    tab.show();
    REQUIRE(QTest::qWaitForWindowExposed(&tab));
    // For people to look at, never compared.
    const QString dir = QString(KESTRUM_BINARY_DIR) + "/test-artifacts/axistab";
    QDir().mkpath(dir);
    const QImage shot = tab.grab().toImage();
    CHECK_FALSE(shot.isNull());
    CHECK(shot.save(dir + "/axis_settings_after_link_up.png"));

    // An edit reaches the configuration that would be sent.
    field<QPushButton>(&tab, "pb_edit")->click();
    field<QLineEdit>(&tab, "le_axisName_2")->setText("renamed");
    field<QPushButton>(&tab, "pb_apply")->click();
    const QJsonArray axes =
        QJsonDocument::fromJson(stand.exportConfig()).object()["axes"].toArray();
    CHECK(axes[1].toObject()["name"].toString() == "renamed");
    CHECK(axes[0].toObject()["name"].toString() == stand.axes()[0]->name());
}
