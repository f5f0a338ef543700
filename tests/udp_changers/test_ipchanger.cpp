/*
 * Drives the first address-changer dialog end to end against simulated UDP devices. Each test
 * builds a Running fixture that binds the dialog's answer port, shows it without a modal loop and
 * starts the simulator on the request port with a list of prepared answers. Tests then press
 * buttons, wait for the simulator to count a search or record a request, and compare the list, the
 * stored records, the editing controls and the console text. The checks cover parsing of answer
 * bursts, the JSON sent, filtering answers by peer, limiting address groups and the port binding
 * done by exec. Tests that need loopback broadcasts run only when SKIP_UNLESS_PRIVATE_BROADCAST
 * lets them.
 */
#include <doctest/doctest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QUdpSocket>

#include <utility>

#include "sim/UdpDeviceSim.h"
#include "changer_fixture.h"
#include "ui/provisioning/ipchanger.h"
#include "support/modal_answer.h"
#include "support/private_broadcast.h"

namespace {

// The three MACs differ only in the last byte, so each exact-text lookup of a row names exactly
// one device.
const QString kMacA = "02:00:00:00:00:0a";
const QString kMacB = "02:00:00:00:00:0b";
const QString kMacC = "02:00:00:00:00:0c";
// An answer carries its claimed sender; the two loopback hosts let a test make a second host
// answer for a device that is listed from the first.
const QHostAddress kFirstHost("127.0.0.1");
const QHostAddress kOtherHost("127.0.0.2");

sim::UdpAnswer staticA(const QHostAddress& from = kFirstHost,
                       const QString& address = "192.168.1.50") {
    return {
        sim::UdpDeviceSim::deviceAnswer(kMacA, "static", address, "255.255.255.0", "192.168.1.1"),
        from};
}
// Device B uses the dhcp method, which the editing test expects at combo index 1.
sim::UdpAnswer dhcpB() {
    return {sim::UdpDeviceSim::deviceAnswer(kMacB, "dhcp", "10.0.0.23", "255.255.0.0", "10.0.0.1"),
            kFirstHost};
}

// The dialog with its answer port bound, shown without a modal loop so that
// the test can drive it, and the simulated devices on the request port.
struct Running {
    // Declared before devices, so by C++ member order the simulator is destroyed first and the
    // dialog last.
    IPChanger dialog;
    sim::UdpDeviceSim devices;

    // Binds the answer port before showing the dialog. REQUIRE aborts the test if binding or the
    // simulator start fails, and the simulator's error text is reported with the failure.
    explicit Running(const QList<sim::UdpAnswer>& answers) {
        REQUIRE(dialog.bindListenSocket());
        dialog.show();
        QString error;
        REQUIRE_MESSAGE(devices.start(sim::UdpDeviceSim::kRequestPort, &error), error);
        devices.setAnswers(answers);
    }

    QListWidget* list() { return child<QListWidget>(dialog, "recordes_list"); }
    QLineEdit* field(const char* name) { return child<QLineEdit>(dialog, name); }
    QComboBox* methods() { return child<QComboBox>(dialog, "method_combobox"); }

    // Waits in two stages. First the simulator must count one more search than before the press,
    // which shows a request went out; then the list must reach listedAfter rows, and a timeout
    // reports what was listed. For example, a five-answer burst gives four rows because the repeat
    // of A replaces A's row.
    void search(int listedAfter) {
        const int searches = devices.searchCount();
        press(dialog, "findDevices_button");
        REQUIRE(QTest::qWaitFor([&] { return devices.searchCount() == searches + 1; }, kWaitMs));
        REQUIRE_MESSAGE(QTest::qWaitFor([&] { return list()->count() == listedAfter; }, kWaitMs),
                        "listed: " << listed(dialog).join(", "));
    }
    // Clicks the centre of the item's visual rectangle, so selection goes through the real mouse
    // path. The MAC must be listed exactly once, and the clicked item must become current.
    void select(const QString& mac) {
        const QList<QListWidgetItem*> found = list()->findItems(mac, Qt::MatchExactly);
        REQUIRE(found.size() == 1);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualItemRect(found[0]).center());
        REQUIRE(list()->currentItem() == found[0]);
    }
    // Reads the dialog's stored record for the row rather than the row text, so fields that the
    // list does not show can be compared.
    IPChanger::Record record(const QString& mac) {
        const QList<QListWidgetItem*> found = list()->findItems(mac, Qt::MatchExactly);
        REQUIRE(found.size() == 1);
        return dialog.getSelectedRecord(found[0]);
    }
    // Requests are indexed from zero in arrival order, so index 1 is the first request after the
    // initial search.
    QByteArray waitForRequest(int index) {
        REQUIRE(QTest::qWaitFor([&] { return devices.requests().size() > index; }, kWaitMs));
        return devices.requests().at(index).text;
    }
    // Editing counts as enabled only when both action buttons and the method combo are enabled.
    bool editingEnabled() {
        return child<QPushButton>(dialog, "setSettings_button")->isEnabled() &&
               child<QPushButton>(dialog, "restartDeviceDaemon_button")->isEnabled() &&
               methods()->isEnabled();
    }
};

