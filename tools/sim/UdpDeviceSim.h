// Simulated network devices that answer the broadcast settings protocol of
// the address changers. The simulator listens for requests on one port,
// records every datagram it receives, and answers each search ("getsettings")
// with its scripted answers, sent back to back in one burst to the answer
// target (255.255.255.255, port 10001 by default). Each answer is sent from
// a local address of its own, so that a script can play several devices, or
// one device and an impostor. Answers can also be sent unprompted, which is
// how a script answers to the second changer's port (9835), where that
// changer both sends and listens.
//
// The simulator lives on the thread that made it and works from that
// thread's event loop: a test drives it while it waits for the dialog.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QUdpSocket>

namespace sim {

struct UdpAnswer {
    QByteArray text; // sent as is, so it need not be JSON
    QHostAddress from{QHostAddress::LocalHost};
};

struct UdpRequest {
    QByteArray text;
    QHostAddress sender;
    quint16 senderPort = 0;
};

class UdpDeviceSim : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kRequestPort = 10000;
    static constexpr quint16 kAnswerPort = 10001;
    static constexpr quint16 kSecondFormPort = 9835;

    explicit UdpDeviceSim(QObject* parent = nullptr);
    ~UdpDeviceSim() override;
    UdpDeviceSim(const UdpDeviceSim&) = delete;
    UdpDeviceSim& operator=(const UdpDeviceSim&) = delete;

    // The compact JSON answer of one device.
    static QByteArray deviceAnswer(const QString& mac, const QString& method,
                                   const QString& address, const QString& netmask,
                                   const QString& gateway);
    // Answers from a JSON list whose entries are {"device": {...}} (sent as
    // compact JSON) or {"text": "..."} (sent as is), each with an optional
    // "from" address. False, with the reason in `error`, for anything else.
    static bool parseAnswers(const QByteArray& json, QList<UdpAnswer>* answers, QString* error);

    void setAnswers(const QList<UdpAnswer>& answers) { _answers = answers; }
    const QList<UdpAnswer>& answers() const { return _answers; }
    void setAnswerTarget(const QHostAddress& address, quint16 port);

    // Listens for requests on every local IPv4 address; false, with the
    // socket's error text, when the port cannot be bound.
    bool start(quint16 requestPort = kRequestPort, QString* error = nullptr);
    // Sends every answer now. False, with the failure, when an answer could
    // not be sent (its source address not local, no route to the target).
    bool sendAnswers(QString* error = nullptr);

    // Every datagram received, in arrival order.
    const QList<UdpRequest>& requests() const { return _requests; }
    // How many of them are searches.
    int searchCount() const;

signals:
    void requestReceived(const QByteArray& text, const QHostAddress& sender, quint16 senderPort);
    // Sending a scripted answer failed.
    void answerFailed(const QString& error);

private:
    void readRequests();

    QUdpSocket _socket;
    QList<UdpAnswer> _answers;
    QList<UdpRequest> _requests;
    QHostAddress _target{QHostAddress::Broadcast};
    quint16 _targetPort = kAnswerPort;
};

} // namespace sim
