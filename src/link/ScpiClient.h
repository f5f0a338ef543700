// The one client of the motion server. It keeps four connections to one
// address:
//  - the command socket (event-driven QTcpSocket): commands, and queries whose
//    replies come back in sending order and are matched to a FIFO of kinds;
//  - the notification socket (event-driven QTcpSocket): subscription lines
//    out, notification lines in, dispatched to callbacks on the GUI thread;
//  - the query link (blocking): one query line out, one reply line back,
//    usable from any thread;
//  - the JSON API link (blocking), opened last when the server is new enough.
//
// Threads:
//  - the object is made on the GUI thread and moved to a worker thread; every
//    slot runs there, and only there are the Qt sockets, the receive buffers
//    and the reply FIFOs touched;
//  - isConnected() and api_version() read atomics and are safe anywhere;
//  - scpi_query, scpi_send, subscribe_notification, ncpi_remove_notification
//    and clearLastQueries may be called from any thread; the socket work they
//    cause is queued onto the worker thread;
//  - notification callbacks run on the GUI thread, and not at all once the
//    client has been destroyed;
//  - ask() runs blocking work on a thread of the client's own and hands the
//    outcome to the GUI thread (request.h), so that no widget ever waits for
//    the server.
//
// The live device, axis and group tables are built on the worker thread right
// after the API version is read and handed to the GUI thread, which owns them
// (LiveTables.h); the places that reach into them are grouped under "Live
// tables" below.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <quelt/container/tensor.h>
#include <vyrn/vtree/vtree.h>
#include <quelt/event/multiple_function.h>
#include <vyrn/inet/tcp_client.h>

#include <quelt/syncxx/job_thread.h>

#include "LiveTables.h"
#include "reply_line_reader.h"
#include "request.h"

class QTcpSocket;

enum class ScpiClientError : int32_t {
    CONNECT_FAILED = 0,
    WRITE_FAILED = 1,
    READ_FAILED = 2,
    PARSING_FAILED = 3,
};

// The kind of a query sent on the command socket and not yet answered.
enum class ScpiQueryId : uint32_t {
    SYS_IDN = 1,
    SYS_STAT = 2,
    PARAM = 3,
};

// The format word of a parameter write: Float "FLT", Hex "HEX", anything else "DEC".
enum class ParamType : int32_t {
    Hex = 0,
    Dec = 1,
    Float = 2,
};

Q_DECLARE_METATYPE(ScpiClientError)
Q_DECLARE_METATYPE(ScpiQueryId)
Q_DECLARE_METATYPE(ParamType)

class ScpiClient : public QObject {
    Q_OBJECT
public:
    explicit ScpiClient(QObject* parent = nullptr);
    // Destroyed on the thread it lives on. Sends nothing; the sockets are
    // released without the loss handling.
    ~ScpiClient() override;

    // The command socket exists and is connected. Any thread.
    bool isConnected() const { return _connected.load(); }
    // major * 100 + minor of the last version read on the query link; 0 before.
    int api_version() const { return _api_version.load(); }
    bool has_one_axis_correction_table() const { return api_version() > 501; }

    // The most a line of the command or notification socket may hold before
    // its end arrives: far above any real line, so that a peer sending one
    // without an end cannot grow the window's memory.
    static constexpr int kMaxPendingLine = 1 << 20;

    // "127.000.000.001" -> "127.0.0.1": the first four dot-separated parts as
    // decimal numbers, a part that is not one giving 0.
    static QString simplify_ip(const QString& ip);

    // One query on the blocking query link: writes cmd and a line feed, reads
    // the reply line (at most 64 KiB, waiting at most 2000 ms for each byte)
    // and returns it trimmed. Queries from several threads take turns, each
    // write with its own read. A time-out, a closed link, an over-long reply
    // or a failed write throws std::runtime_error naming the query and closes
    // the link, so that a late reply cannot answer a later query; while the
    // command socket is connected, the next query dials the link again once
    // (1000 ms). Any thread.
    std::string scpi_query(const std::string& cmd);
    // Hands a command line to the worker thread, which writes it on the
    // command socket. Any thread.
    void scpi_send(const std::string& cmd);