// Joins the five record fields with single spaces, so one string comparison shows every field when
// it fails.
std::string text(const IPChanger::Record& r) {
    return QStringList{r.mac, r.method, r.ipaddress, r.netmask, r.gateway}.join(" ").toStdString();
}

} // namespace

TEST_CASE("address changer: the search request and every answer of a burst, defaults for what is "
          "missing") {
    SKIP_UNLESS_PRIVATE_BROADCAST();
    // Five datagrams: A, B, A again with another address, non-JSON text, and JSON for C with a
    // numeric address and no method or netmask.
    Running r({
        staticA(),
        dhcpB(),
        staticA(kFirstHost, "192.168.1.51"), // the same device again: the later settings hold
        {"hello, not json", kFirstHost},
        {R"({"mac": "02:00:00:00:00:0c", "address": 7, "gateway": "172.16.0.1"})", kFirstHost},
    });
    // Four rows result: A once (its repeat replaces it), B, C, and one "undefined" row for the
    // non-JSON text.
    r.search(4);

    // Only one request was sent, the search itself.
    REQUIRE(r.devices.requests().size() == 1);
    CHECK(r.devices.requests()[0].text == QByteArray(R"({"cmd": "getsettings"})"));
    CHECK(listed(r.dialog) == QStringList{kMacA, kMacB, kMacC, "undefined"});
    CHECK(text(r.record(kMacA)) ==
          "02:00:00:00:00:0a static 192.168.1.51 255.255.255.0 192.168.1.1");
    CHECK(text(r.record(kMacB)) == "02:00:00:00:00:0b dhcp 10.0.0.23 255.255.0.0 10.0.0.1");
    CHECK(text(r.record(kMacC)) == "02:00:00:00:00:0c static 0.0.0.0 0.0.0.0 172.16.0.1");
    // A datagram that is not JSON still gets a row, with "undefined" as its MAC and the same
    // defaults.
    CHECK(text(r.record("undefined")) == "undefined static 0.0.0.0 0.0.0.0 0.0.0.0");
    const QString console = consoleOf(r.dialog);
    // The console starts with the two port lines; each raw answer then follows on its own
    // tab-indented line.
    CHECK(console.startsWith(
        "Broadcast transmission port:10000\nBroadcast receiving port:10001\nFound devices:\n"));
    CHECK(console.contains("\n\thello, not json"));
    // Four of the five answers begin with a brace; the non-JSON one does not.
    CHECK(console.count("\n\t{") == 4);
}

