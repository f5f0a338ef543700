#include "TcpCustomClient.h"

#include <chrono>
#include <exception>
#include <functional>
#include <vector>

#include <QMetaObject>
#include <QStringList>
#include <QTimer>

#include <quelt/syncxx/handover.h>
#include <vyrn/print.h>

#include "model/util.h"

using namespace std::chrono_literals;

// One connection. The receive thread, the senders and connClose each hold the
// pointer, so a link that is replaced stays valid for whoever still uses it.
struct TcpCustomClient::Link {
    vyrn::inet::tcp_client client;
    // Set before we close the socket ourselves: the receive thread then ends
    // quietly instead of reporting a lost daemon.
    std::atomic<bool> cancel{false};
    // A write failed. The receive thread reports it, unless it finds that the
    // daemon has closed the connection, the usual cause: one event, one report.
    std::atomic<bool> writeFailed{false};
    // What has been reported of this link's failure; under reportMutex, so
    // that a failed write never reports after the daemon's close.
    std::mutex reportMutex;
    bool shutdownReported = false;
    bool transmitErrorReported = false;
};

TcpCustomClient::TcpCustomClient(QObject* parent, quint32 preamble)
    : QObject(parent), HeaderPreamble(preamble), txBuffer(new uint8_t[TCP_PacketSize]) {
    qRegisterMetaType<Error>("Error");
}

TcpCustomClient::~TcpCustomClient() {
    stopReceiving();
}

QAbstractSocket::SocketState TcpCustomClient::getConnState() const {
    return QAbstractSocket::SocketState(_state.load());
}

QString TcpCustomClient::ip() const {
    std::lock_guard<std::mutex> lock(linkMutex);
    return _ip;
}

QString TcpCustomClient::simplify_ip(const QString& ip) {
    const QStringList parts = ip.split('.');
    int n[4] = {};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        n[i] = parts[i].toInt(); // not a number: 0
    return QStringLiteral("%1.%2.%3.%4").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]);
}

void TcpCustomClient::connOpen(QString ip, quint16 port) {
    vyrn::fprintln("RStand: Connecting to ip:{}, port:{}", ip.toStdString(), unsigned(port));
    releaseLink();

    // Only a checked address is dialled; its plain form, since a padded part
    // such as "010" must not be read as octal by anyone down the line.
    const std::string address = plain_ipaddress(ip.toStdString());
    if (address.empty()) {
        vyrn::fprintln("RStand: Cannot connect to server: invalid IP address \"{}\"",
                       ip.toStdString());
        return;
    }
    auto link = std::make_shared<Link>();
    try {
        link->client = vyrn::inet::tcp_client::dial(vyrn::hostaddr(address), port, 1000ms);
    } catch (const std::exception& e) {
        vyrn::fprintln("RStand: Cannot connect to server: {}", std::string(e.what()));
        // The window waits for a link event before it lets the engineer try
        // again: a dial that found no daemon is one.
        emit error(Error::SERVER_NOT_FOUND);
        return;
    }
    if (!link->client.is_connected()) {
        emit error(Error::SERVER_NOT_FOUND);
        return;
    }

    {
        std::lock_guard<std::mutex> lock(linkMutex);
        _link = link;
        _ip = QString::fromStdString(address);
    }
    _state = QAbstractSocket::ConnectedState;
    rxThread = std::thread(&TcpCustomClient::rxThreadFunc, this, link);

    connTimer = new QTimer(this);
    connTimer->setInterval(20);
    connect(connTimer, &QTimer::timeout, this, &TcpCustomClient::onRepeat);

    emit connected();
    connTimer->start();
    onStart();
    vyrn::println("RStand: Connection established");
}

void TcpCustomClient::connClose() {
    vyrn::println("RStand: Closing connection");
    if (connTimer) {
        connTimer->stop();
        delete connTimer;
        connTimer = nullptr;
    }
    std::shared_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(linkMutex);
        link = _link;
    }
    if (link) {
        link->cancel = true;
        vyrn::inet::tcp_client c = link->client;
        c.close(); // wakes the receive thread; the next connOpen joins it
    }
    _state = QAbstractSocket::UnconnectedState;
    emit disconnected();
}

void TcpCustomClient::releaseLink() {
    if (connTimer) {
        connTimer->stop();
        delete connTimer;
        connTimer = nullptr;
    }
    stopReceiving();
}

void TcpCustomClient::stopReceiving() {
    std::shared_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(linkMutex);
        link.swap(_link);
    }
    if (link) {
        link->cancel = true;
        vyrn::inet::tcp_client c = link->client;
        c.close();
    }
    _state = QAbstractSocket::UnconnectedState;
    if (rxThread.joinable())
        rxThread.join();
}

void TcpCustomClient::markUnconnected(const std::shared_ptr<Link>& link) {
    std::lock_guard<std::mutex> lock(linkMutex);
    if (_link == link)
        _state = QAbstractSocket::UnconnectedState;
}

void TcpCustomClient::onWorkerIfCurrent(const std::shared_ptr<Link>& link,
                                        std::function<void()> fn) {
    QMetaObject::invokeMethod(this, quelt::hand_over([this, link, fn = std::move(fn)] {
                                  if (link->cancel)
                                      return; // closed or replaced meanwhile
                                  {
                                      std::lock_guard<std::mutex> lock(linkMutex);
                                      if (_link != link)
                                          return;
                                  }
                                  fn();
                              }),
                              Qt::QueuedConnection);
}

void TcpCustomClient::stopPolling(const std::shared_ptr<Link>& link) {
    onWorkerIfCurrent(link, [this] {
        if (connTimer)
            connTimer->stop();
    });
}