    // Registers callback for the key (the first word of cmd) unless the key
    // already has an entry, and writes cmd on the notification socket (from
    // the worker thread). A second subscription with an existing key is
    // written but its callback is dropped. Any thread.
    void subscribe_notification(const QString& cmd, std::function<void(QStringList)> callback);
    // Erases the key's entry with all its callbacks and writes cmd (the
    // server's unsubscription text). Any thread.
    void ncpi_remove_notification(QString cmd);

    // Drops every pending reply kind when the newest pending kind is
    // specificQuery; otherwise nothing. Queued onto the worker thread when
    // called from elsewhere, so it never races the receive path.
    void clearLastQueries(ScpiQueryId specificQuery);

    // Lets a close reach a connect sequence that is running, from any thread
    // (the GUI thread, before it queues closeConnection and waits for it):
    // the query and JSON links are closed here and now, so that a query
    // waiting for its reply fails at once, and the sequence stops at its
    // next step. Until the next closeConnection() has run, no query is
    // written and no link is dialled; the caller always queues that close.
    void interruptConnecting();

    // Steps of the connect sequence, on the worker thread. connect_to_scpi
    // dials the query link, reads the version and builds the live tables; it
    // throws on any failure. openConnection emits scpi_client_connected_signal
    // after it, so that no receiver's exception passes for a failed build.
    void connect_to_scpi(const QString& ip, quint16 port);
    int request_api_version();
    // Opens the JSON API link; on failure prints the reason and closes the
    // whole client. False then.
    bool connect_to_jsonapi_socket(QString ip, quint16 protobuf_port);
    void closeNotifyConnection();

    // ---- Asking without waiting (GUI thread; request.h).
    //
    // ask runs work on the client's job thread, one request at a time in the
    // order asked; work may block on the query and JSON API links and hands
    // its ticket to their calls. done then runs once on the GUI thread with
    // the outcome (a value, an error with its text, or cancelled when the
    // link's session ended in between: Disconnect, the link lost or closed,
    // a new connect, the client destroyed), unless context is gone by then.
    template <typename T>
    request::Handle ask(QObject* context, std::function<T(const request::Ticket&)> work,
                        std::function<void(const request::Outcome<T>&)> done) {
        return request::ask<T>(_jobs, _generation, context, std::move(work), std::move(done));
    }
    // The link's generation: changes whenever a session of the link begins
    // or ends. Any thread.
    uint64_t generation() const { return _generation->load(); }

    // One answer of scpi_queries: the reply line trimmed, or why there is
    // none (a time-out, a closed link, or "skipped" after an earlier failure).
    struct Answer {
        bool ok = false;
        std::string text;
    };

    // How long the blocking links wait: for each byte of a reply, and for a
    // dial. The product's waits unless a test sets others (a test that must
    // never meet one sets them out of reach, one that exercises them sets
    // them short).
    struct Waits {
        std::chrono::milliseconds queryByte{2000};
        std::chrono::milliseconds queryDial{1000};
        std::chrono::milliseconds jsonByte{1000};
        std::chrono::milliseconds jsonDial{2000};
    };
    // From the next dial and the next request on. Any thread.
    void setWaits(const Waits& waits);
    Waits waits() const;

    // One query under a request's ticket: as scpi_query, but once the
    // ticket's session has ended nothing is written or dialled, and
    // request::Cancelled is thrown instead.
    std::string scpi_query(const std::string& cmd, const request::Ticket& ticket);
    // A command line (one the server answers with nothing) written on the
    // query link under a ticket, so that the queries that follow it there
    // are answered after the server has taken it. Fails as scpi_query does.
    void scpi_command(const std::string& cmd, const request::Ticket& ticket);
    // The queries in order under a ticket, one answer each; after the first
    // failure the rest are skipped (a silent server costs one time-out, not
    // one per query). Throws only request::Cancelled.
    std::vector<Answer> scpi_queries(const std::vector<std::string>& queries,
                                     const request::Ticket& ticket);

