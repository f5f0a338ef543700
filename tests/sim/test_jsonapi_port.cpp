/*
 * Tests the simulator's JSON API port: its conversion of loose request text into strict JSON, and
 * a session that writes correction tables and reads them back. Each request is one JSON object
 * ended by CR LF. Only requests with answer true produce a reply line, so a write followed by a
 * read yields exactly one line. The sections also cover the transcript's raw bytes, scripted
 * replies that override a table, and the tables the model starts with.
 */
#include "raw_client.h"
#include "support/sim_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

TEST_CASE("JSON API: nil and unescaped strings are made strict JSON") {
    struct Row {
        QByteArray in, out;
    };
    const Row rows[] = {
        {R"({"a":nil,"b":[nil,1]})", R"({"a":null,"b":[null,1]})"},
        {R"({"s":"nil","t":nilx})", R"({"s":"nil","t":nilx})"},
        {R"({"p":"C:\dir","q":"a	b"})", R"({"p":"C:\\dir","q":"a\u0009b"})"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.in.toStdString());
        CHECK(sim::JsonApiServer::toStrictJson(r.in) == r.out);
    }
}

TEST_CASE("JSON API: a written table is read back, and only requests with answer true get a line") {
    SimFixture sim;
    RawClient c(sim.jsonApiPort());
    // The axis name holds a raw backslash and deltas holds a nil, so the stored table depends on
    // the strict conversion; the nil reads back as null.
    const QByteArray write =
        R"({"cmd":"set_oneaxis_correction","answer":false,"points":[0,100],"deltas":[0.01,nil],"axis_name":"C:\X","enabled":true})";
    c.send(write + "\r\n");
    c.send(R"({"cmd":"get_oneaxis_correction","answer":true,"axis_name":"C:\X"})"
           "\r\n");

    // The first line to come is the read's reply: the write got none.
    const QByteArray reply = c.readLine();
    REQUIRE(reply.endsWith('\n'));
    CHECK(reply.count('\n') == 1);
    const QJsonObject o = QJsonDocument::fromJson(reply).object();
    CHECK(o.value("success").toBool());
    CHECK(o.value("points").toArray() == QJsonArray{0, 100});
    CHECK(o.value("deltas").toArray() == QJsonArray{0.01, QJsonValue::Null});
    CHECK(o.value("enabled").toBool());

    // The transcript keeps the raw request bytes.
    CHECK(sim.jsonApi().transcript().lines(0).first() == write);
    CHECK(sim.jsonApi().transcript().received(0).startsWith(write + "\r\n"));
    // In C++ source the name is written C:\\X, which is the C:\X sent on the wire, so the stored
    // table is found under the unescaped name.
    CHECK(sim.jsonApi().oneAxisTable("C:\\X").value("enabled").toBool());

    SUBCASE("unknown axis, and a scripted reply overriding the table") {
        c.send(R"({"cmd":"get_oneaxis_correction","answer":true,"axis_name":"Q"})"
               "\r\n");
        // An axis with no table gets only success false.
        CHECK(c.readLine() == "{\"success\":false}\n");
        // The scripted text goes out as given, with a line feed, even though it is not JSON, and
        // it takes precedence over the stored table.
        sim.jsonApi().setReply("get_oneaxis_correction", "not json at all");
        c.send(R"({"cmd":"get_oneaxis_correction","answer":true,"axis_name":"C:\X"})"
               "\r\n");
        CHECK(c.readLine() == "not json at all\n");
    }

    SUBCASE("the model's tables") {
        // The model provides axis X with points 0, 100 and 200, and group XY with deltas of shape
        // 2 by 2.
        c.send(R"({"cmd":"get_oneaxis_correction","answer":true,"axis_name":"X"})"
               "\r\n");
        CHECK(QJsonDocument::fromJson(c.readLine()).object().value("points").toArray() ==
              QJsonArray{0, 100, 200});
        c.send(R"({"cmd":"get_multiaxes_correction","answer":true,"group_name":"XY"})"
               "\r\n");
        const QJsonObject m = QJsonDocument::fromJson(c.readLine()).object();
        CHECK(m.value("result").toObject().value("deltas").toObject().value("shape").toArray() ==
              QJsonArray{2, 2});
    }

    SUBCASE("multi-axis table") {
        c.send(R"({"cmd":"get_multiaxes_correction","answer":true,"group_name":"G2"})"
               "\r\n");
        // G2 has no table until it is written.
        CHECK(c.readLine() == "{\"success\":false}\n");
        // Group tables use the key enable, not enabled, and deltas made of a shape plus nested
        // storage; the nil in storage reads back as null.
        c.send(
            R"({"cmd":"set_multiaxes_correction","answer":false,"group_name":"G2","enable":true,)"
            R"("deltas":{"shape":[1,2],"storage":[[0.5,1],nil]},"grid":[[0],[1,2]]})"
            "\r\n");
        c.send(R"({"cmd":"get_multiaxes_correction","answer":true,"group_name":"G2"})"
               "\r\n");
        const QJsonObject m = QJsonDocument::fromJson(c.readLine()).object();
        CHECK(m.value("success").toBool());
        const QJsonObject result = m.value("result").toObject();
        CHECK(result.value("enable").toBool());
        CHECK(result.value("grid").toArray() == QJsonArray{QJsonArray{0}, QJsonArray{1, 2}});
        CHECK(result.value("deltas").toObject().value("storage").toArray() ==
              QJsonArray{QJsonArray{0.5, 1}, QJsonValue::Null});
    }
}
