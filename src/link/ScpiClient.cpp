#include "ScpiClient.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

#include <QAbstractSocket>
#include <QDebug>
#include <QMetaObject>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>

#include <quelt/syncxx/handover.h>
#include <vyrn/fprint/fprint.h>
#include <vyrn/print/print.h>
#include <vyrn/util/strings.h>

#include "record_splitter.h"
#include "model/util.h"

using namespace std::chrono_literals;

namespace {

// A reply line longer than this is not a reply of this server; reading on
// would only let a broken peer grow our memory.
constexpr size_t kMaxReplyBytes = 64 * 1024;

// The integer that begins text (blanks skipped, the rest ignored).
int leading_int(const std::string& text, const std::string& what) {
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        throw std::runtime_error(what + ": not a number: \"" + text + "\"");
    }
}

} // namespace

ScpiClient::ScpiClient(QObject* parent) : QObject(parent) {
    qRegisterMetaType<ScpiClientError>("ScpiClientError");
    qRegisterMetaType<ScpiQueryId>("ScpiQueryId");
    qRegisterMetaType<ParamType>("ParamType");
    // Emitted on the worker thread these run at once; from any other thread
    // they are queued to it, so that only the worker writes on the sockets.
    connect(this, &ScpiClient::ncpi_send_signal, this, &ScpiClient::ncpi_send_slot);
    connect(this, &ScpiClient::sendCmd_signal, this, &ScpiClient::sendCmd_slot);
}

ScpiClient::~ScpiClient() {
    // No answer is handed out any more.
    next_generation();
    _connected = false;
    _closing = true;
    // A socket destroyed while connected reports its loss; by then this
    // object is half gone, so the sockets go first and quietly.
    for (QTcpSocket* s : {socket, notifySocket}) {
        if (s) {
            s->disconnect(this);
            s->abort();
            delete s;
        }
    }
    socket = notifySocket = nullptr;
    closeQueryLink();
    closeJsonLink();
    // The job in progress has been woken by the closes above.
    _jobs.stop();
}

QString ScpiClient::simplify_ip(const QString& ip) {
    const QStringList parts = ip.split(QLatin1Char('.'));
    int n[4] = {};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        n[i] = parts[i].toInt(); // not a number: 0
    return QStringLiteral("%1.%2.%3.%4").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]);
}

// ---------------------------------------------------------------- connecting

