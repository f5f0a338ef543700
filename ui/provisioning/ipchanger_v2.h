// The second address changer, on the utility library's datagram sockets:
// "Find devices" broadcasts the compact JSON command "getsettings" from port
// 9836 to port 9835, and a listener thread, running from construction to
// destruction, prints every datagram that arrives on port 9835 to the
// console (the dialog's own search among them). Answers are not listed; the
// form's editing controls are not wired yet.
//
// Failures never end the process: a failed send is logged in the dialog and
// on the console, and a failed receive ends the listener with a line in both.
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include <vyrn/inet/udp.h>

namespace Ui {
class IPChanger_v2;
}

class IPChanger_v2 : public QDialog {
    Q_OBJECT
public:
    struct InterfaceRecord {
        QString method;
        QString ipaddress;
        QString netmask;
        QString gateway;
    };

    enum RecordMenuMode { DISABLE = 0, STATIC = 1, DHCP = 2 };

    static uint16_t broadcast_port() { return 9835; }

    // Binds both sockets (their results are not looked at: the dialog runs
    // without them) and starts the listener.
    IPChanger_v2();
    // Stops the listener, then closes the sockets.
    ~IPChanger_v2() override;
    IPChanger_v2(const IPChanger_v2&) = delete;
    IPChanger_v2& operator=(const IPChanger_v2&) = delete;

public slots:
    int exec() override;
    void ipformater();
    void findDevices();

public:
    // Broadcasts {"cmd":<cmd>,<args in ascending key order>} as compact JSON
    // to port 9835 and logs it. Throws std::runtime_error when the send fails.
    void send_command(const std::string& cmd, const std::map<std::string, std::string>& args);
    void start_listener();
    void stop_listener();
    void recordMenuMode(RecordMenuMode mode);
    void updateDeviceList();
    void updateUiElementsFromRecord();
    void log(const std::string& text);
    void log(const QString& text);

protected:
    // Open to subclasses, which may break them on purpose.
    vyrn::inet::udp_broadcast_socket listener_sock;
    vyrn::inet::udp_broadcast_socket sender_sock;

private:
    void listen();

    Ui::IPChanger_v2* ui;
    QHash<QString, InterfaceRecord> records;
    std::atomic<bool> cancel_listener{false};
    std::thread listener_thread;
};

// Runs the second address changer modally; the flag is not used. No menu
// calls it.
void ipchangerActionHandler_v2(bool);