TEST_CASE(
    "address changer: a selected device sets the editing mode and its requests carry the fields") {
    SKIP_UNLESS_PRIVATE_BROADCAST();
    Running r({staticA(), dhcpB()});
    r.search(2);

    r.select(kMacB);
    // Index 1 of the method combo is dhcp, matching B's method.
    CHECK(r.methods()->currentIndex() == 1);
    CHECK(r.editingEnabled());
    const std::pair<const char*, const char*> shown[] = {{"ipaddress_field", "10.0.0.23"},
                                                         {"netmask_field", "255.255.0.0"},
                                                         {"gateway_field", "10.0.0.1"}};
    // In dhcp mode the address fields show B's values but stay disabled.
    for (const auto& [name, value] : shown) {
        CAPTURE(name);
        CHECK(r.field(name)->text() == value);
        CHECK_FALSE(r.field(name)->isEnabled());
    }
    CHECK(consoleOf(r.dialog).contains("Selected: " + kMacB));

    press(r.dialog, "setSettings_button");
    // The set request is indented JSON with its keys, cmd included, in alphabetical order. It is
    // request 1 because request 0 was the search.
    CHECK(r.waitForRequest(1) == QByteArray("{\n"
                                            "    \"address\": \"10.0.0.23\",\n"
                                            "    \"cmd\": \"setsettings\",\n"
                                            "    \"gateway\": \"10.0.0.1\",\n"
                                            "    \"mac\": \"02:00:00:00:00:0b\",\n"
                                            "    \"method\": \"dhcp\",\n"
                                            "    \"netmask\": \"255.255.0.0\"\n"
                                            "}\n"));
    press(r.dialog, "restartDeviceDaemon_button");
    // The restart request carries only cmd and mac.
    CHECK(r.waitForRequest(2) == QByteArray("{\n"
                                            "    \"cmd\": \"restart_daemon\",\n"
                                            "    \"mac\": \"02:00:00:00:00:0b\"\n"
                                            "}\n"));

    // A static device opens the fields; choosing dhcp for it closes them again.
    r.select(kMacA);
    CHECK(r.methods()->currentIndex() == 0);
    CHECK(r.field("ipaddress_field")->isEnabled());
    CHECK(r.field("ipaddress_field")->text() == "192.168.1.50");
    // Switching A to dhcp disables the fields, but the request still carries the address shown,
    // together with the new method.
    r.methods()->setCurrentIndex(1);
    CHECK_FALSE(r.field("ipaddress_field")->isEnabled());
    press(r.dialog, "setSettings_button");
    const QByteArray sent = r.waitForRequest(3);
    CHECK(sent.contains("\"method\": \"dhcp\""));
    CHECK(sent.contains("\"address\": \"192.168.1.50\""));

    // A new search closes everything before the first answer is in.
    r.devices.setAnswers({});
    // No wait follows the press, so the list, controls and fields are cleared as part of the press
    // itself.
    press(r.dialog, "findDevices_button");
    CHECK(r.list()->count() == 0);
    CHECK_FALSE(r.editingEnabled());
    for (const char* name : {"ipaddress_field", "netmask_field", "gateway_field"}) {
        CAPTURE(name);
        // Cleared fields read "...", which is the address mask's dots with every group empty.
        CHECK(r.field(name)->text() == "...");
        CHECK_FALSE(r.field(name)->isEnabled());
    }
}

TEST_CASE("address changer: answers count only from the peers a search asked") {
    SKIP_UNLESS_PRIVATE_BROADCAST();
    Running r({staticA()});

    // Before any search: nothing is taken.
    REQUIRE(r.devices.sendAnswers());
    // Answers sent before any search are logged as ignored and nothing is listed, so an answer is
    // only taken after a search.
    REQUIRE(waitForConsole(r.dialog, "Ignored an answer from 127.0.0.1:"));
    CHECK(r.list()->count() == 0);

    r.search(1);
    // Another host answering for a listed device is not believed...
    r.devices.setAnswers({staticA(kOtherHost, "6.6.6.6")});
    REQUIRE(r.devices.sendAnswers());
    REQUIRE(waitForConsole(r.dialog, "Ignored an answer for " + kMacA +
                                         " from 127.0.0.2: it is listed from 127.0.0.1"));
    // The listed record keeps the address that the first host gave.
    CHECK(r.record(kMacA).ipaddress == "192.168.1.50");
    // ...until a new search lets any device answer first.
    press(r.dialog, "findDevices_button");
    // A new search clears the list, so the other host's answer is the first for A and is taken.
    REQUIRE(QTest::qWaitFor(
        [&] { return r.list()->count() == 1 && r.record(kMacA).ipaddress == "6.6.6.6"; }, kWaitMs));
}

