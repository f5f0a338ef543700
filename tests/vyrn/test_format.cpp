/*
 * Checks vyrn's brace-placeholder formatting: the text format produces, the byte counts the fprint
 * family returns, the abort raised when a placeholder has no argument, and independence from the
 * process locale. Most cases are table rows built by the ROW macro, which keeps each call's source
 * text beside its result, so a failed CHECK names the call. Two local types show the two ways a
 * value can print itself: a print_to member that never sees the spec, and an fprint_to member that
 * receives it.
 */
#include <doctest/doctest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <vyrn/print.h>

#include "support/child_abort.h"
#include "support/console_capture.h"
#include "support/recording_ostream.h"

namespace {

// Prints through its own member and also converts to a number, as the value
// tree does: the member decides, and a placeholder's spec is ignored.
struct tree_like {
    // The conversion to int would let the value print as a number; the <tree> row shows that
    // print_to wins over it.
    operator int() const { return 7; }
    vyrn::write_result print_to(vyrn::ostream& os) const { return os.write("<tree>", 6); }
};

// Formats itself and sees the spec text.
struct spec_echo {
    // Wraps the spec in brackets so the table shows exactly which characters after the colon reach
    // the type: "{:>10u}" gives "[>10u]".
    vyrn::write_result fprint_to(vyrn::ostream& os, const vyrn::buffer& spec) const {
        std::string s = "[" + std::string(spec) + "]";
        return os.write(s.data(), s.size());
    }
};

// One table row: the call's source text, what it produced and what it should produce.
struct row {
    const char* call;
    std::string got;
    std::string want;
};

// #__VA_ARGS__ turns the argument list into text for CAPTURE, and the format call runs while the
// row is built, so every row's output exists before any CHECK runs.
#define ROW(want, ...)                                                                             \
    row {                                                                                          \
#__VA_ARGS__, vyrn::format(__VA_ARGS__), want                                              \
    }

// What fn wrote on standard error when it ended by SIGABRT; "<no abort>" otherwise.
std::string abort_message(const std::function<void()>& fn) {
    // Runs fn in a child process and returns what the child wrote on descriptor 2, so an abort
    // never reaches the test process.
    return output_of_aborting_child(fn, 2);
}

} // namespace

