/*
 * Drives the daemon server of DaemonFixture over FrameClient connections. It checks framing:
 * exactly one reply frame per request with blocks in request order, and requests that are split,
 * very long, badly checked, malformed or sent as replies. It also checks the reply content built
 * from the daemon model, commands that change that model, how polls are counted and answered, and
 * fault settings that alter a reply's bytes or how it is written. sim.daemon() records requests,
 * polls and connections, while sim.daemonState() gives snapshots of the model and edits it.
 */
#include "daemon_fixture.h"
#include "frame_client.h"
#include "support/time_scale.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <string>

using namespace sim;

namespace {

// A request frame holding one GET_APPS_LIST command, used throughout; its unfaulted reply is the
// baseline for the fault tests.
const QByteArray kAppsListOnly = request({GET_APPS_LIST});

} // namespace

TEST_CASE("daemon answers each request frame with one reply frame of its blocks in order") {
    DaemonFixture sim;
    FrameClient c(sim.daemonPort());

    SUBCASE("the link-up request of two commands gets one frame with both blocks") {
        // Payload: direction 1, two commands with codes 4 and 9 (GET_CONFIG and GET_APPS_LIST, as
        // the reply codes show), then eight zero bytes giving each command an empty argument.
        const QByteArray req =
            requestFrame(QByteArray::fromHex("010204000900") + QByteArray(8, '\0'));
        c.send(req);
        const ReplyFrame r = readReply(c);
        CHECK(r.preamble == 0x69EA23BE);
        CHECK(r.crcOk);
        // Direction 0 marks a reply; requests carry 1.
        CHECK(r.direction == 0);
        CHECK(r.codes == QVector<quint16>{GET_CONFIG, GET_APPS_LIST});
        REQUIRE(r.blocks.size() == 2);
        // A first byte of 0 in the GET_CONFIG block means no configuration is stored.
        CHECK(r.blocks[0].left(1) == QByteArray(1, '\0')); // no configuration yet
        CHECK(r.blocks[1].endsWith('\0'));
        // No second frame arrives, so both blocks came in one reply.
        CHECK(c.silentFor(100));

        REQUIRE(sim.daemon().waitForRequests(1));
        const DaemonRequest rec = sim.daemon().requests().value(0);
        CHECK(rec.raw == req);
        CHECK(rec.crcOk);
        CHECK(rec.answered);
        CHECK(rec.codes == QVector<quint16>{GET_CONFIG, GET_APPS_LIST});
        CHECK(rec.blocks == QVector<QByteArray>{{}, {}});
    }

    SUBCASE("a request split over several writes is read whole") {
        // Argument: a byte of 1, the little-endian length 3, then the three bytes "{ }".
        const QByteArray req = request({SET_CONFIG}, {QByteArray::fromHex("0103000000") + "{ }"});
        c.send(req.left(3));
        // The first 3 bytes do not even complete the preamble. The second piece ends at byte 14,
        // past the 12-byte header (preamble, CRC, size) but short of the payload, so nothing may
        // be answered until the last piece arrives.
        CHECK(c.silentFor(50));
        c.send(req.mid(3, 11));
        CHECK(c.silentFor(50));
        c.send(req.mid(14));
        const ReplyFrame r = readReply(c);
        CHECK(r.codes == QVector<quint16>{SET_CONFIG});
        CHECK(r.blocks == QVector<QByteArray>{QByteArray(1, '\0')});
        REQUIRE(sim.daemon().waitForRequests(1));
        CHECK(sim.daemon().requests()[0].raw == req);
        // mid(5) skips the flag byte and the 32-bit length, leaving the configuration text.
        CHECK(sim.daemon().requests()[0].blocks[0].mid(5) == "{ }");
    }

    SUBCASE("a request longer than one 65,535-byte write is read whole") {
        // The request is cut into 65,535-byte writes, so the server must keep buffering until the
        // header's size has been read in full.
        QByteArray text(200000, 'c');
        QByteArray arg(1, '\1');
        appendLe32(arg, quint32(text.size()));
        const QByteArray req = request({SET_CONFIG}, {arg + text});
        for (int at = 0; at < req.size(); at += 65535)
            c.send(req.mid(at, 65535));
        CHECK(readReply(c).blocks == QVector<QByteArray>{QByteArray(1, '\0')});
        // Only the text is stored, without the 5-byte argument header.
        CHECK(sim.daemonState().snapshot().config == text);
    }

    SUBCASE("a request with a bad CRC is recorded and not answered; the stream goes on") {
        QByteArray bad = kAppsListOnly;
        // Flipping a bit of byte 4, inside the CRC field, makes the check fail. The junk between
        // the frames is skipped and is not recorded as a request, which is why only two are
        // recorded.
        bad[4] = char(bad[4] ^ 0x80);
        c.send(bad + QByteArray("junk") + kAppsListOnly);
        const ReplyFrame r = readReply(c);
        CHECK(r.codes == QVector<quint16>{GET_APPS_LIST});
        CHECK(c.silentFor(100));
        const QVector<DaemonRequest> rec = sim.daemon().requests();
        REQUIRE(rec.size() == 2);
        CHECK_FALSE(rec[0].crcOk);
        CHECK_FALSE(rec[0].answered);
        CHECK(rec[0].raw == bad);
        CHECK(rec[1].crcOk);
        CHECK(rec[1].answered);
    }

    SUBCASE("a reply frame, a malformed payload or an empty frame gets no answer") {
        QByteArray asReply = requestPayload({GET_APPS_LIST});
        // A direction byte of 0 makes the frame look like a reply.
        asReply[0] = 0;
        c.send(requestFrame(asReply));
        c.send(requestFrame(QByteArray::fromHex("010109000500000041"))); // block runs past the end
        // An empty payload is shorter than its direction and count bytes, so it is recorded as
        // malformed.
        c.send(requestFrame({}));
        REQUIRE(sim.daemon().waitForRequests(3));
        CHECK(c.silentFor(100));
        const QVector<DaemonRequest> rec = sim.daemon().requests();
        CHECK_FALSE(rec[0].answered);
        CHECK(rec[1].malformed);
        CHECK(rec[2].malformed);
    }
}

