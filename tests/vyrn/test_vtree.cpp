/*
 * Exercises vyrn::vtree, a value that is nil, a bool, a number, a string, a list or a dict,
 * through doctest cases. The cases cover construction and assignment, subscripts that create
 * content (a string key makes a dict, an integer index grows a list), member lookup that does not
 * insert, accessors that convert and accessors that only read, deep copies, moves, assignment from
 * the tree's own subtree, and the short printed form. One case checks that vyrn::flat_map's
 * emplace keeps the first value.
 */
#include <doctest/doctest.h>

#include <stdexcept>
#include <string>

#include <vyrn/print.h>
#include <vyrn/vtree/vtree.h>

using vyrn::vtree;
using vyrn::vtree_type;

TEST_CASE("vtree construction gives the named kind") {
    CHECK(vtree().get_type() == vtree_type::nil);
    CHECK(vtree(true).is_bool());
    CHECK(vtree(2.5).is_numer());
    CHECK(vtree(-3).as_numer() == -3);
    CHECK(vtree(std::string("s")).is_string());
    CHECK(vtree("literal").is_string());
    CHECK(vtree(vtree_type::list).is_list());
    CHECK(vtree(vtree_type::dict).is_dict());
    CHECK(vtree(vtree_type::string).is_string());
    // Values from 2^63 up stay positive.
    CHECK(vtree(18446744073709551615ULL).as_numer() == 18446744073709551615.0L);
    CHECK(vtree(static_cast<size_t>(4194304)).as_numer() == 4194304);
    // The minimum long long is written as max minus one because the literal 9223372036854775808
    // does not fit a long long; it must convert exactly to -2^63.
    CHECK(vtree(-9223372036854775807LL - 1).as_numer() == -9223372036854775808.0L);
}

TEST_CASE("vtree assignment: numbers stay numbers, strings and bools convert") {
    vtree t;
    t = 5;
    CHECK(t.is_numer());
    CHECK(t.as_numer() == 5);
    t = "x";
    CHECK(t.as_string() == "x");
    t = true;
    CHECK(t.is_bool());
    t = std::string("y");
    CHECK(t.is_string());
    t = 0.5;
    CHECK(t.as_numer() == 0.5);
    // A literal 0 is a number too, not a null string pointer.
    vtree z;
    z["index"] = 0;
    CHECK(z["index"].is_numer());
    CHECK(z["index"].as_numer() == 0);
    // The same holds for long and unsigned zero literals.
    z["index"] = 0L;
    CHECK(z["index"].is_numer());
    z["index"] = 0u;
    CHECK(z["index"].is_numer());
}

TEST_CASE("vtree member access builds dictionaries in insertion order") {
    vtree t;
    t["cmd"] = "get_oneaxis_correction";
    t["answer"] = true;
    // Reassigning an existing key replaces its value in place, so "cmd" keeps the first position.
    t["cmd"] = "again";
    auto& d = t.as_dict();
    REQUIRE(d.size() == 2);
    auto it = d.begin();
    CHECK(it->first == "cmd");
    CHECK(it->second.as_string() == "again");
    ++it;
    CHECK(it->first == "answer");
    CHECK(it->second.as_bool());

    vtree l(vtree_type::list);
    // A string subscript on a list turns it into a dict; the element written at index 0 is
    // dropped, leaving only the new nil member.
    l[0] = 1;
    vtree& m = l["a"];
    CHECK(m.is_nil());
    CHECK(l.is_dict());
    CHECK(l.as_dict().size() == 1);
}

TEST_CASE("vtree member lookup never inserts") {
    vyrn::vtree t;
    t["a"] = 1;
    const auto* a = t.member("a");
    REQUIRE(a != nullptr);
    CHECK(a->as_numer() == 1);
    // A missing key gives nullptr and adds nothing, so the dict still holds one member.
    CHECK(t.member("b") == nullptr);
    CHECK(t.unsafe_dict_const().size() == 1);
    // Lookup on a string or nil also gives nullptr and leaves the value's kind as it was.
    CHECK(vyrn::vtree("text").member("a") == nullptr);
    CHECK(vyrn::vtree().member("a") == nullptr);
}

TEST_CASE("vtree index access grows a list with nils") {
    vtree t;
    // Index 3 on a nil tree makes a list of four nils and returns a reference to the last one.
    vtree& last = t[3];
    CHECK(last.is_nil());
    REQUIRE(t.is_list());
    CHECK(t.as_list().size() == 4);
    for (const auto& e : t.as_list())
        CHECK(e.is_nil());
    t[1] = 7;
    CHECK(t.as_list().size() == 4);
    CHECK(t[1].as_numer() == 7);
    // A negative index throws instead of growing the list.
    CHECK_THROWS_AS(t[-1], std::out_of_range);
}

TEST_CASE("vtree converting accessors replace content of another kind") {
    vtree n(42);
    // The number is discarded: as_string gives an empty string and the value is a string from then
    // on.
    CHECK(n.as_string().empty());
    CHECK(n.is_string());
    vtree s("text");
    CHECK(s.as_list().empty());
    CHECK(s.as_dict().empty());
    CHECK(s.is_dict());
}

