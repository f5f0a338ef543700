// The JSON API link against the simulated server: the request bytes, the
// reading of replies, and failures that close the link so that a late reply
// never answers a later request.
#include <doctest/doctest.h>

#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest/QTest>

#include <vyrn/inet/socket.h>
#include <vyrn/vtree/json.h>

#include "model/correction_tensor_model.h"
#include "model/one_axis_correction_csv.h"
#include "support/locked_console.h"
#include "support/scpi_on_worker.h"
#include "support/sim_fixture.h"
#include "support/time_scale.h"

namespace {

// A server with no devices or axes, so that connecting is quick; API 5.16
// opens the JSON API link.
const QByteArray kModel = R"({"idn": "Kestrum,sim,1,5-16", "devices": [], "axes": []})";

// Connects the three links and waits until the simulator has seen one JSON API connection. Tests
// that count connections therefore start from 1.
void open(ScpiOnWorker& c, SimFixture& sim) {
    c.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
    REQUIRE(c.client->isConnected());
    REQUIRE(sim.jsonApi().transcript().waitForConnections(1));
}

using OneAxis = std::tuple<std::vector<double>, std::vector<double>, bool>;

// The result of a failed one-axis read: two empty lists and a false enabled flag.
const OneAxis kFailed{{}, {}, false};

} // namespace

TEST_CASE("requests go out as compact JSON lines with CR LF") {
    LockedConsole console;
    SimFixture sim(kModel);
    ScpiOnWorker c;
    open(c, sim);
    ScpiClient& client = *c.client;

    // A one-axis set carries "answer":false. The following get, with "answer":true, returns the
    // table the simulator stored from it.
    client.send_axis_correction_table("X", {{0, 0.01}, {100, -0.02}}, true, current_ticket(client));
    CHECK(client.read_one_axis_correction("X", current_ticket(client)) ==
          OneAxis{{0, 100}, {0.01, -0.02}, true});
    CHECK(client.read_multiple_axis_correction_table("XY", 2, current_ticket(client))
              .is_nil()); // nothing stored yet

    // A 2 x 3 grid: six elements in row-major order, two of them without deltas.
    quelt::tensor<std::vector<double>> deltas({2, 3});
    deltas.at({0, 0}) = {0.1, 0.2};
    deltas.at({0, 2}) = {0.3, 0.4};
    deltas.at({1, 0}) = {0.5, 0.6};
    deltas.at({1, 2}) = {0.7, 0.8};
    client.set_multiple_axis_correction_table("XY", true, {{0, 10}, {0, 5, 10}}, deltas,
                                              current_ticket(client));

    // Request members are not in alphabetical order, and absent elements are written as nil rather
    // than JSON null. The expected line must match that order byte for byte.
    const QByteArray last =
        R"({"cmd":"set_multiaxes_correction","answer":false,"group_name":"XY","enable":true,)"
        R"("deltas":{"shape":[2,3],"storage":[[0.1,0.2],nil,[0.3,0.4],[0.5,0.6],nil,[0.7,0.8]]},)"
        R"("grid":[[0,10],[0,5,10]]})";
    // The transcript is compared only after the last line has arrived.
    REQUIRE(sim.jsonApi().transcript().waitForLine(last));
    // Connection 0 received all four requests in the order they were made, each as one line ended
    // by CR LF.
    CHECK(
        sim.jsonApi().transcript().received(0).toStdString() ==
        R"({"cmd":"set_oneaxis_correction","answer":false,"points":[0,100],"deltas":[0.01,-0.02],"axis_name":"X","enabled":true})"
        "\r\n"
        R"({"cmd":"get_oneaxis_correction","answer":true,"axis_name":"X"})"
        "\r\n"
        R"({"cmd":"get_multiaxes_correction","answer":true,"group_name":"XY"})"
        "\r\n" +
            last.toStdString() + "\r\n");
    CHECK(console.count("JsonApi send: ") == 4);
    // The element list is printed once, whole, after the last element.
    CHECK(console.count("storage_tr:") == 1);
    CHECK(
        console.count("storage_tr: [[0.10000,0.20000],nil,[0.30000,0.40000],[0.50000,0.60000],nil,"
                      "[0.70000,0.80000]]\r\n") == 1);
}