    // ---- JSON API: correction tables. Blocking calls on the caller's thread
    // (the pages make them through ask, on the job thread, with their
    // ticket), one request at a time. A request line is the compact JSON
    // text and CR LF; a reply is read only for the two reads, whole up to
    // its line feed, waiting at most Waits::jsonByte (1000 ms) for each byte.
    //  - While the connect sequence has yet to open the link, a request waits
    //    for it (the pages ask as soon as the tables are announced, which is
    //    before the link is dialled). Once the sequence is over without the
    //    link, and while the server connection is down, a request throws
    //    vyrn::inet::tcp_write_error.
    //  - A reply is bounded by the longest one that carries the largest
    //    table the model takes (OneAxisCorrectionCsv::max_reply_bytes,
    //    CorrectionTensorModel::max_download_bytes): every such table can be
    //    read, and a longer reply throws with the model's reason ("the table
    //    has more than ... rows/nodes").
    //  - A time-out, a closed link or a reply over its bound closes the link, so
    //    that a late reply never answers a later request; the next request
    //    dials again once (Waits::jsonDial) while the server connection is
    //    up, and throws tcp_write_error when that fails.
    //  - A name the JSON writer cannot write (a double quote or a control
    //    byte) or a number that is not finite throws std::runtime_error, and
    //    nothing is sent.
    //  - Each call takes the ticket of its request: once its session has
    //    ended, nothing is written or dialled and request::Cancelled is
    //    thrown.
    // The one-axis table of (point, delta) pairs, with its flag sent as "enabled".
    void send_axis_correction_table(const std::string& axis_name,
                                    const std::vector<std::pair<double, double>>& table,
                                    bool enable, const request::Ticket& ticket);
    // (points, deltas, enabled). A reply without "success": true is the
    // server saying the axis has no table: (empty, empty, false). A missing
    // "enabled" counts as true. Every reply that does not come or cannot be
    // taken throws, saying why: a time-out, a closed link, fewer deltas than
    // points, a reply that is not JSON, is over its bound, or holds an
    // element that is not a number.
    std::tuple<std::vector<double>, std::vector<double>, bool>
    read_one_axis_correction(const std::string& axis_name, const request::Ticket& ticket);
    // The reply's "result" member for a group of `axes` axes; nil for a
    // reply without "success": true. A time-out or a closed link throws,
    // saying which, as does a reply that is not JSON or is longer than the
    // largest table of that many axes can be.
    vyrn::vtree read_multiple_axis_correction_table(const std::string& group_name, size_t axes,
                                                    const request::Ticket& ticket);
    // The multi-axis table: the tensor's shape and its elements in storage
    // order (an element without deltas as nil), and one coordinate list per
    // axis (an axis without coordinates as nil, or left out when no later
    // axis has any).
    void set_multiple_axis_correction_table(const std::string& name, bool enable,
                                            const std::vector<std::vector<double>>& grid,
                                            const quelt::tensor<std::vector<double>>& deltas,
                                            const request::Ticket& ticket);

    // ---- Parameters of all live devices, for a snapshot (its request's work,
    // on the job thread, under the request's ticket).
    // For each device in table order: log("Download parameters from device
    // <name> <i>/<count>") and the download of every type-A parameter, or
    // log("Skip device without parameters <name> <i>/<count>") for a device
    // without a table. progress runs from near 0 to 100 for each device.
    // Each device's identity and each stored reply are taken under the table
    // lock, the queries without it. A failed query, or tables replaced or
    // emptied since the start, end it with std::runtime_error, and a session
    // that ended with request::Cancelled (as does whatever the callbacks
    // throw); nothing is ever stored into newer tables, and values stored
    // before stay.
    void download_all_parameters(std::function<void(double)> progress,
                                 std::function<void(std::string)> log,
                                 const request::Ticket& ticket);
    // {"devices": [{"name", "type", "params"}, ...]} over every live device
    // in table order, read under the table lock. Any thread.
    QJsonObject deviceParametersToQJson() const;

    // Writes cmd and a line feed on the command socket in one write;
    // commandNotSent(cmd), error(WRITE_FAILED) and false without a connected
    // socket or when the write fails.
    bool sendCmd(const QString& cmd);

