/*
 * Tests for the string helpers. They check trim's exact character set and split by one delimiter
 * or by any character of a set, dropping empty fields. They also check join and its round trip
 * through split, and the seeded random_string. The strings alias lets the expected results be
 * written as brace lists.
 */
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include <vyrn/util/strings.h>

using strings = std::vector<std::string>;

TEST_CASE("trim drops only blanks, LF, CR and TAB at both ends") {
    CHECK(vyrn::trim("\t  a b \r\n") == "a b");
    CHECK(vyrn::trim("   ") == "");
    CHECK(vyrn::trim("") == "");
    CHECK(vyrn::trim("x") == "x");
    CHECK(vyrn::trim(" x ") == "x");
    // Vertical tab and form feed are not in the set.
    CHECK(vyrn::trim("\va\f") == "\va\f");
}

TEST_CASE("split by one character drops empty fields") {
    // The leading, trailing and doubled commas would give empty fields, and all of them are
    // dropped, so ",a,,b," gives just two fields.
    CHECK(vyrn::split(",a,,b,", ',') == strings{"a", "b"});
    CHECK(vyrn::split("abc", ',') == strings{"abc"});
    CHECK(vyrn::split("", ',').empty());
    CHECK(vyrn::split(",,,", ',').empty());
    CHECK(vyrn::split("192.168.0.1", '.') == strings{"192", "168", "0", "1"});
}

TEST_CASE("split by a set of characters") {
    CHECK(vyrn::split("a;b,c", ",;") == strings{"a", "b", "c"});
    // With the length given, the NUL at index 1 lies inside the view and acts as a separator, so
    // "a\0b" yields a and b.
    CHECK(vyrn::split(std::string_view("a\0b", 3), ",") == strings{"a", "b"});
    CHECK(vyrn::split("", ",;").empty());
    CHECK(vyrn::split(";;x;,", ",;") == strings{"x"});
}

TEST_CASE("join puts the delimiter between neighbours only") {
    CHECK(vyrn::join({"a", "b", "c"}, '.') == "a.b.c");
    CHECK(vyrn::join({"a"}, '.') == "a");
    CHECK(vyrn::join({}, '.') == "");
    // Two empty fields still get the one delimiter between them, so the result is a single comma.
    CHECK(vyrn::join({"", ""}, ',') == ",");
    CHECK(vyrn::split(vyrn::join({"x", "y"}, ' '), ' ') == strings{"x", "y"});
}

TEST_CASE("random_string is reproducible from its seed") {
    // The same seed always gives the same characters, and a longer string from seed 0 begins with
    // the shorter one.
    CHECK(vyrn::random_string(10, 0) == "tkRghyTSZ0");
    CHECK(vyrn::random_string(20, 0) == "tkRghyTSZ0fChQfUbKxq");
    CHECK(vyrn::random_string(0, 0) == "");
    // A zero or negative length gives an empty string.
    CHECK(vyrn::random_string(-3, 0) == "");
    CHECK(vyrn::random_string(8, 1) != vyrn::random_string(8, 0).substr(0, 8));
    CHECK(vyrn::random_string(8, 1) == vyrn::random_string(8, 1));
}
