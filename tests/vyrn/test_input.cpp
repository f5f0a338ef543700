/*
 * Checks vyrn's stream readers and the descriptor-backed file types. Reader cases feed a
 * scripted_istream whose bytes, chunk size and final error are set per case, so the number of
 * reads and the error that ends a stream can both be checked exactly. File cases use a real pipe
 * from pipe_pair to check time-outs, end of file, copies that share one descriptor, descriptors
 * above 1023 and the nonblock helper. Waits that must not expire use hangMs().
 */
#include <doctest/doctest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <vyrn/input/readers.h>
#include <vyrn/io/file.h>
#include <vyrn/io/osutil.h>

#include "support/time_scale.h"

using namespace std::chrono_literals;

namespace {

// Delivers its bytes (at most `chunk` per read), then reports its final error
// on every further read.
struct scripted_istream : vyrn::istream {
    std::string bytes;
    // The error every read returns once the bytes run out; end of file unless the case gives
    // another.
    vyrn::input_error end;
    // Upper limit on bytes per read; at 1024 the readall case splits 1500 bytes into 1024 and 476.
    size_t chunk = 1024;
    size_t pos = 0;
    // Counts every call, including those that return the end error.
    int reads = 0;

    scripted_istream(std::string b, vyrn::input_error e = vyrn::input_error::eof())
        : bytes(std::move(b)), end(e) {}

    // Hands out min(n, chunk, remaining) bytes per call, then the same end error on every later
    // call, never a count of 0.
    vyrn::read_result read(void* p, size_t n) override {
        ++reads;
        if (pos >= bytes.size())
            return end;
        size_t k = std::min({n, chunk, bytes.size() - pos});
        std::memcpy(p, bytes.data() + pos, k);
        pos += k;
        return k;
    }
};

// Owns both ends of a pipe and closes whichever are still open on destruction; close_writer sets w
// to -1 so the destructor does not close it a second time.
struct pipe_pair {
    int r = -1, w = -1;
    pipe_pair() {
        int fds[2];
        REQUIRE(::pipe(fds) == 0);
        r = fds[0];
        w = fds[1];
    }
    ~pipe_pair() {
        if (r >= 0)
            ::close(r);
        if (w >= 0)
            ::close(w);
    }
    void close_writer() {
        ::close(w);
        w = -1;
    }
};

} // namespace

// keep false drops CR and LF wherever they sit in the line, so "a\rb\n" gives "ab". maxsz cuts a
// long line into pieces of that size, and the line end then arrives as a piece of its own. maxsz 0
// behaves like 1, one byte per piece. A read after the last line is an error.
TEST_CASE("readline_from splits lines, keeps or drops the line end") {
    struct row {
        const char* input;
        size_t maxsz;
        bool keep;
        std::vector<std::string> lines;
    };
    const row rows[] = {
        {"OK\r\n", 1024, true, {"OK\r\n"}},  {"OK\r\n", 1024, false, {"OK"}},
        {"a\rb\n", 1024, false, {"ab"}},     {"abcdef\n", 3, true, {"abc", "def", "\n"}},
        {"xy\n", 0, true, {"x", "y", "\n"}}, {"one\ntwo\n", 1024, true, {"one\n", "two\n"}},
    };
    for (const auto& r : rows) {
        CAPTURE(r.input);
        CAPTURE(r.maxsz);
        scripted_istream is(r.input);
        for (const auto& want : r.lines) {
            auto got = vyrn::readline_from(is, r.maxsz, r.keep);
            REQUIRE_FALSE(got.is_error());
            CHECK(*got == want);
        }
        auto last = vyrn::readline_from(is, r.maxsz, r.keep);
        CHECK(last.is_error());
    }
}

// 1023 bytes plus the CR reach maxsz 1024, yet the LF is still taken, so the line is 1025 bytes
// long.
TEST_CASE("readline_from: line ends may take a line past maxsz") {
    scripted_istream is(std::string(1023, 'x') + "\r\n");
    auto got = vyrn::readline_from(is, 1024, true);
    REQUIRE_FALSE(got.is_error());
    CHECK(got->size() == 1025);
}

// The partial "ab" with no line end is dropped, and the caller gets the stream's own end error,
// closed or time-out, unchanged.
TEST_CASE("readline_from passes the stream's error on and drops the partial line") {
    scripted_istream closed("ab");
    auto r = vyrn::readline_from(closed, 1024, true);
    REQUIRE(r.is_error());
    CHECK(r.error().is_closed());
    CHECK_FALSE(r.error().is_timeout());

    scripted_istream slow("ab", vyrn::input_error::timeout());
    r = vyrn::readline_from(slow, 1024, true);
    REQUIRE(r.is_error());
    CHECK(r.error().is_timeout());
}