TEST_CASE("grid axes without coordinates: nil before a later axis, left out after the last") {
    struct Row {
        std::vector<std::vector<double>> grid;
        const char* text;
    };
    // An empty axis before a later non-empty one becomes nil. Empty axes after the last non-empty
    // one are dropped. So {{1},{},{2.5},{}} keeps the nil in second place and loses the fourth
    // axis, and two empty axes give [].
    const Row rows[] = {
        {{{}, {1}}, R"("grid":[nil,[1]])"},
        {{{1}, {}}, R"("grid":[[1]])"},
        {{{}, {}}, R"("grid":[])"},
        {{{1}, {}, {2.5}, {}}, R"("grid":[[1],nil,[2.5]])"},
    };
    LockedConsole console;
    SimFixture sim(kModel);
    ScpiOnWorker c;
    open(c, sim);
    for (const Row& r : rows) {
        CAPTURE(std::string(r.text));
        // Each row sends an empty tensor of shape {0}. Only the grid text changes from row to row.
        c.client->set_multiple_axis_correction_table(
            "G", false, r.grid, quelt::tensor<std::vector<double>>({0}), current_ticket(*c.client));
        // The grid text must end the line, closed by the object's last brace.
        CHECK(sim.jsonApi().transcript().waitForMatch(
            QRegularExpression(QRegularExpression::escape(QString(r.text)) + "}$")));
    }
    const auto lines = sim.jsonApi().transcript().lines(0);
    REQUIRE(!lines.isEmpty());
    // An empty tensor is sent as shape [0] with empty storage.
    CHECK(lines.first().startsWith(
        R"({"cmd":"set_multiaxes_correction","answer":false,"group_name":"G","enable":false,"deltas":{"shape":[0],"storage":[]},)"));
}

TEST_CASE("one-axis replies") {
    struct Row {
        const char* what;
        QByteArray reply;
        OneAxis result;
        bool fault; // the fault line is printed
    };
    const Row rows[] = {
        {"no enabled member counts as enabled",
         R"({"success":true,"points":[1,2],"deltas":[0.1,0.2]})",
         {{1, 2}, {0.1, 0.2}, true},
         false},
        {"enabled false",
         R"({"success":true,"points":[1],"deltas":[0.5],"enabled":false})",
         {{1}, {0.5}, false},
         false},
        {"enabled that is not a boolean counts as enabled",
         R"({"success":true,"points":[],"deltas":[],"enabled":0})",
         {{}, {}, true},
         false},
        {"numeric texts and booleans read as numbers",
         R"({"success":true,"points":["1.5",true],"deltas":[false,"-2"]})",
         {{1.5, 1}, {0, -2}, true},
         false},
        {"more deltas than points: the extra ones are not read",
         R"({"success":true,"points":[1],"deltas":[2,3]})",
         {{1}, {2}, true},
         false},
        {"success false", R"({"success":false,"points":[1],"deltas":[2]})", kFailed, true},
        {"no success member", R"({"points":[1],"deltas":[2]})", kFailed, true},
        {"a reply that is not an object", R"([1,2])", kFailed, true},
    };
    LockedConsole console;
    SimFixture sim(kModel);
    ScpiOnWorker c;
    open(c, sim);
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        sim.jsonApi().setReply("get_oneaxis_correction", r.reply);
        // The fault count is taken before each row, so a row adds exactly one fault line when it
        // fails and none otherwise.
        const size_t faults = console.count("request_one_axis_correction fault");
        CHECK(c.client->read_one_axis_correction("X", current_ticket(*c.client)) == r.result);
        CHECK(console.count("request_one_axis_correction fault") == faults + (r.fault ? 1 : 0));
    }
    // Every reply was read whole: the link stayed the same one throughout.
    CHECK(sim.jsonApi().transcript().connectionCount() == 1);
}

