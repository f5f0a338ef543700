/*
 * Installs a translator that prefixes each text with its context, so each check shows the class
 * name under which a dialog's texts are looked up: IPChanger for the first dialog and IPChanger_v2
 * for the second.
 */
#include <doctest/doctest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTranslator>

#include "changer_fixture.h"
#include "ui/provisioning/ipchanger.h"
#include "ui/provisioning/ipchanger_v2.h"
#include "support/context_translator.h"

TEST_CASE("address changers: texts are looked up under each dialog's class name") {
    InstalledContextTranslator ru;
    IPChanger first;
    CHECK(first.windowTitle() == "IPChanger|Remote Network Configurator");
    CHECK(child<QComboBox>(first, "method_combobox")->itemText(0) == "IPChanger|static");
    CHECK(child<QLabel>(first, "netmask_label")->text() == "IPChanger|NetMask:");
    // Even the console's two port lines are looked up under IPChanger.
    CHECK(consoleOf(first) ==
          "IPChanger|Broadcast transmission port:10000\nIPChanger|Broadcast receiving port:10001");
    // The input mask does not pass through the translator.
    CHECK(child<QLineEdit>(first, "ipaddress_field")->inputMask().startsWith("000.000.000.000"));

    IPChanger_v2 second;
    CHECK(second.windowTitle() == "IPChanger_v2|Remote Network Configurator");
    CHECK(child<QLabel>(second, "name_label")->text() == "IPChanger_v2|Name:");
    CHECK(child<QComboBox>(second, "method_combobox")->itemText(3) == "IPChanger_v2|static-bridge");
    // The second dialog's address field starts out as "...".
    CHECK(child<QLineEdit>(second, "ipaddress_field")->text() == "...");
}