TEST_CASE("daemon reply blocks carry the model") {
    DaemonFixture sim;
    FrameClient c(sim.daemonPort());

    SUBCASE("application states") {
        c.send(request({GET_APPS_INFO}));
        const ReplyFrame r = readReply(c);
        REQUIRE(r.blocks.size() == 1);
        const QByteArray b = r.blocks[0];
        // A 2-byte header followed by 15 bytes per application, for the two applications of the
        // fixture's model; byte 0 is the application count.
        REQUIRE(b.size() == 2 + 15 * 2);
        CHECK(quint8(b[0]) == 2);
        CHECK(quint8(b[1]) == 5);
        // Application 0: running, last run ok, error -3, pid, 64-bit uptime.
        CHECK(b.mid(2, 15) == QByteArray::fromHex("0101FD040302010700000005000000"));
        // Application 1 starts at 2 + 15 = 17: not running, last run not ok, error 0.
        CHECK(b.mid(17, 3) == QByteArray::fromHex("000000"));
    }

    SUBCASE("configuration: none, then what SET_CONFIG stored") {
        c.send(request({GET_CONFIG}));
        CHECK(readReply(c).blocks.value(0).left(1) == QByteArray(1, '\0'));

        const QByteArray text = R"({"devices": [], "axes": []})";
        QByteArray arg(1, '\1');
        appendLe32(arg, quint32(text.size()));
        c.send(request({SET_CONFIG}, {arg + text}));
        CHECK(readReply(c).blocks == QVector<QByteArray>{QByteArray(1, '\0')});

        c.send(request({GET_CONFIG}));
        const QByteArray b = readReply(c).blocks.value(0);
        REQUIRE(b.size() == 9 + text.size());
        CHECK(quint8(b[0]) == 1);
        // The text length sits at offset 1; the JSON begins at offset 9.
        CHECK(le32(b, 1) == quint32(text.size()));
        CHECK(b.mid(9) == text);
    }

    SUBCASE("a SET_CONFIG argument shorter than it announces is refused") {
        // The argument announces 0x64 = 100 bytes but carries 2, so the reply status is 1 and no
        // configuration is stored.
        c.send(request({SET_CONFIG}, {QByteArray::fromHex("0164000000") + "{}"}));
        CHECK(readReply(c).blocks == QVector<QByteArray>{QByteArray(1, '\1')});
        CHECK_FALSE(sim.daemonState().snapshot().config);
    }

    SUBCASE("logs: names and qCompress-packed contents, an empty one with length 0") {
        c.send(request({GET_LOGS}));
        const QByteArray b = readReply(c).blocks.value(0);
        // Layout read below: a count byte, three more bytes, one little-endian 32-bit length per
        // log, NUL-terminated UTF-8 names, and then the qCompress'd contents back to back.
        REQUIRE(b.size() > 1 + 3 + 12);
        REQUIRE(quint8(b[0]) == 3);
        int at = 1 + 3;
        QVector<quint32> lengths;
        for (int i = 0; i < 3; ++i, at += 4)
            lengths.append(le32(b, at));
        // The empty log reports length 0 and contributes no compressed bytes, so qUncompress is
        // not called for it.
        CHECK(lengths[1] == 0);
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            const int end = b.indexOf('\0', at);
            REQUIRE(end >= 0);
            names.append(QString::fromUtf8(b.mid(at, end - at)));
            at = end + 1;
        }
        CHECK(names ==
              QStringList{"/var/log/motion.log", "/var/log/empty.log", "/var/log/télé.log"});
        QVector<QByteArray> contents;
        for (quint32 len : lengths) {
            contents.append(len ? qUncompress(b.mid(at, int(len))) : QByteArray());
            at += int(len);
        }
        // The contents end exactly at the end of the block, with nothing left over.
        CHECK(at == b.size());
        CHECK(contents[0] == "started\nhomed\n");
        CHECK(contents[2] == QByteArray(3000, 'x'));
    }

    SUBCASE("the application list: JSON padded with spaces, then one NUL, 32 bytes or more") {
        c.send(kAppsListOnly);
        QByteArray b = readReply(c).blocks.value(0);
        CHECK(b.size() >= 32);
        REQUIRE(b.endsWith('\0'));
        b.chop(1);
        CHECK_FALSE(b.contains('\0'));
        const QJsonArray apps = QJsonDocument::fromJson(b).object().value("apps").toArray();
        REQUIRE(apps.size() == 2);
        CHECK(apps[1].toObject().value("name").toString() == "telemetry");

        // A list shorter than 31 bytes is padded up to 32 with the NUL.
        sim.daemonState().edit([](DaemonModel& m) { m.appsListText = R"({"apps":[]})"; });
        c.send(kAppsListOnly);
        // The text {"apps":[]} is 11 bytes, so 20 spaces and the NUL bring the block to 32 bytes.
        CHECK(readReply(c).blocks.value(0) == R"({"apps":[]})" + QByteArray(20, ' ') + '\0');
    }
}