TEST_CASE("format: texts, arguments and exact output") {
    // Width counts bytes, not letters: the {:6} row pads these four bytes with only two blanks.
    const std::string cyrillic = "\xd0\x9f\xd1\x80"; // two letters, four bytes
    const std::vector<std::string> names{"x", "y"};
    const tree_like tree;

    // Automatic indices count every placeholder before them, explicit ones included. In "{1} {}"
    // the {} is the second placeholder and takes index 1 (b), and in "{0}{0}{}" it takes index 2
    // (c). A name also takes the next automatic index. In "{:05}", 0 is the fill under the default
    // left alignment, giving 42000. On an integer ".2" pads to two characters. Precision stops at
    // 14 decimals. A string_view length or an embedded NUL ends the text early.
    const row rows[] = {
        // protocol lines
        ROW("AXIS3:STAT?", "AXIS{}:STAT?", 3),
        ROW("127.0.0.1", "{}.{}.{}.{}", 127, 0, 0, 1),
        ROW("DEV2:MOVE:ABS 1.500000", "DEV{}:MOVE:ABS {}", 2, 1.5),
        ROW("1 two 3.000000 true", "{} {} {} {}", 1, "two", 3.0, true),
        // the alarm form: x means nothing to a text, 2 is the width, left, blank
        ROW("0x5 ", "0x{:x2}", std::string("5")),
        ROW("0x1f", "0x{:x2}", std::string("1f")),
        ROW("0x123", "0x{:x2}", std::string("123")),
        ROW("0x5 ", "0x{:x2}", 5),
        // braces
        ROW("{", "{{"),
        ROW("{}}", "{{}}"),
        ROW("a}b", "a}b"),
        ROW("}}", "}}"),
        ROW("a{b", "a{{b"),
        ROW("{5}", "{{{}}", 5),
        // positional and named
        ROW("b a", "{1} {0}", "a", "b"),
        ROW("b b", "{1} {}", "a", "b"),
        ROW("aac", "{0}{0}{}", "a", "b", "c"),
        ROW("a", "{name}", "a", "b"),
        ROW("a b", "{x1} {}", "a", "b"),
        // widths, fills, alignment (left is the default)
        ROW("   42", "{:>5}", 42),
        ROW("42   ", "{:5}", 42),
        ROW("42   ", "{:<5}", 42),
        ROW("  ab  ", "{:^6}", "ab"),
        ROW("  ab ", "{:^5}", "ab"),
        ROW("  true ", "{:^7}", true),
        ROW("42000", "{:05}", 42),
        ROW("00042", "{:>05}", 42),
        ROW("****42", "{:f*>6}", 42),
        ROW("xxx7", "{:fx>4}", 7),
        ROW("-5 ", "{:3}", -5),
        ROW("toolong", "{:3}", "toolong"),
        ROW("\xd0\x9f\xd1\x80  ", "{:6}", cyrillic),
        // hexadecimal and case
        ROW("ff", "{:x}", 255),
        ROW("FF", "{:X}", 255),
        ROW("-1", "{:x}", -1),
        ROW("ffffffff", "{:x}", 4294967295u),
        ROW("  FF", "{:>4X}", static_cast<unsigned char>(255)),
        ROW("65", "{}", static_cast<unsigned char>(65)),
        ROW("ab", "{:X}", "ab"),
        ROW("ABC", "{:u}", "abc"),
        ROW("TRUE", "{:u}", true),
        ROW("abc", "{:l}", "ABC"),
        ROW("MIX**", "{:uf*5}", std::string("mIx")),
        // precision
        ROW("2.500000", "{}", 2.5),
        ROW("1.500000", "{}", 1.5f),
        ROW("3.14", "{:.2}", 3.14159),
        ROW("2", "{:.0}", 2.7),
        ROW("2", "{:.}", 2.5),
        ROW("1.00000000000000", "{:.20}", 1.0),
        ROW("1.00000000000000", "{:.200}", 1.0),
        ROW("   3.142", "{:>8.3}", 3.14159),
        ROW("7 ", "{:.2}", 7),
        // values whose spec is ignored
        ROW("{x,y}", "{:>10}", names),
        ROW("<tree>", "{:>10}", tree),
        ROW("[>10u]", "{:>10u}", spec_echo{}),
        // ends of the text
        ROW("abc", "abc{", 1),
        ROW("a  7", "a{:>3", 7),
        ROW("1-", std::string_view("{}-{}", 3), 1, 2),
        ROW("a", std::string("a\0{}", 4), 1),
        ROW("", ""),
    };
    // CAPTURE prints the row's call text only when its CHECK fails.
    for (const auto& r : rows) {
        CAPTURE(r.call);
        CHECK(r.got == r.want);
    }
}

// A width of 300 pads in full, and centring splits the 290 blanks into 145 on each side. The
// recording stream shows each write separately: the literal brackets, one write per fill byte,
// then each letter upper-cased on its own, six writes in all, with the result counting six bytes.
TEST_CASE("format: padding of large widths and write granularity") {
    const std::string ten = "0123456789";
    CHECK(vyrn::format("{:300}", ten) == ten + std::string(290, ' '));
    CHECK(vyrn::format("{:>300}", ten) == std::string(290, ' ') + ten);
    CHECK(vyrn::format("{:^300}", ten) == std::string(145, ' ') + ten + std::string(145, ' '));

    // Case is applied byte by byte and never to the fill.
    recording_ostream os;
    auto r = vyrn::fprint_to(os, "[{:f->4u}]", "ab");
    CHECK(r.value() == 6);
    CHECK(os.writes == std::vector<std::string>{"[", "-", "-", "A", "B", "]"});
}

