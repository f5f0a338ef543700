/*
 * Checks vyrn's JSON dialect in both directions. The reader cases fix exact error messages with
 * line and column, the loose forms the dialect accepts, number parsing measured against strtod,
 * texts that end early, and nesting limits. The writer cases fix compact and indented text byte
 * for byte, number text that reads back to the same double, and the refusal of strings and numbers
 * the dialect cannot carry. The last case checks that parse_streaming, which hands each element of
 * an "apps" list to a callback, gives the same tree or error as parse. Random inputs come from
 * fixed seeds, so each run repeats.
 */
#include <doctest/doctest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <vyrn/vtree/json.h>

using vyrn::vtree;
namespace json = vyrn::json;

namespace {

// The message of the error that parsing text throws, or "" when it parses.
std::string parse_error(const std::string& text) {
    // Only runtime_error is caught; any other exception leaves the function and fails the calling
    // case.
    try {
        json::parse(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

} // namespace

// Columns are 1-based positions on the line. In "[1 2]" the unexpected 2 is the fourth character
// and is reported at symbno 4, while a rejected word such as null is reported one past its end
// (5). Inside a list a comment after a value is refused, and a backslash does not escape a quote,
// so "a\" ends the string.
TEST_CASE("json reader: syntax errors name the character and its position") {
    struct row {
        const char* text;
        const char* message;
    };
    const row rows[] = {
        {"[1 2]", "json::parse_list: wait_, expect_2 lineno:1 symbno:4"},
        {"[1,]", "unexpected_symbol ] lineno:1 symbno:4"},
        {"{\"a\" 1}", "json:parse_dict_0 wait_: expect_1 lineno:1 symbno:6"},
        {"{\"a\":1 \"b\":2}", "json:parse_dict_1 wait_, expect_\" lineno:1 symbno:8"},
        {"null", "unexpected_mnemonic  lineno:1 symbno:5"},
        {"[1e5, -2.5, .5]", "unexpected_symbol . lineno:1 symbno:13"},
        {"{\"x\":\"a\\\"b\"}", "json:parse_dict_1 wait_, expect_b lineno:1 symbno:10"},
        {"[1/*c*/,2]", "json::parse_list: wait_, expect_/ lineno:1 symbno:3"},
        {"{1:2}", "json:parse_dict_0 wait_: expect_2 lineno:1 symbno:4"},
        // Lines are counted; the column restarts after each line feed.
        {"[1,\n  2,\n  x]", "unexpected_mnemonic  lineno:3 symbno:4"},
        {"[1,\n  2\n  x]", "json::parse_list: wait_, expect_x lineno:3 symbno:3"},
        {"// note\n[1 2]", "json::parse_list: wait_, expect_2 lineno:2 symbno:4"},
    };
    for (const auto& r : rows) {
        CAPTURE(r.text);
        CHECK(parse_error(r.text) == r.message);
    }
}

// what() stops at the NUL embedded in the message, so for an empty or blank text only the prefix
// "unexpected_symbol " is visible through it.
TEST_CASE("json reader: an empty text fails with the NUL character at line 1, column 1") {
    for (const char* text : {"", "   ", " // only a comment\n", "/* c */"}) {
        CAPTURE(text);
        try {
            json::parse(std::string(text));
            FAIL("parsed");
        } catch (const std::runtime_error& e) {
            CHECK(std::string(e.what()) == "unexpected_symbol ");
        }
    }
    // No text at all reads as an empty one.
    CHECK_THROWS_WITH_AS(json::parse(static_cast<const char*>(nullptr)), "unexpected_symbol ",
                         std::runtime_error);
    // The full message keeps the position after the NUL.
    try {
        json::parse(std::string());
    } catch (const std::runtime_error& e) {
        const std::string expected("unexpected_symbol \0 lineno:1 symbno:1", 36);
        CHECK(std::memcmp(e.what(), expected.data(), 18) == 0);
    }
}

TEST_CASE("json reader: the dialect's looser corners") {
    // A trailing comma is accepted, and a repeated key keeps its first value.
    SUBCASE("trailing comma and repeated keys in a dictionary") {
        auto t = json::parse("{\"a\":1,}");
        REQUIRE(t.is_dict());
        CHECK(t.as_dict().size() == 1);
        CHECK(t["a"].as_numer() == 1);

        auto d = json::parse("{\"a\":1,\"a\":2}");
        CHECK(d.as_dict().size() == 1);
        CHECK(d["a"].as_numer() == 1);
    }
    // A single-quoted string may hold double quotes and the other way round. A backslash has no
    // escape meaning, so "a\b" stays three characters, and a raw line feed is allowed inside a
    // string.
    SUBCASE("single quotes and comments") {
        auto t = json::parse("{'k':'v' /* c **/ }");
        CHECK(t.as_dict().size() == 1);
        CHECK(t["k"].as_string() == "v");
        auto q = json::parse("['say \"hi\"', \"it's\"]");
        CHECK(q[0].as_string() == "say \"hi\"");
        CHECK(q[1].as_string() == "it's");
        CHECK(json::parse("\"a\\b\"").as_string() == "a\\b");
        CHECK(json::parse("'two\nlines'").as_string() == "two\nlines");
    }
    SUBCASE("empty containers") {
        auto l = json::parse("[{},{}]");
        REQUIRE(l.as_list().size() == 2);
        CHECK(l[0].is_dict());
        CHECK(l[0].as_dict().empty());
        CHECK(l[1].as_dict().empty());

        auto d = json::parse("{\"a\":{},\"b\":1}");
        CHECK(d["a"].is_dict());
        CHECK(d["b"].as_numer() == 1);
    }
    // Text after a complete value is ignored, blanks inside a word are skipped ("tr ue" reads as
    // true), a number key followed by a blank reads as the empty key, and a leading slash that
    // starts no comment is skipped.
    SUBCASE("text after the value, words with blanks, non-string keys, a stray slash") {
        CHECK(json::parse("5 garbage").as_numer() == 5);
        auto w = json::parse("[tr ue]");
        REQUIRE(w.as_list().size() == 1);
        CHECK(w[0].is_bool());
        CHECK(w[0].as_bool());
        auto k = json::parse("{1 :2}");
        REQUIRE(k.as_dict().size() == 1);
        CHECK(k.as_dict().begin()->first == "");
        CHECK(k[""].as_numer() == 2);
        CHECK(json::parse("/2").as_numer() == 2);
        CHECK(json::parse("false").is_bool());
        CHECK_FALSE(json::parse("false").as_bool());
    }
    // Only a lower-case e, optionally followed by a minus, forms an exponent; E and + end the
    // number, and the parser then fails on them as unexpected characters in the list.
    SUBCASE("numbers") {
        CHECK(json::parse("-2.5").as_numer() == -2.5);
        CHECK(json::parse("1e5").as_numer() == 100000);
        CHECK(json::parse("25e-1").as_numer() == 2.5);
        // Longest valid prefix, 0 when there is none.
        CHECK(json::parse("1-2").as_numer() == 1);
        CHECK(json::parse("-").as_numer() == 0);
        // "E" and "+" end a number.
        CHECK(parse_error("[1E5]") == "json::parse_list: wait_, expect_E lineno:1 symbno:3");
        CHECK(parse_error("[1e+5]") == "json::parse_list: wait_, expect_+ lineno:1 symbno:4");
    }
    SUBCASE("the NUL-terminated form") {
        auto t = json::parse(static_cast<const char*>("{\"apps\":[{\"name\":\"a\"}]}"));
        CHECK(t["apps"][0]["name"].as_string() == "a");
    }
}

TEST_CASE("json reader: the daemon's application list") {
    auto t = json::parse(R"({"apps": [{"name": "motion"}, {"name": "logger", "active": true}]})");
    auto& apps = t["apps"].as_list();
    REQUIRE(apps.size() == 2);
    // Reading the absent "active" of the first app gives false.
    CHECK(apps[0]["name"].as_string() == "motion");
    CHECK(apps[1]["name"].as_string() == "logger");
    CHECK(apps[1]["active"].as_bool());
    CHECK_FALSE(apps[0]["active"].as_bool());
}

TEST_CASE("json reader: a text that ends early fails without reading past its end") {
    // Every prefix of this text, from empty up to one byte short, must throw, both as a
    // std::string and as a NUL-terminated copy.
    const std::string full =
        "{\"cmd\": 'get' /* c */, \"pts\": [1.5, -2, {\"x\": true}], // tail\n \"n\": 12}";
    REQUIRE(json::parse(full)["n"].as_numer() == 12);
    // Every cut of the text is parsed from its own heap copy, so ASan catches
    // a read past the end.
    for (size_t len = 0; len < full.size(); ++len) {
        CAPTURE(len);
        std::string cut = full.substr(0, len);
        CHECK_THROWS_AS(json::parse(cut), std::runtime_error);
        std::vector<char> raw(cut.begin(), cut.end());
        raw.push_back('\0');
        CHECK_THROWS_AS(json::parse(raw.data()), std::runtime_error);
    }
    // Only the start of the message is compared for each kind of unfinished construct: string,
    // comment, list, dict and word.
    CHECK(parse_error("[\"abc").rfind("json::parse_string: wait_\", expect_", 0) == 0);
    CHECK(parse_error("/* open").rfind("unexpected_symbol ", 0) == 0);
    CHECK(parse_error("[1,").rfind("unexpected_symbol ", 0) == 0);
    CHECK(parse_error("{\"a\":1").rfind("json:parse_dict_1 wait_, expect_", 0) == 0);
    CHECK(parse_error("[tru").rfind("unexpected_mnemonic ", 0) == 0);
}

// 31 characters is the longest number accepted, and 32 fails at column 32. A word of 45 letters is
// reported at column 46, and so is one of 46, so the column stops growing after 45 letters.
TEST_CASE("json reader: overlong numbers and words are errors") {
    CHECK(json::parse(std::string(31, '1')).as_numer() > 1e29);
    CHECK(parse_error(std::string(32, '1')) ==
          "json::parse_numer: number longer than 31 characters lineno:1 symbno:32");
    CHECK(parse_error("[" + std::string(200, '9') + "]").rfind("json::parse_numer", 0) == 0);
    CHECK(parse_error(std::string(45, 'a')) == "unexpected_mnemonic  lineno:1 symbno:46");
    CHECK(parse_error(std::string(46, 'a')) == "unexpected_mnemonic  lineno:1 symbno:46");
    CHECK(parse_error("[" + std::string(500, 'z') + "]").rfind("unexpected_mnemonic ", 0) == 0);
}

// A value that strtod turns into infinity becomes an error that quotes the number text; a value
// that underflows to zero is accepted as 0.
TEST_CASE("json reader: a number beyond the double's range is an error, not infinity") {
    CHECK(parse_error("1e309") == "json::parse_numer: number out of range 1e309 lineno:1 symbno:6");
    CHECK(parse_error("[1, -1e400]").rfind("json::parse_numer: number out of range -1e400", 0) ==
          0);
    // The largest double and an underflow to zero are numbers.
    CHECK(json::parse("1.7976931348623157e308").as_numer() > 1e308);
    CHECK(json::parse("1e-400").as_numer() == 0);
}

// Each text sits in a list, so the number ends at ] rather than at the end of input. strtod on the
// same characters gives the expected double, and the sign is compared too, so -0 must stay
// negative. 5000 further texts come from a fixed-seed 64-bit linear congruential generator: a
// digit or minus followed by up to 24 characters drawn from digits, minus, e and dot.
TEST_CASE("json reader: a number is the longest prefix that strtod takes of its characters") {
    std::vector<std::string> texts = {"1e",
                                      "1-2",
                                      "--1",
                                      "1.2.3",
                                      "-",
                                      "-.5",
                                      "1e-",
                                      "0.1e1",
                                      "1e-400",
                                      "00012",
                                      "-0",
                                      "5e-324",
                                      "1.",
                                      "1..5",
                                      "2.2250738585072011e-308",
                                      "9007199254740993",
                                      "0.30000000000000004",
                                      "1e-5-"};
    uint64_t x = 99;
    const char alphabet[] = "0123456789-e.";
    for (int i = 0; i < 5000; ++i) {
        std::string t(1, "0123456789-"[(x >> 40) % 11]);
        const size_t len = (x >> 20) % 25;
        for (size_t j = 0; j < len; ++j) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            t += alphabet[(x >> 33) % 13];
        }
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        CAPTURE(t);
        const double expected = std::strtod(t.c_str(), nullptr);
        if (std::isinf(expected)) {
            CHECK(parse_error("[" + t + "]").rfind("json::parse_numer: number out of range", 0) ==
                  0);
            continue;
        }
        // as_numer returns long double; it is narrowed to double before being compared with
        // strtod's result.
        const long double got = json::parse("[" + t + "]").unsafe_list_const()[0].as_numer();
        CHECK(static_cast<double>(got) == expected);
        CHECK(std::signbit(static_cast<double>(got)) == std::signbit(expected));
    }
}

// 100000 opening brackets or braces must fail with the nesting error instead of recursing that
// deep, while 100 levels are still accepted.
TEST_CASE("json reader: garbage never crashes") {
    // Deep nesting is refused instead of exhausting the stack.
    CHECK(parse_error(std::string(100000, '[')).find("nesting too deep") != std::string::npos);
    CHECK(parse_error(std::string(100000, '{')).find("nesting too deep") != std::string::npos);
    CHECK(parse_error(std::string(50000, '{') + "'k':[").find("nesting too deep") !=
          std::string::npos);
    CHECK(json::parse(std::string(100, '[') + std::string(100, ']')).is_list());

    // Random texts of up to 39 bytes, mixing JSON punctuation, letters from true and false,
    // control bytes and 0xFF, may only throw runtime_error.
    const std::string alphabet = "{}[]:,'\"/*-.e1aetruf \n\t\x01\x7f\xff";
    uint64_t x = 12345;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const size_t len = i % 40;
        for (size_t j = 0; j < len; ++j) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            text += alphabet[(x >> 33) % alphabet.size()];
        }
        try {
            json::parse(text);
        } catch (const std::runtime_error&) {
        } catch (const std::exception& e) {
            FAIL("unexpected exception " << e.what() << " for " << text);
        }
    }
}