TEST_CASE("daemon commands change the model") {
    DaemonFixture sim;
    FrameClient c(sim.daemonPort());
    // Each call takes a new snapshot, so it shows the state after the last reply.
    auto running = [&] {
        QVector<bool> out;
        for (const DaemonApp& a : sim.daemonState().snapshot().apps)
            out.append(a.running);
        return out;
    };

    c.send(request({APPS_STOP}));
    CHECK(readReply(c).codes == QVector<quint16>{APPS_STOP});
    CHECK(running() == QVector<bool>{false, false});
    // Stopping clears the pid.
    CHECK(sim.daemonState().snapshot().apps[0].pid == 0);

    c.send(request({APPS_START}));
    readReply(c);
    CHECK(running() == QVector<bool>{true, true});
    const quint32 pid = sim.daemonState().snapshot().apps[1].pid;
    CHECK(pid != 0);

    c.send(request({APPS_RESTART}));
    readReply(c);
    CHECK(running() == QVector<bool>{true, true});
    // A restart gives the application a new pid even though it was already running.
    CHECK(sim.daemonState().snapshot().apps[1].pid != pid);

    // The state reply follows: both running now.
    c.send(request({GET_APPS_INFO}));
    const QByteArray info = readReply(c).blocks.value(0);
    // Offsets 2 and 17 are the running bytes of applications 0 and 1.
    CHECK(info[2] == 1);
    CHECK(info[17] == 1);

    const QByteArray list = R"({"apps": [{"name": "one"}, {"name": "two"}, {"name": "three"}]})";
    // The SET_APPS_LIST argument is the JSON text itself. The reply to a later request begins with
    // it (padding and the NUL may follow), and the three names resize the model to three
    // applications.
    c.send(request({SET_APPS_LIST}, {list}));
    readReply(c);
    c.send(kAppsListOnly);
    QByteArray back = readReply(c).blocks.value(0);
    CHECK(back.startsWith(list));
    CHECK(sim.daemonState().snapshot().apps.size() == 3);
    CHECK(sim.daemonState().snapshot().apps[2].name == "three");
}

