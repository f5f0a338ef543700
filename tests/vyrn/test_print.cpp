/*
 * Tests the printing layer: print and println onto the program's default stream, the _to variants
 * onto any vyrn::ostream, the format-based fprintln forms, and helpers for fill, hex, binary,
 * pointer and dump output. recording_ostream keeps each write call as a separate string, so tests
 * can see how output is split into writes, and its fail_at makes one chosen write fail.
 * string_writer appends into a std::string and ConsoleCapture collects console text. Every call
 * returns a write_result holding a byte count or an error. Further cases cover user types with a
 * member print_to or a free vyrn_print, and whole lines from several threads on one pipe.
 */
#include <doctest/doctest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <map>
#include <thread>
#include <vector>

#include <unistd.h>

#include <vyrn/print.h>

#include "support/console_capture.h"
#include "support/console_pipe.h"
#include "support/recording_ostream.h"

namespace {

// A type with its own printer that also converts to a number: the member must
// decide how it prints (as the value tree does).
struct tree_like {
    int v = 7;
    // Although tree_like converts to int, the tests expect "<tree>" and never "7", so the member
    // printer must win over the numeric conversion.
    operator int() const { return v; }
    vyrn::write_result print_to(vyrn::ostream& os) const { return os.write("<tree>", 6); }
};

// Besides returning the text, this helper requires that no error occurred and that the reported
// byte count equals the bytes appended, so every use of it checks the count too.
template <typename... Args> std::string printed(const Args&... args) {
    std::string s;
    vyrn::string_writer w(s);
    auto r = vyrn::print_to(w, args...);
    REQUIRE_FALSE(r.is_error());
    CHECK(r.value() == s.size());
    return s;
}

} // namespace

namespace axis_ns {
// A type whose printer sits next to it, found through the stream finder.
struct position {
    int steps;
};
// Returns the number of bytes written, or 0 when the write fails.
int vyrn_print(vyrn::ostream& out, const position& p) {
    std::string s = "pos=" + std::to_string(p.steps);
    auto r = out.write(s.data(), s.size());
    return r.is_error() ? 0 : static_cast<int>(r.value());
}
} // namespace axis_ns

TEST_CASE("println writes values, single spaces and the line end, and counts bytes") {
    ConsoleCapture cap;

    // 27 bytes: 19 for "[DEBUG] Scpi query:", one separating space, 5 for "*IDN?" and 2 for
    // "\r\n".
    auto r = vyrn::println("[DEBUG] Scpi query:", std::string("*IDN?"));
    CHECK(cap.text == "[DEBUG] Scpi query: *IDN?\r\n");
    CHECK(r.value() == 27);

    cap.text.clear();
    CHECK(vyrn::println("abc", 5).value() == 7);
    CHECK(cap.text == "abc 5\r\n");

    cap.text.clear();
    // Doubles inside a vector take the same five-decimal form as scalar doubles.
    vyrn::println("vals", std::vector<double>{1, 2.5});
    CHECK(cap.text == "vals {1.00000,2.50000}\r\n");

    cap.text.clear();
    CHECK(vyrn::println().value() == 2);
    CHECK(cap.text == "\r\n");

    cap.text.clear();
    CHECK(vyrn::println("a", "b").value() == 5);
    CHECK(cap.text == "a b\r\n");

    cap.text.clear();
    // An empty string still gets its separator, so the line is " 5\r\n", 4 bytes.
    CHECK(vyrn::println("", 5).value() == 4);
    CHECK(cap.text == " 5\r\n");

    cap.text.clear();
    // print adds no line end: "x 1 true" is 8 bytes, and booleans print as words.
    CHECK(vyrn::print("x", 1, true).value() == 8);
    CHECK(cap.text == "x 1 true");
}

TEST_CASE("each value, separator and line end is one write") {
    recording_ostream os;
    // Onto a stream given explicitly, each value, each separator and the line end is a separate
    // write.
    vyrn::println_to(os, "a", 12, std::string("b"));
    CHECK(os.writes == std::vector<std::string>{"a", " ", "12", " ", "b", "\r\n"});

    os.writes.clear();
    auto r = vyrn::print_to(os, "*IDN?\n");
    CHECK(r.value() == 6);
    CHECK(os.writes == std::vector<std::string>{"*IDN?\n"});
}

TEST_CASE("println onto the program's stream writes its whole line at once") {
    // Threads share that stream: a line written piece by piece could be cut
    // by another thread's line.
    recording_ostream os;
    // The default stream is swapped for the recording one and restored afterwards. One write of 25
    // bytes is then seen: 17 + 1 + 5 + 2.
    auto* before = vyrn::default_ostream();
    vyrn::set_default_ostream(&os);
    auto r = vyrn::println("SETREMOTECONTROLS", "false");
    vyrn::set_default_ostream(before);
    CHECK(r.value() == 25);
    CHECK(os.writes == std::vector<std::string>{"SETREMOTECONTROLS false\r\n"});
}

