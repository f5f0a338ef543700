// The two provisioning dialogs offscreen: their forms, freezing, the address
// field, and how their jobs reach the log from the worker thread.
#include <doctest/doctest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "provisioning/network_settings.h"
#include "sshclient/sshlib_callbacks.h"

#include "ui/provisioning/networkmaster.h"
#include "model/settings.h"
#include "support/modal_answer.h"
#include "support/preference_store.h"
#include "ui/provisioning/updaterwidget.h"
#include "support/time_scale.h"

namespace {

// Looks up a named descendant widget; REQUIRE_MESSAGE ends the test case when it is missing, so
// callers never dereference a null pointer.
template <typename T> T* child(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(name);
    REQUIRE_MESSAGE(w, name);
    return w;
}

QString log_text(QWidget* dialog) {
    return child<QTextEdit>(dialog, "te_log")->toPlainText();
}

// Waits (processing events) until the log holds text.
bool log_shows(QWidget* dialog, const QString& text) {
    // QTest::qWaitFor processes events while it polls, so text that reaches the log through queued
    // events shows up; the 20000 ms limit is passed through scaledMs.
    return QTest::qWaitFor([&] { return log_text(dialog).contains(text); }, scaledMs(20000));
}

// Holds one network dialog and pointers to its form fields. Members are initialised in declaration
// order, so the dialog exists before the lookups run.
struct Wizard {
    NetworkMaster dialog{"192.168.001.010", nullptr};
    QListWidget* list = child<QListWidget>(&dialog, "lw_interfaces");
    QComboBox* method = child<QComboBox>(&dialog, "cb_method");
    QLineEdit* ip = child<QLineEdit>(&dialog, "le_ip_setted");
    QLineEdit* netmask = child<QLineEdit>(&dialog, "le_netmask");
    QLineEdit* gateway = child<QLineEdit>(&dialog, "le_gateway");
    QCheckBox* bridge = child<QCheckBox>(&dialog, "cb_bridge");

    // The interface list's entries in row order.
    QStringList names() const {
        QStringList n;
        for (int i = 0; i < list->count(); ++i)
            n << list->item(i)->text();
        return n;
    }
    // "name|method|ip|netmask|gateway|fields enabled"
    QString shown() const {
        // The const_cast is needed because child takes a non-const QWidget pointer. The enabled
        // state is read from the address field only; the test for DHCP checks the other two fields
        // separately.
        return QStringList{
            child<QLabel>(const_cast<NetworkMaster*>(&dialog), "lbl_interface")->text(),
            method->currentText(),
            ip->text(),
            netmask->text(),
            gateway->text(),
            ip->isEnabled() ? "on" : "off"}
            .join('|');
    }
    // Selecting all first makes the typed keys replace the old text. QTest::keyClicks sends real
    // key events, so the dialog reacts as it would to a user typing.
    static void retype(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }
};

// A LAN record with the netmask and gateway that every default record uses.
NetworkSettings lan(const char* name, const char* mnemo, Method m, const char* ip) {
    return NetworkSettings(name, mnemo, m, ip, "255.255.255.0", "192.168.1.1");
}

// The bridge record the dialog shows before any edit to it.
const NetworkSettings default_bridge("Bridge", "br0", Method::Manual, "192.168.1.208",
                                     "255.255.255.0", "192.168.1.1");

} // namespace

// On opening, the address field shows the constructor's text unchanged, zeros included, and the
// log holds the preview generated from the three default records.
TEST_CASE("network wizard: opening shows Lan1 with the default preview") {
    Wizard w;
    CHECK(w.dialog.windowTitle() == "Мастер удалённой настройки сети");
    CHECK(child<QLineEdit>(&w.dialog, "le_ip")->text() == "192.168.001.010");
    CHECK(w.names() == QStringList{"Lan1", "Lan2"});
    CHECK(w.list->currentRow() == 0);
    CHECK(w.shown() == "Lan1|static|192.168.1.208|255.255.255.0|192.168.1.1|on");
    CHECK(log_text(&w.dialog).toStdString() ==
          generate_netplan_config(false, lan("Lan1", "enp1s0", Method::Manual, "192.168.1.208"),
                                  lan("Lan2", "enp2s0", Method::Manual, "192.168.0.209"),
                                  default_bridge));
}