    // ---- Live tables: owned by the GUI thread and read there without a lock
    // (see LiveTables.h). The pointers and references they hand out stay
    // valid until the tables are next emptied, which the GUI thread learns
    // of through the loss and close signals, queued behind the emptying.
    std::vector<Device>& devs() { return _tables.devices(); }
    std::vector<Device>& devices() { return _tables.devices(); }
    Device& dev(int index) { return _tables.dev(index); }
    Device* device(size_t index) { return _tables.device(index); }
    const std::vector<std::unique_ptr<Axis>>& axes() const { return _tables.axes(); }
    // Throws std::out_of_range("axis index out of range").
    const std::unique_ptr<Axis>& axis(int index) const { return _tables.axis(index); }
    std::vector<Group>& groups() { return _tables.groups(); }
    Group* group(size_t index) { return _tables.group(index); }
    int get_device_no(const std::string& dev_name) const { return _tables.get_device_no(dev_name); }
    Device* get_device(const std::string& dev_name) { return _tables.get_device(dev_name); }
    // Devices and axis names by index; indexes outside the table are skipped.
    std::vector<Device*> indexes_to_device_vector(const std::vector<int>& indexes);
    std::vector<Device*> get_devices_for_indexes(const std::vector<int>& indexes);
    std::vector<std::string> names_for_axes_by_index(const std::vector<int>& indexes) const;
    // The tables with their lock, for other threads (with_device).
    LiveTables& live_tables() { return _tables; }

signals:
    void error(ScpiClientError code);
    // A command line (without its line feed) that could not be written: the
    // server never got it.
    void commandNotSent(const QString& cmd);
    void connectionChanged(bool connected);
    void deviceParamLoaded(int dev, const QString& param, const QString& value);
    void sysIdnLoaded(const QString& idn);
    void sysStatusLoaded(bool systemIsReady);
    void ncpi_send_signal(const QString& cmd);
    void sendCmd_signal(const QString& cmd);
    // The query link is up, the version read and the live tables built.
    void scpi_client_connected_signal();
    void tables_inited();
    void scpi_client_disconnected_signal();
    // After scpi_client_disconnected_signal when the server dropped a
    // socket (the link was lost, not closed by a Disconnect or a connect).
    void linkLost();
    // A reply line on the command socket longer than kMaxPendingLine was
    // dropped in place of the reply to the oldest pending query (for PARAM
    // with its device and name, else -1 and empty).
    void replyDropped(ScpiQueryId kind, int dev, const QString& param);

public slots:
    void openConnection(QString input_ip, quint16 port, quint16 ncpiPort, quint16 jsonapiPort);
    void closeConnection();
    // Loss handling of either socket.
    void disconnected();
    void dataReceived();

    void sendCmd_slot(const QString& cmd);
    // Writes the query's text and, once the write succeeded, queues its kind
    // (for PARAM also args[0] as the device index and args[1] as the name).
    void sendQuery(ScpiQueryId query, const QVariantList& args = QVariantList());
    void requestSysIdn();
    void requestSysStatus();
    // A name holding a double quote, ";" or a control character is refused:
    // nothing is sent, error(WRITE_FAILED) and a console line.
    void requestDevParam(int dev, const QString& param);

    // Motion commands. A value that is not a finite number is not sent (a
    // console line says so); others go out with up to 15 significant digits.
    void axisMove(int axis, qreal pos);
    void axisMoveInc(int axis, qreal delta);
    void axisStop(int axis);
    void axisHome(int axis);
    void axisStopAll();
    void axisHomeAll();
    void axisSetZero(int axis);
    void axisSetRef(int axis, qreal pos);
    void axisSetSpeed(int axis, qreal speed);
    // Stores the value in the live device, then writes DEV<dev>:PARAM with the
    // name, the value and the format word. A name or value holding a double
    // quote, ";" or a control character is refused as in requestDevParam.
    void devWriteParam(int dev, const QString& param, const QString& value, ParamType type);