TEST_CASE("vtree reading accessors") {
    // Reading as a number parses a string, and a bool reads as 1 or 0.
    CHECK(vtree("12.5").as_numer() == 12.5);
    CHECK(vtree(true).as_numer() == 1);
    CHECK(vtree(false).as_numer() == 0);
    try {
        // A list is not readable as a number; the exact message text is checked.
        vtree(vtree_type::list).as_numer();
        FAIL("no throw");
    } catch (const std::runtime_error& e) {
        CHECK(std::string(e.what()) == "is't numer");
    }
    CHECK_THROWS_AS(vtree().as_numer(), std::runtime_error);
    // Text that does not parse and text that overflows a double throw different exception types.
    CHECK_THROWS_AS(vtree("abc").as_numer(), std::invalid_argument);
    CHECK_THROWS_AS(vtree("1e999").as_numer(), std::out_of_range);

    // The default is used only for nil; a stored bool wins over it.
    CHECK(vtree().as_bool_default(true));
    CHECK_FALSE(vtree(false).as_bool_default(true));
    CHECK(vtree(true).as_bool_default(false));
    // Only a boolean true reads as true.
    CHECK_FALSE(vtree().as_bool());
    CHECK_FALSE(vtree(1).as_bool());
    CHECK_FALSE(vtree("true").as_bool());
    vtree reply;
    // The subscript inserts a nil "success" member, which reads as false.
    CHECK_FALSE(reply["success"].as_bool());
}

TEST_CASE("flat_map emplace keeps the first value") {
    vyrn::flat_map<std::string, vtree> m;
    CHECK(m.emplace("k", vtree(1)).second);
    // A duplicate key is not overwritten: emplace returns false and an iterator to the existing
    // value, 1.
    auto r = m.emplace("k", vtree(2));
    CHECK_FALSE(r.second);
    CHECK(r.first->second.as_numer() == 1);
    CHECK(m.size() == 1);
}

TEST_CASE("vtree copies deeply and moves leave the source empty of its kind") {
    vtree a;
    a["l"][0] = "x";
    a["n"] = 3;
    vtree b = a;
    b["l"][0] = "changed";
    CHECK(a["l"][0].as_string() == "x");
    // The copy keeps the insertion order of its members.
    CHECK(b.as_dict().begin()->first == "l");

    vtree c = std::move(b);
    // A moved-from dict stays a dict, now empty; a moved-from number below stays a number.
    CHECK(b.is_dict());
    CHECK(b.as_dict().empty());
    CHECK(c["l"][0].as_string() == "changed");

    vtree num(2.5);
    vtree moved = std::move(num);
    CHECK(num.is_numer());
    CHECK(moved.as_numer() == 2.5);
}

TEST_CASE("vtree assignment from its own subtree") {
    vtree t;
    t["inner"]["leaf"] = "v";
    t["other"] = 1;
    // The right side lives inside t, so the assignment has to take the subtree before it replaces
    // t's content.
    t = t["inner"];
    CHECK(t.as_dict().size() == 1);
    CHECK(t["leaf"].as_string() == "v");

    vtree l;
    l[0][0] = "deep";
    // Moving a child into its own parent; the result is the inner list.
    l = std::move(l[0]);
    CHECK(l.is_list());
    CHECK(l[0].as_string() == "deep");

    vtree s;
    s["k"] = "text";
    // The string assigned is a reference into s's own storage.
    s = s["k"].as_string();
    CHECK(s.as_string() == "text");

    vtree self;
    self["a"] = 1;
    const vtree& same = self;
    // Self-assignment through a const reference leaves the content unchanged.
    self = same;
    CHECK(self["a"].as_numer() == 1);
}

TEST_CASE("vtree prints its short diagnostic form") {
    auto printed = [](const vtree& t) {
        std::string s;
        vyrn::string_writer w(s);
        auto r = t.print_to(w);
        CHECK_FALSE(r.is_error());
        // Printing succeeds, and the result's value is 0.
        CHECK(r.value() == 0);
        return s;
    };
    CHECK(printed(vtree()) == "nil");

    vtree t;
    t["b"] = 1;
    t["a"] = "x";
    // Numbers print with five decimals, and members print in insertion order, "b" before "a".
    CHECK(printed(t) == R"({"b":1.00000,"a":"x"})");

    vtree l;
    l[0] = true;
    l[1] = "say \"hi\"";
    l[2] = vtree(vtree_type::dict);
    l[3][0] = -2.5;
    l[4] = vtree();
    // Strings print between quotes with inner quotes left as they are; an empty dict prints {} and
    // a nil element prints nil.
    CHECK(printed(l) == R"([true,"say "hi"",{},[-2.50000],nil])");

    // Through the printing functions, as a diagnostic line argument.
    std::string line;
    vyrn::string_writer w(line);
    vyrn::println_to(w, "reply:", t);
    // The arguments are joined by a space and the line ends with a carriage return and a line
    // feed.
    CHECK(line == "reply: {\"b\":1.00000,\"a\":\"x\"}\r\n");
    // A placeholder's width does not apply to a tree.
    CHECK(vyrn::format("<{:>30}>", t) == "<{\"b\":1.00000,\"a\":\"x\"}>");
}