TEST_CASE("address changer: without a current device the editing actions send nothing") {
    SKIP_UNLESS_PRIVATE_BROADCAST();
    Running r({staticA()});
    r.search(1);
    r.select(kMacA);
    // A late answer rebuilds the list: the controls stay enabled, no item is current.
    REQUIRE(r.devices.sendAnswers());
    REQUIRE(QTest::qWaitFor(
        [&] { return r.list()->currentItem() == nullptr && r.list()->count() == 1; }, kWaitMs));
    REQUIRE(r.editingEnabled());

    // Each press only logs "No device selected", and changing the method leaves the field mode as
    // it was.
    press(r.dialog, "setSettings_button");
    press(r.dialog, "restartDeviceDaemon_button");
    r.methods()->setCurrentIndex(1);
    CHECK(r.field("ipaddress_field")->isEnabled()); // the mode did not change
    CHECK(consoleOf(r.dialog).count("No device selected") == 2);

    // A search after them is the next datagram the devices see.
    r.search(1);
    // Only the two searches reached the simulator, so the set and restart presses sent nothing.
    REQUIRE(r.devices.requests().size() == 2);
    CHECK(r.devices.searchCount() == 2);
}

TEST_CASE("address changer: the address groups are limited as typed or when editing ends") {
    struct Row {
        const char* typed;
        const char* shown;
    };
    // Each group is clamped to 255 (300 and a 23-digit group both give 255), and a group with no
    // digits becomes 0. " 7.08.x.256" reads 7.8.0.255. Text with a fifth group comes back as
    // typed.
    for (const Row& row :
         {Row{"300.1.2.3", "255.1.2.3"}, Row{"...", "0.0.0.0"}, Row{" 7.08.x.256", "7.8.0.255"},
          Row{"99999999999999999999999.1.1.1", "255.1.1.1"}, Row{"1.2.3.4.500", "1.2.3.4.500"}}) {
        CAPTURE(row.typed);
        CHECK(formatOctets(row.typed) == row.shown);
    }

    IPChanger dialog;
    dialog.show();
    // STATIC mode enables the fields without any device being selected.
    dialog.recordMenuMode(IPChanger::STATIC); // fields enabled, no device needed
    auto* address = child<QLineEdit>(dialog, "ipaddress_field");
    address->setFocus();
    address->setCursorPosition(0);
    // In the address field the limit applies while typing, so 300 turns into 255 at once.
    QTest::keyClicks(address, "300");
    CHECK(address->text() == "255.0.0.0");

    // Netmask and gateway keep 300 as typed and limit it only when Return ends editing.
    for (const char* name : {"netmask_field", "gateway_field"}) {
        CAPTURE(name);
        auto* field = child<QLineEdit>(dialog, name);
        field->setFocus();
        field->setCursorPosition(0);
        QTest::keyClicks(field, "300");
        CHECK(field->text() == "300...");
        QTest::keyClick(field, Qt::Key_Return);
        CHECK(field->text() == "255.0.0.0");
    }
}

TEST_CASE("address changer: running it binds the answer port first") {
    SKIP_UNLESS_PRIVATE_BROADCAST();
    SUBCASE("the port is free: the dialog runs") {
        IPChanger dialog;
        // ModalAnswer acts when the "Remote Network Configurator" window appears. Its callback
        // probes the port and rejects the dialog, so exec returns Rejected.
        ModalAnswer shown("Remote Network Configurator", "", [](QWidget* d) {
            // The answer port is held by the running dialog.
            QUdpSocket probe;
            // An exclusive bind on answerPort fails while the running dialog holds the port.
            CHECK_FALSE(probe.bind(QHostAddress::AnyIPv4, IPChanger::answerPort,
                                   QUdpSocket::DontShareAddress));
            static_cast<QDialog*>(d)->reject();
        });
        CHECK(dialog.exec() == QDialog::Rejected);
        CHECK_ANSWERED(shown);
    }
    SUBCASE("the port is held: only the binding error, and -1") {
        // Held without SO_REUSEADDR, so the dialog's shared bind fails too.
        QUdpSocket holder;
        // With the port held, exec shows only the binding error box, returns -1 and leaves the
        // dialog hidden.
        REQUIRE(holder.bind(QHostAddress::AnyIPv4, IPChanger::answerPort,
                            QUdpSocket::DontShareAddress));
        IPChanger dialog;
        ModalAnswer box("Error on broadcast socket binding", "OK");
        CHECK(dialog.exec() == -1);
        CHECK_ANSWERED(box);
        CHECK_FALSE(dialog.isVisible());
    }
}