// Keys come out in the order they were set, not sorted; an empty vtree is written as nil, and an
// empty list or dict as [] or {}.
TEST_CASE("json writer: compact form keeps insertion order") {
    vtree t;
    t["cmd"] = "get_oneaxis_correction";
    t["answer"] = true;
    t["axis_name"] = "X";
    CHECK(json::to_string(t, false) ==
          R"({"cmd":"get_oneaxis_correction","answer":true,"axis_name":"X"})");

    vtree v;
    v["n"] = 2;
    v["f"] = 0.1;
    v["l"][0] = 1;
    v["l"][1] = "s";
    v["l"][2] = vtree();
    v["e"] = vtree(vyrn::vtree_type::list);
    v["d"] = vtree(vyrn::vtree_type::dict);
    CHECK(json::to_string(v, false) == R"({"n":2,"f":0.1,"l":[1,"s",nil],"e":[],"d":{}})");
    CHECK(json::to_string(vtree(), false) == "nil");
    CHECK(json::to_string(vtree(false), false) == "false");
}

// The indented form is not uniform. Dictionary members end with LF, while a list spread over
// several lines ends each element with CRLF. A list of short strings stays on one line, and a list
// of dicts opens its first dict on the bracket's own line. The top-level text ends with CRLF.
TEST_CASE("json writer: the indented form, byte for byte") {
    vtree t;
    t["cmd"] = "get_oneaxis_correction";
    t["enabled"] = true;
    t["axes"][0] = "x";
    t["axes"][1] = "y";
    t["deltas"][0] = 0.001;
    t["deltas"][1] = 0.002;
    t["deltas"][2] = 0.0035;
    t["deltas"][3] = 0.004;
    t["points"][0]["x"] = 1;
    t["points"][0]["y"] = 2;
    t["points"][1]["x"] = 3;
    t["points"][1]["y"] = 4;

    const std::string expected = "{\n"
                                 "\t\"cmd\": \"get_oneaxis_correction\",\n"
                                 "\t\"enabled\": true,\n"
                                 "\t\"axes\": [\"x\",\"y\"],\n"
                                 "\t\"deltas\": [\r\n"
                                 "\t\t0.001,\r\n"
                                 "\t\t0.002,\r\n"
                                 "\t\t0.0035,\r\n"
                                 "\t\t0.004\r\n"
                                 "\t],\n"
                                 "\t\"points\": [{\n"
                                 "\t\t\t\"x\": 1,\n"
                                 "\t\t\t\"y\": 2\n"
                                 "\t\t}, {\n"
                                 "\t\t\t\"x\": 3,\n"
                                 "\t\t\t\"y\": 4\n"
                                 "\t\t}]\n"
                                 "}\r\n";
    CHECK(json::to_string(t, true) == expected);

    // The indented text reads back to the same compact text.
    CHECK(json::to_string(json::parse(expected), false) == json::to_string(t, false));

    // Empty containers at the top level still get a line break inside them, while nested empty
    // ones are written as [] and {}.
    CHECK(json::to_string(vtree(vyrn::vtree_type::list), true) == "[\r\n]\r\n");
    CHECK(json::to_string(vtree(vyrn::vtree_type::dict), true) == "{\n}\r\n");
    vtree e;
    e["l"] = vtree(vyrn::vtree_type::list);
    e["d"] = vtree(vyrn::vtree_type::dict);
    CHECK(json::to_string(e, true) == "{\n\t\"l\": [],\n\t\"d\": {}\n}\r\n");
    CHECK(json::to_string(vtree("s"), true) == "\"s\"\r\n");

    // A long element of a plain list is itself indented one level deeper.
    vtree n;
    n[0] = "short";
    n[1][0] = "a-rather-long-string";
    CHECK(json::to_string(n, true) ==
          "[\r\n\t\"short\",\r\n\t[\r\n\t\t\"a-rather-long-string\"\r\n\t]\r\n]\r\n");
}