TEST_CASE("text of the value kinds") {
    const char with_nul[] = {'a', 'b', '\0', 'c', 'd'};
    // A char array stops at its first NUL, while std::string prints all 5 bytes including the NUL,
    // and vyrn::buffer prints exactly its given length.
    CHECK(printed(with_nul) == "ab");
    CHECK(printed(std::string(with_nul, 5)) == std::string(with_nul, 5));
    char mutable_text[] = "mut";
    CHECK(printed(static_cast<char*>(mutable_text)) == "mut");
    CHECK(printed(static_cast<const char*>("ptr")) == "ptr");
    CHECK(printed(std::string_view("view")) == "view");
    CHECK(printed(vyrn::buffer("bytes", 3)) == "byt");
    CHECK(printed(vyrn::buffer()) == "");

    CHECK(printed(true) == "true");
    CHECK(printed(false) == "false");
    // Both char types print as numbers, so 65 gives "65" and not a letter.
    CHECK(printed(static_cast<unsigned char>(65)) == "65");
    CHECK(printed(static_cast<signed char>(-5)) == "-5");
    CHECK(printed(static_cast<short>(-300)) == "-300");
    CHECK(printed(INT_MIN) == "-2147483648");
    CHECK(printed(LLONG_MIN) == "-9223372036854775808");
    CHECK(printed(ULLONG_MAX) == "18446744073709551615");
    CHECK(printed(4000000000u) == "4000000000");

    CHECK(printed(1.5) == "1.50000");
    CHECK(printed(3.0) == "3.00000");
    CHECK(printed(1.25f) == "1.25000");
    CHECK(printed(2.5L) == "2.50000");
    // -0.0 prints without a sign, whereas -0.000001 keeps its minus even though it rounds to zero.
    CHECK(printed(-0.0) == "0.00000");
    CHECK(printed(0.000001) == "0.00000");
    CHECK(printed(-0.000001) == "-0.00000");
    CHECK(printed(2.999999) == "3.00000");
    CHECK(printed(std::numeric_limits<double>::infinity()) == "+inf");
    CHECK(printed(-std::numeric_limits<double>::infinity()) == "-inf");
    CHECK(printed(std::numeric_limits<double>::quiet_NaN()) == "nan");
}

TEST_CASE("a character array without a NUL stops at its own end") {
    // Two arrays side by side: the first is filled to the brim.
    struct {
        char full[3];
        char next[4];
    } mem = {{'a', 'b', 'c'}, {'X', 'Y', 'Z', '\0'}};
    CHECK(printed(mem.full) == "abc");
    CHECK(vyrn::format("[{}]", mem.full) == "[abc]");
    CHECK(vyrn::format("[{:>5}]", mem.full) == "[  abc]");
    // A NUL inside still ends the text.
    const char with_nul[] = {'a', 'b', '\0', 'c'};
    // The {:u} spec gives "AB" from "ab" and still stops at the NUL.
    CHECK(vyrn::format("[{:u}]", with_nul) == "[AB]");
}

TEST_CASE("vectors print as braces and commas") {
    CHECK(printed(std::vector<int>{}) == "{}");
    CHECK(printed(std::vector<std::string>{"x", "y"}) == "{x,y}");
    CHECK(printed(std::vector<unsigned>{1, 2, 3}) == "{1,2,3}");
    CHECK(printed(std::vector<std::vector<int>>{{1}, {}, {2, 3}}) == "{{1},{},{2,3}}");

    recording_ostream os;
    // An empty vector is a single "{}" write; a non-empty one writes the brace, each element and
    // each comma separately.
    vyrn::print_to(os, std::vector<int>{});
    CHECK(os.writes == std::vector<std::string>{"{}"});
    os.writes.clear();
    vyrn::print_to(os, std::vector<int>{4, 5});
    CHECK(os.writes == std::vector<std::string>{"{", "4", ",", "5", "}"});
}

TEST_CASE("a type with a member print_to prints through it") {
    tree_like t;
    CHECK(printed(t) == "<tree>");
    CHECK(printed("v", t) == "v <tree>");
    CHECK(printed(std::vector<tree_like>(2)) == "{<tree>,<tree>}");
    // Only the member printer is seen by has_print_method, while int and char[3] both count as
    // having vyrn_print.
    CHECK(vyrn::has_print_method<tree_like>::value);
    CHECK_FALSE(vyrn::has_print_method<int>::value);
    CHECK(vyrn::has_vyrn_print<int>::value);
    CHECK(vyrn::has_vyrn_print<char[3]>::value);
}

TEST_CASE("a free printer declared next to a type is found") {
    CHECK(printed(axis_ns::position{3}) == "pos=3");
    // Width 9 adds no padding here: the result is "[pos=4]".
    CHECK(vyrn::format("[{:>9}]", axis_ns::position{4}) == "[pos=4]");
}

TEST_CASE("a write error of a separator or line end stops the line and is returned") {
    recording_ostream os;
    // Writes are counted from 0, so index 0 is "a" and index 1 the separator; the failed write is
    // recorded as "<error>" and nothing follows it.
    os.fail_at = 1; // the separator
    auto r = vyrn::println_to(os, "a", "b");
    REQUIRE(r.is_error());
    CHECK(r.error().is_closed());
    CHECK(os.writes == std::vector<std::string>{"a", "<error>"});

    recording_ostream os3;
    os3.fail_at = 1; // the line end
    CHECK(vyrn::println_to(os3, "a").is_error());

    recording_ostream os4;
    os4.fail_at = 2; // the comma after the first element
    // Index 0 is "{", index 1 is "1" and index 2 is the comma, which fails, so three writes are
    // recorded.
    CHECK(vyrn::print_list_to(os4, std::vector<int>{1, 2}).is_error());
    CHECK(os4.writes.size() == 3);
}

