// The whole connect of the server client against the simulator program with
// a large model (128 drives, 64 axes, 8 groups), against a minimal client
// asking the same queries on the same loopback: a blocking socket that writes
// one query and receives its reply into a buffer. The connect's floor is that
// client's time for the connect's queries; the ratio says how far above it
// the connect is.
//
//   kestrum-connect-bench [rounds]     (default 15; the median is reported)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <QCoreApplication>
#include <QMap>
#include <QMetaObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <vyrn/io/stream.h>

#include "link/ScpiClient.h"

namespace {

using Clock = std::chrono::steady_clock;

// Swallows the client's console lines, keeping the queries it logs.
class QueryLog : public vyrn::ostream {
public:
    vyrn::write_result write(const void* p, size_t n) override {
        std::lock_guard<std::mutex> lock(_m);
        _text.append(static_cast<const char*>(p), n);
        return n;
    }
    // The logged queries since the last call, in order.
    std::vector<std::string> take_queries() {
        std::lock_guard<std::mutex> lock(_m);
        static const std::string mark = "[DEBUG] Scpi query: ";
        std::vector<std::string> queries;
        for (size_t at = _text.find(mark); at != std::string::npos; at = _text.find(mark, at)) {
            at += mark.size();
            const size_t end = _text.find('\n', at);
            queries.push_back(_text.substr(at, end - at));
        }
        _text.clear();
        return queries;
    }

private:
    std::mutex _m;
    std::string _text;
};

QMap<QString, quint16> start_sim(QProcess& p, const QString& model) {
    p.start(KESTRUM_SIM_PROGRAM,
            {"--command-port", "0", "--notification-port", "0", "--json-port", "0", "--daemon-port",
             "0", "--task-port", "0", "--task-fallback-port", "0", "--no-demo", "--model", model});
    if (!p.waitForStarted(60000))
        throw std::runtime_error("the simulator does not start");
    QMap<QString, quint16> ports;
    const QRegularExpression portLine("^([\\w-]+) port (\\d+)");
    while (ports.size() < 6) {
        if (!p.canReadLine() && !p.waitForReadyRead(60000))
            throw std::runtime_error("the simulator reports no ports");
        const auto m = portLine.match(QString::fromUtf8(p.readLine()).trimmed());
        if (m.hasMatch())
            ports[m.captured(1)] = quint16(m.captured(2).toUInt());
    }
    return ports;
}

// A blocking socket, one query line out and its reply line in.
class MinimalClient {
public:
    explicit MinimalClient(quint16 port) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (_fd < 0 || ::connect(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("the minimal client cannot connect");
    }
    ~MinimalClient() { ::close(_fd); }
    MinimalClient(const MinimalClient&) = delete;
    MinimalClient& operator=(const MinimalClient&) = delete;

    void ask(const std::string& query) {
        const std::string line = query + "\n";
        if (::send(_fd, line.data(), line.size(), 0) != ssize_t(line.size()))
            throw std::runtime_error("the minimal client cannot write");
        for (;;) {
            const size_t end = _pending.find('\n');
            if (end != std::string::npos) {
                _pending.erase(0, end + 1);
                return;
            }
            char buf[4096];
            const ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
            if (n <= 0)
                throw std::runtime_error("the minimal client lost the link");
            _pending.append(buf, size_t(n));
        }
    }

private:
    int _fd = -1;
    std::string _pending;
};

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The client's loss lines on Qt's debug stream would fill the report.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QueryLog log;
    vyrn::ostream* const console = vyrn::current_ostream;
    vyrn::current_ostream = &log;

    QProcess sim;
    const QMap<QString, quint16> ports = start_sim(
        sim, QStringLiteral(KESTRUM_SOURCE_DIR "/tools/sim/models/large_128_drives.json"));

    QThread worker;
    auto* client = new ScpiClient;
    std::atomic<int> builds{0};
    QObject::connect(
        client, &ScpiClient::tables_inited, client, [&] { ++builds; }, Qt::DirectConnection);
    client->moveToThread(&worker);
    worker.start();
    auto on_worker = [&](auto f) {
        QMetaObject::invokeMethod(client, f, Qt::BlockingQueuedConnection);
    };

    std::vector<double> connects;
    std::vector<std::string> queries;
    for (int r = 0; r < rounds + 1; ++r) {
        const Clock::time_point t0 = Clock::now();
        on_worker([&] {
            client->openConnection("127.0.0.1", ports["command"], ports["notification"],
                                   ports["jsonapi"]);
        });
        const Clock::duration took = Clock::now() - t0;
        // The tables are handed to this thread; then the next round starts
        // from a closed client.
        QCoreApplication::processEvents();
        on_worker([&] { client->closeConnection(); });
        QCoreApplication::processEvents();
        queries = log.take_queries();
        if (r > 0) // the first round warms up both sides
            connects.push_back(ms(took));
    }
    // The version query is not logged.
    queries.insert(queries.begin(), "*IDN?");

    std::vector<double> minimal;
    for (int r = 0; r < rounds + 1; ++r) {
        MinimalClient c(ports["command"]);
        const Clock::time_point t0 = Clock::now();
        for (const std::string& q : queries)
            c.ask(q);
        if (r > 0)
            minimal.push_back(ms(Clock::now() - t0));
    }

    on_worker([&] { client->moveToThread(app.thread()); });
    worker.quit();
    worker.wait();
    delete client;
    sim.kill();
    sim.waitForFinished();
    vyrn::current_ostream = console;

    const bool built = builds.load() == rounds + 1;
    std::vector<std::string> distinct = queries;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const double connect = median(connects);
    const double floor = median(minimal);
    std::printf("model: 128 drives, 64 axes, 8 groups; %d rounds, medians\n", rounds);
    std::printf("tables built every round: %s\n", built ? "yes" : "NO");
    std::printf("queries per connect: %zu (%zu distinct)\n", queries.size(), distinct.size());
    std::printf("connect:                         %8.1f ms\n", connect);
    std::printf("minimal client, same queries:    %8.1f ms (%.3f ms a query)\n", floor,
                floor / double(queries.size()));
    std::printf("ratio:                           %8.2fx\n", connect / floor);
    return built ? 0 : 1;
}