TEST_CASE("line readers treat a read of no bytes as end of stream") {
    // The standard-I/O stream reports end of file as a count of 0.
    FILE* f = std::tmpfile();
    REQUIRE(f);
    std::fputs("last", f);
    std::rewind(f);
    vyrn::buffered_file bf(f);
    // Text with no final newline gives a closed error from readline_from, while readall_from after
    // rewinding returns it whole.
    auto r = vyrn::readline_from(bf, 1024, true);
    REQUIRE(r.is_error());
    CHECK(r.error().is_closed());
    std::rewind(f);
    auto all = vyrn::readall_from(bf);
    REQUIRE_FALSE(all.is_error());
    CHECK(*all == "last");
    std::fclose(f);
}

// An error after data still counts as the end: the bytes gathered come back as success, and an
// empty stream gives an empty string rather than an error.
TEST_CASE("readall_from gathers everything up to the first error") {
    scripted_istream is(std::string(1500, 'q'), vyrn::input_error::timeout());
    auto all = vyrn::readall_from(is);
    REQUIRE_FALSE(all.is_error());
    CHECK(*all == std::string(1500, 'q'));
    CHECK(is.reads == 3); // 1024, 476, then the error

    scripted_istream empty("");
    all = vyrn::readall_from(empty);
    REQUIRE_FALSE(all.is_error());
    CHECK(all->empty());
}

// Each call resumes where the previous one stopped. The first drops the ';', the second keeps the
// ','. With a limit of 2 the third returns "re" without a delimiter. The fourth finds only "st"
// before the end and fails.
TEST_CASE("read_until_from ends at any delimiter") {
    scripted_istream is("k1=v1;k2\r,rest");
    auto a = vyrn::read_until_from(is, 100, ";,", false);
    REQUIRE_FALSE(a.is_error());
    CHECK(*a == "k1=v1");
    auto b = vyrn::read_until_from(is, 100, ";,", true);
    REQUIRE_FALSE(b.is_error());
    CHECK(*b == "k2\r,"); // carriage return is an ordinary byte here
    auto c = vyrn::read_until_from(is, 2, ";,", true);
    REQUIRE_FALSE(c.is_error());
    CHECK(*c == "re");
    CHECK(vyrn::read_until_from(is, 100, ";", true).is_error());
}

// The count leaves out the kept delimiter ("ab;" gives 2). A read that fills the buffer stops at 5
// bytes so that the sixth byte holds the NUL.
TEST_CASE("read_until_from into a buffer stays inside it and NUL-terminates") {
    char mem[6];
    std::memset(mem, '#', sizeof mem);
    scripted_istream is("ab;cdefghij");
    auto n = vyrn::read_until_from(is, vyrn::buffer(mem, sizeof mem), ";", true);
    REQUIRE_FALSE(n.is_error());
    CHECK(*n == 2);
    CHECK(std::string(mem) == "ab;");

    n = vyrn::read_until_from(is, vyrn::buffer(mem, sizeof mem), ";", true);
    REQUIRE_FALSE(n.is_error());
    CHECK(*n == 5);
    CHECK(std::string(mem) == "cdefg");
}

// With the flag true, bytes before the opening character are dropped ("xx"); with false they are
// kept. Nesting is counted, so the span ends at the matching close. When open and close are the
// same character, the span ends at the second one. A 4-byte buffer takes 3 bytes plus the NUL. An
// unclosed span is an error.
TEST_CASE("read_paired_from reads one balanced span") {
    char buf[64];
    scripted_istream nested("xx{a{b}c}tail");
    auto n = vyrn::read_paired_from(nested, buf, sizeof buf, '{', '}', true);
    REQUIRE_FALSE(n.is_error());
    CHECK(std::string(buf) == "{a{b}c}");
    CHECK(*n == 7);

    scripted_istream kept("xx(y)");
    n = vyrn::read_paired_from(kept, buf, sizeof buf, '(', ')', false);
    REQUIRE_FALSE(n.is_error());
    CHECK(std::string(buf) == "xx(y)");

    scripted_istream quoted("\"ab\"c");
    n = vyrn::read_paired_from(quoted, buf, sizeof buf, '"', '"', true);
    REQUIRE_FALSE(n.is_error());
    CHECK(std::string(buf) == "\"ab\"");

    char small[4];
    scripted_istream longer("{abcdef}");
    n = vyrn::read_paired_from(longer, small, sizeof small, '{', '}', true);
    REQUIRE_FALSE(n.is_error());
    CHECK(std::string(small) == "{ab");

    scripted_istream cut("{ab");
    CHECK(vyrn::read_paired_from(cut, buf, sizeof buf, '{', '}', true).is_error());
}

// Only one read is made, although the stream holds more and n allows 10.
TEST_CASE("read_from makes one read") {
    scripted_istream is("abcdef");
    is.chunk = 4;
    auto s = vyrn::read_from(is, 10);
    REQUIRE_FALSE(s.is_error());
    CHECK(*s == "abcd");
    CHECK(is.reads == 1);
}

