/*
 * Plays the UDP side of the address-changer protocol for tests, driven from its owning thread's
 * event loop. readRequests drains the bound socket, logs and signals every datagram, and calls
 * sendAnswers for each whose JSON object has cmd "getsettings". sendAnswers sends the scripted
 * list in order to the configured target, each answer from its own socket. parseAnswers and
 * deviceAnswer build that list from a script.
 */
#include "UdpDeviceSim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>

namespace sim {

namespace {

bool isSearch(const QByteArray& text) {
    // A datagram that is not a JSON object, or whose cmd differs in any way, is no search.
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isObject() &&
           doc.object().value(QStringLiteral("cmd")).toString() == QLatin1String("getsettings");
}

} // namespace

UdpDeviceSim::UdpDeviceSim(QObject* parent) : QObject(parent) {
    connect(&_socket, &QUdpSocket::readyRead, this, &UdpDeviceSim::readRequests);
}

UdpDeviceSim::~UdpDeviceSim() = default;

QByteArray UdpDeviceSim::deviceAnswer(const QString& mac, const QString& method,
                                      const QString& address, const QString& netmask,
                                      const QString& gateway) {
    QJsonObject o;
    o.insert(QStringLiteral("mac"), mac);
    o.insert(QStringLiteral("method"), method);
    o.insert(QStringLiteral("address"), address);
    o.insert(QStringLiteral("netmask"), netmask);
    o.insert(QStringLiteral("gateway"), gateway);
    // QJsonObject sorts its keys, so the output order is alphabetical, not the insertion order
    // used here.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool UdpDeviceSim::parseAnswers(const QByteArray& json, QList<UdpAnswer>* answers, QString* error) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (!doc.isArray()) {
        *error = pe.error != QJsonParseError::NoError
                     ? pe.errorString()
                     : QStringLiteral("the answers are not a list");
        return false;
    }
    QList<UdpAnswer> out;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        UdpAnswer a;
        // "device" wins over "text". An entry that is not an object reads as an empty one and
        // fails below. It is numbered from 1, since out holds exactly the entries before it.
        if (o.value(QStringLiteral("device")).isObject())
            a.text = QJsonDocument(o.value(QStringLiteral("device")).toObject())
                         .toJson(QJsonDocument::Compact);
        else if (o.value(QStringLiteral("text")).isString())
            a.text = o.value(QStringLiteral("text")).toString().toUtf8();
        else {
            *error =
                QStringLiteral("answer %1 has neither \"device\" nor \"text\"").arg(out.size() + 1);
            return false;
        }
        if (o.contains(QStringLiteral("from"))) {
            a.from = QHostAddress(o.value(QStringLiteral("from")).toString());
            // An unparsable string gives a null address, which fails here; an answer without
            // "from" keeps LocalHost.
            if (a.from.protocol() != QAbstractSocket::IPv4Protocol) {
                *error =
                    QStringLiteral("answer %1: \"from\" is no IPv4 address").arg(out.size() + 1);
                return false;
            }
        }
        out << a;
    }
    *answers = out;
    return true;
}

void UdpDeviceSim::setAnswerTarget(const QHostAddress& address, quint16 port) {
    _target = address;
    _targetPort = port;
}

bool UdpDeviceSim::start(quint16 requestPort, QString* error) {
    if (_socket.bind(QHostAddress::AnyIPv4, requestPort))
        return true;
    if (error)
        *error = QStringLiteral("request port %1: %2").arg(requestPort).arg(_socket.errorString());
    return false;
}

bool UdpDeviceSim::sendAnswers(QString* error) {
    for (const UdpAnswer& a : _answers) {
        // A socket per answer: the source address is what tells the devices
        // apart for the receiver.
        QUdpSocket out;
        QString failure;
        // Port 0 lets the system pick the source port; binding fails when a.from is not a local
        // address.
        if (!out.bind(a.from, 0))
            failure =
                QStringLiteral("cannot send from %1: %2").arg(a.from.toString(), out.errorString());
        else if (out.writeDatagram(a.text, _target, _targetPort) != a.text.size())
            failure = QStringLiteral("sending to %1:%2 failed: %3")
                          .arg(_target.toString())
                          .arg(_targetPort)
                          .arg(out.errorString());
        if (!failure.isEmpty()) {
            if (error)
                *error = failure;
            emit answerFailed(failure);
            // The first failure ends the burst: answers before it were sent, those after it are
            // not.
            return false;
        }
    }
    return true;
}

int UdpDeviceSim::searchCount() const {
    int n = 0;
    for (const UdpRequest& r : _requests)
        n += isSearch(r.text) ? 1 : 0;
    return n;
}

void UdpDeviceSim::readRequests() {
    while (_socket.hasPendingDatagrams()) {
        const QNetworkDatagram d = _socket.receiveDatagram();
        if (!d.isValid())
            break;
        UdpRequest r{d.data(), d.senderAddress(), static_cast<quint16>(d.senderPort())};
        _requests << r;
        emit requestReceived(r.text, r.sender, r.senderPort);
        if (isSearch(r.text))
            sendAnswers();
    }
}

} // namespace sim
