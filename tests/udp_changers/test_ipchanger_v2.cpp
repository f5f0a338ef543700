/*
 * Tests the second address changer, which logs each command as compact JSON and runs a listener
 * that prints every datagram arriving on its port to standard output, captured here by
 * LockedConsole. The first test checks the logged commands, that the dialog hears its own search
 * on the listener's port, that a simulated answer is printed but not listed, and the stop lines
 * printed when the dialog is destroyed. The second test closes the sockets through a subclass that
 * exposes them. It checks that the failures are logged and that the listener stops once.
 */
#include <doctest/doctest.h>

#include <QListWidget>

#include <algorithm>
#include <string>

#include "sim/UdpDeviceSim.h"
#include "changer_fixture.h"
#include "ui/provisioning/ipchanger_v2.h"
#include "support/locked_console.h"
#include "support/private_broadcast.h"

namespace {

// Reaches the sockets to break them.
struct BreakableChanger : IPChanger_v2 {
    using IPChanger_v2::listener_sock;
    using IPChanger_v2::sender_sock;
};

// Polls the captured console until the text appears or kWaitMs passes.
bool waitForPrinted(const LockedConsole& console, const std::string& text) {
    return QTest::qWaitFor([&] { return console.text().find(text) != std::string::npos; }, kWaitMs);
}

} // namespace

TEST_CASE(
    "second address changer: the search is logged compactly and the listener prints what arrives") {
    SKIP_UNLESS_PRIVATE_BROADCAST();
    LockedConsole console;
    {
        IPChanger_v2 dialog;
        dialog.show();
        // Gives the listener time to poll with nothing to read; the console must stay empty, so
        // idle rounds print nothing.
        QTest::qWait(300); // a few listener rounds with nothing to read
        CHECK(console.text().empty());

        press(dialog, "findDevices_button");
        // The search is logged as compact JSON. The listener then prints "New data", the sender
        // and port 9836 on one line, and the payload with the sender on the next.
        CHECK(consoleOf(dialog) == R"(SendBroadcast: {"cmd":"getsettings"})");
        // The search comes back on the listener's own port.
        CHECK(waitForPrinted(
            console, "New data 127.0.0.1 9836\r\n{\"cmd\":\"getsettings\"} 127.0.0.1 9836\r\n"));

        sim::UdpDeviceSim devices;
        // The simulator sends to the broadcast address on the dialog's broadcast_port, so the
        // listener receives the answer.
        devices.setAnswerTarget(QHostAddress::Broadcast, IPChanger_v2::broadcast_port());
        const QByteArray answer = sim::UdpDeviceSim::deviceAnswer(
            "02:00:00:00:00:0a", "static", "192.168.1.50", "255.255.255.0", "192.168.1.1");
        devices.setAnswers({{answer, QHostAddress("127.0.0.2")}});
        REQUIRE(devices.sendAnswers());
        CHECK(waitForPrinted(console, "New data 127.0.0.2 "));
        CHECK(waitForPrinted(console, answer.toStdString() + " 127.0.0.2 "));
        // The listener only prints; the record list stays empty.
        CHECK(child<QListWidget>(dialog, "recordes_list")->count() == 0);

        // Arguments follow the command name in ascending key order.
        dialog.send_command("setsettings", {{"mac", "m1"}, {"address", "10.0.0.5"}});
        // The call passes mac before address, but the log shows cmd first, then address, then mac.
        CHECK(consoleOf(dialog).endsWith(
            R"(SendBroadcast: {"cmd":"setsettings","address":"10.0.0.5","mac":"m1"})"));
    }
    // Destroying the dialog at the end of the block prints the two stop lines last. The min keeps
    // substr in range if less was printed.
    const std::string printed = console.text();
    const std::string closing = "Stopping listener .. try\r\nStopping listener .. ok\r\n";
    CHECK(printed.substr(printed.size() - std::min(printed.size(), closing.size())) == closing);
}

TEST_CASE("second address changer: failed sends and receives are logged and the dialog goes on") {
    SKIP_UNLESS_PRIVATE_BROADCAST();
    LockedConsole console;
    {
        BreakableChanger dialog;
        dialog.show();
        // With the sender closed, each press still logs the command, then the failure both in the
        // dialog and on the console.
        dialog.sender_sock.close();
        press(dialog, "findDevices_button");
        press(dialog, "findDevices_button");
        const QString log = consoleOf(dialog);
        CHECK(log.count(R"(SendBroadcast: {"cmd":"getsettings"})") == 2);
        CHECK(log.count("SendBroadcast failed: sendto failed") == 2);
        CHECK(console.count("SendBroadcast failed: sendto failed\r\n") == 2);

        // Closing the listener socket makes its receive fail, so the listener logs the failure and
        // stops, once.
        dialog.listener_sock.close();
        CHECK(waitForConsole(dialog, "Listener stopped: recvfrom failed"));
        CHECK(console.count("Listener stopped: recvfrom failed\r\n") == 1);
    }
    // After the listener has stopped on its own, closing the dialog prints the try line once and
    // no ok line.
    CHECK(console.count("Stopping listener .. try") == 1);
    CHECK(console.count("Stopping listener .. ok") == 0);
}