TEST_CASE("replies that raise an error to the caller") {
    struct Row {
        const char* what;
        QByteArray reply;
    };
    // Unlike extra deltas, which are ignored, fewer deltas than points raise an error rather than
    // giving a shorter table.
    const Row rows[] = {
        {"not JSON", "{\"success\":tru"},
        {"a point that is not a number", R"({"success":true,"points":[[1]],"deltas":[1]})"},
        {"a delta that is a word", R"({"success":true,"points":[1],"deltas":["x"]})"},
        {"fewer deltas than points: no table at all",
         R"({"success":true,"points":[1,2,3],"deltas":[0.1]})"},
    };
    LockedConsole console;
    SimFixture sim(kModel);
    ScpiOnWorker c;
    open(c, sim);
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        sim.jsonApi().setReply("get_oneaxis_correction", r.reply);
        CHECK_THROWS(c.client->read_one_axis_correction("X", current_ticket(*c.client)));
    }
    // A multi-axis reply that is not JSON raises std::runtime_error in particular.
    sim.jsonApi().setReply("get_multiaxes_correction", "nonsense");
    CHECK_THROWS_AS(
        c.client->read_multiple_axis_correction_table("XY", 2, current_ticket(*c.client)),
        std::runtime_error);
}

TEST_CASE("multi-axis replies: the result, or nil") {
    LockedConsole console;
    SimFixture sim(kModel);
    ScpiOnWorker c;
    open(c, sim);
    ScpiClient& client = *c.client;

    // The returned value is the reply's "result" member, without the success flag.
    sim.jsonApi().setReply(
        "get_multiaxes_correction",
        R"({"success":true,"result":{"enable":true,"grid":[[0,1]],"deltas":{"shape":[2],"storage":[[0.5],[-1]]}}})");
    const vyrn::vtree result =
        client.read_multiple_axis_correction_table("XY", 2, current_ticket(client));
    CHECK(vyrn::json::to_string(result, false) ==
          R"({"enable":true,"grid":[[0,1]],"deltas":{"shape":[2],"storage":[[0.5],[-1]]}})");

    // When success is false, the read gives nil and prints the fault line once, even though a
    // result member is present.
    sim.jsonApi().setReply("get_multiaxes_correction",
                           R"({"success":false,"result":{"enable":true}})");
    CHECK(client.read_multiple_axis_correction_table("XY", 2, current_ticket(client)).is_nil());
    CHECK(console.count("get_multiple_axis_correction_table fault") == 1);

    // Success without a result member also gives nil.
    sim.jsonApi().setReply("get_multiaxes_correction", R"({"success":true})");
    CHECK(client.read_multiple_axis_correction_table("XY", 2, current_ticket(client)).is_nil());
}

TEST_CASE("a reply of 2 KiB arrives whole, also byte by byte, one over its bound fails with the "
          "model's reason and closes the link") {
    LockedConsole console;
    SimFixture sim(kModel);
    ScpiOnWorker c;
    open(c, sim);

    std::vector<double> points;
    QByteArray list;
    // The numbers 0 to 399 take 10 + 180 + 900 = 1090 digits plus 399 commas, so each list is 1489
    // bytes. Two lists make the reply nearly 3000 bytes, past 2 KiB.
    for (int i = 0; i < 400; ++i) {
        points.push_back(i);
        list += (i ? "," : "") + QByteArray::number(i);
    }
    const QByteArray reply =
        R"({"success":true,"points":[)" + list + R"(],"deltas":[)" + list + "]}";
    REQUIRE(reply.size() > 2048);
    sim.jsonApi().setReply("get_oneaxis_correction", reply);
    CHECK(c.client->read_one_axis_correction("X", current_ticket(*c.client)) ==
          OneAxis{points, points, true});
    // A byte a millisecond: the whole reply takes longer than the link's
    // 1000 ms input time-out, which bounds the wait for each byte, not for
    // the line.
    sim.jsonApi().changeFaults([](sim::Faults& f) { f.bytewise = true; });
    CHECK(c.client->read_one_axis_correction("X", current_ticket(*c.client)) ==
          OneAxis{points, points, true});
    sim.jsonApi().changeFaults([](sim::Faults& f) { f.bytewise = false; });

    // A reply of bound spaces followed by an object is longer than the bound, so reading it must
    // stop with the size error.
    const size_t bound = OneAxisCorrectionCsv::max_reply_bytes;
    sim.jsonApi().setReply("get_oneaxis_correction",
                           QByteArray(int(bound), ' ') + R"({"success":true})");
    CHECK_THROWS_WITH_AS(c.client->read_one_axis_correction("X", current_ticket(*c.client)),
                         ("the table has more than 10000 rows (a JSON API reply longer than " +
                          std::to_string(bound) + " bytes)")
                             .c_str(),
                         std::runtime_error);
    // The over-long reply closes the link, so no rest of it can be read as the answer to a later
    // request.
    CHECK(sim.jsonApi().transcript().waitForClosed(0));

    // The next request dials a second link and gets its own reply there.
    sim.jsonApi().clearReplies();
    sim.jsonApi().setOneAxisTable(
        "X", QJsonObject{{"points", QJsonArray{7}}, {"deltas", QJsonArray{8}}});
    CHECK(c.client->read_one_axis_correction("X", current_ticket(*c.client)) ==
          OneAxis{{7}, {8}, true});
    CHECK(sim.jsonApi().transcript().connectionCount() == 2);
}