TEST_CASE("network wizard: edits stay with their record") {
    // doctest runs the whole test case once for each SUBCASE, so every subcase starts from a new
    // dialog with only this edit to Lan1's address.
    Wizard w;
    Wizard::retype(w.ip, "10.0.0.7");
    SUBCASE("selecting Lan2 shows Lan2's own values") {
        w.list->setCurrentRow(1);
        CHECK(w.shown() == "Lan2|static|192.168.0.209|255.255.255.0|192.168.1.1|on");
        w.list->setCurrentRow(0);
        // The edit was kept in Lan1's record while Lan2 was shown, and the preview holds both
        // records' addresses.
        CHECK(w.shown() == "Lan1|static|10.0.0.7|255.255.255.0|192.168.1.1|on");
        CHECK(log_text(&w.dialog).contains("addresses: [10.0.0.7/24]"));
        CHECK(log_text(&w.dialog).contains("addresses: [192.168.0.209/24]"));
    }
    SUBCASE("the bridge has a list of its own; unchecking brings the edits back") {
        // Bridge mode swaps the list for a single Bridge entry with values of its own.
        w.bridge->setChecked(true);
        CHECK(w.names() == QStringList{"Bridge"});
        CHECK(w.shown() == "Bridge|static|192.168.1.208|255.255.255.0|192.168.1.1|on");
        CHECK(log_text(&w.dialog).contains("  bridges:\n    br0:\n"));
        Wizard::retype(w.gateway, "192.168.1.254");
        CHECK(log_text(&w.dialog).contains("gateway4: 192.168.1.254"));
        w.bridge->setChecked(false);
        CHECK(w.names() == QStringList{"Lan1", "Lan2"});
        CHECK(w.shown() == "Lan1|static|10.0.0.7|255.255.255.0|192.168.1.1|on");
        w.bridge->setChecked(true);
        // Leaving bridge mode and coming back keeps the bridge's gateway edit.
        CHECK(w.shown() == "Bridge|static|192.168.1.208|255.255.255.0|192.168.1.254|on");
    }
    SUBCASE("DHCP disables the fields, keeps their texts and turns dhcp4 on") {
        // Index 1 is dhcp; the field texts stay, but the preview writes dhcp4 for Lan1.
        w.method->setCurrentIndex(1);
        CHECK(w.shown() == "Lan1|dhcp|10.0.0.7|255.255.255.0|192.168.1.1|off");
        CHECK_FALSE(w.netmask->isEnabled());
        CHECK_FALSE(w.gateway->isEnabled());
        CHECK(log_text(&w.dialog).startsWith("network:\n  version: 2\n  ethernets:\n    enp1s0:\n"
                                             "      dhcp4: true\n      nameservers:"));
        w.list->setCurrentRow(1);
        // The method belongs to each record, so Lan2 is still static.
        CHECK(w.shown() == "Lan2|static|192.168.0.209|255.255.255.0|192.168.1.1|on");
    }
    SUBCASE("a netmask without prefix length empties the preview") {
        // This mask's set bits are not contiguous, so it has no prefix length and no preview can
        // be written.
        Wizard::retype(w.netmask, "255.255.0.255");
        CHECK(log_text(&w.dialog).isEmpty());
    }
}

// An invalid netmask makes apply log its refusal and end the job without any connection attempt.
TEST_CASE("network wizard: an apply that must not run sends nothing") {
    Wizard w;
    Wizard::retype(w.netmask, "255.0.255.0");
    child<QPushButton>(&w.dialog, "pb_apply")->click();
    CHECK(log_shows(&w.dialog, "Settings not applied: "));
    CHECK(QTest::qWaitFor([&] { return !w.dialog.job_running(); }, scaledMs(20000)));
    CHECK_FALSE(log_text(&w.dialog).contains("Connect"));
}

TEST_CASE("update wizard: form, address normalisation and the expert box") {
    UpdaterWidget dialog("192.168.001.020", nullptr);
    CHECK(dialog.windowTitle() == "Мастер обновлений");
    CHECK(child<QProgressBar>(&dialog, "progressBar")->value() == 0);
    CHECK(child<QTextEdit>(&dialog, "te_log")->isReadOnly());
    // Each octet loses its leading zeros; three octets are not an address and give an empty
    // string.
    CHECK(dialog.get_ip_address() == "192.168.1.20");
    child<QLineEdit>(&dialog, "le_ip")->setText("10.1.2");
    CHECK(dialog.get_ip_address() == "");

    auto* expert = child<QGroupBox>(&dialog, "expert_box");
    auto* environment = child<QPushButton>(&dialog, "pb_environment");
    CHECK_FALSE(expert->isChecked());
    CHECK_FALSE(environment->isEnabled());
    expert->setChecked(true);
    CHECK(environment->isEnabled());
    // For either state of the expert box, disable_buttons turns off both buttons, and
    // enable_buttons(true) brings back info always but the environment button only when the expert
    // box is checked.
    for (bool checked : {false, true}) {
        CAPTURE(checked);
        expert->setChecked(checked);
        dialog.disable_buttons();
        CHECK_FALSE(environment->isEnabled());
        CHECK_FALSE(child<QPushButton>(&dialog, "pb_info")->isEnabled());
        dialog.enable_buttons(true);
        CHECK(child<QPushButton>(&dialog, "pb_info")->isEnabled());
        CHECK(environment->isEnabled() == checked);
    }
}