void ScpiClient::openConnection(QString input_ip, quint16 port, quint16 ncpiPort,
                                quint16 jsonapiPort) {
    if (socket)
        closeConnection();
    // A new session: whatever was asked before belongs to an older one.
    next_generation();
    set_json_coming(true);
    // Whatever an earlier link left half-read or unanswered must not be taken
    // for this link's data.
    rxQueue[rxQueueScpiId].clear();
    rxQueue[rxQueueNcpiId].clear();
    rxDiscarding[rxQueueScpiId] = rxDiscarding[rxQueueNcpiId] = false;
    clearQueries();

    // The reconnect after an application restart passes the address field's
    // text untested: only a checked address is dialled, in its plain form
    // (a padded part such as "010" must not be read as octal further down).
    _ip = plain_ipaddress(input_ip);
    if (_ip.isEmpty()) {
        vyrn::fprintln("SCPI: Failed to connect to {} on port {}", input_ip.toStdString(),
                       unsigned(port));
        set_json_coming(false);
        return;
    }

    socket = new QTcpSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    // What the receive path has not taken yet stays in the system's buffer.
    socket->setReadBufferSize(kMaxPendingLine);
    connect(socket, &QTcpSocket::readyRead, this, &ScpiClient::dataReceived);
    connect(socket, &QTcpSocket::disconnected, this, &ScpiClient::disconnected);
    socket->connectToHost(_ip, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (!socket->waitForConnected(timeout)) {
        vyrn::fprintln("SCPI: Failed to connect to {} on port {}", _ip.toStdString(),
                       unsigned(port));
        closeConnection();
        return;
    }
    vyrn::fprintln("SCPI: Connected to {} on port {}", _ip.toStdString(), unsigned(port));
    _connected = true;
    emit connectionChanged(true);
    if (stoppedForClose())
        return;

    if (!addNotifyConnection(ncpiPort) || stoppedForClose())
        return;

    try {
        connect_to_scpi(_ip, port);
    } catch (const std::exception& e) {
        vyrn::fprintln("Exception in ScpiClient::openConnection: {}", std::string(e.what()));
        vyrn::fprintln("Alternate SCPI client connection failed. ip:{} port:{} ", _ip.toStdString(),
                       unsigned(port));
        closeConnection();
        return;
    }
    // After the build, so that no receiver's exception can pass for a
    // failed build.
    emit scpi_client_connected_signal();

    vyrn::fprintln("API version: {}", api_version());
    if (api_version() > 499 && !stoppedForClose())
        connect_to_jsonapi_socket(_ip, jsonapiPort);
    else
        set_json_coming(false);
}

bool ScpiClient::stoppedForClose() {
    if (!_closing.load())
        return false;
    vyrn::fprintln("SCPI: connecting to {} stopped: the connection is being closed",
                   _ip.toStdString());
    closeConnection();
    return true;
}

void ScpiClient::interruptConnecting() {
    _closing = true;
    next_generation();
    // Both shared with the connect sequence's copies: a read waiting on
    // either ends now.
    closeQueryLink();
    closeJsonLink();
}

bool ScpiClient::addNotifyConnection(quint16 port) {
    if (notifySocket)
        closeNotifyConnection();
    notifySocket = new QTcpSocket(this);
    notifySocket->setProxy(QNetworkProxy::NoProxy);
    notifySocket->setReadBufferSize(kMaxPendingLine);
    connect(notifySocket, &QTcpSocket::readyRead, this, &ScpiClient::dataReceived);
    connect(notifySocket, &QTcpSocket::disconnected, this, &ScpiClient::disconnected);
    notifySocket->connectToHost(_ip, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (notifySocket->waitForConnected(timeout)) {
        vyrn::fprintln("NCPI: Connected to {} on port {}", _ip.toStdString(), unsigned(port));
        return true;
    }
    vyrn::fprintln("NCPI: Failed to connect to {} on port {}", _ip.toStdString(), unsigned(port));
    vyrn::println("NCPI: Reason:", notifySocket->errorString().toStdString());
    closeNotifyConnection();
    emit error(ScpiClientError::CONNECT_FAILED);
    closeConnection();
    return false;
}

void ScpiClient::connect_to_scpi(const QString& ip, quint16 port) {
    {
        // No query of another thread may sit between the dial and its use.
        std::lock_guard<std::mutex> turn(_queryMutex);
        vyrn::inet::tcp_client link =
            vyrn::inet::tcp_client::dial(vyrn::hostaddr(ip.toStdString()), port, waits().queryDial);
        std::lock_guard<std::mutex> lock(_linkMutex);
        _scpi_client = link;
        _queryReader.reset();
        _queryAddress = ip.toStdString();
        _queryPort = port;
    }
    vyrn::println("Alternate SCPI client connection established");
    _api_version = request_api_version();
    scpi_client_connected_slot();
}

int ScpiClient::request_api_version() {
    const std::string line = query_line("*IDN?", false, nullptr);
    const std::vector<std::string> fields = vyrn::split(line, ',');
    if (fields.size() < 4)
        throw std::runtime_error("identification reply has fewer than four fields: \"" + line +
                                 "\"");
    const std::vector<std::string> pieces = vyrn::split(fields[3], '-');
    if (pieces.size() < 2)
        throw std::runtime_error("identification reply holds no major-minor version: \"" + line +
                                 "\"");
    const int version = leading_int(pieces[0], "API major version") * 100 +
                        leading_int(pieces[1], "API minor version");
    vyrn::println("VERSION:", version);
    return version;
}

// ------------------------------------------------------- closing and losing

namespace {

// Takes a socket out of service: no more of its signals reach the client, its
// written bytes are handed on, and it is destroyed. True when it was
// connected, i.e. its loss has yet to be handled.
bool retireSocket(QTcpSocket* s, QObject* client) {
    const bool wasConnected = s->state() == QAbstractSocket::ConnectedState;
    s->disconnect(client);
    if (s->state() != QAbstractSocket::UnconnectedState) {
        s->flush();
        s->disconnectFromHost();
    }
    delete s;
    return wasConnected;
}

} // namespace

void ScpiClient::closeConnection() {
    next_generation();
    set_json_coming(false);
    rxQueue[rxQueueScpiId].clear();
    rxQueue[rxQueueNcpiId].clear();
    rxDiscarding[rxQueueScpiId] = rxDiscarding[rxQueueNcpiId] = false;
    clearQueries();
    clearLiveTables();

    if (socket) {
        // The loss is handled here, not by the socket's signal: whether that
        // signal comes at once depends on what is still being written.
        QTcpSocket* s = socket;
        const bool lost = s->state() == QAbstractSocket::ConnectedState;
        if (lost)
            handleLoss(s);
        socket = nullptr;
        retireSocket(s, this);
    }
    _connected = false;
    closeNotifyConnection();
    closeQueryLink();
    closeJsonLink();
    // Whatever a close was asked for has now happened.
    _closing = false;
}

void ScpiClient::closeNotifyConnection() {
    if (!notifySocket)
        return;
    QTcpSocket* s = notifySocket;
    if (s->state() == QAbstractSocket::ConnectedState)
        handleLoss(s);
    notifySocket = nullptr;
    retireSocket(s, this);
}

void ScpiClient::disconnected() {
    handleLoss(qobject_cast<QTcpSocket*>(sender()), true);
}

void ScpiClient::handleLoss(QTcpSocket* s, bool lost) {
    if (!s)
        return;
    if (s == socket) {
        qDebug() << "SCPI socket disconnected.";
        _connected = false;
        emit connectionChanged(false);
    } else if (s == notifySocket) {
        qDebug() << "SCPI notification socket disconnected.";
    } else {
        return;
    }
    next_generation();
    // The session is over for the query and JSON API links too: nothing
    // more is written into them (a request after a loss fails at once,
    // as a command does, instead of going into a dead socket).
    closeQueryLink();
    closeJsonLink();
    {
        // The callbacks end outside the lock: whatever they hold may
        // unsubscribe as it goes.
        std::map<std::string, quelt::multiple_function<QStringList>> gone;
        {
            std::lock_guard<std::mutex> lock(_notifyMutex);
            gone.swap(notify_callbacks);
        }
    }
    clearLiveTables();
    emit scpi_client_disconnected_signal();
    if (lost)
        emit linkLost();
}

void ScpiClient::closeQueryLink() {
    vyrn::inet::tcp_client link;
    {
        std::lock_guard<std::mutex> lock(_linkMutex);
        link = _scpi_client;
        _scpi_client = vyrn::inet::tcp_client();
    }
    // Shared with any copy a querying thread holds: this wakes its read.
    try {
        link.disconnect();
    } catch (const std::exception&) {
        // the descriptor is gone either way
    }
}

// ---------------------------------------------------------------- query link

std::string ScpiClient::scpi_query(const std::string& cmd) {
    return query_line(cmd, true, nullptr);
}

std::string ScpiClient::scpi_query(const std::string& cmd, const request::Ticket& ticket) {
    return query_line(cmd, true, &ticket);
}

void ScpiClient::scpi_command(const std::string& cmd, const request::Ticket& ticket) {
    query_line(cmd, true, &ticket, false);
}

void ScpiClient::setWaits(const Waits& w) {
    std::lock_guard<std::mutex> lock(_linkMutex);
    _waits = w;
}

ScpiClient::Waits ScpiClient::waits() const {
    std::lock_guard<std::mutex> lock(_linkMutex);
    return _waits;
}

void ScpiClient::next_generation() {
    {
        std::lock_guard<std::mutex> lock(_linkMutex);
        _generation->fetch_add(1);
    }
    _linkChanged.notify_all();
}

void ScpiClient::check_ticket(const request::Ticket* ticket, const std::string& what) const {
    if (ticket && ticket->generation != _generation->load())
        throw request::Cancelled(what + ": the link's session has ended");
}

std::string ScpiClient::query_line(const std::string& cmd, bool log, const request::Ticket* ticket,
                                   bool reply_expected) {
    std::lock_guard<std::mutex> turn(_queryMutex);
    if (log)
        vyrn::println(reply_expected ? "[DEBUG] Scpi query:" : "[DEBUG] Scpi command:", cmd);
    // A close is on its way: nothing more is asked, and no link dialled.
    if (_closing.load())
        throw std::runtime_error("query \"" + cmd + "\": the connection is being closed");

    const std::string what = "query \"" + cmd + "\"";
    vyrn::inet::tcp_client link;
    std::string address;
    quint16 port = 0;
    Waits w;
    {
        std::lock_guard<std::mutex> lock(_linkMutex);
        check_ticket(ticket, what);
        link = _scpi_client;
        address = _queryAddress;
        port = _queryPort;
        w = _waits;
    }
    if (!link.is_connected()) {
        // A link closed by an earlier failure comes back while the server is
        // still connected; once per query, so a dead server costs one dial.
        if (!_connected.load() || address.empty())
            throw std::runtime_error(what + ": the query link is not open");
        try {
            link = vyrn::inet::tcp_client::dial(vyrn::hostaddr(address), port, w.queryDial);
        } catch (const std::exception& e) {
            throw std::runtime_error(what + ": the query link cannot be dialled: " + e.what());
        }
        std::lock_guard<std::mutex> lock(_linkMutex);
        const bool ended = ticket && ticket->generation != _generation->load();
        if (!_connected.load() || _closing.load() || ended) {
            // closeConnection ran meanwhile: the new link must not outlive it.
            try {
                link.disconnect();
            } catch (const std::exception&) {
            }
            check_ticket(ticket, what);
            throw std::runtime_error(what + ": the query link is not open");
        }
        _scpi_client = link;
        _queryReader.reset();
    }

    // The link is closed on every failure: a reply that comes late would
    // otherwise be read as the answer to the next query.
    auto fail = [&](const std::string& why) {
        try {
            link.disconnect();
        } catch (const std::exception&) {
        }
        _queryReader.reset();
        return std::runtime_error(what + ": " + why);
    };
    link.set_input_timeout(w.queryByte);
    const std::string out = cmd + "\n";
    try {
        link.write(out.data(), out.size());
    } catch (const std::exception& e) {
        throw fail(std::string("write failed: ") + e.what());
    }
    if (!reply_expected)
        return std::string();
    std::string reply;
    switch (_queryReader.read_line(link, kMaxReplyBytes, reply)) {
    case ReplyLineReader::Result::Line:
        return vyrn::trim(reply);
    case ReplyLineReader::Result::TimedOut:
        throw fail(vyrn::format("no reply within {} ms", w.queryByte.count()));
    case ReplyLineReader::Result::TooLong:
        throw fail("reply longer than 64 KiB");
    case ReplyLineReader::Result::Closed:
        break;
    }
    throw fail("the link was closed");
}

// ------------------------------------------------------ command socket: out

bool ScpiClient::sendCmd(const QString& cmd) {
    // A lost socket stays until the next close: a write to it would be
    // buffered for nobody.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState ||
        socket->write(cmd.toUtf8() + '\n') == -1) {
        vyrn::fprintln("SCPI: \"{}\" not sent: the command socket is not connected",
                       cmd.toStdString());
        emit commandNotSent(cmd);
        emit error(ScpiClientError::WRITE_FAILED);
        return false;
    }
    return true;
}

void ScpiClient::sendCmd_slot(const QString& cmd) {
    sendCmd(cmd);
}

void ScpiClient::scpi_send(const std::string& cmd) {
    emit sendCmd_signal(QString::fromStdString(cmd));
}

void ScpiClient::sendQuery(ScpiQueryId query, const QVariantList& args) {
    QString text;
    switch (query) {
    case ScpiQueryId::SYS_IDN:
        text = QStringLiteral("*IDN?");
        break;
    case ScpiQueryId::SYS_STAT:
        text = QStringLiteral("SYST:STAT?");
        break;
    case ScpiQueryId::PARAM:
        if (!checkParamText(args.value(1).toString(), args.value(1).toString()))
            return;
        text = QStringLiteral("DEV%1:PARAM? \"%2\"")
                   .arg(QString::number(args.value(0).toInt()), args.value(1).toString());
        break;
    }
    if (text.isEmpty())
        return;
    // Asked for a session that has ended (the identification asked when a
    // link came up that failed right after, a parameter of a transfer that
    // outlived its link): it is not sent, and no one is told but the debug
    // output, since no one is waiting for it any more.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        vyrn::fprintln("SCPI: query \"{}\" not sent: the command socket is not connected",
                       text.toStdString());
        emit error(ScpiClientError::WRITE_FAILED);
        return;
    }
    // Queued only once written: a kind without its query on the wire would
    // take the reply of the next one.
    if (!sendCmd(text))
        return;
    queries.enqueue(query);
    if (query == ScpiQueryId::PARAM) {
        devQueryIds.enqueue(args.value(0).toInt());
        paramQuery.enqueue(args.value(1).toString());
    }
}

