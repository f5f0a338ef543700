// The receive buffers' record splitter: the same records as cutting one
// record at a time off the front of the buffer, found in one pass; and the
// command socket handing every one of many replies that arrive together to
// its query.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include <QByteArray>

#include "link/record_splitter.h"
#include "support/locked_console.h"
#include "support/scpi_on_worker.h"
#include "support/sim_fixture.h"

namespace {

struct Split {
    std::vector<QByteArray> records;
    QByteArray rest;
};

// Cuts the first record off the front of the buffer until none is left.
Split reference(QByteArray buf) {
    Split out;
    for (;;) {
        int end = -1;
        for (int i = 0; i < buf.size() && end < 0; ++i)
            if (buf[i] == '\n' || buf[i] == ';')
                end = i;
        if (end < 0)
            break;
        out.records.push_back(buf.left(end));
        buf.remove(0, end + 1);
    }
    out.rest = buf;
    return out;
}

Split splitOnce(const QByteArray& buf) {
    Split out;
    const int used = link_records::split_records(buf, [&](const char* data, int size) {
        out.records.emplace_back(data, size);
        return true;
    });
    out.rest = buf.mid(used);
    return out;
}

QByteArray manyLines(int count) {
    QByteArray buf;
    for (int i = 0; i < count; ++i) {
        buf += "NOT:AXIS" + QByteArray::number(i % 64) + ":UPOS " +
               QByteArray::number(i * 0.001, 'f', 6);
        // Now and then two records share a line, or a record is empty.
        buf += i % 7 == 0 ? ";" : i % 11 == 0 ? ";\n" : "\n";
    }
    return buf + "NOT:AXIS3:UP"; // a record still on its way
}

} // namespace

TEST_CASE("the splitter finds the records that cutting them off one at a time finds") {
    struct Row {
        const char* name;
        QByteArray buf;
    };
    const Row rows[] = {
        {"empty", ""},
        {"no terminator yet", "1.5"},
        {"terminators only", "\n;\n;;"},
        {"a record and an empty one", "0.5;\n"},
        {"a trailing partial record", "1\n2;3\n4"},
        {"20,000 lines of a flood", manyLines(20000)},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.name));
        const Split want = reference(r.buf);
        const Split got = splitOnce(r.buf);
        CHECK(got.records == want.records);
        CHECK(got.rest == want.rest);
    }
}

TEST_CASE("the splitter stops after the record whose handler says so") {
    const QByteArray buf = "a\nb;c\nd";
    std::vector<QByteArray> seen;
    const int used = link_records::split_records(buf, [&](const char* data, int size) {
        seen.emplace_back(data, size);
        return seen.size() < 2;
    });
    CHECK(seen == std::vector<QByteArray>{"a", "b"});
    CHECK(buf.mid(used) == "c\nd");
}

TEST_CASE("many replies arriving together each answer their own query") {
    LockedConsole console;
    SimFixture sim;
    ScpiOnWorker c;
    c.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
    REQUIRE(c.client->isConnected());
    sim.model().setReply("SYST:STAT?", "1");
    sim.model().setReply("DEV0:PARAM? \"PA01\"", "\"1000\",\"DEC\"");
    // The replies come back-to-back and reach the client in large reads.
    constexpr int kRounds = 3000;
    c.onWorker([&] {
        for (int i = 0; i < kRounds; ++i) {
            c.client->requestSysStatus();
            c.client->requestDevParam(0, "PA01");
        }
    });
    CHECK(c.ev.waitFor("param 0 PA01=1000", kRounds));
    CHECK(c.ev.count("status 1") == kRounds);
    CHECK(c.ev.count("param 0 PA01=1000") == kRounds);
}
