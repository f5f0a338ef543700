/*
 * Checks that UdpDeviceSim::parseAnswers turns a JSON list into answers and rejects malformed
 * input. A "device" object becomes compact JSON text, "text" is kept as written, and a missing
 * "from" means localhost. Each bad input must fail with a message and leave the list from the
 * earlier parse untouched.
 */
#include <doctest/doctest.h>

#include "sim/UdpDeviceSim.h"

#include <string>

TEST_CASE("simulated UDP devices read their answers file") {
    QList<sim::UdpAnswer> answers;
    QString error;
    REQUIRE(sim::UdpDeviceSim::parseAnswers(R"([
        {"device": {"mac": "m1", "method": "dhcp"}},
        {"text": "not json", "from": "127.0.0.2"}
    ])",
                                            &answers, &error));
    REQUIRE(answers.size() == 2);
    CHECK(answers[0].text == QByteArray(R"({"mac":"m1","method":"dhcp"})"));
    CHECK(answers[0].from == QHostAddress(QHostAddress::LocalHost));
    CHECK(answers[1].text == QByteArray("not json"));
    CHECK(answers[1].from == QHostAddress("127.0.0.2"));

    struct Row {
        const char* json;
        const char* error;
    };
    // An empty expected message, as for the cut-off "[1,", accepts any non-empty error text.
    for (const Row& row :
         {Row{"{}", "the answers are not a list"}, Row{"[1,", ""},
          Row{R"([{"device": "m1"}])", R"(answer 1 has neither "device" nor "text")"},
          Row{R"([{"text": "a", "from": "host.example"}])",
              R"(answer 1: "from" is no IPv4 address)"}}) {
        CAPTURE(row.json);
        error.clear();
        CHECK_FALSE(sim::UdpDeviceSim::parseAnswers(row.json, &answers, &error));
        CHECK_FALSE(error.isEmpty());
        if (*row.error)
            CHECK(error.toStdString() == row.error);
        // Two is the count from the successful parse above, so a failed parse neither clears nor
        // appends.
        CHECK(answers.size() == 2); // left as it was
    }
}
