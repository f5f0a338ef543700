/*
 * Builds each editor form, list row and the settings dialog with a context translator installed,
 * then reads one text from each. Fixed form texts are expected as the class name, a bar and the
 * source text. Texts taken from the axis and device records are expected unchanged, and so is the
 * Russian reverse caption. Every row is checked, even after a failure, and is named by CAPTURE.
 */
#include <doctest/doctest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTranslator>

#include <functional>
#include <string>

#include "model/DeviceRecord.h"
#include "model/MoveApi.h"
#include "model/OldApiAxis.h"
#include "ui/editors/configlistitem.h"
#include "ui/editors/modernapiaxiswidget.h"
#include "ui/editors/oldapiaxiswidget.h"
#include "ui/shell/settingswidget.h"
#include "ui/editors/subaxessettings.h"
#include "ui/editors/subaxisitem.h"
#include "support/context_translator.h"

namespace {

// Returns "<no label>" when no QLabel has that object name, so a renamed label fails its row's
// comparison instead of dereferencing null.
QString label(const QObject* parent, const char* name) {
    const auto* l = parent->findChild<QLabel*>(name);
    return l ? l->text() : "<no label>";
}

} // namespace

TEST_CASE("forms: texts are looked up under the class name, record data is not") {
    InstalledContextTranslator ru;
    QWidget tab;
    const OldApiAxis scanning("a1", AxisType::Sync, AxisMotion::Linear);
    const DeviceRecord sync("d1", DeviceType::Sync);
    ConfigListItem axisRow(scanning, &tab);
    ConfigListItem deviceRow(sync, &tab);
    ConfigListItem adder(&tab);
    OldApiAxisWidget oldEditor(&tab);
    ModernApiAxisWidget modernEditor(&tab);
    SubAxesSettings subAxes(&tab);
    SubAxisItem subAxisRow(SubAxis("s1", "X", true), &tab);
    SettingsWidget settings;

    // One expectation: what names the row in failure output, shown is the text read from the
    // widget, and expected is the exact string it must equal.
    struct Row {
        const char* what;
        QString shown;
        const char* expected;
    };
    // The texts are read once here, after every widget is built under the installed translator, so
    // each row sees the translated form.
    const Row rows[] = {
        {"row caption", label(adder.getWidget(), "l_Name"), "ConfigListItem|Name"},
        {"axis kind", label(axisRow.getWidget(), "l_Type"), "ConfigListItem|Scanning"},
        {"axis API kind", label(axisRow.getWidget(), "l_Api_type"), "Old API"},
        {"device kind", label(deviceRow.getWidget(), "l_Type"), "Sync"},
        {"legacy editor", oldEditor.findChild<QGroupBox*>("groupBox")->title(),
         "OldApiAxisWidget|Old axis API"},
        {"modern editor", modernEditor.findChild<QGroupBox*>("moveApi_groupBox")->title(),
         "ModernApiAxisWidget|MoveApi"},
        {"sub-axes dialog", subAxes.windowTitle(), "SubAxesSettings|Form"},
        {"sub-axes caption", label(&subAxes, "l_header_servo"), "SubAxesSettings|Servo Name"},
        {"sub-axis row", subAxisRow.windowTitle(), "SubAxisItem|Form"},
        {"sub-axis reverse text", label(&subAxisRow, "l_reverse"), "инвертирована"},
        {"settings dialog", settings.windowTitle(), "SettingsWidget|Settings"},
        {"velocity unit", settings.findChild<QComboBox*>("cb_velocityUnit")->itemText(0),
         "SettingsWidget|rpm"},
    };
    for (const Row& r : rows) {
        // Wrapped in std::string so doctest prints the row name as text when the check below
        // fails.
        CAPTURE(std::string(r.what));
        CHECK(r.shown.toStdString() == r.expected);
    }
}
