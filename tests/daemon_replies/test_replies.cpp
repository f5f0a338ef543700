// The reply dispatcher of the daemon channel on built payloads, without a
// socket: each row feeds payloads to a fresh channel and compares what it
// announced.
#include <doctest/doctest.h>

#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QStringList>

#include "link/RemoteStand.h"
#include "link/daemon_reply.h"
#include "support/console_capture.h"
#include "support/daemon_frames.h"
#include "support/stand_events.h"

using namespace daemon_test;

namespace {

// Reaches the dispatcher; on the test's (GUI) thread every hand-over runs at
// once.
struct Probe : RemoteStand {
    using RemoteStand::beginLogsWait;
    using RemoteStand::onReceiveStart;
    using RemoteStand::parseReceivedData;
};

// One application record of a state reply.
QByteArray appRecord(int running, int ok, int error, uint32_t pid, uint64_t uptime) {
    // The three status bytes come first, then le32 of the pid and le64 of the uptime. The rows
    // read them back as on/off for running, ok/failed for ok, and eN for a non-zero error, so
    // error -3 appears as "e-3".
    return bytes({running, ok, error}) + le32(pid) + le64(uptime);
}

// A negative declared means the real text size is announced. A row passes 12 for the 11-byte
// validConfig to announce a length one byte past the block. The four bytes between the length and
// the text are filler that the dispatcher has to step over.
QByteArray configBlock(int files, const QByteArray& text, int declared = -1) {
    return bytes({files}) + le32(uint32_t(declared < 0 ? text.size() : declared)) +
           bytes({0xAA, 0xBB, 0xCC, 0xDD}) + text;
}

// A log as the reply carries it: its name and its bytes as qCompress made them.
struct LogFile {
    QByteArray name;
    QByteArray packed;
};

// The block is grouped by field rather than by file: the count, one filler byte per file, all
// lengths, all names, then all data. If a name loses its zero byte, everything after it shifts,
// which is what the unterminated-name row depends on.
QByteArray logsBlock(const std::vector<LogFile>& files, bool terminateNames = true) {
    // The count is a single byte, so a vector of more than 255 files would not be counted
    // correctly here.
    QByteArray b = bytes({int(files.size())}) + QByteArray(int(files.size()), '\x7F');
    for (const LogFile& f : files)
        b += le32(uint32_t(f.packed.size()));
    for (const LogFile& f : files) {
        b += f.name;
        if (terminateNames)
            b += '\0';
    }
    for (const LogFile& f : files)
        b += f.packed;
    return b;
}

// An application list of exactly size bytes, its last byte a zero.
QByteArray appsListBlock(const QByteArray& json, int size) {
    // size has to be greater than json.size(), so there is room for the padding and the closing
    // zero.
    QByteArray b = json;
    // Spaces pad the JSON up to size-1 bytes. For the 27-byte listJson and size 31, this adds 3
    // spaces before the zero, which lets the rows test the boundary between a 31-byte and a
    // 32-byte list.
    b += QByteArray(size - 1 - json.size(), ' ');
    b += '\0';
    return b;
}

// These are the block codes the reply frames carry. Code 77 in the rows is deliberately outside
// this set, to show unknown blocks being skipped.
const uint16_t APPS = 0, SET_CFG = 5, CFG = 4, LOGS = 8, LIST = 9;

} // namespace