void ScpiClient::requestSysIdn() {
    sendQuery(ScpiQueryId::SYS_IDN);
}

void ScpiClient::requestSysStatus() {
    sendQuery(ScpiQueryId::SYS_STAT);
}

void ScpiClient::requestDevParam(int dev, const QString& param) {
    sendQuery(ScpiQueryId::PARAM, {dev, param});
}

bool ScpiClient::checkParamText(const QString& param, const QString& text) {
    // The server cuts commands at ";" and line feeds and reads the fields
    // between double quotes: any of these would start a command of its own.
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char(';') ||
            c.category() == QChar::Other_Control) {
            vyrn::fprintln("SCPI: parameter \"{}\" not sent: a double quote, \";\" or a control "
                           "character in its name or value",
                           param.toStdString());
            emit error(ScpiClientError::WRITE_FAILED);
            return false;
        }
    }
    return true;
}

void ScpiClient::clearQueries() {
    queries.clear();
    devQueryIds.clear();
    paramQuery.clear();
}

void ScpiClient::clearLastQueries(ScpiQueryId specificQuery) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, quelt::hand_over([this, specificQuery] { clearLastQueries(specificQuery); }),
            Qt::QueuedConnection);
        return;
    }
    if (!queries.isEmpty() && queries.last() == specificQuery)
        clearQueries();
}

