// Finds controllers on the local network by a UDP broadcast, lists them by
// MAC address, shows the network settings each one reports and sends new
// settings, or a request to restart its network daemon, to the one selected.
// Requests are JSON datagrams broadcast to port 10000; answers arrive as
// JSON datagrams on port 10001. Needs neither controller link.
//
// Answers count only from the peers this dialog asked: nothing is taken
// before the first search, and a MAC, once listed, stays bound to the address
// that answered for it until the next search, so that another host on the
// network cannot replace a listed device's settings (and with them the
// target of "Set settings") by answering in its name.
#pragma once

#include <QDialog>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

class QListWidgetItem;

namespace Ui {
class IPChanger;
}

// Normalises a dotted address as typed: each of the first four groups
// becomes a decimal number of at most 255 (a group that is no number counts
// as 0, one too long for any integer as 255); further groups stay as they are.
QString formatOctets(const QString& text);

class IPChanger : public QDialog {
    Q_OBJECT
public:
    struct Record {
        QString mac;
        QString method;
        QString ipaddress;
        QString netmask;
        QString gateway;
    };

    enum RecordMenuMode { DISABLE = 0, STATIC = 1, DHCP = 2 };

    static constexpr quint16 requestPort = 10000;
    static constexpr quint16 answerPort = 10001;

    IPChanger();
    ~IPChanger() override;
    IPChanger(const IPChanger&) = delete;
    IPChanger& operator=(const IPChanger&) = delete;

public slots:
    // Binds the answer port, then runs the dialog modally. When the port
    // cannot be bound, only a message box is shown and the result is -1.
    int exec() override;

    void findDevices();
    // Both send to the current list item's device; without one they only
    // log that no device is selected.
    void setSettings();
    void restartDeviceDaemon();
    // Normalises the address field that sent the signal (formatOctets).
    void ipformater();
    // 0 static, 1 dhcp; ignored while no device is selected.
    void methodSelected(int index);

public:
    // Reads every pending answer.
    void newdata();
    // A copy of the record whose key is the item's text (the current item's
    // when item is null); an empty record when there is no such item.
    Record getSelectedRecord(QListWidgetItem* item = nullptr) const;
    // Binds the answer socket to 0.0.0.0:10001 in Qt's default (shared) mode.
    bool bindListenSocket();
    void recordMenuMode(RecordMenuMode mode);
    void updateDeviceList();
    void recordSelected(QListWidgetItem* item);
    void updateUiElementsFromRecord();
    // Appends a line to the dialog's console.
    void log(QString text);

private:
    void bindUiWidgets();
    void consoleSettings();
    void sendRequest(const QByteArray& request);
    bool hasSelection() const;

    Ui::IPChanger* ui;
    QUdpSocket sender_sock;
    QUdpSocket receive_sock;
    QHash<QString, Record> records;
    // Set by the first search; answers before it are not taken.
    bool searched = false;
    // The address each listed MAC answered from since the last search.
    QHash<QString, QHostAddress> answeredFrom;
};

// Runs an address changer modally; the flag is not used. No menu calls it.
void ipchangerActionHandler(bool);