// Each value gets the shortest text that reads back exactly. Whole numbers have no point, 1e20 and
// 1e-05 take the exponent form without a plus sign, and 0.1 + 0.2 shows all 17 digits.
TEST_CASE("json writer: numbers") {
    struct row {
        double value;
        const char* text;
    };
    const row rows[] = {
        {2, "2"},
        {0.1, "0.1"},
        {0.0035, "0.0035"},
        {-2.5, "-2.5"},
        {100000, "100000"},
        {1e20, "1e20"},
        {1e-5, "1e-05"},
        {0, "0"},
        {4194304, "4194304"},
        {123456789, "123456789"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {-1e-300, "-1e-300"},
    };
    for (const auto& r : rows) {
        CAPTURE(r.text);
        CHECK(json::number_text(r.value) == r.text);
    }
    // The integer is converted to double first, so its text is the double's rounded value in
    // exponent form.
    CHECK(json::number_text(18446744073709551615ULL) == "1.8446744073709552e19");
}

TEST_CASE("json writer: every number written reads back as the same double") {
    std::vector<double> values = {0.1,      0.2,       1.0 / 3, 2.0 / 3,
                                  4194304,  4194304.5, 1e20,    1e-20,
                                  1e300,    -1e-300,   5e-324,  1.7976931348623157e308,
                                  123456.7, 1234567.0, 0.001,   9007199254740993.0,
                                  -0.0};
    uint64_t x = 7;
    for (int i = 0; i < 2000; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        double d;
        const uint64_t bits = x;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d))
            values.push_back(d);
    }
    for (double d : values) {
        vtree t;
        t[0] = d;
        const std::string text = json::to_string(t, false);
        CAPTURE(text);
        CHECK(text.find('+') == std::string::npos);
        const vtree back = json::parse(text);
        CHECK(static_cast<double>(back.unsafe_list_const()[0].unsafe_numer_const()) == d);
    }
}