// ------------------------------------------------------- command socket: in

void ScpiClient::dataReceived() {
    QTcpSocket* s = qobject_cast<QTcpSocket*>(sender());
    int which;
    if (s && s == socket)
        which = rxQueueScpiId;
    else if (s && s == notifySocket)
        which = rxQueueNcpiId;
    else
        return;

    // In pieces: a peer that floods the socket never makes one big copy.
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray bytes = s->read(kPiece);
    if (bytes.isEmpty()) {
        emit error(ScpiClientError::READ_FAILED);
        return;
    }
    const QPointer<QTcpSocket> alive(s);
    while (!bytes.isEmpty()) {
        if (rxDiscarding[which]) {
            // The rest of an over-long line: nothing of it is kept.
            const int end = bytes.indexOf('\n');
            if (end < 0) {
                bytes = s->read(kPiece);
                continue;
            }
            rxDiscarding[which] = false;
            bytes.remove(0, end + 1);
            if (bytes.isEmpty()) {
                bytes = s->read(kPiece);
                continue;
            }
        }
        // Taken out of the member while its records are handled: a receiver
        // of what they emit may close the link, which empties the buffers.
        QByteArray buf;
        rxQueue[which] += bytes;
        buf.swap(rxQueue[which]);
        bool gone = false;
        const int used = link_records::split_records(buf, [&](const char* data, int size) {
            if (size > kMaxPendingLine) {
                // Ended, but no line of this server is that long.
                dropPendingLine(which);
                rxDiscarding[which] = false;
                return true;
            }
            parseReceivedData(QByteArray(data, size), which == rxQueueNcpiId);
            // A receiver of what was just emitted may have closed the link.
            gone = !alive || (s != socket && s != notifySocket);
            return !gone;
        });
        if (gone)
            return;
        if (used > 0)
            buf.remove(0, used);
        rxQueue[which].swap(buf);
        if (rxQueue[which].size() > kMaxPendingLine)
            dropPendingLine(which);
        bytes = s->read(kPiece);
    }
}