TEST_CASE("the largest one-axis table the panel takes goes out and comes back whole") {
    LockedConsole console;
    SimFixture sim(kModel);
    ScpiOnWorker c;
    open(c, sim);
    // Its size is the point, not the link's wait: under a sanitizer on a busy
    // machine the simulator takes longer than that to write it.
    ScpiClient::Waits waits = c.client->waits();
    waits.jsonByte = std::chrono::milliseconds(hangMs());
    c.client->setWaits(waits);
    // Numbers of 17 significant digits: the reply is some hundred kilobytes.
    std::vector<std::pair<double, double>> table;
    std::vector<double> points;
    std::vector<double> deltas;
    // max_rows rows, each with a fractional part of 17 significant digits. The exact equality on
    // the way back shows that no digits were lost in either direction.
    for (size_t i = 0; i < OneAxisCorrectionCsv::max_rows; ++i) {
        table.emplace_back(i + 0.12345678901234567, -(i + 0.98765432109876543) * 1e-3);
        points.push_back(table.back().first);
        deltas.push_back(table.back().second);
    }
    c.client->send_axis_correction_table("X", table, true, current_ticket(*c.client));
    // The set expects no answer, so the test waits until the simulator holds the table before
    // reading it back.
    REQUIRE(sim.jsonApi().transcript().waitFor(
        [&] { return !sim.jsonApi().oneAxisTable("X").isEmpty(); }));
    CHECK(c.client->read_one_axis_correction("X", current_ticket(*c.client)) ==
          OneAxis{points, deltas, true});
    CHECK(sim.jsonApi().transcript().connectionCount() == 1);
}

TEST_CASE("a multi-axis table of 300 x 300 nodes is read whole and written back") {
    LockedConsole console;
    SimFixture sim(kModel);
    ScpiOnWorker c;
    open(c, sim);
    // Its size is the point, not the link's wait: under a sanitizer on a busy
    // machine the simulator takes longer than that to write it.
    ScpiClient::Waits waits = c.client->waits();
    waits.jsonByte = std::chrono::milliseconds(hangMs());
    c.client->setWaits(waits);
    // 300 coordinates per axis and 90000 elements of two numbers each.
    const int side = 300;
    QJsonArray coords;
    std::vector<double> grid;
    for (int i = 0; i < side; ++i) {
        coords.append(i * 0.5 + 0.123456789012345);
        grid.push_back(i * 0.5 + 0.123456789012345);
    }
    QJsonArray storage;
    std::vector<std::vector<double>> elements;
    for (int i = 0; i < side * side; ++i) {
        elements.push_back({i * 1.0000000000000002e-5, -i * 3.3333333333333335e-6});
        storage.append(QJsonArray{elements.back()[0], elements.back()[1]});
    }
    const QJsonObject table{
        {"enable", true},
        {"grid", QJsonArray{coords, coords}},
        {"deltas", QJsonObject{{"shape", QJsonArray{side, side}}, {"storage", storage}}}};
    // The reply line is made once, beforehand: under the sanitizers the
    // simulator's writing it for the request would take longer than the
    // link's wait for a first byte.
    sim.jsonApi().setReply("get_multiaxes_correction",
                           QJsonDocument(QJsonObject{{"success", true}, {"result", table}})
                               .toJson(QJsonDocument::Compact));

    const vyrn::vtree result =
        c.client->read_multiple_axis_correction_table("XY", 2, current_ticket(*c.client));
    DownloadedTable read;
    // read_download returns an empty text on success and fills read with the grid and the deltas.
    REQUIRE(CorrectionTensorModel::read_download(result, 2, &read) == "");
    CHECK(read.grid == std::vector<std::vector<double>>{grid, grid});
    REQUIRE(read.deltas.storage().size() == elements.size());
    CHECK(read.deltas.storage()[elements.size() - 1] == elements.back());

    // The stored table is cleared first, so the wait below ends only when the write-back has
    // arrived. The table must then equal the one that was read.
    sim.jsonApi().setMultiAxisTable("XY", QJsonObject());
    c.client->set_multiple_axis_correction_table("XY", true, read.grid, read.deltas,
                                                 current_ticket(*c.client));
    REQUIRE(sim.jsonApi().transcript().waitFor(
        [&] { return !sim.jsonApi().multiAxisTable("XY").isEmpty(); }));
    CHECK(sim.jsonApi().multiAxisTable("XY") == table);
}