// Under a locale with a decimal comma, writing 2.5, reading 0.25 and converting the string "12.5"
// must all still use a point. The locale is restored before the checks so the following cases run
// in the original one.
TEST_CASE("json writer and reader ignore the process locale") {
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    bool switched = false;
    for (const char* name : {"de_DE.UTF-8", "ru_RU.UTF-8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name)) {
            switched = true;
            break;
        }
    if (!switched)
        MESSAGE("no locale with a decimal comma installed; checking in the current one");
    vtree t;
    t["v"] = 2.5;
    const std::string text = json::to_string(t, false);
    const vtree back = json::parse("[0.25]");
    const long double from_string = vtree("12.5").as_numer();
    std::setlocale(LC_ALL, saved.c_str());
    CHECK(text == "{\"v\":2.5}");
    CHECK(back.unsafe_list_const()[0].unsafe_numer_const() == 0.25L);
    CHECK(from_string == 12.5L);
}

// The dialect has no escapes, so a double quote, LF, CR, tab, NUL or DEL in a value or a key makes
// the writer throw and name the byte in hex. The stream stays empty, without even the valid "ok"
// member.
TEST_CASE("json writer refuses strings the dialect cannot carry") {
    struct row {
        std::string text;
        const char* problem;
    };
    const row rows[] = {
        {"a\"b", "double quote"}, {"line\nbreak", "0x0A"},           {"cr\r", "0x0D"},
        {"tab\t", "0x09"},        {std::string("nul\0", 4), "0x00"}, {"del\x7f", "0x7F"},
    };
    for (const auto& r : rows) {
        CAPTURE(r.problem);
        vtree t;
        t["ok"] = "fine";
        t["bad"] = r.text;
        std::ostringstream out;
        try {
            json::print_to(t, out, false, 0);
            FAIL("written");
        } catch (const std::runtime_error& e) {
            CHECK(std::string(e.what()).find(r.problem) != std::string::npos);
        }
        // Nothing of the request was written.
        CHECK(out.str().empty());

        vtree k;
        k[r.text] = 1;
        CHECK_THROWS_AS(json::to_string(k, true), std::runtime_error);
    }
    // Single quotes and non-ASCII bytes are carried as they are.
    vtree ok;
    ok["s"] = "it's \xd0\x9e\xd0\xba";
    CHECK(json::parse(json::to_string(ok, false))["s"].as_string() == "it's \xd0\x9e\xd0\xba");
}

// Infinities and NaN are refused with a message naming the key that holds them, here the list
// "deltas", and again nothing reaches the stream.
TEST_CASE("json writer refuses infinity and NaN, naming the key") {
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        double value;
        const char* text;
    };
    const row rows[] = {{inf, "inf"}, {-inf, "-inf"}, {std::nan(""), "NaN"}};
    for (const auto& r : rows) {
        CAPTURE(r.text);
        vtree t;
        t["ok"] = 1;
        t["deltas"][0] = 0.5;
        t["deltas"][1] = r.value;
        std::ostringstream out;
        try {
            json::print_to(t, out, true, 0);
            FAIL("written");
        } catch (const std::runtime_error& e) {
            CHECK(std::string(e.what()) == std::string("json: the number ") + r.text +
                                               " under the key \"deltas\" cannot be written: "
                                               "no reader takes it");
        }
        CHECK(out.str().empty());
        vtree bare(r.value);
        CHECK_THROWS_AS(json::to_string(bare, false), std::runtime_error);
    }
}

