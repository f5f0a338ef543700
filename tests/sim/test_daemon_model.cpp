/*
 * Checks that DaemonModel::fromJson reads a model file's daemon section into apps, logs,
 * configuration, startup text and API version, and fills defaults for absent keys. Wrong-typed
 * values are refused with the key named in the error, and SimModel::loadJson then refuses the
 * whole file and keeps its previous state. storeAppsList resizes and renames the applications from
 * a JSON list but stores a list that does not parse as raw text.
 */
#include <doctest/doctest.h>

#include "sim/SimModel.h"
#include "sim/daemon_model.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <string>

using namespace sim;

namespace {

// The parse must succeed here, so any refusal a test sees comes from DaemonModel::fromJson and not
// from the JSON parser.
std::optional<DaemonModel> read(const char* json, QString* error = nullptr) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    REQUIRE(pe.error == QJsonParseError::NoError);
    return DaemonModel::fromJson(doc.object(), error);
}

} // namespace

TEST_CASE("daemon model reads its section of a model file") {
    const std::optional<DaemonModel> m = read(R"({
        "applications": [
            {"name": "motion", "running": true, "last_run_ok": false, "error": -2,
             "pid": 812, "uptime": 90061,
             "linked": [{"editable": true, "name": "a.conf", "path": "/etc/a.conf",
                         "text": ["x = 1", "y = 2"]}]},
            {"name": "idle"}
        ],
        "manager_error": 4,
        "configuration": {"devices": []},
        "logs": [{"path": "/var/log/a.log", "text": "one line"}],
        "startup": ["first", "second"],
        "api_version": 99
    })");
    REQUIRE(m);
    REQUIRE(m->apps.size() == 2);
    const DaemonApp& a = m->apps[0];
    CHECK(a.name == "motion");
    CHECK(a.running);
    CHECK_FALSE(a.lastRunOk);
    CHECK(a.error == -2);
    CHECK(a.pid == 812);
    CHECK(a.uptime == 90061);
    REQUIRE(a.linked.size() == 1);
    // Each entry of the "text" array is followed by a newline, the last one too: ["x = 1", "y =
    // 2"] becomes "x = 1\ny = 2\n".
    CHECK(a.linked[0].text == "x = 1\ny = 2\n");
    // An application given only a name is not running and has no linked files.
    CHECK_FALSE(m->apps[1].running);
    CHECK(m->apps[1].linked.isEmpty());
    CHECK(m->managerError == 4);
    REQUIRE(m->config);
    // The configuration is kept as JSON bytes, which parse back to an object that still has its
    // "devices" key.
    CHECK(QJsonDocument::fromJson(*m->config).object().contains("devices"));
    CHECK(m->logs.value(0).content == "one line");
    CHECK(m->startupText == "first\nsecond\n");
    CHECK(m->apiVersion == "99");
    // No list given: it is built from the names.
    CHECK(m->appsList() == R"({"apps":[{"name":"motion"},{"name":"idle"}]})");

    // An empty object is accepted; there is then no configuration, and the API version falls back
    // to "120".
    const std::optional<DaemonModel> empty = read("{}");
    REQUIRE(empty);
    CHECK_FALSE(empty->config);
    CHECK(empty->apiVersion == "120");
}

TEST_CASE("daemon model refuses values of the wrong type, naming the key") {
    struct Row {
        const char* json;
        const char* key;
    };
    const Row rows[] = {
        {R"({"applications": {}})", "applications"},
        {R"({"applications": [{"running": "yes"}]})", "running"},
        {R"({"applications": [{"pid": "12"}]})", "pid"},
        {R"({"logs": [{"text": 5}]})", "text"},
        {R"({"configuration": 3})", "configuration"},
        {R"({"startup": [1]})", "startup"},
    };
    // Each row must fail, and the error text must contain the key whose value had the wrong type.
    for (const Row& row : rows) {
        CAPTURE(std::string(row.json));
        QString error;
        CHECK_FALSE(read(row.json, &error));
        CHECK(error.contains(row.key));
    }

    // The whole model file is refused with it, and kept as it was.
    SimModel model;
    model.loadDefault();
    QString error;
    // The daemon section's error is passed up with the "model: daemon:" prefix.
    CHECK_FALSE(model.loadJson(R"({"idn": "x", "daemon": {"logs": 1}})", &error));
    CHECK(error.startsWith("model: daemon:"));
    CHECK_FALSE(model.loadJson(R"({"daemon": []})", &error));
    // The refused file's "idn" was not applied.
    CHECK(model.idn() != "x");
    CHECK_FALSE(model.daemon().snapshot().apps.isEmpty()); // the built-in default's
}

TEST_CASE("daemon model: a stored application list renames the applications") {
    DaemonModel m;
    m.apps.resize(1);
    m.apps[0].running = true;
    // The list names two applications for one entry: the existing entry stays and a second entry
    // named "b" is added.
    m.storeAppsList(R"({"apps": [{"name": "a"}, {"name": "b"}]})");
    REQUIRE(m.apps.size() == 2);
    CHECK(m.apps[0].running); // the kept entry keeps its state
    CHECK(m.apps[1].name == "b");
    // A list that does not parse is stored as it came and renames nothing.
    m.storeAppsList("{apps: broken");
    // appsList returns the unparsable text exactly as it was stored.
    CHECK(m.appsList() == "{apps: broken");
    CHECK(m.apps.size() == 2);
}