    void ncpi_send_slot(const QString& cmd);
    // Writes each text with a line feed on the notification socket, all of it;
    // a failed write gives error(WRITE_FAILED) and the next text follows.
    void setNotificatitons(const QStringList& queries);
    // Opens the notification socket to the current address. On failure: two
    // console lines, error(CONNECT_FAILED) and the whole client closed; false.
    bool addNotifyConnection(quint16 port);

    // Builds the live tables on the query link and emits tables_inited.
    // Throws when a reply cannot be read. Called directly by the connect
    // sequence, not through scpi_client_connected_signal.
    void scpi_client_connected_slot();

    // The fuzz target of the reply and notification paths drives them
    // without sockets.
    friend struct ScpiLinesProbe;

private:
    enum RxBuffer { rxQueueScpiId = 0, rxQueueNcpiId = 1 };

    void parseReceivedData(const QByteArray& data, bool notification);
    // Drops the pending part of a line that grew past kMaxPendingLine and
    // skips the rest of it as it comes.
    void dropPendingLine(int which);
    void parseString(ScpiQueryId query, const QByteArray& data);
    void parseSysIdnStr(const QString& data);
    void parseNumberStr(ScpiQueryId query, const QByteArray& data);
    void parseDevParam(const QString& data);
    void new_notification_data(const QByteArray& cmd);
    // Runs on the GUI thread for one notification line.
    void run_notification(const std::string& key, const QStringList& values);

    void clearQueries();
    // Fills pattern's %1 with index and %2 with value and sends it, unless
    // value is not a finite number.
    void sendValueCmd(const QString& pattern, int index, qreal value);
    // Loss handling for s (the command or the notification socket); lost
    // when the server dropped it.
    void handleLoss(QTcpSocket* s, bool lost = false);
    // False (with the console line and error(WRITE_FAILED)) for a text that
    // would break out of its quoted field on the command socket.
    bool checkParamText(const QString& param, const QString& text);

    // One line from the query link; see scpi_query. log prints the query;
    // with a ticket, nothing is written or dialled once its session ended.
    // Without reply_expected only the line is written.
    std::string query_line(const std::string& cmd, bool log, const request::Ticket* ticket,
                           bool reply_expected = true);
    // After a step of the connect sequence: true, with the console line and
    // the client closed, when a close has been asked for meanwhile.
    bool stoppedForClose();
    void closeQueryLink();
    void closeJsonLink();

    // ---- Live tables, from the worker thread.
    int liveAxisCount() const;
    // Empties the notification registry, then (on the GUI thread) the axis
    // table and the device table.
    void clearLiveTables();
    // Stores a parameter value in the live device at dev; an index outside
    // the table stores nothing.
    void storeDeviceParam(int dev, const QString& name, const QString& value);
    // Refreshes and subscribes every axis, then every device, of a table
    // being built.
    void connect_axes_and_devices_to_notications(LiveTableSet& tables);
    void forget_notifications();
    // Runs work on the GUI thread: at once when called there, else posted;
    // a posted call does nothing once the client is gone.
    void on_gui_thread_do(std::function<void(ScpiClient&)> work);

    // The query link. _queryMutex serialises whole queries (write and read);
    // _linkMutex, the link's own lock, guards the link objects themselves for
    // a short time, so that closeConnection can close a link another thread
    // is reading, and the generation with them.
    std::mutex _queryMutex;
    mutable std::mutex _linkMutex;
    vyrn::inet::tcp_client _scpi_client;
    vyrn::inet::tcp_client _protobuf_client;
    std::string _queryAddress;
    quint16 _queryPort = 0;
    // Bytes of the query link read past the last reply line; under
    // _queryMutex, emptied whenever the link is dialled or fails.
    ReplyLineReader _queryReader;
    Waits _waits; // under _linkMutex

    // The link's generation (request.h): changed under _linkMutex whenever a
    // session begins or ends, and shared with the requests on their way,
    // which may outlive the client. A link is dialled, written to or
    // installed for a request only while its ticket is still the current
    // generation, checked under the same lock.
    request::Generation _generation = request::make_generation();
    void next_generation();
    // Throws request::Cancelled unless the ticket (if any) is still current.
    // Under _linkMutex.
    void check_ticket(const request::Ticket* ticket, const std::string& what) const;
    // Wakes requests waiting for the JSON API link: it was opened, the
    // sequence gave it up, or the generation changed.
    std::condition_variable _linkChanged;