TEST_CASE("daemon polls are counted apart and answered as the poll switch says") {
    DaemonFixture sim;
    FrameClient c(sim.daemonPort());
    const QByteArray poll = request({GET_APPS_INFO});

    // Three GET_APPS_INFO polls and one other request arrive in one write, and all four are
    // answered.
    c.send(poll + poll + poll + kAppsListOnly);
    REQUIRE(sim.daemon().waitForPolls(3));
    for (int i = 0; i < 4; ++i)
        readReply(c);
    CHECK(sim.daemon().requests().size() == 1); // the polls are not kept
    CHECK(sim.daemon().answeredPollCount() == 3);

    SUBCASE("none") {
        // In mode None the polls are still counted (5 in all) but none is answered.
        sim.daemon().setPollMode(PollMode::None);
        c.send(poll + poll);
        REQUIRE(sim.daemon().waitForPolls(5));
        CHECK(c.silentFor(100));
        CHECK(sim.daemon().answeredPollCount() == 3);
    }
    SUBCASE("at most one per interval") {
        // Only the first of the three polls falls outside the interval and is answered, raising
        // the count to 4.
        sim.daemon().setPollMode(PollMode::Interval, 60000);
        c.send(poll + poll + poll);
        REQUIRE(sim.daemon().waitForPolls(6));
        readReply(c);
        CHECK(c.silentFor(100));
        CHECK(sim.daemon().answeredPollCount() == 4);
    }
}