// The callback receives the elements of the first "apps" member of a top-level dict, and the
// returned tree keeps an empty list there. Putting the elements back must give parse's compact
// text, or parse's error message. When that first member is not a list, as with "apps": 5, or the
// top level is a list, no element may reach the callback.
TEST_CASE("a streamed list reads as the whole tree, errors included") {
    // The streamed elements put back where the tree holds an empty list
    // must give the tree, or the same error, that parse gives.
    const char* const texts[] = {
        R"({"apps": [{"name": "a", "args": ["-v", 2]}, [1, [2]], 3], "x": 1})",
        R"({"x": {"apps": [1]}, 'apps': [2, 3,], "apps": [4]})", // the first member counts
        R"({"apps": 5, "apps": [1]})",
        R"({"apps": []})",
        R"([{"apps": [1]}])",
        "{ /* c */ \"apps\" : // c\n [1, 2] }",
        R"({"apps": [1, 2 3]})",
        R"({"apps": [1, {"name": "a"]})",
        R"({"apps": )",
        R"({"apps": [1, 2)",
        R"({5: [1], "apps": [2]})",
    };
    for (const char* text : texts) {
        CAPTURE(text);
        std::string whole, streamed;
        try {
            whole = json::to_string(json::parse(text), false);
        } catch (const std::runtime_error& e) {
            whole = std::string("error: ") + e.what();
        }
        std::vector<vtree> elements;
        try {
            vtree tree = json::parse_streaming(
                text, "apps", [&](vtree&& element) { elements.push_back(std::move(element)); });
            vtree* apps = nullptr;
            if (tree.is_dict()) {
                const auto it = tree.as_dict().find("apps");
                if (it != tree.as_dict().end() && it->second.is_list())
                    apps = &it->second;
            }
            if (apps) {
                CHECK(apps->unsafe_list_const().empty());
                for (vtree& element : elements)
                    apps->as_list().push_back(std::move(element));
            } else {
                CHECK(elements.empty());
            }
            streamed = json::to_string(tree, false);
        } catch (const std::runtime_error& e) {
            streamed = std::string("error: ") + e.what();
        }
        CHECK(streamed == whole);
    }
}