void TcpCustomClient::reportLinkFailure(const std::shared_ptr<Link>& link, Error code) {
    std::lock_guard<std::mutex> report(link->reportMutex);
    // Nothing once we closed it ourselves; the daemon's close once; a failed
    // write once per connection and never after the close.
    if (link->cancel || link->shutdownReported)
        return;
    if (code == Error::SERVER_SHUTDOWN)
        link->shutdownReported = true;
    else if (link->transmitErrorReported)
        return;
    else
        link->transmitErrorReported = true;
    markUnconnected(link);
    // The poll stops and the error is emitted on the worker thread, in the
    // order decided here and with no lock held: a receiver may take its time
    // (a modal message box) without holding up the receive thread or a send.
    onWorkerIfCurrent(link, [this, code] {
        if (connTimer)
            connTimer->stop();
        emit error(code);
    });
}

Error TcpCustomClient::sendCmd(Cmd cmd, const QByteArray& arg) {
    return sendData(buildRequest(cmd, arg));
}

Error TcpCustomClient::sendCmd(const QVector<Cmd>& cmdList, const QVector<QByteArray>& argList) {
    const QByteArray payload = buildRequest(cmdList, argList);
    if (payload.isEmpty()) {
        vyrn::fprintln("RStand: cannot frame {} commands with {} arguments",
                       unsigned(cmdList.size()), unsigned(argList.size()));
        return Error::UNKNOWN_ERROR;
    }
    return sendData(payload);
}

Error TcpCustomClient::sendData(const QByteArray& data) {
    std::shared_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(linkMutex);
        link = _link;
    }
    if (!link || link->cancel || !link->client.is_connected())
        return Error::CONN_NOT_OPENED;

    // Announced before the frame holds the link: a receiver may show a dialog.
    if (size_t(data.size()) > TCP_FirstPiecePayload)
        emit multipacketStageChanged(QStringLiteral("Sending..."));
    bool sent = false;
    {
        std::lock_guard<std::mutex> tx(txMutex);
        try {
            vyrn::inet::tcp_client out = link->client;
            sent = writeFrame(out, HeaderPreamble, data, txBuffer.get());
        } catch (const std::exception&) {
            // The write layer has printed the system error.
        }
    }
    if (sent)
        return Error::OK;
    // The link is dead for sending: no further poll (fifty failures a second),
    // and the receive thread tells which way it died.
    link->writeFailed = true;
    markUnconnected(link);
    stopPolling(link);
    return Error::TRANSMIT_ERROR;
}

Error TcpCustomClient::sendFile(Cmd cmd, QFile& f) {
    const bool openedHere = !f.isOpen();
    QByteArray content;
    if (!openedHere || f.open(QIODevice::ReadOnly)) {
        f.seek(0);
        content = f.readAll();
        if (openedHere)
            f.close();
    }
    if (content.isEmpty()) {
        emit error(Error::EMPTY_FILE_SEND);
        return Error::EMPTY_FILE_SEND;
    }
    return sendCmd(cmd, content);
}

void TcpCustomClient::rxThreadFunc(std::shared_ptr<Link> link) {
    vyrn::println("RStand: RX thread started");
    onReceiveStart();
    // A copy of our own: its input time-out makes every read a wait of at
    // most 10 ms, after which the cancel flag is looked at again.
    vyrn::inet::tcp_client sock = link->client;
    sock.set_input_timeout(10ms);

    // A daemon whose frames fail their CRC fails every poll reply, fifty a
    // second: the error is reported once while it lasts, and again only
    // after a good frame came between (and once after each link-up).
    bool crcFailing = false;
    FrameReassembler reassembler(HeaderPreamble,
                                 {[this, &crcFailing](const uint8_t* data, uint32_t size) {
                                      crcFailing = false;
                                      parseReceivedData(data, size);
                                  },
                                  [this, &crcFailing] {
                                      onReplyDropped(DroppedReply::BadCrc);
                                      if (crcFailing)
                                          return;
                                      crcFailing = true;
                                      emit error(Error::CRC_ERROR);
                                  },
                                  [this](int percent) {
                                      onReplyProgress();
                                      emit multipacketProgress(percent);
                                  }});
    // A reply larger than we accept is not read, and nothing else would tell
    // that it was sent: whoever asked would wait without end.
    reassembler.onOversized([this](uint32_t announced) {
        onReplyDropped(DroppedReply::TooLarge);
        emit replyTooLarge(announced, FrameReassembler::MaxPayload);
    });

    std::vector<uint8_t> chunk(256 * 1024);
    while (!link->cancel) {
        const auto r = sock.read(chunk.data(), chunk.size());
        if (r.is_error()) {
            if (r.error().is_timeout()) {
                // Still open for reading: a failed write was not the daemon
                // closing, so it is reported as what it is.
                if (link->writeFailed)
                    reportLinkFailure(link, Error::TRANSMIT_ERROR);
                continue;
            }
            break; // closed: by us (cancel is set) or by the daemon
        }
        onBytesReceived();
        try {
            reassembler.feed(chunk.data(), *r);
        } catch (const std::exception& e) {
            // A reply that cannot be handled (memory short for what it
            // holds) is dropped; the thread, the link and the program go on.
            vyrn::println(std::string("RStand: reply dropped: ") + e.what());
            reassembler.reset();
        }
        std::this_thread::sleep_for(10ms);
    }

    if (!link->cancel) {
        vyrn::println("RStand: Connection closed by server");
        reportLinkFailure(link, Error::SERVER_SHUTDOWN);
    }
    vyrn::println("RStand: RX thread stopped");
}
