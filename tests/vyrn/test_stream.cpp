/*
 * Unit tests for the vyrn stream layer. They cover the byte helpers of ostream, checked through a
 * recording stream that logs each write call, and string_writer with the counting
 * test_width_ostream. They also cover the input_error factories, expected, buffered_file at end of
 * file, the console stream globals, the std::ostream adapter and the half-byte hex helper. Each
 * case builds its own streams, except the console case, which reads the process-wide defaults.
 */
#include <doctest/doctest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <vyrn/io/stream.h>

#include "support/recording_ostream.h"

TEST_CASE("ostream byte helpers: fill and case") {
    recording_ostream os;
    // A zero count writes nothing and reports 0, so no write call is recorded at all.
    CHECK(os.fill('x', 0) == 0);
    CHECK(os.writes.empty());

    CHECK(os.fill('0', 3) == 3);
    // fill issues one single-byte write per repetition, not one write of the whole run: three
    // calls of "0".
    CHECK(os.writes == std::vector<std::string>{"0", "0", "0"});

    os.writes.clear();
    // Only letters change case: "0x1f" becomes "0X1F" with the digits untouched, again one
    // recorded write per byte.
    CHECK(os.write_upper("0x1f", 4) == 4);
    CHECK(os.text() == "0X1F");
    CHECK(os.writes.size() == 4);

    os.writes.clear();
    const unsigned char bytes[] = {'A', 'B', 'C', '-', 0xC4};
    CHECK(os.write_lower(bytes, 5) == 5);
    // A, B and C are lowered while the byte 0xC4 above ASCII passes through unchanged.
    CHECK(os.text() == std::string("abc-\xC4"));
}

TEST_CASE("string_writer appends and test_width_ostream only counts") {
    std::string s = "ab";
    vyrn::string_writer w(s);
    // string_writer appends after the existing "ab" rather than replacing it, and each write
    // returns the count it added.
    CHECK(*w.write("c", 1) == 1);
    CHECK(*w.write("de", 2) == 2);
    CHECK(s == "abcde");

    vyrn::test_width_ostream t;
    t.write("abc", 3);
    t.write("de", 2);
    // test_width_ostream keeps only a running total of the bytes offered: 3 + 2 = 5.
    CHECK(t.result == 5);
}

TEST_CASE("input_error factories") {
    auto eof = vyrn::input_error::eof();
    auto closed = vyrn::input_error::closed();
    // eof and closed give the same flags, so these two predicates cannot tell end of file from a
    // closed stream.
    CHECK(eof.is_closed() == closed.is_closed());
    CHECK(eof.is_timeout() == closed.is_timeout());
    CHECK(eof.is_closed());
    CHECK_FALSE(eof.is_timeout());
    auto to = vyrn::input_error::timeout();
    CHECK(to.is_timeout());
    CHECK_FALSE(to.is_closed());
}

TEST_CASE("expected holds a value or an error") {
    vyrn::expected<std::string, vyrn::input_error> bad(vyrn::input_error::timeout());
    CHECK(bad.is_error());
    CHECK(bad.error().is_timeout());

    vyrn::expected<std::string, vyrn::input_error> good(std::string("line"));
    CHECK_FALSE(good.is_error());
    CHECK(good.value() == "line");
    CHECK(*good == "line");
    CHECK(good->size() == 4);

    auto moved = std::move(good);
    CHECK(*moved == "line");
    vyrn::expected<std::string, vyrn::input_error> copy = moved;
    copy = bad;
    CHECK(copy.is_error());
}

TEST_CASE("buffered_file reads 0 at end of file, never an error") {
    FILE* f = std::tmpfile();
    REQUIRE(f);
    vyrn::buffered_file bf(f);
    CHECK(*bf.write("xyz", 3) == 3);
    // The flush comes before the rewind so that the read sees the bytes just written.
    CHECK(bf.flush() == 0);
    std::rewind(f);
    char buf[8];
    // After the rewind, the first read returns the 3 bytes. The next read, at end of file, yields
    // 0 as a value and not as an error.
    auto r = bf.read(buf, sizeof buf);
    REQUIRE_FALSE(r.is_error());
    CHECK(*r == 3);
    auto end = bf.read(buf, sizeof buf);
    REQUIRE_FALSE(end.is_error());
    CHECK(*end == 0);
    std::fclose(f);
}

TEST_CASE("console streams and defaults") {
    // The default current streams are the console objects, and cout and cerr sit on descriptors 1
    // and 2.
    CHECK(vyrn::current_ostream == static_cast<vyrn::ostream*>(&vyrn::cout));
    CHECK(vyrn::current_istream == static_cast<vyrn::istream*>(&vyrn::cin));
    CHECK(vyrn::cout.fd == 1);
    CHECK(vyrn::cerr.fd == 2);
}

TEST_CASE("std::ostream adapter forwards to a vyrn stream") {
    std::string s;
    vyrn::string_writer w(s);
    {
        auto adapter = vyrn::make_std_adapter(w);
        adapter << 12;
        adapter << ' ' << "ok";
    }
    CHECK(s == "12 ok");
}

TEST_CASE("__vyrn_half2hex") {
    // Maps a value from 0 to 15 to its hex digit, with uppercase letters for 10 to 15.
    CHECK(__vyrn_half2hex(0) == '0');
    CHECK(__vyrn_half2hex(9) == '9');
    CHECK(__vyrn_half2hex(10) == 'A');
    CHECK(__vyrn_half2hex(15) == 'F');
}
