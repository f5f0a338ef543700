// The daemon link's frame protocol against the simulated daemon: opening,
// polling, closing, the daemon going away, reopening, long requests, sends
// from two threads, and replies cut, joined and damaged on the way.
#include <doctest/doctest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include "support/daemon_frames.h"
#include "support/daemon_sim_fixture.h"
#include "support/fd_count.h"
#include "support/locked_console.h"
#include "support/stand_events.h"
#include "support/stand_on_worker.h"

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

} // namespace

TEST_CASE("opening: connected, the link-up request first, then polls") {
    LockedConsole console;
    SimFixture sim;
    StandOnWorker w;
    StandEvents ev(*w.stand);
    w.open(sim.daemonPort());

    CHECK(ev.waitFor("connected"));
    CHECK(w.stand->getConnState() == QAbstractSocket::ConnectedState);
    CHECK(w.stand->ip() == "127.0.0.1");
    REQUIRE(sim.daemon().waitForRequests(1));
    REQUIRE(sim.daemon().waitForPolls(3));

    // GET_CONFIG and GET_APPS_LIST without arguments, byte for byte.
    const QByteArray linkUp = bytes({1, 2, 4, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const sim::DaemonRequest first = sim.daemon().requests().front();
    CHECK(first.raw.toHex(' ') == frame(linkUp).toHex(' '));
    // The first bytes on the connection are that frame, polls only after it.
    const QByteArray poll = frame(bytes({1, 1, 0, 0, 0, 0, 0, 0}));
    const QByteArray wire = sim.daemon().transcript().received(0);
    CHECK(wire.startsWith(frame(linkUp)));
    CHECK(wire.mid(frame(linkUp).size(), poll.size()) == poll);
    CHECK(console.count("RStand: Connection established") == 1);
}

TEST_CASE("closing: disconnected, the polls stop, the receive thread ends") {
    LockedConsole console;
    SimFixture sim;
    StandOnWorker w;
    StandEvents ev(*w.stand);
    w.open(sim.daemonPort());
    REQUIRE(sim.daemon().waitForPolls(2));

    w.close();
    CHECK(ev.waitFor("disconnected"));
    CHECK(w.stand->getConnState() == QAbstractSocket::UnconnectedState);
    CHECK(QTest::qWaitFor([&] { return sim.daemon().openConnections() == 0; }, 5000));
    CHECK(QTest::qWaitFor([&] { return console.count("RStand: RX thread stopped") == 1; }, 5000));
    const int polls = sim.daemon().pollCount();
    QTest::qWait(100); // five poll periods
    CHECK(sim.daemon().pollCount() == polls);
    CHECK(timersOf(w) == std::pair<int, int>(0, 0));
    CHECK(ev.starting("error").empty());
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
        LockedConsole console;
        SimFixture sim;
        StandOnWorker w;
        StandEvents ev(*w.stand);
        w.open(sim.daemonPort());
        REQUIRE(ev.waitFor("connected"));
        REQUIRE(sim.daemon().waitForPolls(2));

        r.loseIt(sim);
        CHECK(ev.waitFor("error 2"));
        CHECK(w.stand->getConnState() == QAbstractSocket::UnconnectedState);
        CHECK(QTest::qWaitFor([&] { return console.count("RStand: RX thread stopped") == 1; },
                              5000));
        // The poll has stopped: no further frame, no write error.
        QTest::qWait(100);
        CHECK(ev.count("error 2") == 1);
        CHECK(ev.count("error 4") == 0);
        CHECK(timersOf(w).second == 0);
        CHECK(ev.count("disconnected") == 0);
    }
}

TEST_CASE("opening again without a close keeps one poll stream and no extra socket") {
    LockedConsole console;
    SimFixture sim;
    StandOnWorker w;
    StandEvents ev(*w.stand);
    w.open(sim.daemonPort());
    REQUIRE(sim.daemon().waitForPolls(2));
    const int fds = open_fd_count();

    for (int i = 0; i < 3; ++i)
        w.open(sim.daemonPort());
    CHECK(ev.waitFor("connected", 4));
    CHECK(QTest::qWaitFor([&] { return sim.daemon().openConnections() == 1; }, 5000));
    CHECK(timersOf(w) == std::pair<int, int>(1, 1));
    CHECK(open_fd_count() == fds);
    // The old links ended quietly: no disconnect, no lost daemon.
    CHECK(ev.count("disconnected") == 0);
    CHECK(ev.starting("error").empty());
    CHECK(QTest::qWaitFor([&] { return console.count("RStand: RX thread stopped") == 3; }, 5000));
}

TEST_CASE("addresses that cannot be dialled") {
    // A port nobody listens on: taken, then given back.
    quint16 freePort = 0;
    {
        QTcpServer s;
        REQUIRE(s.listen(QHostAddress::LocalHost));
        freePort = s.serverPort();
    }
    struct Row {
        const char* ip;
        quint16 port;
        const char* line;
    };
    const Row rows[] = {
        {"127.0.0.1", freePort, "RStand: Cannot connect to server: tcp_connect_error"},
        {"127.000.000.001", freePort, "RStand: Cannot connect to server: tcp_connect_error"},
        {"300.1.1.1", freePort, "RStand: Cannot connect to server: invalid IP address \"300.1.1.1\""},
        {"1.2.3", freePort, "RStand: Cannot connect to server: invalid IP address \"1.2.3\""},
    };
    for (const Row& r : rows) {
        CAPTURE(r.ip);
        LockedConsole console;
        StandOnWorker w;
        StandEvents ev(*w.stand);
        const int fds = open_fd_count();
        w.open(r.port, r.ip);
        QCoreApplication::processEvents();
        CHECK(console.count(r.line) == 1);
        CHECK(ev.log.empty());
        CHECK(w.stand->getConnState() == QAbstractSocket::UnconnectedState);
        CHECK(open_fd_count() == fds);
    }
}

TEST_CASE("sending an empty or missing file") {
    SimFixture sim;
    StandOnWorker w;
    StandEvents ev(*w.stand);
    w.open(sim.daemonPort());
    REQUIRE(ev.waitFor("connected"));
    REQUIRE(sim.daemon().waitForRequests(1));

    QTemporaryDir dir;
    QFile empty(dir.filePath("empty"));
    REQUIRE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile missing(dir.filePath("missing"));
    CHECK(w.stand->sendFile(Cmd::SET_APPS_LIST, empty) == Error::EMPTY_FILE_SEND);
    CHECK(w.stand->sendFile(Cmd::SET_APPS_LIST, missing) == Error::EMPTY_FILE_SEND);
    CHECK(ev.waitFor("error 7", 2));
    CHECK_FALSE(empty.isOpen());

    // A file the caller opened stays open; its whole content goes, from the start.
    QFile some(dir.filePath("some"));
    REQUIRE(some.open(QIODevice::ReadWrite));
    some.write("content");
    CHECK(w.stand->sendFile(Cmd::SET_APPS_LIST, some) == Error::OK);
    CHECK(some.isOpen());
    REQUIRE(sim.daemon().waitForRequests(2));
    CHECK(sim.daemon().requests().back().blocks.value(0) == "content");
}

TEST_CASE("a 200 KB request arrives whole, announced as a long send") {
    SimFixture sim;
    StandOnWorker w;
    StandEvents ev(*w.stand);
    w.open(sim.daemonPort());
    REQUIRE(sim.daemon().waitForRequests(1));

    QByteArray big(200000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 31 + i / 977);
    CHECK(w.stand->sendCmd(Cmd::UPDATE_IMG, big) == Error::OK);
    CHECK(ev.log.back() == "stage Sending...");
    REQUIRE(sim.daemon().waitForRequests(2));
    const sim::DaemonRequest r = sim.daemon().requests().back();
    CHECK(r.crcOk);
    CHECK(r.codes == QVector<quint16>{6});
    CHECK(r.blocks.value(0) == big);
}

TEST_CASE("sends from the test's thread while the worker polls arrive intact") {
    SimFixture sim;
    StandOnWorker w;
    StandEvents ev(*w.stand);
    w.open(sim.daemonPort());
    REQUIRE(sim.daemon().waitForRequests(1));

    const int sends = 20;
    std::vector<QByteArray> sent;
    for (int i = 0; i < sends; ++i) {
        sent.emplace_back(70000 + i * 1000, char('a' + i));
        CHECK(w.stand->sendCmd(Cmd::UPDATE_FIRMWARE, sent.back()) == Error::OK);
    }
    REQUIRE(sim.daemon().waitForRequests(1 + sends));
    const QVector<sim::DaemonRequest> got = sim.daemon().requests();
    REQUIRE(got.size() == 1 + sends);
    for (int i = 0; i < sends; ++i) {
        CAPTURE(i);
        CHECK(got[1 + i].crcOk);
        CHECK_FALSE(got[1 + i].malformed);
        CHECK(got[1 + i].blocks.value(0) == sent[size_t(i)]);
    }
    CHECK(sim.daemon().pollCount() > 0);
    CHECK(ev.starting("error").empty());
}

TEST_CASE("replies cut, joined and damaged on the way") {
    // The application-list replies (to the link-up request and to one more)
    // are damaged; the poll replies behind them show when they are through.
    LockedConsole console;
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
         [](sim::DaemonFaults& f) { f.splitAt = {3, 12, 20, 30}; }, bothLists},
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
        SimFixture sim;
        sim.daemonState().edit([](sim::DaemonModel& m) {
            m.config.reset();
            m.apps = {sim::DaemonApp{}};
            m.appsListText = R"({"apps":[{"name":"a"},{"name":"b"}]})";
        });
        sim.daemon().setPieceGap(0);
        sim::DaemonFaults f;
        f.targetCode = 9; // GET_APPS_LIST
        r.damage(f);
        sim.daemon().setFrameFaults(f);

        StandOnWorker w;
        StandEvents ev(*w.stand);
        w.open(sim.daemonPort());
        REQUIRE(ev.waitFor("connected"));
        w.onWorker([&] { w.stand->readAppsList(); });
        REQUIRE(sim.daemon().waitForRequests(2));
        const size_t polls = ev.starting("apps").size();
        REQUIRE(QTest::qWaitFor([&] { return ev.starting("apps").size() >= polls + 10; }, 10000));

        std::vector<std::string> got = ev.starting("list");
        for (const std::string& e : ev.starting("error 8"))
            got.push_back(e);
        CHECK(got == r.events);
        for (const std::string& p : ev.starting("progress "))
            CHECK(std::stoi(p.substr(9)) <= 100);
    }
}