// Each row gets its own Probe, event log and console capture, so no remembered state such as the
// last manager error carries over from one row to the next.
TEST_CASE("reply dispatch") {
    // The leading two bytes are the record count 2 and manager error 0. The second uptime, 1<<40 =
    // 1099511627776, is too large for 32 bits, so its expected text proves the full 64-bit value
    // is kept.
    const QByteArray twoApps =
        bytes({2, 0}) + appRecord(1, 1, 0, 4242, 3600) + appRecord(0, 0, -3, 7, uint64_t(1) << 40);
    const QByteArray listJson = R"({"apps":[{"name":"ab"},{}]})"; // 27 bytes
    const QByteArray validConfig = R"({"axes":[]})";
    const QByteArray ports = R"({"ports":{"scpi":6000}})";
    // qCompress puts a four-byte expected length in front of the deflate data. The log rows use
    // hello.left(4) and hello.mid(4) to swap either part: bytes {0,0,0,2} announces 2 bytes where
    // "hello" unpacks to 5, and {0x7F,0xFF,0xFF,0xFF} announces far more than the data holds.
    const QByteArray hello = qCompress(QByteArray("hello"));
    // The text is exactly one byte past daemon_reply::MaxLogSize. Because it repeats one
    // character, it compresses to a small payload, so only the size after unpacking can trigger
    // the rejection.
    const QByteArray oversized = qCompress(QByteArray(int(daemon_reply::MaxLogSize) + 1, 'z'), 9);

    // The payloads go one after another into the same channel. events is the whole ordered log of
    // what was announced, and lastConfig is the stored configuration text after the last payload,
    // or "" when none was kept.
    struct Row {
        const char* name;
        std::vector<QByteArray> payloads;
        std::vector<std::string> events;
        std::string lastConfig;
    };
    // From the manager-error rows, manager errors 5, 3 and 4 are announced as errors 9, 10 and 11.
    // Errors 0, 1 and 2 announce nothing, and a value equal to the previous one is not announced
    // again. A configuration that fails to parse still leaves its text as the last configuration,
    // and malformed frames announce nothing at all.
    const Row rows[] = {
        // states
        {"two applications",
         {reply({{APPS, twoApps}})},
         {"apps 4242/3600/on/ok 7/1099511627776/off/failed/e-3"},
         ""},
        {"error 5 with the states, twice: reported once",
         {reply({{APPS, bytes({2, 5}) + twoApps.mid(2)}}),
          reply({{APPS, bytes({2, 5}) + twoApps.mid(2)}})},
         {"error 9", "apps 4242/3600/on/ok 7/1099511627776/off/failed/e-3",
          "apps 4242/3600/on/ok 7/1099511627776/off/failed/e-3/e-3"},
         ""},
        {"two bytes, manager error 4: the error alone",
         {reply({{APPS, bytes({0, 4})}})},
         {"error 11"},
         ""},
        {"each change of the manager's error is reported",
         {reply({{APPS, bytes({0, 3})}}), reply({{APPS, bytes({0, 3})}}),
          reply({{APPS, bytes({0, 0})}}), reply({{APPS, bytes({0, 5})}}),
          reply({{APPS, bytes({0, 4})}}), reply({{APPS, bytes({0, 1})}}),
          reply({{APPS, bytes({0, 2})}})},
         {"error 10", "error 9", "error 11"},
         ""},
        {"no applications left",
         {reply({{APPS, twoApps}}), reply({{APPS, bytes({0, 0, 0})}})},
         {"apps 4242/3600/on/ok 7/1099511627776/off/failed/e-3", "apps"},
         ""},
        // configuration
        {"configuration: two files, 11 bytes of text",
         {reply({{CFG, configBlock(2, validConfig)}})},
         {"parsed 0 0 scpi 5025"},
         R"({"axes":[]})"},
        {"configuration read into the project",
         {reply({{CFG, configBlock(1, ports)}})},
         {"parsed 0 0 scpi 6000"},
         ports.toStdString()},
        {"no configuration", {reply({{CFG, configBlock(0, "")}})}, {"error 20"}, ""},
        {"a configuration that does not parse: the error only, the text kept",
         {reply({{CFG, configBlock(1, "{\"axes\": [1.2.3]}")}})},
         {"error 13"},
         "{\"axes\": [1.2.3]}"},
        {"an empty configuration text", {reply({{CFG, configBlock(1, "")}})}, {"error 13"}, ""},
        {"save status",
         {reply({{SET_CFG, bytes({0})}}), reply({{SET_CFG, bytes({3})}})},
         {"error 18"},
         ""},
        // logs
        {"three logs, the second empty",
         {reply({{LOGS, logsBlock({{"/var/a.log", hello},
                                   {"/var/b.log", ""},
                                   {"/var/c.log", qCompress(QByteArray("c\0tail", 6))}})}})},
         {"logs /var/a.log=hello /var/c.log=c"},
         ""},
        {"no logs", {reply({{LOGS, logsBlock({})}})}, {"logs"}, ""},
        {"a log that unpacks to nothing",
         {reply({{LOGS, logsBlock({{"a", qCompress(QByteArray())}, {"b", hello}})}})},
         {"logs b=hello"},
         ""},
        {"a corrupt log is dropped with its name",
         {reply({{LOGS, logsBlock({{"a", hello.left(4) + "garbage!"}, {"b", hello}})}})},
         {"logs b=hello"},
         ""},
        {"a log longer than it announces is dropped",
         {reply({{LOGS, logsBlock({{"a", bytes({0, 0, 0, 2}) + hello.mid(4)}, {"b", hello}})}})},
         {"logs b=hello"},
         ""},
        {"a log unpacking to more than 64 MiB is dropped",
         {reply({{LOGS, logsBlock({{"a", oversized}, {"b", hello}})}})},
         {"logs b=hello"},
         ""},
        {"a log announcing more than its bytes can hold is dropped",
         {reply({{LOGS, logsBlock({{"a", bytes({0x7F, 0xFF, 0xFF, 0xFF}) + hello.mid(4)},
                                   {"b", hello}})}})},
         {"logs b=hello"},
         ""},
        {"unsafe names are dropped, the lists stay aligned",
         {reply({{LOGS, logsBlock({{"../../etc/passwd", hello},
                                   {"logs\\..\\x", hello},
                                   {"a\x1b[2Jb", hello},
                                   {"/var/log/ok..log", hello}})}})},
         {"logs /var/log/ok..log=hello"},
         ""},
        // application list
        {"an application list of 31 bytes",
         {reply({{LIST, appsListBlock(listJson, 31)}})},
         {"error 12"},
         ""},
        {"an application list of 32 bytes",
         {reply({{LIST, appsListBlock(listJson, 32)}})},
         {"list ab,"},
         ""},
        {"an application list without names",
         {reply({{LIST, appsListBlock(R"({"apps":[]})", 40)}})},
         {},
         ""},
        {"an application list that does not parse",
         {reply({{LIST, appsListBlock(R"({"apps":[)", 40)}})},
         {},
         ""},
        // framing of the blocks
        {"configuration and list in one reply, in that order",
         {reply({{CFG, configBlock(1, validConfig)}, {LIST, appsListBlock(listJson, 40)}})},
         {"parsed 0 0 scpi 5025", "list ab,"},
         R"({"axes":[]})"},
        {"an unknown block is skipped",
         {reply({{77, "xyz"}, {SET_CFG, bytes({1})}})},
         {"error 18"},
         ""},
        {"a request is not a reply", {bytes({1, 1, 5, 0, 1, 0, 0, 0, 1})}, {}, ""},
        // malformed
        {"an empty payload", {QByteArray()}, {}, ""},
        {"more commands than codes", {bytes({0, 3, 5, 0})}, {}, ""},
        {"more commands than lengths", {bytes({0, 2, 5, 0, 5, 0, 1, 0, 0, 0})}, {}, ""},
        {"a block past the payload ends the frame",
         {reply({{SET_CFG, bytes({1})}, {SET_CFG, bytes({1})}}).chopped(1)},
         {"error 18"},
         ""},
        {"a length that wraps the payload",
         {bytes({0, 2, 5, 0, 5, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1})},
         {},
         ""},
        {"states with fewer records than counted",
         {reply({{APPS, bytes({3, 5}) + twoApps.mid(2)}})},
         {},
         ""},
        {"states of one byte", {reply({{APPS, bytes({1})}})}, {}, ""},
        {"a configuration length past its block",
         {reply({{CFG, configBlock(1, validConfig, 12)}})},
         {},
         ""},
        {"a configuration header cut short", {reply({{CFG, bytes({1, 11, 0})}})}, {}, ""},
        {"an empty configuration block", {reply({{CFG, QByteArray()}})}, {}, ""},
        {"an empty save status", {reply({{SET_CFG, QByteArray()}})}, {}, ""},
        {"a log name without its zero byte",
         {reply({{LOGS, logsBlock({{"a", hello}}, false)}})},
         {"logs"},
         ""},
        {"a log past the end of its block",
         {reply({{LOGS, logsBlock({{"a", hello}, {"b", hello}}).chopped(1)}})},
         {"logs"},
         ""},
        {"log lengths past the block",
         {reply({{LOGS, bytes({2, 0, 0, 5, 0, 0, 0})}})},
         {"logs"},
         ""},
        {"a log count past the block", {reply({{LOGS, bytes({9, 1, 2})}})}, {"logs"}, ""},
    };
    for (const Row& r : rows) {
        // The row name is copied into a std::string so that CAPTURE can print it when a check
        // inside this iteration fails.
        const std::string name = r.name;
        CAPTURE(name);
        Probe stand;
        StandEvents ev(stand);
        ConsoleCapture console; // the configuration reader prints what it reads
        // onReceiveStart is called before the first payload, just as it is on a new link. The "new
        // link" test shows that this call also clears the remembered manager error.
        stand.onReceiveStart();
        // Logs are taken only while a request waits for them.
        stand.beginLogsWait();
        // The bytes go in as a quint8 pointer together with a length. The empty-payload row
        // therefore passes a length of zero.
        for (const QByteArray& p : r.payloads)
            stand.parseReceivedData(reinterpret_cast<const quint8*>(p.constData()),
                                    quint32(p.size()));
        // The whole ordered sequence is compared, so an extra, missing or reordered announcement
        // fails the row.
        CHECK(ev.log == r.events);
        // This is checked in every row, including those without a configuration block, where
        // nothing must have been stored.
        CHECK(stand.last_config_file() == r.lastConfig);
    }
}