TEST_CASE("daemon reply faults change the frame's bytes") {
    DaemonFixture sim;
    FrameClient c(sim.daemonPort());
    c.send(kAppsListOnly);
    // The unfaulted reply bytes, from which each row builds its expected bytes.
    const QByteArray normal = readFrameBytes(c);

    struct Row {
        const char* name;
        std::function<void(DaemonFaults&)> set;
        std::function<QByteArray()> expected; // the bytes to receive
    };
    // Overwrites part of the normal reply. Its header is little-endian: the preamble is at 0, the
    // CRC at 4 and the payload size at 8. For example, preamble 0x11223344 is written as 44332211.
    auto patched = [&](int at, const QByteArray& bytes) {
        QByteArray f = normal;
        f.replace(at, bytes.size(), bytes);
        return f;
    };
    auto framed = [](quint32 preamble, const QByteArray& payload) {
        return buildDaemonFrame(payload, preamble);
    };
    // A reply payload (direction 0) with one block of code 9, length 5 and data "short", framed
    // with a correct CRC.
    const QByteArray rawPayload = QByteArray::fromHex("0001090005000000") + "short";
    const Row rows[] = {
        {"garbage before the preamble", [](DaemonFaults& f) { f.garbageBefore = "\x01\x02zz"; },
         [&] { return "\x01\x02zz" + normal; }},
        {"wrong preamble", [](DaemonFaults& f) { f.preamble = 0x11223344; },
         [&] { return patched(0, QByteArray::fromHex("44332211")); }},
        {"size of 0", [](DaemonFaults& f) { f.zeroSize = true; },
         [&] { return patched(8, QByteArray(4, '\0')); }},
        {"announced size", [](DaemonFaults& f) { f.announcedSize = 0x05000000; },
         [&] { return patched(8, QByteArray::fromHex("00000005")); }},
        {"corrupted CRC", [](DaemonFaults& f) { f.badCrc = true; },
         [&] {
             // A bad CRC is sent as the bitwise complement of the correct one.
             QByteArray crc;
             appendLe32(crc, ~le32(normal, 4));
             return patched(4, crc);
         }},
        {"raw block", [](DaemonFaults& f) { f.rawBlocks[GET_APPS_LIST] = "short"; },
         [&] { return framed(kDaemonPreamble, rawPayload); }},
        {"raw payload", [&](DaemonFaults& f) { f.rawPayload = QByteArray::fromHex("0001FFFF"); },
         [&] { return framed(kDaemonPreamble, QByteArray::fromHex("0001FFFF")); }},
        {"short application list", [](DaemonFaults& f) { f.shortAppsList = true; },
         [&] {
             // Thirty bytes of the list plus the NUL make 31, below the 32-byte minimum. p[4] is
             // the low byte of the block's little-endian length.
             const QByteArray list = sim.daemonState().snapshot().appsList().left(30) + '\0';
             QByteArray p = QByteArray::fromHex("0001090000000000") + list;
             p[4] = char(list.size());
             return framed(kDaemonPreamble, p);
         }},
    };
    for (const Row& row : rows) {
        CAPTURE(std::string(row.name));
        DaemonFaults f;
        row.set(f);
        // With count 1 the fault is used up by one reply.
        f.count = 1;
        sim.daemon().setFrameFaults(f);
        c.send(kAppsListOnly);
        const QByteArray expected = row.expected();
        CHECK(c.read(expected.size()) == expected);
        // The fault was for one reply only.
        c.send(kAppsListOnly);
        CHECK(c.read(normal.size()) == normal);
        // Nothing beyond the two expected frames arrives.
        CHECK(c.silentFor(20));
    }
}