TEST_CASE("a silent server: the time-out is an error, not an empty table, and the next request "
          "works and never takes the late reply") {
    LockedConsole console;
    SimFixture sim(kModel);
    ScpiOnWorker c;
    open(c, sim);
    sim.jsonApi().setOneAxisTable(
        "X", QJsonObject{{"points", QJsonArray{1}}, {"deltas", QJsonArray{1}}});
    sim.jsonApi().setOneAxisTable(
        "Y", QJsonObject{{"points", QJsonArray{2}}, {"deltas", QJsonArray{2}}});

    // A delay of 2500 ms is longer than the 1000 ms wait for a reply, so the read fails with a
    // time-out instead of returning an empty table.
    sim.jsonApi().changeFaults([](sim::Faults& f) { f.replyDelayMs = 2500; });
    CHECK_THROWS_WITH_AS(c.client->read_one_axis_correction("X", current_ticket(*c.client)),
                         "no reply within 1000 ms", std::runtime_error);
    CHECK(console.count("timeout\r\n") == 1);
    CHECK(sim.jsonApi().transcript().waitForClosed(0));
    sim.jsonApi().changeFaults([](sim::Faults& f) { f.replyDelayMs = 0; });
    // The late reply to X can no longer reach the client: the server saw the
    // old link closed, and a delayed reply goes out only on its own link. Y
    // must be asked on a new link (a client still reading the old one would
    // take X's reply for Y's).

    CHECK(c.client->read_one_axis_correction("Y", current_ticket(*c.client)) ==
          OneAxis{{2}, {2}, true});
    // A group the simulator does not hold gives nil without an error.
    CHECK(c.client->read_multiple_axis_correction_table("none", 2, current_ticket(*c.client))
              .is_nil());
    // One link for the request that timed out, and a second one dialled for the requests after it.
    CHECK(sim.jsonApi().transcript().connectionCount() == 2);
}

TEST_CASE("a link the server closed is an error, not an empty table, and the next request dials "
          "again") {
    LockedConsole console;
    SimFixture sim(kModel);
    ScpiOnWorker c;
    open(c, sim);
    sim.jsonApi().setOneAxisTable(
        "X", QJsonObject{{"points", QJsonArray{3}}, {"deltas", QJsonArray{4}}});

    // The simulator closes the link during its reply to any request matching "get_multiaxes".
    sim.jsonApi().changeFaults([](sim::Faults& f) { f.closeMidReply.setPattern("get_multiaxes"); });
    CHECK_THROWS_WITH_AS(
        c.client->read_multiple_axis_correction_table("XY", 2, current_ticket(*c.client)),
        "the link closed before the reply was whole", std::runtime_error);
    CHECK(console.count("closed\r\n") == 1);
    // Assigning an empty expression switches the fault off for the next request.
    sim.jsonApi().changeFaults([](sim::Faults& f) { f.closeMidReply = QRegularExpression(); });

    CHECK(c.client->read_one_axis_correction("X", current_ticket(*c.client)) ==
          OneAxis{{3}, {4}, true});
    CHECK(sim.jsonApi().transcript().connectionCount() == 2);
}

