/*
 * Tests the text helpers the SSH client uses. They turn an address into its plain dotted form,
 * quote a word for a POSIX shell, check that a string is UTF-8 text, copy a result into a caller's
 * buffer, and find a character cut off at the end of a chunk. Quoting is checked by running the
 * quoted word through /bin/sh and comparing what comes back.
 */
#include <doctest/doctest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sshclient/ssh_text.h"

using namespace std::string_literals;

namespace {

// What /bin/sh prints for "printf %s <word>".
std::string shell_echo(const std::string& word) {
    // printf %s prints its argument with no newline added, so the output is exactly the word after
    // the shell removed the quoting.
    std::string command = "printf %s " + word;
    FILE* p = ::popen(command.c_str(), "r");
    REQUIRE(p);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

} // namespace

TEST_CASE("address normalisation") {
    struct Row {
        const char* host;
        const char* plain; // null: refused
    };
    // Leading zeros are dropped from each part (001 gives 1, 0000 gives 0) and blanks around the
    // address are trimmed. A fifth part is dropped when it is a small number, but refused when it
    // is empty or 999.
    const Row rows[] = {
        {"192.168.001.010", "192.168.1.10"},
        {"  10.0.0.5 \t", "10.0.0.5"},
        {"10.0.0.5.7", "10.0.0.5"},
        {"000.0000.255.1", "0.0.255.1"},
        {"192.168.1", nullptr},
        {"192.168.1.300", nullptr},
        {"controller.local", nullptr},
        {"", nullptr},
        {"1..2.3", nullptr},
        {"1.2.3.4.", nullptr},
        {"1.2.3.-4", nullptr},
        {"1.2. 3.4", nullptr},
        {"1.2.3.4.999", nullptr},
        {"::1", nullptr},
        {"1.2.3.99999999999999999999", nullptr},
    };
    for (const Row& r : rows) {
        CAPTURE(r.host);
        std::string reason;
        auto plain = sshclient::normalize_ip_address(r.host, &reason);
        if (r.plain) {
            REQUIRE(plain);
            CHECK(*plain == r.plain);
        } else {
            CHECK_FALSE(plain);
            // A refusal always comes with a reason.
            CHECK_FALSE(reason.empty());
        }
    }
}

TEST_CASE("a quoted word reaches the shell as it stands") {
    const std::string words[] = {
        "plain",
        "with blank",
        "it's",
        "'",
        "''",
        "a'b'c",
        "$(id)",
        "`id`",
        "$HOME",
        "semi;colon && more",
        "back\\slash",
        "new\nline",
        "*",
        "-n",
        "\"double\"",
        "",
        "ünïcode файл",
    };
    for (const std::string& w : words) {
        CAPTURE(w);
        CHECK(shell_echo(sshclient::shell_quote(w)) == w);
    }
    // A single quote is written as '\'' (close the quotes, an escaped quote, reopen), since
    // nothing can be escaped inside single quotes.
    CHECK(sshclient::shell_quote("it's") == "'it'\\''s'");
}

TEST_CASE("UTF-8 text check") {
    struct Row {
        std::string text;
        bool ok;
    };
    // Refused rows: an embedded NUL, a cut-off sequence, overlong forms, a surrogate, a code point
    // above U+10FFFF, and bytes that cannot start a character.
    const Row rows[] = {
        {"", true},
        {"abc", true},
        {"Верификация", true},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"a\0b"s, false},
        {"\xC3", false},             // cut off
        {"\xC0\xAF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\x80", false},
        {"\xFF", false},
    };
    for (const Row& r : rows) {
        CAPTURE(r.text);
        CHECK(sshclient::is_utf8_text(r.text) == r.ok);
    }
}

TEST_CASE("output is cut at a character boundary and still counts in full") {
    const std::string text = "ab\xD0\xAF\xE2\x82\xAC"; // a b Я €: 7 bytes
    struct Row {
        size_t size;
        std::string written;
    };
    // copy_out always returns the full size plus the terminator (7 + 1 = 8). With size 7 there is
    // room for 6 bytes, but € would need bytes 4..6 and the terminator, so it is dropped and "abЯ"
    // remains. With size 4 there is room for 3 bytes, so Я is cut and only "ab" fits.
    const Row rows[] = {
        {100, text}, {8, text}, {7, "ab\xD0\xAF"}, {5, "ab\xD0\xAF"}, {4, "ab"}, {3, "ab"}, {1, ""},
    };
    for (const Row& r : rows) {
        CAPTURE(r.size);
        char buf[128];
        std::memset(buf, 'Z', sizeof buf);
        CHECK(sshclient::copy_out(text, buf, r.size) == 8);
        CHECK(std::string(buf) == r.written);
        // copy_out writes at most size bytes, terminator included.
        CHECK(buf[r.size] == 'Z'); // nothing past the buffer
    }
    char untouched = 'Z';
    // A size of 0 or a null buffer writes nothing but still returns the size needed, so a caller
    // can ask for it first.
    CHECK(sshclient::copy_out(text, &untouched, 0) == 8);
    CHECK(untouched == 'Z');
    CHECK(sshclient::copy_out(text, nullptr, 10) == 8);
    CHECK(sshclient::copy_out("", nullptr, 0) == 1);
}

TEST_CASE("a character cut at a chunk's end is held back") {
    struct Row {
        std::string chunk;
        size_t tail;
    };
    // The tail is the number of bytes of a started but unfinished character: 3 of the 4 bytes of
    // an emoji gives 3. Bytes that can never become a character are not held back.
    const Row rows[] = {
        {"abc", 0},        {"ab\xD0", 1},        {"ab\xD0\xAF", 0},
        {"\xE2\x82", 2},   {"x\xF0\x9F\x98", 3}, {"\xF0\x9F\x98\x80", 0},
        {"ab\x80", 0},     // a stray continuation byte is passed on
        {"ab\xFF", 0},     // so is a byte that starts nothing
        {"ab\xE0\x80", 0}, // and a start that can never be a character
        {"", 0},
    };
    for (const Row& r : rows) {
        CAPTURE(r.chunk);
        CHECK(sshclient::utf8_incomplete_tail(r.chunk) == r.tail);
    }
}