TEST_CASE("raw, hexadecimal and binary output") {
    std::string s;
    vyrn::string_writer w(s);

    CHECK(vyrn::fill_to(w, '-', 3).value() == 3);
    // The string_view form repeats the whole two-character text twice, 4 bytes; writeln_to adds
    // "\r\n" to its 2 bytes.
    CHECK(vyrn::fill_to(w, std::string_view("ab"), 2).value() == 4);
    CHECK(vyrn::writeln_to(w, "xy", 2).value() == 4);
    CHECK(s == "---abab"
               "xy\r\n");

    s.clear();
    const uint32_t word = 0x12AB00FF; // little-endian in memory
    // The word's bytes lie in memory as FF 00 AB 12, yet the text is "12AB00FF": bytes are written
    // from the last address to the first, two digits each, as printbin does for 0x0102 below.
    CHECK(vyrn::printhex_to(w, &word, sizeof word).value() == 8);
    vyrn::putbyte_to(w, ' ');
    vyrn::printhex_to(w, static_cast<char>(0x0f));
    vyrn::putbyte_to(w, ' ');
    vyrn::printbin_to(w, static_cast<char>(0xA5));
    vyrn::putbyte_to(w, ' ');
    const uint16_t half = 0x0102;
    vyrn::printbin_to(w, &half, sizeof half);
    CHECK(s == "12AB00FF 0F 10100101 0000000100000010");

    s.clear();
    // A pointer prints as 16 upper-case hex digits, padded with zeros.
    CHECK(vyrn::printptr_to(w, reinterpret_cast<const void*>(uintptr_t{0xBEEF})).value() == 16);
    CHECK(s == "000000000000BEEF");
}

TEST_CASE("hexadecimal dump rows") {
    std::string s;
    vyrn::string_writer w(s);
    const char data[] = "AB\x01";
    // Three bytes at two per row give two rows, each beginning with "0x" and the address as
    // printptr writes it, then ":" and the byte values, then the bytes as characters.
    auto r = vyrn::print_dump_to(w, data, 3, 2);
    CHECK(r.value() == s.size());

    std::string row1 = "0x" + std::string([&] {
                           std::string a;
                           vyrn::string_writer aw(a);
                           vyrn::printptr_to(aw, data);
                           return a;
                       }()) +
                       ":41 42 AB\r\n";
    REQUIRE(s.size() > row1.size());
    CHECK(s.substr(0, row1.size()) == row1);
    // Second row: one byte, one empty position, then the characters.
    CHECK(s.substr(s.size() - 11) == ":01    . \r\n");

    s.clear();
    vyrn::print_dump_to(w, data, 0, 4);
    // With no bytes a single row remains: "0x", 16 address digits, ":" and "\r\n", 21 bytes.
    CHECK(s.size() == 2 + 16 + 1 + 2);
    CHECK(s.substr(s.size() - 3) == ":\r\n");
}

TEST_CASE("lines printed by several threads onto the console streams reach it whole") {
    // Standard output and standard error on one pipe, as on a terminal.
    ConsolePipe console(false);
    // Both console streams share one pipe descriptor. Three threads each write 1500 lines carrying
    // a 300-byte payload, and wholeLinesByMarker counts only intact lines per marker, so any line
    // cut by another thread's output lowers its count.
    vyrn::console_file out(console.fd());
    vyrn::console_file err(console.fd());
    auto* before = vyrn::default_ostream();
    vyrn::set_default_ostream(&out);
    const std::string payload(300, 'x');
    constexpr int lines = 1500;
    {
        std::thread a([&] {
            for (int i = 0; i < lines; ++i)
                vyrn::println("println", i, payload, "end");
        });
        std::thread b([&] {
            for (int i = 0; i < lines; ++i)
                vyrn::fprintln("fprintln {} {} end", i, payload);
        });
        std::thread c([&] {
            for (int i = 0; i < lines; ++i)
                vyrn::fprintln_to(err, "stderr {} {} end", i, payload);
        });
        a.join();
        b.join();
        c.join();
    }
    vyrn::set_default_ostream(before);
    const auto counts =
        wholeLinesByMarker(console.finish(), {"println", "fprintln", "stderr"}, payload);
    CHECK(counts ==
          std::map<std::string, int>{{"fprintln", lines}, {"println", lines}, {"stderr", lines}});
}

TEST_CASE("a console stream without a descriptor reports an error") {
    // A descriptor of -1 makes println_to and fprintln_to both return an error.
    vyrn::console_file gone(-1);
    CHECK(vyrn::println_to(gone, "lost").is_error());
    CHECK(vyrn::fprintln_to(gone, "lost {}", 1).is_error());
}