void ScpiClient::dropPendingLine(int which) {
    const bool notification = which == rxQueueNcpiId;
    vyrn::fprintln("{}: a line of over {} bytes without its end dropped; reading on from the next "
                   "line end",
                   notification ? "NCPI" : "SCPI", kMaxPendingLine);
    rxQueue[which].clear();
    rxDiscarding[which] = true;
    // On the command socket the line took the place of a reply: the reply
    // kinds stay in step with the lines that follow, and whoever waits for
    // that reply learns why it will not come.
    if (!notification && !queries.isEmpty()) {
        const ScpiQueryId kind = queries.dequeue();
        int dev = -1;
        QString param;
        if (kind == ScpiQueryId::PARAM && !devQueryIds.isEmpty() && !paramQuery.isEmpty()) {
            dev = devQueryIds.dequeue();
            param = paramQuery.dequeue();
        }
        emit replyDropped(kind, dev, param);
    }
}

void ScpiClient::parseReceivedData(const QByteArray& data, bool notification) {
    if (notification) {
        new_notification_data(data);
        return;
    }
    if (queries.isEmpty())
        return;
    const ScpiQueryId query = queries.dequeue();
    switch (query) {
    case ScpiQueryId::SYS_IDN:
    case ScpiQueryId::PARAM:
        parseString(query, data);
        break;
    case ScpiQueryId::SYS_STAT:
        parseNumberStr(query, data);
        break;
    }
}