// A file built on a raw descriptor starts with no time-out (0). Once the writer closes,
// readall_from returns the remainder and a further read reports closed.
TEST_CASE("file reads and writes a descriptor without a time-out") {
    pipe_pair p;
    vyrn::file out, in;
    out.set_fd(p.w);
    in.set_fd(p.r);
    CHECK(in.input_timeout() == 0ns);

    auto w = out.write("hi\r\nrest", 8);
    REQUIRE_FALSE(w.is_error());
    CHECK(*w == 8);
    auto line = vyrn::readline_from(in, 1024, true);
    REQUIRE_FALSE(line.is_error());
    CHECK(*line == "hi\r\n");

    p.close_writer();
    auto rest = vyrn::readall_from(in);
    CHECK(*rest == "rest");
    char c;
    auto r = in.read(&c, 1);
    REQUIRE(r.is_error());
    CHECK(r.error().is_closed());
}

TEST_CASE("file with a time-out: nothing in time, then data, then end of file") {
    pipe_pair p;
    vyrn::file in;
    in.set_fd(p.r);
    in.set_input_timeout(150ms);
    char buf[16];

    // The first read waits 150 ms on an empty pipe and reports a time-out, not closed.
    auto r = in.read(buf, sizeof buf);
    REQUIRE(r.is_error());
    CHECK(r.error().is_timeout());
    CHECK_FALSE(r.error().is_closed());

    // Data that comes later than the wait began is still read; the wait only
    // catches a hang.
    in.set_input_timeout(std::chrono::milliseconds(hangMs()));
    // The writer sleeps 30 ms, so the read below is already waiting when the data arrives.
    std::thread writer([&] {
        std::this_thread::sleep_for(30ms);
        REQUIRE(::write(p.w, "ok", 2) == 2);
    });
    r = in.read(buf, sizeof buf);
    writer.join();
    REQUIRE_FALSE(r.is_error());
    CHECK(std::string(buf, *r) == "ok");

    p.close_writer();
    r = in.read(buf, sizeof buf);
    REQUIRE(r.is_error());
    CHECK(r.error().is_closed());
    CHECK_FALSE(r.error().is_timeout());
}

TEST_CASE("file time-out works on descriptors above 1023") {
    pipe_pair p;
    const int high = 1500;
    // Moves the read end to descriptor 1500; both a time-out and a later byte must work there, and
    // close returns 0 because the descriptor is open.
    REQUIRE(::dup2(p.r, high) == high);
    vyrn::file in;
    in.set_fd(high);
    in.set_input_timeout(100ms);
    char c;
    auto r = in.read(&c, 1);
    REQUIRE(r.is_error());
    CHECK(r.error().is_timeout());
    REQUIRE(::write(p.w, "z", 1) == 1);
    r = in.read(&c, 1);
    REQUIRE_FALSE(r.is_error());
    CHECK(c == 'z');
    CHECK(in.close() == 0);
}

// Copying a file copies its descriptor number and time-out, and closing one copy sets both to -1,
// so the copies share that state.
TEST_CASE("file copies name one descriptor, a close is seen by every copy") {
    pipe_pair p;
    int dupped = ::dup(p.r);
    REQUIRE(dupped >= 0);
    vyrn::file a;
    a.set_fd(dupped);
    a.set_input_timeout(200ms);
    vyrn::file b;
    b = a;
    CHECK(b.fd() == dupped);
    CHECK(b.input_timeout() == 200ms);

    CHECK(a.close() == 0);
    CHECK(a.fd() == -1);
    CHECK(b.fd() == -1);
    CHECK(b.close() < 0); // harmless second close
    // The number is free again; a new descriptor may take it, and neither
    // copy reaches it.
    int reused = ::dup(p.w);
    REQUIRE(reused >= 0);
    CHECK(a.fd() == -1);
    CHECK(b.write("x", 1).is_error());
    ::close(reused);
}

// nonblock returns 1 on success and 0 for the invalid descriptor -1. With O_NONBLOCK set, a read
// on the empty pipe returns an error at once instead of blocking, though no time-out was set.
TEST_CASE("osutil::nonblock reports success and failure") {
    pipe_pair p;
    CHECK(vyrn::osutil::nonblock(p.r, true) == 1);
    CHECK((::fcntl(p.r, F_GETFL) & O_NONBLOCK) != 0);

    vyrn::file in;
    in.set_fd(p.r);
    char c;
    auto r = in.read(&c, 1); // nothing there: no block
    CHECK(r.is_error());

    CHECK(vyrn::osutil::nonblock(p.r, false) == 1);
    CHECK((::fcntl(p.r, F_GETFL) & O_NONBLOCK) == 0);
    CHECK(vyrn::osutil::nonblock(-1, true) == 0);
}