// The name is refused because of its control character and its parent-directory step. The console
// must still identify it, with the escape byte written out as text.
TEST_CASE("a dropped log name is named on the console, its control characters escaped") {
    Probe stand;
    StandEvents ev(stand);
    ConsoleCapture console;
    // The payload is "x", so the only reason to drop this log is its name.
    const QByteArray p =
        reply({{LOGS, logsBlock({{"a\x1b[2J/../b", qCompress(QByteArray("x"))}})}});
    // beginLogsWait is required first, because without a waiting request the logs block would be
    // ignored and "logs" would never be announced.
    stand.beginLogsWait();
    stand.parseReceivedData(reinterpret_cast<const quint8*>(p.constData()), quint32(p.size()));
    CHECK(ev.log == std::vector<std::string>{"logs"});
    // The expected text contains a literal backslash followed by x1b, which is the escaped form of
    // the ESC byte.
    CHECK(console.text.find("a\\x1b[2J/../b") != std::string::npos);
    // No raw ESC byte may reach the console output anywhere, not only inside this name.
    CHECK(console.text.find('\x1b') == std::string::npos);
}

// The same manager error 5 is sent three times on each of two links. It is announced once per
// link, because onReceiveStart forgets the last reported value.
TEST_CASE("a new link reports a standing manager error again") {
    Probe stand;
    StandEvents ev(stand);
    const QByteArray p = reply({{APPS, bytes({0, 5})}});
    for (int link = 0; link < 2; ++link) {
        stand.onReceiveStart();
        for (int i = 0; i < 3; ++i)
            stand.parseReceivedData(reinterpret_cast<const quint8*>(p.constData()),
                                    quint32(p.size()));
    }
    CHECK(ev.log == std::vector<std::string>{"error 9", "error 9"});
}