void ScpiClient::parseString(ScpiQueryId query, const QByteArray& data) {
    QString text = QString::fromUtf8(data);
    text.remove(QLatin1Char('"'));
    if (query == ScpiQueryId::SYS_IDN) {
        parseSysIdnStr(text);
        emit sysIdnLoaded(text);
    } else if (query == ScpiQueryId::PARAM) {
        parseDevParam(text);
    }
}

void ScpiClient::parseSysIdnStr(const QString& data) {
    const QStringList fields = data.split(QLatin1Char(','));
    if (fields.size() < 4 || fields[3].split(QLatin1Char('-')).size() < 2)
        emit error(ScpiClientError::PARSING_FAILED);
}

void ScpiClient::parseNumberStr(ScpiQueryId query, const QByteArray& data) {
    bool ok = false;
    const double value = data.toDouble(&ok);
    if (!ok) {
        emit error(ScpiClientError::PARSING_FAILED);
        return;
    }
    if (query == ScpiQueryId::SYS_STAT)
        emit sysStatusLoaded(value != 0);
}

void ScpiClient::parseDevParam(const QString& data) {
    if (devQueryIds.isEmpty() || paramQuery.isEmpty()) {
        emit error(ScpiClientError::PARSING_FAILED);
        return;
    }
    // "value","FORMAT" arrives without its quotes: the value ends at the comma.
    const QString value = data.section(QLatin1Char(','), 0, 0);
    const QString name = paramQuery.dequeue();
    const int dev = devQueryIds.dequeue();
    storeDeviceParam(dev, name, value);
    emit deviceParamLoaded(dev, name, value);
}

// ----------------------------------------------------------------- notifications

void ScpiClient::subscribe_notification(const QString& cmd,
                                        std::function<void(QStringList)> callback) {
    const std::vector<std::string> words = vyrn::split(cmd.toStdString(), ' ');
    if (words.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(_notifyMutex);
        if (notify_callbacks.find(words.front()) == notify_callbacks.end())
            notify_callbacks[words.front()].add(callback);
    }
    emit ncpi_send_signal(cmd);
}

void ScpiClient::ncpi_remove_notification(QString cmd) {
    const std::vector<std::string> words = vyrn::split(cmd.toStdString(), ' ');
    if (words.empty())
        return;
    quelt::multiple_function<QStringList> gone; // ends outside the lock
    {
        std::lock_guard<std::mutex> lock(_notifyMutex);
        const auto it = notify_callbacks.find(words.front());
        if (it != notify_callbacks.end()) {
            gone = std::move(it->second);
            notify_callbacks.erase(it);
        }
    }
    emit ncpi_send_signal(cmd);
}

void ScpiClient::ncpi_send_slot(const QString& cmd) {
    // A lost socket stays until the next close; writing to it would only
    // make Qt complain.
    if (notifySocket && notifySocket->isOpen())
        notifySocket->write(cmd.toUtf8() + '\n');
}

