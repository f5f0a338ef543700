// Numbers in replies and notification words: what reads as a number, what
// counts as "not a number", and independence of the process locale.
#include <doctest/doctest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "link/reply_numbers.h"

// leading_int accepts optional leading blanks and one sign, then reads digits up to the first
// other character: "12abc" gives 12, "1.7" gives 1, "0,2" gives 0. Text with no digits gives
// nullopt, and values past the int range give nullopt rather than an exception.
TEST_CASE("integers read as std::stoi reads them, without exceptions") {
    struct Row {
        const char* text;
        std::optional<int> value;
    };
    const Row rows[] = {
        {"0", 0},
        {"17", 17},
        {"  -3", -3},
        {"+4", 4},
        {"12abc", 12},
        {"1.7", 1},
        {"0,2", 0},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {" \t9", 9},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.text));
        CHECK(live::leading_int(r.text) == r.value);
    }
    // int_reply throws std::runtime_error whose text is the label, "not a number" and the quoted
    // reply.
    CHECK(live::int_reply("5 ok", "count") == 5);
    CHECK_THROWS_WITH_AS(live::int_reply("x5", "device count"),
                         "device count: not a number: \"x5\"", std::runtime_error);
}

TEST_CASE("reals: NaN, infinity and overflow are not numbers, and truncation goes toward zero") {
    struct Row {
        const char* text;
        std::optional<double> value;
    };
    // leading_real takes the longest leading number, hexadecimal included ("0x10" gives 16). NaN,
    // infinities and overflow past double all give nullopt.
    const Row rows[] = {
        {"123.9", 123.9},        {"-0.5", -0.5},
        {" 1e3", 1000.0},        {"2.5mm", 2.5},
        {"0x10", 16.0},          {"", std::nullopt},
        {"x", std::nullopt},     {"nan", std::nullopt},
        {"-inf", std::nullopt},  {"infinity", std::nullopt},
        {"1e400", std::nullopt}, {"-1e400", std::nullopt},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.text));
        CHECK(live::leading_real(r.text) == r.value);
    }
    // Underflow still counts as a number near zero; value_or(1.0) makes a nullopt fail this check.
    CHECK(live::leading_real("1e-400").value_or(1.0) == doctest::Approx(0.0));

    struct Trunc {
        std::optional<double> in;
        std::optional<int> asInt;
        std::optional<int64_t> asInt64;
    };
    // Truncation goes toward zero. -2147483648.9 becomes the int minimum, while -2147483649.0
    // leaves int but fits int64. 9.3e18 exceeds the int64 maximum of about 9.22e18, and -2^63
    // exactly is the int64 minimum.
    const Trunc cuts[] = {
        {123.9, 123, 123},
        {-123.9, -123, -123},
        {1.7, 1, 1},
        {2147483647.9, 2147483647, 2147483647},
        {2147483648.0, std::nullopt, 2147483648LL},
        {-2147483648.9, -2147483647 - 1, -2147483648LL},
        {-2147483649.0, std::nullopt, -2147483649LL},
        {9.3e18, std::nullopt, std::nullopt},
        {-9223372036854775808.0, std::nullopt, std::numeric_limits<int64_t>::min()},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Trunc& t : cuts) {
        CAPTURE(t.in.value_or(-1));
        CHECK(live::truncated_int(t.in) == t.asInt);
        CHECK(live::truncated_int64(t.in) == t.asInt64);
    }
    CHECK_THROWS_AS(live::real_reply("nan", "position"), std::runtime_error);
}

TEST_CASE("a decimal point reads the same under a locale with a decimal comma") {
    // setlocale may overwrite its returned string on later calls, so the name is copied before
    // switching. If neither comma locale is installed, the case ends with a message.
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    const std::string restore = saved ? saved : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.ISO-8859-1") &&
        !std::setlocale(LC_NUMERIC, "ru_RU.CP1251")) {
        MESSAGE("no locale with a decimal comma installed");
        return;
    }
    const std::optional<double> v = live::leading_real("123.9");
    // The process locale is restored right after the read, before anything is checked.
    std::setlocale(LC_NUMERIC, restore.c_str());
    CHECK(v == 123.9);
}
