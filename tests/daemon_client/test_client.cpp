// The daemon link's frame protocol against the simulated daemon: opening,
// polling, closing, the daemon going away, reopening, long requests, sends
// from two threads, and replies cut, joined and damaged on the way.
#include <doctest/doctest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include "support/daemon_frames.h"
#include "support/fd_count.h"
#include "support/linked_stand.h"
#include "support/time_scale.h"

using namespace daemon_test;

namespace {

// The channel's timers: how many, and how many run.
std::pair<int, int> timersOf(StandOnWorker& w) {
    std::pair<int, int> n;
    w.onWorker([&] {
        for (QTimer* t : w.stand->findChildren<QTimer*>()) {
            ++n.first;
            n.second += t->isActive() ? 1 : 0;
        }
    });
    return n;
}

bool rxThreadsStopped(const LinkedStand& t, size_t n) {
    return QTest::qWaitFor([&] { return t.console.count("RStand: RX thread stopped") == n; },
                           hangMs());
}

} // namespace

TEST_CASE("opening: connected, the link-up request first, then polls") {
    LinkedStand t;
    CHECK(t.ev.waitFor("connected"));
    CHECK(t.w.stand->getConnState() == QAbstractSocket::ConnectedState);
    CHECK(t.w.stand->ip() == "127.0.0.1");
    REQUIRE(t.sim.daemon().waitForRequests(1));
    REQUIRE(t.sim.daemon().waitForPolls(3));

    // GET_CONFIG and GET_APPS_LIST without arguments, byte for byte, first on
    // the connection; then GET_APPS_INFO polls.
    const QByteArray linkUp = frame(bytes({1, 2, 4, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const QByteArray poll = frame(bytes({1, 1, 0, 0, 0, 0, 0, 0}));
    CHECK(t.sim.daemon().requests().front().raw.toHex(' ') == linkUp.toHex(' '));
    const QByteArray wire = t.sim.daemon().transcript().received(0);
    CHECK(wire.left(linkUp.size() + poll.size()).toHex(' ') == (linkUp + poll).toHex(' '));
    CHECK(t.console.count("RStand: Connection established") == 1);
}

TEST_CASE("closing: disconnected, the polls stop, the receive thread ends") {
    LinkedStand t;
    REQUIRE(t.sim.daemon().waitForPolls(2));

    t.w.close();
    CHECK(t.ev.waitFor("disconnected"));
    CHECK(t.w.stand->getConnState() == QAbstractSocket::UnconnectedState);
    CHECK(QTest::qWaitFor([&] { return t.sim.daemon().openConnections() == 0; }, hangMs()));
    CHECK(rxThreadsStopped(t, 1));
    const int polls = t.sim.daemon().pollCount();
    QTest::qWait(100); // five poll periods
    CHECK(t.sim.daemon().pollCount() == polls);
    CHECK(timersOf(t.w) == std::pair<int, int>(0, 0));
    CHECK(t.ev.starting("error").empty());
}

TEST_CASE("the daemon going away is reported once") {
    struct Row {
        const char* name;
        std::function<void(SimFixture&)> loseIt;
    };
    const Row rows[] = {
        {"the daemon closes the connection", [](SimFixture& s) { s.daemon().dropConnections(); }},
        {"the daemon closes in the middle of a reply frame",
         [](SimFixture& s) {
             sim::DaemonFaults f;
             f.closeMidFrameAt = 15;
             s.daemon().setFrameFaults(f);
         }},
    };
    for (const Row& r : rows) {
        const std::string name = r.name;
        CAPTURE(name);
        LinkedStand t;
        REQUIRE(t.ev.waitFor("connected"));
        REQUIRE(t.sim.daemon().waitForPolls(2));

        r.loseIt(t.sim);
        CHECK(t.ev.waitFor("error 2"));
        CHECK(t.w.stand->getConnState() == QAbstractSocket::UnconnectedState);
        CHECK(rxThreadsStopped(t, 1));
        // The poll has stopped: no further frame, so no write error either.
        QTest::qWait(100);
        CHECK(t.ev.count("error 2") == 1);
        CHECK(t.ev.count("error 4") == 0);
        CHECK(timersOf(t.w).second == 0);
        CHECK(t.ev.count("disconnected") == 0);
    }
}

TEST_CASE("opening again without a close keeps one poll stream and no extra socket") {
    LinkedStand t;
    REQUIRE(t.sim.daemon().waitForPolls(2));

    for (int i = 0; i < 3; ++i)
        t.w.open(t.sim.daemonPort());
    CHECK(t.ev.waitFor("connected", 4));
    CHECK(QTest::qWaitFor([&] { return t.sim.daemon().openConnections() == 1; }, hangMs()));
    CHECK(timersOf(t.w) == std::pair<int, int>(1, 1));
    // The old links ended quietly: no disconnect, no lost daemon.
    CHECK(rxThreadsStopped(t, 3));
    // Only the client's own sockets count: the simulator in this process
    // closes the accepted ones on its own schedule.
    CHECK(sockets_to_port(t.sim.daemonPort()) == 1);
    CHECK(t.ev.count("disconnected") == 0);
    CHECK(t.ev.starting("error").empty());
}

TEST_CASE("addresses that cannot be dialled") {
    // A port nobody listens on: taken, then given back.
    quint16 freePort = 0;
    {
        QTcpServer s;
        REQUIRE(s.listen(QHostAddress::LocalHost));
        freePort = s.serverPort();
    }
    // A dial that finds no daemon is reported as one not found; an address
    // that is never dialled reports nothing.
    struct Row {
        const char* ip;
        const char* line;
        std::vector<std::string> events;
    };
    const Row rows[] = {
        {"127.0.0.1", "RStand: Cannot connect to server: tcp_connect_error", {"error 1"}},
        {"127.000.000.001", "RStand: Cannot connect to server: tcp_connect_error", {"error 1"}},
        {"300.1.1.1", "RStand: Cannot connect to server: invalid IP address \"300.1.1.1\"", {}},
        {"1.2.3", "RStand: Cannot connect to server: invalid IP address \"1.2.3\"", {}},
    };
    for (const Row& r : rows) {
        const std::string ip = r.ip;
        CAPTURE(ip);
        LockedConsole console;
        StandOnWorker w;
        StandEvents ev(*w.stand);
        w.onWorker([] {}); // the worker's event loop, and its descriptors, are up
        const int fds = open_fd_count();
        w.open(freePort, r.ip);
        QCoreApplication::processEvents();
        CHECK(console.count(r.line) == 1);
        CHECK(ev.log == r.events);
        CHECK(w.stand->getConnState() == QAbstractSocket::UnconnectedState);
        CHECK(open_fd_count() == fds);
    }
}

TEST_CASE("sending a file: empty, missing, opened by the caller") {
    LinkedStand t;
    REQUIRE(t.sim.daemon().waitForRequests(1));
    QTemporaryDir dir;
    QFile empty(dir.filePath("empty"));
    REQUIRE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile missing(dir.filePath("missing"));
    CHECK(t.w.stand->sendFile(Cmd::SET_APPS_LIST, empty) == Error::EMPTY_FILE_SEND);
    CHECK(t.w.stand->sendFile(Cmd::SET_APPS_LIST, missing) == Error::EMPTY_FILE_SEND);
    CHECK(t.ev.waitFor("error 7", 2));
    CHECK_FALSE(empty.isOpen());

    // Its whole content goes, from the start; it stays open.
    QFile some(dir.filePath("some"));
    REQUIRE(some.open(QIODevice::ReadWrite));
    some.write("content");
    CHECK(t.w.stand->sendFile(Cmd::SET_APPS_LIST, some) == Error::OK);
    CHECK(some.isOpen());
    REQUIRE(t.sim.daemon().waitForRequests(2));
    CHECK(t.sim.daemon().requests().back().blocks.value(0) == "content");
}

TEST_CASE("a 200 KB request arrives whole, announced as a long send") {
    LinkedStand t;
    REQUIRE(t.sim.daemon().waitForRequests(1));
    QByteArray big(200000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 31 + i / 977);
    CHECK(t.w.stand->sendCmd(Cmd::UPDATE_IMG, big) == Error::OK);
    REQUIRE_FALSE(t.ev.log.empty());
    CHECK(t.ev.log.back() == "stage Sending...");
    REQUIRE(t.sim.daemon().waitForRequests(2));
    const sim::DaemonRequest r = t.sim.daemon().requests().back();
    CHECK(r.crcOk);
    CHECK(r.codes == QVector<quint16>{6});
    CHECK(r.blocks.value(0) == big);
}

TEST_CASE("sends from the test's thread while the worker polls arrive intact") {
    LinkedStand t;
    REQUIRE(t.sim.daemon().waitForRequests(1));
    // The worker's polls are running before the first send.
    REQUIRE(t.sim.daemon().waitForPolls(1));
    const int sends = 20;
    std::vector<QByteArray> sent;
    for (int i = 0; i < sends; ++i) {
        sent.emplace_back(70000 + i * 1000, char('a' + i));
        CHECK(t.w.stand->sendCmd(Cmd::UPDATE_FIRMWARE, sent.back()) == Error::OK);
    }
    REQUIRE(t.sim.daemon().waitForRequests(1 + sends));
    const QVector<sim::DaemonRequest> got = t.sim.daemon().requests();
    REQUIRE(got.size() == 1 + sends);
    for (int i = 0; i < sends; ++i) {
        CAPTURE(i);
        CHECK(got[1 + i].crcOk);
        CHECK_FALSE(got[1 + i].malformed);
        CHECK(got[1 + i].blocks.value(0) == sent[size_t(i)]);
    }
    CHECK(t.sim.daemon().pollCount() > 0);
    CHECK(t.ev.starting("error").empty());
}

TEST_CASE("replies cut, joined and damaged on the way") {
    // The application-list replies (to the link-up request and to one more)
    // are damaged; the poll replies behind them show when they are through.
    struct Row {
        const char* name;
        std::function<void(sim::DaemonFaults&)> damage;
        std::vector<std::string> events;
    };
    const std::vector<std::string> bothLists = {"list a,b", "list a,b"};
    const Row rows[] = {
        {"whole", [](sim::DaemonFaults&) {}, bothLists},
        {"the header cut after 5 bytes", [](sim::DaemonFaults& f) { f.splitAt = {5}; }, bothLists},
        {"cut in the header and the payload",
         [](sim::DaemonFaults& f) {
             f.splitAt = {3, 12, 20, 30};
         },
         bothLists},
        {"byte by byte", [](sim::DaemonFaults& f) { f.byteByByte = true; }, bothLists},
        {"joined with the next reply in one write",
         [](sim::DaemonFaults& f) { f.mergeWithNext = true; }, bothLists},
        {"garbage and half a preamble before the header",
         [](sim::DaemonFaults& f) { f.garbageBefore = QByteArray("\x01\x02 junk \xBE\x23"); },
         bothLists},
        {"a wrong preamble", [](sim::DaemonFaults& f) { f.preamble = 0x12345678u; }, {}},
        {"a size of 0", [](sim::DaemonFaults& f) { f.zeroSize = true; }, {}},
        {"a bad CRC", [](sim::DaemonFaults& f) { f.badCrc = true; }, {"error 8", "error 8"}},
    };
    for (const Row& r : rows) {
        const std::string name = r.name;
        CAPTURE(name);
        LinkedStand t(
            [](sim::DaemonModel& m) {
                m.config.reset();
                m.apps = {sim::DaemonApp{}};
                m.appsListText = R"({"apps":[{"name":"a"},{"name":"b"}]})";
            },
            false);
        t.sim.daemon().setPieceGap(0);
        sim::DaemonFaults f;
        f.targetCode = 9; // GET_APPS_LIST
        r.damage(f);
        t.sim.daemon().setFrameFaults(f);

        t.w.open(t.sim.daemonPort());
        REQUIRE(t.ev.waitFor("connected"));
        // Poll replies come between the two list replies, so that a damaged
        // one is not part of the same run of bad frames as the other.
        REQUIRE(
            QTest::qWaitFor([&] { return t.ev.starting("apps").size() >= 2; }, scaledMs(10000)));
        t.w.onWorker([&] { t.w.stand->readAppsList(); });
        REQUIRE(t.sim.daemon().waitForRequests(2));
        // The daemon answers a connection's requests in turn: a poll answered
        // after the list request was recorded has its reply behind the list
        // reply. Once such a poll is through, the application gets a new pid,
        // so the first poll reply that carries it comes behind the list reply
        // too, however slowly this thread takes the replies in: when it is
        // here, so is whatever became of the list reply. A damaged reply may
        // take a poll reply behind it with it, not every one after it.
        const int answered = t.sim.daemon().answeredPollCount();
        REQUIRE(QTest::qWaitFor([&] { return t.sim.daemon().answeredPollCount() > answered; },
                                hangMs()));
        t.sim.daemon().state().edit([](sim::DaemonModel& m) { m.apps[0].pid = 4242; });
        REQUIRE(t.ev.waitForStarting("apps 4242/", 1, 10000));

        std::vector<std::string> got = t.ev.starting("list");
        for (const std::string& e : t.ev.starting("error 8"))
            got.push_back(e);
        CHECK(got == r.events);
        for (const std::string& p : t.ev.starting("progress "))
            CHECK(std::stoi(p.substr(9)) <= 100);
    }
}
