// The snapshot document's exact form: keys in order, four spaces a level.
#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "link/snapshot_document.h"

TEST_CASE("the snapshot document: sorted keys, four spaces a level") {
    // The config keys are given as loglevel before axes, so the output order can only come from
    // sorting.
    const QJsonObject config{{"loglevel", 3}, {"axes", QJsonArray()}};
    // The keys are out of order at every depth: PA02 comes before PA01, and S lists type before
    // name and parameters before name. This way the expected text proves sorting throughout.
    const QJsonObject devpar = QJsonDocument::fromJson(R"({"devices": [
        {"name": "X1", "type": "mitsuservo_type_A",
         "params": {"name": "X1", "parameters": {"PA02": "0a0", "PA01": "1"}}},
        {"type": "sync", "name": "S", "params": {"parameters": {}, "name": "S"}}]})")
                                   .object();
    // The empty axes array and S's empty parameters still break their brackets onto two lines,
    // indented to their own level.
    CHECK(snapshotDocument(config, devpar) == R"({
    "config": {
        "axes": [
        ],
        "loglevel": 3
    },
    "devpar": {
        "devices": [
            {
                "name": "X1",
                "params": {
                    "name": "X1",
                    "parameters": {
                        "PA01": "1",
                        "PA02": "0a0"
                    }
                },
                "type": "mitsuservo_type_A"
            },
            {
                "name": "S",
                "params": {
                    "name": "S",
                    "parameters": {
                    }
                },
                "type": "sync"
            }
        ]
    }
}
)");
}
