/*
 * Exercises three quelt utilities with doctest: a list of callbacks called with one argument,
 * base64 and base64url encoding with lenient decoding, and the clock and delay functions. Each
 * case builds its inputs locally and compares the results with literal expectations. Table-driven
 * checks loop over rows and use CAPTURE so that a failure names its row.
 */
#include <doctest/doctest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <quelt/event/multiple_function.h>
#include <quelt/time/systime.h>
#include <quelt/util/base64.h>

TEST_CASE("callback list order, copies and exceptions") {
    using words = std::vector<std::string>;
    quelt::multiple_function<words> list;
    std::vector<std::string> log;

    list({"nothing"}); // empty list: nothing happens

    // The callback takes words by value, so each callback gets its own copy of the argument; the
    // later check that arg is still {"x"} relies on this.
    auto record = [&](words w) { log.push_back(w.at(0)); };
    list += record;
    list.add([&](words w) {
        log.push_back("second:" + w.at(0));
        w.at(0) = "changed"; // only this callback's copy
    });
    list += record; // duplicates are kept and called again

    words arg{"x"};
    list(arg);
    // The expected log follows insertion order: record, then the lambda added with add(), then
    // record again for the duplicate.
    CHECK(log == std::vector<std::string>{"x", "second:x", "x"});
    CHECK(arg == words{"x"});

    SUBCASE("a throwing callback ends the walk") {
        quelt::multiple_function<int> l;
        std::vector<int> calls;
        l += [&](int v) { calls.push_back(v); };
        l += [&](int) { throw std::runtime_error("stop"); };
        l += [&](int v) { calls.push_back(v * 10); };
        // The second callback throws, so the third never runs and calls holds only the 3 from the
        // first.
        CHECK_THROWS_WITH_AS(l(3), "stop", std::runtime_error);
        CHECK(calls == std::vector<int>{3});
        // The next call walks again from the start.
        CHECK_THROWS_AS(l.invoke(4), std::runtime_error);
        CHECK(calls == std::vector<int>{3, 4});
    }
}

TEST_CASE("base64 encoding") {
    struct Row {
        std::string in, out;
    };
    // Inputs of length 0 to 4 cover each tail of a 3-byte group: one leftover byte gives two "=",
    // two bytes give one "=", and a full group gives none. The last row checks that a NUL byte and
    // 0xFF pass through intact.
    const Row rows[] = {
        {"", ""},        {"a", "YQ=="},        {"ab", "YWI="},
        {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {std::string("\0\xff", 2), "AP8="},
    };
    for (const Row& r : rows) {
        CAPTURE(r.out);
        CHECK(quelt::base64_encode(r.in) == r.out);
        CHECK(quelt::base64_encode(reinterpret_cast<const uint8_t*>(r.in.data()), r.in.size()) ==
              r.out);
        CHECK(quelt::base64_decode(r.out) == r.in);
    }

    // 0xFB 0xFF splits into the sextets 111110, 111111 and 1111 padded to 111100, which are 62, 63
    // and 60. Standard base64 writes these as "+/8"; the url alphabet swaps in "-" and "_".
    const uint8_t fb[] = {0xFB, 0xFF};
    CHECK(quelt::base64_encode(fb, 2) == "+/8=");
    CHECK(quelt::base64url_encode(fb, 2) == "-_8=");
    CHECK(quelt::base64url_encode(std::string("\xFB\xFF", 2)) == "-_8=");
    CHECK(quelt::base64url_decode("-_8=") == std::string("\xFB\xFF", 2));

    // Every byte value survives a round trip.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    CHECK(quelt::base64_decode(quelt::base64_encode(all)) == all);
}

TEST_CASE("base64 decoding stops at a pad or a foreign byte") {
    struct Row {
        std::string in, out;
    };
    const Row rows[] = {
        {"YWJj\n", "abc"}, // a reply line with its line break
        {"YWJj\r\nYWJj", "abc"},
        {"YWI", "ab"}, // padding is optional
        {"YQ", "a"},
        {"Y", ""},         // a lone character gives nothing
        {"YQ==YWJj", "a"}, // the first "=" ends the text
        {" YWJj", ""},
        {"-YWJj", ""},
        {"_YWJj", ""},
        {"YW\x80Jj", "a"}, // a byte from 128 up
        {"YWJjYQ", "abca"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.in);
        CHECK(quelt::base64_decode(r.in) == r.out);
    }
}

TEST_CASE("clock readings agree") {
    // The readings are taken in the order ms, us, ns, so each finer value divided by 1000 is
    // expected to be at least the coarser reading taken before it.
    int64_t ms = quelt::millis();
    int64_t us = quelt::micros();
    int64_t ns = quelt::nanos();
    int64_t st = quelt::system_time();
    CHECK(ms > 1600000000000LL); // after 2020
    CHECK(us / 1000 >= ms);
    CHECK(ns / 1000 >= us);
    CHECK(st >= ms);
    // steady_clock is used so that a change to the system clock cannot affect the check on the
    // delay.
    auto before = std::chrono::steady_clock::now();
    quelt::delay(5);
    CHECK(std::chrono::steady_clock::now() - before >= std::chrono::milliseconds(5));
}