void ScpiClient::setNotificatitons(const QStringList& lines) {
    for (const QString& q : lines) {
        if (!notifySocket)
            continue;
        const QByteArray bytes = q.toUtf8() + '\n';
        qint64 done = 0;
        while (done < bytes.size()) {
            const qint64 n = notifySocket->write(bytes.constData() + done, bytes.size() - done);
            if (n <= 0) {
                if (n < 0)
                    emit error(ScpiClientError::WRITE_FAILED);
                break;
            }
            done += n;
        }
    }
}

void ScpiClient::new_notification_data(const QByteArray& cmd) {
    const std::string trimmed = vyrn::trim(std::string_view(cmd.constData(), size_t(cmd.size())));
    const QString text = QString::fromUtf8(trimmed.data(), int(trimmed.size()));
    QStringList values = text.split(QLatin1Char(' '));
    const std::string key = values.takeFirst().toStdString();
    {
        std::lock_guard<std::mutex> lock(_notifyMutex);
        if (notify_callbacks.find(key) == notify_callbacks.end())
            return;
    }
    // The client may be gone by the time the GUI thread gets to this.
    const QPointer<ScpiClient> self(this);
    dispatchToMainThread([self, key, values] {
        if (self)
            self->run_notification(key, values);
    });
}

void ScpiClient::run_notification(const std::string& key, const QStringList& values) {
    quelt::multiple_function<QStringList> callbacks;
    {
        std::lock_guard<std::mutex> lock(_notifyMutex);
        const auto it = notify_callbacks.find(key);
        if (it == notify_callbacks.end())
            return; // unsubscribed while the line was on its way
        callbacks = it->second;
    }
    // Outside the lock: a callback may subscribe or unsubscribe.
    callbacks(values);
}

// ----------------------------------------------------------------- motion commands

void ScpiClient::sendValueCmd(const QString& pattern, int index, qreal value) {
    const QString head = pattern.arg(index);
    if (!std::isfinite(value)) {
        vyrn::fprintln("SCPI: {} not sent: the value {} is not a finite number",
                       head.section(QLatin1Char(' '), 0, 0).toStdString(), value);
        return;
    }
    // 15 significant digits: a target typed with seven digits must not be
    // rounded to six on its way to the drive.
    sendCmd(head.arg(QString::number(value, 'g', 15)));
}

void ScpiClient::axisMove(int axis, qreal pos) {
    qDebug() << "set pos :" << pos;
    sendValueCmd(QStringLiteral("AXIS%1:UMOV:ABS %2"), axis, pos);
}

void ScpiClient::axisMoveInc(int axis, qreal delta) {
    qDebug() << "change pos for :" << delta;
    sendValueCmd(QStringLiteral("AXIS%1:UMOV %2"), axis, delta);
}

void ScpiClient::axisStop(int axis) {
    sendCmd(QStringLiteral("AXIS%1:STOP").arg(axis));
}

void ScpiClient::axisHome(int axis) {
    sendCmd(QStringLiteral("AXIS%1:UMOV:ABS 0").arg(axis));
}

void ScpiClient::axisStopAll() {
    sendCmd(QStringLiteral("SYST:STOP"));
}

void ScpiClient::axisHomeAll() {
    for (int i = 0; i < liveAxisCount(); ++i)
        sendCmd(QStringLiteral("AXIS%1:UMOV:ABS 0").arg(i));
}

void ScpiClient::axisSetZero(int axis) {
    sendCmd(QStringLiteral("AXIS%1:SETZER").arg(axis));
}

void ScpiClient::axisSetRef(int axis, qreal pos) {
    sendValueCmd(QStringLiteral("AXIS%1:SETUREF %2"), axis, pos);
}

void ScpiClient::axisSetSpeed(int axis, qreal speed) {
    sendValueCmd(QStringLiteral("AXIS%1:SPE %2"), axis, speed);
}

void ScpiClient::devWriteParam(int dev, const QString& param, const QString& value,
                               ParamType type) {
    if (!checkParamText(param, param) || !checkParamText(param, value))
        return;
    storeDeviceParam(dev, param, value);
    const char* word = type == ParamType::Float ? "FLT" : type == ParamType::Hex ? "HEX" : "DEC";
    // All fields at once, so that a "%" in a value is never taken for a marker.
    sendCmd(QStringLiteral("DEV%1:PARAM \"%2\",\"%3\",\"%4\"")
                .arg(QString::number(dev), param, value, QString::fromLatin1(word)));
}
