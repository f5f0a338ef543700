// The download of every device's parameters against the simulated server, as
// a snapshot's request runs it on the client's job thread, and the snapshot's
// document.
#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "live/live_fixture.h"
#include "support/locked_console.h"
#include "support/time_scale.h"

namespace {

// One type-A drive between two devices without a parameter table.
QByteArray model(bool quoted) {
    return QByteArray(R"({"idn": "Kestrum,sim,1,5-16", "quoted_params": )") +
           (quoted ? "true" : "false") +
           R"(, "axes": [], "devices": [
        {"name": "SYNC", "type": "sync"},
        {"name": "X1", "type": "mitsuservo_type_A",
         "params": {"PA01": "1000", "PA09": "9", "PC19": "0010", "PF46": "7"}},
        {"name": "K1", "type": "kollmorgen_servo"}]})";
}

// Collects what one download produced: each log line, each progress value in call order, and the
// exception text. The error stays empty when the call returned normally.
struct Download {
    std::vector<std::string> log;
    std::vector<double> progress;
    std::string error;
};

// Runs the download on a thread of its own under the session's ticket, as
// the snapshot's request does on the job thread.
Download download(ScpiClient& client, const std::function<void(double)>& onProgress = nullptr) {
    // The worker captures d and the callbacks by reference. That holds only because the worker is
    // joined before d is returned.
    Download d;
    // The ticket is taken on the calling thread before the worker starts, so the download runs
    // under the session that is current at this point.
    const request::Ticket ticket = current_ticket(client);
    std::thread worker([&] {
        try {
            client.download_all_parameters(
                [&](double p) {
                    d.progress.push_back(p);
                    if (onProgress)
                        onProgress(p);
                },
                [&](std::string line) { d.log.push_back(line); }, ticket);
        } catch (const std::exception& e) {
            // The message is kept rather than rethrown, so each test can check the failure text
            // and still inspect what was stored before it.
            d.error = e.what();
        }
    });
    worker.join();
    return d;
}

// Parameter queries for device `dev` on the first query link.
int paramQueries(LiveFixture& f, int dev) {
    // For device 1 the prefix is "DEV1:PARAM? ". Only lines that start with it are counted, so
    // other commands on the link do not add to n.
    const QByteArray head = "DEV" + QByteArray::number(dev) + ":PARAM? ";
    int n = 0;
    for (const QByteArray& line : f.commandLines(1))
        n += line.startsWith(head) ? 1 : 0;
    return n;
}

} // namespace

TEST_CASE("three devices, one of type A: log lines, progress and stored values") {
    LockedConsole console;
    LiveFixture f(model(false));
    REQUIRE(f.connect());

    const Download d = download(f.client());
    CHECK(d.error.empty());
    CHECK(d.log == std::vector<std::string>{"Skip device without parameters SYNC 1/3",
                                            "Download parameters from device X1 2/3",
                                            "Skip device without parameters K1 3/3"});
    // There are 187 progress values, one per catalogue entry of X1. The two devices without a
    // table add none. The first value is 100/187, about 0.53, so progress is the percentage of the
    // catalogue read so far, and it ends at exactly 100.
    REQUIRE(d.progress.size() == 187);
    CHECK(d.progress.front() == doctest::Approx(100.0 / 187));
    CHECK(d.progress.back() == 100.0);
    for (size_t i = 1; i < d.progress.size(); ++i)
        CHECK(d.progress[i] > d.progress[i - 1]);

    // One query per catalogue entry, in catalogue order, on the query link.
    CHECK(paramQueries(f, 1) == 187);
    // X1 is the second device, index 1, so its queries carry DEV1. SYNC at index 0 is never asked.
    CHECK(f.sim.command().transcript().count(R"(DEV1:PARAM? "PA01")") == 1);
    CHECK(f.sim.command().transcript().count(R"(DEV0:PARAM? "PA01")") == 0);

    Device& x1 = f.client().devices()[1];
    CHECK(x1.getParamValuesCount() == 187);
    CHECK(x1.getParamValue("PA01") == "1000");
    CHECK(x1.getParamValue("PC19") == "0010");
    // PA02 is not among the four values the model gives X1, yet an entry is still stored for it.
    CHECK(x1.getParamValue("PA02") == "0"); // the server's reply to a parameter it does not hold
    CHECK(f.client().devices()[0].getParamValuesCount() == 0);
    // With quoted_params false, the console shows each reply in plain form.
    CHECK(console.count("PARAM PA01 1000\r\n") == 1);
}

TEST_CASE("replies in quoted form are stored as plain values, and shown as they came") {
    LockedConsole console;
    LiveFixture f(model(true));
    REQUIRE(f.connect());

    const Download d = download(f.client());
    CHECK(d.error.empty());
    Device& x1 = f.client().devices()[1];
    CHECK(x1.getParamValue("PA01") == "1000");
    CHECK(x1.getParamValue("PF46") == "7");
    // The export is sorted by name and holds the unquoted values. PA02, which the model does not
    // hold, follows PA01 with 0.
    CHECK(x1.exportParams().startsWith("PA01 1000\nPA02 0\n"));
    // The console keeps the quoted form of the reply, while the map stores only the plain value.
    CHECK(console.count("PARAM PA01 \"1000\",\"DEC\"\r\n") == 1);
}

