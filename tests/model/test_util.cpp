/*
 * Checks small model helpers: a scoped signal blocker, the IPv4 text check, the padded and plain
 * address forms for both std::string and QString, posting calls to the GUI thread, and the
 * translator's start-up dictionary. The dispatch case needs a QCoreApplication whose thread runs
 * the tests, and it drains the posted events itself with processEvents. The dictionary case
 * changes the translator singleton's language and sets it back when it ends.
 */
#include <doctest/doctest.h>

#include "model/RaiiSignalBlocker.h"
#include "model/translate.h"
#include "model/util.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <string>
#include <thread>
#include <vector>

#include <vyrn/translator.h>

// Each blocker keeps the blocked state it found and restores that state when destroyed, so nested
// blockers, and a blocker over an object already blocked, both end as they began.
TEST_CASE("signal blocker restores the previous state") {
    QObject obj;
    int fired = 0;
    QObject::connect(&obj, &QObject::objectNameChanged, [&] { ++fired; });

    {
        RaiiSignalBlocker outer(&obj);
        CHECK(obj.signalsBlocked());
        obj.setObjectName("a");
        {
            RaiiSignalBlocker inner(&obj);
            CHECK(obj.signalsBlocked());
        }
        CHECK(obj.signalsBlocked()); // the inner one restores "blocked"
    }
    CHECK_FALSE(obj.signalsBlocked());
    // The name change made while blocked fired nothing; the change after release fires once.
    CHECK(fired == 0);
    obj.setObjectName("b");
    CHECK(fired == 1);

    obj.blockSignals(true);
    { RaiiSignalBlocker b(&obj); }
    // Signals were blocked before this blocker existed, so its end leaves them blocked.
    CHECK(obj.signalsBlocked());
}

TEST_CASE("address check") {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"192.168.1.10", true},       {"0.0.0.0", true},
        {"255.255.255.255", true},    {"256.1.1.1", false},
        {"-1.2.3.4", false},          {"1.2.3", false},
        {"1.2.3.4.5", false},         {"1..2.3.4", true},
        {".1.2.3.4", true},           {"1.2.3.4.", true},
        {"001.002.003.004", true},    {"1a.2.3.4", true},
        {"+7.2.3.4", true},           {" 9.2.3.4", true},
        {"a.b.c.d", false},           {"", false},
        {"99999999999.1.1.1", false}, {"1.2.3.x4", false},
    };
    // The rows fix check_ipaddress's answer for each text, including ones with empty fields, signs
    // or blanks, so any change in how fields are parsed shows up here.
    for (const Case& c : cases) {
        CAPTURE(std::string(c.text));
        CHECK(check_ipaddress(c.text) == c.ok);
    }
}

TEST_CASE("padded and plain address forms") {
    struct Case {
        const char* text;
        const char* padded;
        const char* plain;
    };
    // zerify_ipaddress pads each field to three digits and returns unreadable text unchanged, such
    // as letters or 99999999999. plain_ipaddress strips leading zeros, so 010.008 becomes 10.8,
    // and it gives an empty string for any text that is not a four-field address; 10.1 therefore
    // pads to 010.001 but has no plain form.
    const Case cases[] = {
        {"192.168.1.10", "192.168.001.010", "192.168.1.10"},
        {"0.0.0.0", "000.000.000.000", "0.0.0.0"},
        {"192.168.001.010", "192.168.001.010", "192.168.1.10"},
        {"127.000.000.001", "127.000.000.001", "127.0.0.1"},
        {"010.008.1.255", "010.008.001.255", "10.8.1.255"},
        {"10.1", "010.001", ""},
        {"", "", ""},
        {"a.b.c.d", "a.b.c.d", ""},
        {"localhost", "localhost", ""},
        {"1.2.3.99999999999", "1.2.3.99999999999", ""},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.text));
        CHECK(zerify_ipaddress(std::string(c.text)) == c.padded);
        CHECK(zerify_ipaddress(QString(c.text)) == QString(c.padded));
        CHECK(plain_ipaddress(std::string(c.text)) == c.plain);
        CHECK(plain_ipaddress(QString(c.text)) == QString(c.plain));
    }
}

TEST_CASE("dispatched calls run on the GUI thread in the order posted") {
    const QThread* gui = QCoreApplication::instance()->thread();
    REQUIRE(QThread::currentThread() == gui);

    std::vector<int> order;
    bool wrongThread = false;
    bool ranInside = false;
    bool inside = true;
    // Posted from the GUI thread itself, the call is queued instead of run inside
    // dispatchToMainThread, so order is still empty and ranInside stays false.
    dispatchToMainThread([&] {
        ranInside = inside;
        order.push_back(-1);
    });
    inside = false;
    CHECK(order.empty());

    constexpr int kCalls = 200;
    std::thread worker([&] {
        for (int i = 0; i < kCalls; ++i)
            dispatchToMainThread([&, i] {
                if (QThread::currentThread() != gui)
                    wrongThread = true;
                order.push_back(i);
            });
    });
    worker.join();
    // Events are drained in steps of up to 10 ms until all 201 calls have run. The cap of 10000
    // steps makes a lost call fail the REQUIRE instead of hanging the run.
    for (int spins = 0; order.size() < kCalls + 1 && spins < 10000; ++spins)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    REQUIRE(order.size() == kCalls + 1);
    CHECK_FALSE(ranInside);
    CHECK_FALSE(wrongThread);
    CHECK(order.front() == -1);
    for (int i = 0; i < kCalls; ++i)
        CHECK(order[i + 1] == i);
}

TEST_CASE("start-up dictionary") {
    init_translators();
    vyrn::Translator& tr = vyrn::Translator::instance();
    tr.setLanguage("ru");
    // Only the key spelled as it is in the dictionary is translated; any other text, the corrected
    // spelling included, comes back unchanged.
    CHECK(tr.translate("Archieve verification...") == "Верификация архива...");
    CHECK(tr.translate("Archive verification...") == "Archive verification...");
    CHECK(tr.translate("Invalid IP address") == "Invalid IP address");
    // A second call leaves the registered dictionary in place.
    init_translators();
    CHECK(tr.translate("Archieve verification...") == "Верификация архива...");
    // Sets the language back to empty so that ru does not carry into later cases that share the
    // singleton.
    tr.setLanguage("");
}
