/*
 * Checks the SSH library's callback bridge: a println report arrives with a newline added, and a
 * print report passes its exact byte count. set_percentage cuts values to a whole number within 0
 * to 100, with NaN as 0. Reports with no callback stored are dropped, and a running callback may
 * replace the stored one.
 */
#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sshclient/sshlib_callbacks.h"

#include "support/ssh_reports.h"

TEST_CASE("library reports reach the stored callbacks unchanged") {
    SshReports reports;
    sshclient::println_callback("Done");
    CHECK(reports.log() == "Done\n");

    reports.clear();
    // 1024 bytes ending in 'y' show that the full length and the last byte pass through.
    std::string chunk(1024, 'x');
    chunk[1023] = 'y';
    uint64_t seen_len = 0;
    std::string seen;
    // Replacing SshReports' print callback sends the chunk here only, which the empty log below
    // confirms.
    sshlib_set_print_callback([&](const char* s, uint64_t n) {
        seen_len = n;
        seen.assign(s, n);
    });
    sshclient::print_callback(chunk);
    CHECK(seen_len == 1024);
    CHECK(seen == chunk);
    // The second print callback replaced the first.
    CHECK(reports.log().empty());
}

TEST_CASE("progress is cut to a whole percentage on its way") {
    struct Row {
        float in;
        float out;
    };
    // The fraction is cut, not rounded: 99.9 gives 99 and 0.5 gives 0. Values are clamped, so -3
    // gives 0 and 250 gives 100, and NaN gives 0.
    const Row rows[] = {
        {81.92f, 81}, {40.96f, 40}, {99.9f, 99},
        {100, 100},   {0, 0},       {0.5f, 0},
        {-3, 0},      {250, 100},   {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    SshReports reports;
    for (const Row& r : rows)
        sshclient::set_percentage(r.in);
    const auto seen = reports.progress();
    REQUIRE(seen.size() == std::size(rows));
    for (size_t i = 0; i < seen.size(); ++i) {
        CAPTURE(rows[i].in);
        CHECK(seen[i] == rows[i].out);
    }
}

TEST_CASE("reports without a stored callback are dropped") {
    sshlib_set_print_callback(nullptr);
    sshlib_set_percentage_callback(nullptr);
    sshclient::println_callback("nobody listens");
    sshclient::set_percentage(50);
    // A null pointer with zero length only has to return.
    sshlib_print_callback(nullptr, 0);
}

TEST_CASE("a callback may store another callback while it runs") {
    std::vector<std::string> first, second;
    std::function<void(const char*, uint64_t)> replacement = [&](const char* s, uint64_t n) {
        second.emplace_back(s, n);
    };
    // The callback that runs is a copy: replacing the stored one from
    // inside neither deadlocks nor destroys the running one.
    sshlib_set_print_callback([&](const char* s, uint64_t n) {
        first.emplace_back(s, n);
        // After replacing itself, the running callback still pushes "still here", and "b" then
        // goes to the replacement.
        sshlib_set_print_callback(replacement);
        first.emplace_back("still here");
    });
    sshclient::print_callback("a");
    sshclient::print_callback("b");
    sshlib_set_print_callback(nullptr);
    CHECK(first == std::vector<std::string>{"a", "still here"});
    CHECK(second == std::vector<std::string>{"b"});
}