TEST_CASE("the snapshot document lists every device with its type and parameters") {
    LockedConsole console;
    LiveFixture f(model(false));
    REQUIRE(f.connect());
    // Values are set directly, with no download. PA02 is set before PA01, but the document lists
    // PA01 first.
    f.client().devices()[1].setParamValue("PA02", "12");
    f.client().devices()[1].setParamValue("PA01", "1000");

    // The compact text has its keys in alphabetical order ("name", "params", "type"), which is
    // QJsonObject's own ordering. The order of the devices array follows the device list.
    const QJsonObject doc = f.client().deviceParametersToQJson();
    CHECK(
        QJsonDocument(doc).toJson(QJsonDocument::Compact).toStdString() ==
        R"({"devices":[)"
        R"({"name":"SYNC","params":{"name":"SYNC","parameters":{}},"type":"sync"},)"
        R"({"name":"X1","params":{"name":"X1","parameters":{"PA01":"1000","PA02":"12"}},"type":"mitsuservo_type_A"},)"
        R"({"name":"K1","params":{"name":"K1","parameters":{}},"type":"kollmorgen_servo"}]})");
    CHECK(console.count("PA01 1000\r\n") == 1);
}

TEST_CASE("a link closed mid-download: the error reaches the caller and the values read stay") {
    LockedConsole console;
    LiveFixture f(model(false));
    REQUIRE(f.connect());
    // The simulator closes the query link partway through its reply to the query for PA10.
    f.sim.command().changeFaults(
        [](sim::Faults& fl) { fl.closeMidReply.setPattern(R"(PARAM\? "PA10")"); });

    const Download d = download(f.client());
    CHECK(d.error.find("query \"DEV1:PARAM? \"PA10\"\"") != std::string::npos);
    CHECK(d.log.size() == 2); // the third device was never reached
    // Nine progress values and nine stored values mean PA10 is the tenth catalogue entry. The
    // entries read before the closed link stay in the map.
    CHECK(d.progress.size() == 9);
    Device& x1 = f.client().devices()[1];
    CHECK(x1.getParamValuesCount() == 9);
    CHECK(x1.getParamValue("PA01") == "1000");
    CHECK(x1.getParamValue("PA09") == "9");
}

TEST_CASE("a reconnect during the download never writes into the new tables") {
    LockedConsole console;
    LiveFixture f(model(false));
    REQUIRE(f.connect());

    // The download stops after its fifth reply, before storing it, until the
    // test has reconnected.
    std::atomic<int> replies{0};
    std::atomic<bool> release{false};
    Download d;
    const request::Ticket ticket = current_ticket(f.client());
    std::thread worker([&] {
        try {
            f.client().download_all_parameters(
                [&](double) {
                    if (++replies == 5)
                        for (int i = 0; i < hangMs() && !release; ++i)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                },
                [](std::string) {}, ticket);
        } catch (const std::exception& e) {
            d.error = e.what();
        }
    });
    REQUIRE(QTest::qWaitFor([&] { return replies.load() >= 5; }, scaledMs(20000)));
    // The fifth reply is counted but not yet stored: the progress call comes before the value is
    // written into the map.
    CHECK(f.client().devices()[1].getParamValuesCount() == 4);

    // Reconnecting builds fresh device tables. The download still holds the old session's ticket.
    REQUIRE(f.connect());
    REQUIRE(f.client().devices().size() == 3);
    release = true;
    worker.join();

    // After release, the download finds its tables replaced and throws instead of storing the
    // fifth value. The new tables therefore all stay empty.
    CHECK(d.error.find("live tables were replaced") != std::string::npos);
    for (const Device& dev : f.client().devices())
        CHECK(dev.getParamValuesCount() == 0);
    // Nothing was asked after the fifth parameter.
    CHECK(f.sim.command().transcript().count(R"(DEV1:PARAM? "PA06")") == 0);
}

TEST_CASE("one device's own download: a type-A drive fills its map, other types ask nothing") {
    LockedConsole console;
    LiveFixture f(model(true));
    REQUIRE(f.connect());
    int calls = 0;
    // SYNC has no parameter table: its own download neither calls progress nor sends a query.
    f.client().devices()[0].download_all_parameters([&](double) { ++calls; },
                                                    current_ticket(f.client()));
    CHECK(calls == 0);
    CHECK(paramQueries(f, 0) == 0);

    double last = 0;
    f.client().devices()[1].download_all_parameters(
        [&](double p) {
            ++calls;
            last = p;
        },
        current_ticket(f.client()));
    // Called on X1 directly, the download gives the same 187 progress steps, ending at 100, as the
    // bulk download does.
    CHECK(calls == 187);
    CHECK(last == 100.0);
    CHECK(f.client().devices()[1].getParamValue("PA09") == "9");
}