// The console forms write through ConsoleCapture, the _to forms to any ostream. A literal with no
// arguments is copied as it is, braces included. fprintln adds CRLF and counts it: "a{}b" plus
// CRLF is 6 and "v=5" plus CRLF is 5. "start_id 12\n" counts 12.
TEST_CASE("fprint entry points, with and without arguments") {
    ConsoleCapture cap;

    auto r = vyrn::fprintln("a{}b");
    CHECK(cap.text == "a{}b\r\n");
    CHECK(r.value() == 6);

    cap.text.clear();
    r = vyrn::fprintln("v={}", 5);
    CHECK(cap.text == "v=5\r\n");
    CHECK(r.value() == 5);

    cap.text.clear();
    vyrn::fprint("{x}");
    vyrn::fprint("{}|", "y");
    CHECK(cap.text == "{x}y|");

    std::string s;
    vyrn::string_writer w(s);
    CHECK(vyrn::fprint_to(w, "start_id {}\n", 12).value() == 12);
    CHECK(vyrn::fprint_to(w, "api_version{}\n").value() == 14);
    CHECK(vyrn::fprintln_to(w, "end{").value() == 6);
    CHECK(s == "start_id 12\napi_version{}\nend{\r\n");

    // A format text that is not a literal passes through the language even
    // without arguments.
    CHECK(vyrn::format(std::string("a{{b")) == "a{b");
}

// Each call leaves a placeholder without an argument: an automatic index past the end, a name with
// no argument left, a runtime text ending in an open brace, or an explicit index beyond the
// arguments. 4294967296 also aborts and does not resolve to an index that exists. Every one ends
// with the same assertion line.
TEST_CASE("a placeholder without its argument stops the process with num < N") {
    const std::string expected = "Assertion failed: num < N\r\n";
    CHECK(abort_message([] { vyrn::format(std::string("x{}y")); }) == expected);
    CHECK(abort_message([] { vyrn::format(std::string("{name}")); }) == expected);
    CHECK(abort_message([] { vyrn::format(std::string("abc{")); }) == expected);
    CHECK(abort_message([] { vyrn::format("{2}", 1, 2); }) == expected);
    CHECK(abort_message([] { vyrn::format("{} {} {}", 1, 2); }) == expected);
    CHECK(abort_message([] { vyrn::format("{4294967296}", 1); }) == expected);
    // The guard does not fire for a complete call.
    CHECK(abort_message([] { vyrn::format("{1}", 1, 2); }) == "<no abort>");
}

TEST_CASE("case conversion ignores a single-byte process locale") {
    // Qt sets the process locale from the environment; under a single-byte
    // locale the C library's toupper would change Cyrillic bytes of a text.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    bool tried = false;
    // Each name that setlocale accepts is tested in turn; names that are not installed are
    // skipped.
    for (const char* name : {"ru_RU.CP1251", "ru_RU.cp1251", "de_DE.ISO-8859-1"}) {
        if (!std::setlocale(LC_ALL, name))
            continue;
        tried = true;
        CAPTURE(name);
        // Bytes above 0x7F must pass through unchanged while the ASCII letters change case.
        const std::string high = "\xe0\xe9\xff";
        CHECK(vyrn::format("{:u}", high + "ab") == high + "AB");
        CHECK(vyrn::format("{:l}", std::string("\xc0\xc9") + "AB") == "\xc0\xc9"
                                                                      "ab");
        CHECK(vyrn::format("{:X}", 255) == "FF");
    }
    // Restored before MESSAGE so the following cases run in the original locale.
    std::setlocale(LC_ALL, saved.c_str());
    if (!tried)
        MESSAGE("no single-byte locale installed; nothing to compare against");
}

// Each value is compared with snprintf's %f and %.2f. The rows straddle 2^63, the first magnitude
// a signed 64-bit integer cannot hold, and go up to the largest double, whose %f text is over 300
// characters long, which the 400-byte buffer holds.
TEST_CASE("format: doubles of every magnitude in the fixed form printf gives") {
    const double two63 = 9223372036854775808.0;
    struct Row {
        const char* name;
        double value;
    };
    const Row rows[] = {
        {"2^63", two63},
        {"-2^63", -two63},
        {"1e19", 1e19},
        {"1e300", 1e300},
        {"the largest double", std::numeric_limits<double>::max()},
        {"below 2^63", 9223372036854774784.0},
        {"an ordinary value", -2.5},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        char expected[400];
        std::snprintf(expected, sizeof expected, "%f", r.value);
        CHECK(vyrn::format("{}", r.value) == expected);
        std::snprintf(expected, sizeof expected, "%.2f", r.value);
        CHECK(vyrn::format("{:.2}", r.value) == expected);
    }
}