TEST_CASE("both wizards put an invalid address back to the stored one") {
    // The stored address is what an invalid entry is reset to.
    Settings::instance()->setIpAddress("10.000.000.001");
    UpdaterWidget updater("192.168.1.20", nullptr);
    NetworkMaster network("192.168.1.20", nullptr);
    for (QDialog* dialog : {static_cast<QDialog*>(&updater), static_cast<QDialog*>(&network)}) {
        CAPTURE(dialog->windowTitle().toStdString());
        auto* field = child<QLineEdit>(dialog, "le_ip");
        field->setText("192.168.1.300");
        // The answer is prepared before the signal, since the "Invalid IP address" box is shown
        // while editingFinished is being handled; CHECK_ANSWERED then checks that it was used.
        ModalAnswer box("Invalid IP address", "OK");
        emit field->editingFinished();
        CHECK_ANSWERED(box);
        CHECK(field->text() == "10.000.000.001");
        // A valid address stays as typed, zeros included, and shows no box.
        field->setText("192.168.001.002");
        emit field->editingFinished();
        CHECK(field->text() == "192.168.001.002");
    }
}

TEST_CASE("a job runs on the worker, frozen, one at a time, and closing waits for it") {
    UpdaterWidget dialog("127.0.0.1", nullptr);
    auto* info = child<QPushButton>(&dialog, "pb_info");
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::thread::id worker;
    dialog.start_detached([&] {
        worker = std::this_thread::get_id();
        dialog.println("working");
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // After release the job sleeps another 200 ms, so finished is true at the check below only
        // if reject() waited for the job.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    CHECK_FALSE(info->isEnabled());
    CHECK(log_shows(&dialog, "working\n"));
    // A second job while one runs is refused with a message in the log and never runs.
    dialog.start_detached([&] { dialog.println("second"); });
    CHECK(log_shows(&dialog, "Дождитесь окончания текущей операции.\n"));
    release = true;
    dialog.reject();
    // reject() came back only once the job had ended
    CHECK(finished);
    // The job's thread id differs from the test's thread, so start_detached did not run it in
    // place.
    CHECK((worker != std::this_thread::get_id()));
    // The buttons come back after the job ends, so this is waited for.
    CHECK(QTest::qWaitFor([&] { return info->isEnabled(); }, scaledMs(20000)));
    CHECK_FALSE(log_text(&dialog).contains("second"));
}

TEST_CASE("a reboot that cannot connect shows the library's reason and the failure text") {
    for (bool network : {false, true}) {
        CAPTURE(network);
        std::unique_ptr<UpdaterAbstractDialog> dialog;
        if (network)
            dialog = std::make_unique<NetworkMaster>("127.0.0.4", nullptr);
        else
            dialog = std::make_unique<UpdaterWidget>("127.000.000.004", nullptr);
        dialog->reboot_button_handle();
        CHECK(log_shows(dialog.get(), "Failed to connect to 127.0.0.4. Host unreachable or SSH "
                                      "serice is not running.\n"));
        // The library's own reason is logged first, then the dialog's failure text.
        CHECK(log_text(dialog.get()).startsWith("Connection timeout\n"));
        CHECK(QTest::qWaitFor([&] { return !dialog->job_running(); }, scaledMs(20000)));
        if (!network)
            CHECK(child<QProgressBar>(dialog.get(), "progressBar")->value() == 0);
    }
}

TEST_CASE("the library's reports follow the dialog that started last and end with it") {
    auto first = std::make_unique<UpdaterWidget>("127.0.0.1", nullptr);
    auto second = std::make_unique<NetworkMaster>("127.0.0.1", nullptr);
    // Clears the network dialog's opening preview from its log.
    second->clear_log_impl();
    first->set_sshlib_callbacks();
    second->set_sshlib_callbacks();
    const char text[] = "from the library\n";
    // sizeof counts the terminating null byte, so one is subtracted.
    sshlib_print_callback(text, sizeof text - 1);
    sshlib_percentage_callback(40);
    CHECK(log_shows(second.get(), "from the library\n"));
    // Gives a report sent to the wrong dialog time to arrive before checking that none did.
    QTest::qWait(50);
    CHECK_FALSE(log_text(first.get()).contains("from the library"));
    CHECK(child<QProgressBar>(first.get(), "progressBar")->value() == 0);
    // A report after the dialog has gone reaches nothing.
    first.reset();
    sshlib_print_callback(text, sizeof text - 1);
    sshlib_percentage_callback(50);
    QTest::qWait(50);
    // Clears the library's callbacks so that no later report calls into these dialogs.
    sshlib_set_print_callback(nullptr);
    sshlib_set_percentage_callback(nullptr);
}