TEST_CASE("daemon reply faults change how the frame is written") {
    DaemonFixture sim;
    FrameClient c(sim.daemonPort());
    const QByteArray start = request({APPS_START});
    c.send(start);
    const QByteArray normal = readFrameBytes(c);
    // A 12-byte header, 2 bytes of direction and count, a 6-byte entry of code and length, and a
    // 1-byte block.
    REQUIRE(normal.size() == 12 + 2 + 6 + 1);
    // The gap between written pieces lets each readSome return exactly one piece.
    sim.daemon().setPieceGap(300);

    SUBCASE("split at offsets") {
        DaemonFaults f;
        // The offsets are applied in sorted order, and 300 lies beyond the 21-byte frame, so the
        // pieces are 0–5, 5–15 and 15 to the end.
        f.splitAt = {15, 5, 300};
        sim.daemon().setFrameFaults(f);
        c.send(start);
        CHECK(c.readSome() == normal.left(5));
        CHECK(c.readSome() == normal.mid(5, 10));
        CHECK(c.readSome() == normal.mid(15));
    }
    SUBCASE("byte by byte, and in chunks") {
        DaemonFaults f;
        f.byteByByte = true;
        sim.daemon().setFrameFaults(f);
        // A short gap keeps the byte-by-byte write of 21 pieces quick.
        sim.daemon().setPieceGap(5);
        c.send(start);
        CHECK(c.read(normal.size()) == normal);
        f = {};
        // Only the first piece is checked alone; read then collects the rest.
        f.chunkSize = 8;
        sim.daemon().setFrameFaults(f);
        sim.daemon().setPieceGap(300);
        c.send(start);
        CHECK(c.readSome() == normal.left(8));
        CHECK(c.read(normal.size() - 8) == normal.mid(8));
    }
    SUBCASE("two frames in one write") {
        DaemonFaults f;
        // The first reply is held back and written together with the next one.
        f.mergeWithNext = true;
        f.count = 1;
        sim.daemon().setFrameFaults(f);
        c.send(start);
        CHECK(c.silentFor(100));
        c.send(start);
        CHECK(c.read(2 * normal.size()) == normal + normal);
    }
    SUBCASE("close in the middle of a frame") {
        DaemonFaults f;
        // The connection is closed after 10 bytes of the reply, and the transcript records
        // connection 0 as closed.
        f.closeMidFrameAt = 10;
        sim.daemon().setFrameFaults(f);
        c.send(start);
        CHECK(c.read(10) == normal.left(10));
        CHECK(c.closedWithin(scaledMs(2000)));
        CHECK(sim.daemon().transcript().waitForClosed(0));
    }
    SUBCASE("close after n frames") {
        // Counted over the connection's life: `normal` was the first.
        sim.daemon().setCloseAfterFrames(3);
        c.send(start + start);
        CHECK(c.read(2 * normal.size()) == normal + normal);
        CHECK(c.closedWithin(scaledMs(2000)));
    }
    SUBCASE("no reply") {
        DaemonFaults f;
        // Request 0 is the APPS_START sent before this subcase; request 1 is recorded but
        // unanswered.
        f.noReply = true;
        sim.daemon().setFrameFaults(f);
        c.send(start);
        CHECK(c.silentFor(100));
        REQUIRE(sim.daemon().waitForRequests(2));
        CHECK_FALSE(sim.daemon().requests()[1].answered);
    }
    SUBCASE("a fault aimed at one command leaves the others alone") {
        DaemonFaults f;
        // The fault is aimed at GET_CONFIG only, so the APPS_START reply is untouched and the
        // count is not used up. The first GET_CONFIG reply gets the bad CRC and the second is
        // normal again.
        f.targetCode = GET_CONFIG;
        f.badCrc = true;
        f.count = 1;
        sim.daemon().setFrameFaults(f);
        c.send(start);
        CHECK(c.read(normal.size()) == normal);
        c.send(request({GET_CONFIG}));
        CHECK_FALSE(readReply(c).crcOk);
        c.send(request({GET_CONFIG}));
        CHECK(readReply(c).crcOk);
    }
}

TEST_CASE("daemon SET_CONFIG status can be chosen, a refusal stores nothing") {
    DaemonFixture sim;
    FrameClient c(sim.daemonPort());
    sim.daemon().setSetConfigStatus(3);
    // Argument: a byte of 1, the little-endian length 2, then "{}".
    c.send(request({SET_CONFIG}, {QByteArray::fromHex("0102000000") + "{}"}));
    // The reply is the chosen status, 3.
    CHECK(readReply(c).blocks == QVector<QByteArray>{QByteArray(1, '\3')});
    CHECK_FALSE(sim.daemonState().snapshot().config);
}

TEST_CASE("daemon serves several connections and can drop them") {
    DaemonFixture sim;
    FrameClient a(sim.daemonPort());
    FrameClient b(sim.daemonPort());
    // Both connections are accepted before anything is sent. Each then gets only its own reply,
    // even though b sent first.
    REQUIRE(sim.daemon().transcript().waitForConnections(2));
    b.send(kAppsListOnly);
    a.send(request({GET_CONFIG}));
    CHECK(readReply(a).codes == QVector<quint16>{GET_CONFIG});
    CHECK(readReply(b).codes == QVector<quint16>{GET_APPS_LIST});
    sim.daemon().dropConnections();
    CHECK(a.closedWithin(scaledMs(2000)));
    CHECK(b.closedWithin(scaledMs(2000)));
    // After the drop the server reports no open connections.
    CHECK(sim.daemon().transcript().waitFor([&] { return sim.daemon().openConnections() == 0; }));
}
