/*
 * A second address changer that reads on a background thread. The constructor binds a listener
 * socket and a broadcast-enabled sender socket, then starts a thread that polls the non-blocking
 * listener every 100 ms and prints what arrives. Find devices broadcasts a getsettings command
 * built as a vtree and serialised to JSON. The listener only prints answers and adds nothing to
 * records. Errors from the thread reach the console through a queued call to the GUI thread, and
 * the destructor joins the thread before closing the sockets.
 */
#include "ipchanger_v2.h"

#include "ipchanger.h"
#include "ui_ipchanger_v2.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

#include <chrono>
#include <exception>
#include <stdexcept>

#include <vyrn/fprint/fprint.h>
#include <vyrn/print.h>
#include <vyrn/vtree/json.h>
#include <vyrn/vtree/vtree.h>

namespace {

// Large enough for any single UDP datagram payload, so a receive never cuts one.
constexpr size_t kMaxDatagram = 65536;
// This poll interval also bounds how long stop_listener waits for the thread to notice the cancel
// flag.
constexpr auto kListenerPoll = std::chrono::milliseconds(100);

} // namespace

IPChanger_v2::IPChanger_v2() : QDialog(nullptr), ui(new Ui::IPChanger_v2) {
    ui->setupUi(this);
    connect(ui->findDevices_button, &QPushButton::clicked, this, &IPChanger_v2::findDevices);
    listener_sock.bind(broadcast_port());
    sender_sock.bind(static_cast<uint16_t>(broadcast_port() + 1));
    sender_sock.allow_broadcast();
    start_listener();
}

IPChanger_v2::~IPChanger_v2() {
    // The listener reads listener_sock: it ends before the socket goes.
    stop_listener();
    listener_sock.close();
    sender_sock.close();
    delete ui;
}

int IPChanger_v2::exec() {
    return QDialog::exec();
}

void IPChanger_v2::start_listener() {
    // Non-blocking reads return at once, so the loop keeps checking cancel_listener; a blocking
    // read would keep join waiting until a datagram came.
    listener_sock.nonblock(true);
    // The thread uses this object, so it must be joined before any member it reads is destroyed.
    listener_thread = std::thread([this] { listen(); });
}

void IPChanger_v2::stop_listener() {
    // A thread that was never started, or was already joined, is not joinable, so a second call
    // does nothing.
    if (!listener_thread.joinable())
        return;
    vyrn::println("Stopping listener .. try");
    cancel_listener = true;
    listener_thread.join();
}

void IPChanger_v2::listen() {
    for (;;) {
        // Sleeping before each check means a cancel is seen within about one poll interval.
        std::this_thread::sleep_for(kListenerPoll);
        if (cancel_listener) {
            vyrn::println("Stopping listener .. ok");
            return;
        }
        try {
            const auto [payload, address, port] = listener_sock.recvfrom(kMaxDatagram);
            // An empty datagram has a sender too; nothing waiting has none.
            if (!address.empty()) {
                vyrn::println("New data", address, static_cast<int>(port));
                vyrn::println(payload, address, static_cast<int>(port));
            }
        } catch (const std::exception& e) {
            // A receive that fails for another reason than an empty queue
            // fails again on every later try: the listener ends here, and
            // the process goes on.
            const std::string line = vyrn::format("Listener stopped: {}", std::string(e.what()));
            vyrn::println(line);
            // The console belongs to the GUI thread, so the line is queued to it. If the dialog is
            // gone before the call runs, self is null and nothing is logged.
            QPointer<IPChanger_v2> self(this);
            QMetaObject::invokeMethod(
                this,
                [self, line] {
                    if (self)
                        self->log(line);
                },
                Qt::QueuedConnection);
            // The thread ends here, but stays joinable until stop_listener joins it.
            return;
        }
    }
}

void IPChanger_v2::send_command(const std::string& cmd,
                                const std::map<std::string, std::string>& args) {
    vyrn::vtree request;
    request["cmd"] = cmd;
    for (const auto& [key, value] : args)
        request[key] = value;
    const std::string text = vyrn::json::to_string(request, false);
    log(vyrn::format("SendBroadcast: {}", text));
    sender_sock.sendto(text.data(), text.size(), "255.255.255.255", broadcast_port());
}

void IPChanger_v2::findDevices() {
    try {
        // Any std::exception thrown while building or sending is caught here and logged both to
        // standard output and to the console.
        send_command("getsettings", {});
    } catch (const std::exception& e) {
        const std::string line = vyrn::format("SendBroadcast failed: {}", std::string(e.what()));
        vyrn::println(line);
        log(line);
    }
}

// fromStdString reads the bytes as UTF-8.
void IPChanger_v2::log(const std::string& text) {
    log(QString::fromStdString(text));
}

void IPChanger_v2::log(const QString& text) {
    ui->console_textbox->appendPlainText(text);
}

void IPChanger_v2::recordMenuMode(RecordMenuMode mode) {
    QLineEdit* const fields[] = {ui->ipaddress_field, ui->netmask_field, ui->gateway_field};
    switch (mode) {
    case STATIC:
        ui->restart_daemon_button->setEnabled(true);
        ui->send_button->setEnabled(true);
        ui->print_button->setEnabled(true);
        for (QLineEdit* f : fields)
            f->setEnabled(true);
        ui->method_combobox->setEnabled(true);
        updateUiElementsFromRecord();
        break;
    case DHCP:
        ui->restart_daemon_button->setEnabled(true);
        ui->send_button->setEnabled(true);
        for (QLineEdit* f : fields)
            f->setEnabled(false);
        ui->method_combobox->setEnabled(true);
        updateUiElementsFromRecord();
        break;
    case DISABLE:
        ui->restart_daemon_button->setEnabled(false);
        for (QLineEdit* f : fields) {
            f->setEnabled(false);
            f->setText(QStringLiteral("..."));
        }
        ui->method_combobox->setEnabled(false);
        break;
    }
}

void IPChanger_v2::updateDeviceList() {
    ui->recordes_list->clear();
    for (auto it = records.constBegin(); it != records.constEnd(); ++it)
        ui->recordes_list->addItem(it.key());
}

void IPChanger_v2::updateUiElementsFromRecord() {
    // Interfaces are not kept per device yet: there is nothing to fill in.
}

void IPChanger_v2::ipformater() {
    auto* field = qobject_cast<QLineEdit*>(sender());
    if (!field)
        return;
    const int cursor = field->cursorPosition();
    field->setText(formatOctets(field->text()));
    field->setCursorPosition(cursor);
}

void ipchangerActionHandler_v2(bool) {
    // When exec returns, the destructor stops the listener thread and closes both sockets.
    IPChanger_v2 changer;
    changer.exec();
}