    // The JSON API link (_protobuf_client), under _linkMutex with where it
    // was opened, so that a close on the client thread never waits for a
    // request reading on the job thread: it closes the shared socket under
    // the reader instead. _jsonTurn makes one request's write and read a
    // whole. _jsonAddress is empty until the connect sequence opens the link
    // and again once the client is closed; _jsonComing is set while the
    // sequence of this session has yet to try.
    std::mutex _jsonTurn;
    std::string _jsonAddress;
    quint16 _jsonPort = 0;
    bool _jsonComing = false;
    void set_json_coming(bool coming);
    // Bytes of the JSON API link read past the last reply line: one reader
    // for each link, replaced with it, so that bytes of one link are never
    // taken for a reply on the next.
    std::shared_ptr<ReplyLineReader> _jsonReader = std::make_shared<ReplyLineReader>();
    // The job thread of ask: started with the first request, stopped by the
    // destructor (after the links are closed, which wakes a request waiting
    // for a reply).
    quelt::job_thread _jobs;

    // The link for one request, with its reader: the open one, or one
    // dialled again.
    struct JsonLink {
        vyrn::inet::tcp_client client;
        std::shared_ptr<ReplyLineReader> reader;
        std::chrono::milliseconds byteWait{0};
    };
    JsonLink json_link(const request::Ticket* ticket);
    void json_write(JsonLink& link, const std::string& msg, const request::Ticket* ticket);
    // How a reply read ended; Refused: a whole reply that cannot be taken.
    enum class JsonRead { Line, TimedOut, Closed, Refused };
    // One reply line of at most max_bytes. A time-out ("timeout") or a close
    // ("closed") closes the link and says which; a longer line closes it
    // too and throws std::runtime_error(too_long).
    JsonRead json_reply(JsonLink& link, size_t max_bytes, const std::string& too_long,
                        std::string& line);
    // Sends a request and reads its reply line under the request turn.
    JsonRead json_exchange(const std::string& text, size_t max_bytes, const std::string& too_long,
                           const request::Ticket* ticket, std::string& line);
    void send_request(const std::string& msg, const request::Ticket* ticket);
    // The multi-axis reply: JsonRead::Line with the "result" (nil for a
    // reply without "success": true), or how it ended.
    JsonRead multi_axis_exchange(const std::string& group_name, size_t axes,
                                 const request::Ticket* ticket, vyrn::vtree& result);
    std::string multi_axis_request(const std::string& name, bool enable,
                                   const std::vector<std::vector<double>>& grid,
                                   const quelt::tensor<std::vector<double>>& deltas);
    // The one-axis reply: JsonRead::Line with the table (empty for a reply
    // without "success": true), Refused with the reason, or how it ended;
    // the table is (empty, empty, false) but for Line.
    JsonRead one_axis_exchange(const std::string& axis_name, const request::Ticket* ticket,
                               std::tuple<std::vector<double>, std::vector<double>, bool>& table,
                               std::string& refusal);

    QTcpSocket* socket = nullptr;
    QTcpSocket* notifySocket = nullptr;
    QByteArray rxQueue[2];
    // A line grew past kMaxPendingLine without its end: the rest of it is
    // dropped up to the next line feed.
    bool rxDiscarding[2] = {false, false};
    QQueue<ScpiQueryId> queries;
    QQueue<int32_t> devQueryIds;
    QQueue<QString> paramQuery;
    int32_t timeout = 2000;
    QString _ip;

    std::mutex _notifyMutex;
    std::map<std::string, quelt::multiple_function<QStringList>> notify_callbacks;

    std::atomic<int> _api_version{0};
    std::atomic<bool> _connected{false};
    // Set by interruptConnecting, cleared at the end of closeConnection.
    std::atomic<bool> _closing{false};

    LiveTables _tables;
    // Axes of the last build, as the worker thread knows them (the GUI
    // thread's tables may not have them yet); 0 once emptied.
    std::atomic<int> _builtAxes{0};
};