// appsListRefusal returns an empty reason when it accepts a list, and only then fills names. A
// refusal has to leave names exactly as the caller passed it.
TEST_CASE("an application list to send: its reasons, and the names of a good one") {
    struct Row {
        const char* text;
        const char* reason; // "" for a list that is sent
    };
    // Several rows pin down details of the check. With a repeated "apps" key, only the first
    // occurrence decides. Elements are numbered from 1, an empty name counts as missing, and the
    // first failing element is the one reported. A syntax error outranks a nameless element found
    // before it.
    const Row rows[] = {
        {R"({"apps": [{"name": "motion"}, {"name": "io", "args": ["-v"]}]})", ""},
        {R"({"apps": [{"name": "motion"}], "apps": 5})", ""}, // the first member counts
        {R"({"apps": 5, "apps": [{"name": "motion"}]})", "it has no list under \"apps\""},
        {R"({"x": {"apps": [{"name": "motion"}]}})", "it has no list under \"apps\""},
        {R"({"apps": []})", "its list under \"apps\" is empty"},
        {R"({"apps": [{"name": "a"}, {"name": ""}, {"args": []}]})",
         "element 2 of \"apps\" has no name"},
        {R"({"apps": [{"name": "a"}, 5]})", "element 2 of \"apps\" has no name"},
        // Checked elements before a syntax error do not decide.
        {R"({"apps": [{"args": []}, {"name": "a"} {"name": "b"}]})", "it is not JSON ("},
    };
    for (const Row& r : rows) {
        CAPTURE(r.text);
        // Seeding the vector with "before" lets the checks see whether the call wrote to it.
        QVector<QString> names{QStringLiteral("before")};
        const std::string reason = daemon_reply::appsListRefusal(QByteArray(r.text), &names);
        if (*r.reason) {
            // rfind(prefix, 0) == 0 is a starts-with test. It is needed because a reason such as
            // "it is not JSON (" continues with parser text that the rows do not fix.
            CHECK(reason.rfind(r.reason, 0) == 0);
            CHECK(names == QVector<QString>{QStringLiteral("before")});
        } else {
            CHECK(reason.empty());
            // An accepted list yields the same names as parseAppsList produces for the same text
            // when given a null second argument.
            CHECK(names == daemon_reply::parseAppsList(QByteArray(r.text), nullptr));
        }
    }
}