TEST_CASE("a request while the link is not open fails with the write error") {
    LockedConsole console;
    SUBCASE("a client never connected") {
        // A client that never connected has no JSON API link, so both reading and sending fail
        // when writing.
        ScpiClient client;
        CHECK_THROWS_AS(client.read_one_axis_correction("X", current_ticket(client)),
                        vyrn::inet::tcp_write_error);
        CHECK_THROWS_AS(
            client.send_axis_correction_table("X", {{1, 2}}, true, current_ticket(client)),
            vyrn::inet::tcp_write_error);
    }
    SUBCASE("a server too old for the JSON API: the link is never dialled") {
        // API 4-99 is below the 5.16 that opens the JSON API link, so connecting succeeds but
        // never dials it.
        SimFixture sim(R"({"idn": "Kestrum,sim,1,4-99", "devices": [], "axes": []})");
        ScpiOnWorker c;
        c.open(sim.commandPort(), sim.notificationPort(), sim.jsonApiPort());
        REQUIRE(c.client->isConnected());
        CHECK_THROWS_AS(
            c.client->read_multiple_axis_correction_table("XY", 2, current_ticket(*c.client)),
            vyrn::inet::tcp_write_error);
        CHECK(sim.jsonApi().transcript().connectionCount() == 0);
    }
    SUBCASE("after the server link was lost") {
        // The JSON API link goes with the session: nothing is written into
        // it any more, as no command is written after a loss.
        SimFixture sim(kModel);
        ScpiOnWorker c;
        open(c, sim);
        // Dropping the command link ends the session. The JSON API link then closes too, having
        // received no line.
        sim.command().dropConnections();
        REQUIRE(c.ev.waitFor("lost"));
        CHECK_THROWS_AS(
            c.client->send_axis_correction_table("X", {{1, 2}}, true, current_ticket(*c.client)),
            vyrn::inet::tcp_write_error);
        CHECK(sim.jsonApi().transcript().waitForClosed(0));
        CHECK(sim.jsonApi().transcript().lines(0).isEmpty());
        CHECK(sim.jsonApi().transcript().connectionCount() == 1);
    }
    SUBCASE("after the client is closed") {
        SimFixture sim(kModel);
        ScpiOnWorker c;
        open(c, sim);
        // After close, sending fails. The single connection made by the connect received no line.
        c.close();
        CHECK_THROWS_AS(
            c.client->send_axis_correction_table("X", {{1, 2}}, true, current_ticket(*c.client)),
            vyrn::inet::tcp_write_error);
        // Dialled by the connect, whenever the simulator takes it.
        CHECK(sim.jsonApi().transcript().waitForConnections(1));
        CHECK(sim.jsonApi().transcript().connectionCount() == 1);
        CHECK(sim.jsonApi().transcript().lines(0).isEmpty());
    }
}

TEST_CASE("texts the JSON writer refuses raise its error and send nothing") {
    LockedConsole console;
    SimFixture sim(kModel);
    ScpiOnWorker c;
    open(c, sim);
    ScpiClient& client = *c.client;
    // Each request below holds something the JSON writer refuses: a double quote, a line feed, a
    // control byte, or NaN. Each one throws before anything is written.
    const double nan = std::numeric_limits<double>::quiet_NaN();

    CHECK_THROWS_AS(client.read_one_axis_correction("X\"Y", current_ticket(client)),
                    std::runtime_error);
    CHECK_THROWS_AS(
        client.send_axis_correction_table("X\nY", {{1, 2}}, true, current_ticket(client)),
        std::runtime_error);
    // The length 2 is given explicitly so that the string holds exactly 'X' and the control byte.
    CHECK_THROWS_AS(client.read_multiple_axis_correction_table(std::string("X\x01", 2), 2,
                                                               current_ticket(client)),
                    std::runtime_error);
    CHECK_THROWS_AS(
        client.send_axis_correction_table("X", {{1, nan}}, true, current_ticket(client)),
        std::runtime_error);
    CHECK_THROWS_AS(
        client.set_multiple_axis_correction_table(
            "G\"", true, {{1}}, quelt::tensor<std::vector<double>>({0}), current_ticket(client)),
        std::runtime_error);

    // The link is still in step: the next request gets its own reply.
    sim.jsonApi().setOneAxisTable(
        "X", QJsonObject{{"points", QJsonArray{5}}, {"deltas", QJsonArray{6}}});
    CHECK(client.read_one_axis_correction("X", current_ticket(client)) == OneAxis{{5}, {6}, true});
    const auto lines = sim.jsonApi().transcript().lines(0);
    // Of all the requests in this test, only the last one's line reached the simulator, and only
    // one send was logged.
    CHECK(lines.size() == 1);
    CHECK(console.count("JsonApi send: ") == 1);
}
