/*
 * Tests quelt's low-level layer: debug output routines, ASCII character classes, hex text, byte
 * search and replace, an intrusive doubly linked list, a recursive system lock, a one-shot event,
 * and a wait queue built on that list and lock. Debug output is captured from descriptor 1 and
 * compared exactly, including its "\r\n" line ends. Cases that expect the process to abort run the
 * code through output_of_aborting_child and inspect what it printed.
 */
#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <quelt/container/dlist.h>
#include <quelt/dprint/dprint.h>
#include <quelt/osinter/wait.h>
#include <quelt/string/hexascii.h>
#include <quelt/string/memmem.h>
#include <quelt/string/replace.h>
#include <quelt/sync/syslock.h>
#include <quelt/syncxx/event.h>
#include <quelt/util/bug.h>
#include <quelt/util/buffer.h>
#include <quelt/util/charclass.h>
#include <quelt/util/hexascii.h>
#include <quelt/util/location.h>

#include "support/child_abort.h"
#include "support/fd_capture.h"

namespace {

// What `f` wrote to descriptor 1 (quelt's debug output bypasses stdio).
std::string capture_fd1(const std::function<void()>& f) {
    // Flushing first keeps text still buffered in std::cout from reaching descriptor 1 during the
    // capture and being mixed into the result.
    std::cout.flush();
    return output_on_fd(1, f);
}

} // namespace

TEST_CASE("debug printing of text, hex, bits and decimals") {
    struct Row {
        std::function<void()> f;
        std::string out;
    };
    // Each row pairs a printing call with the exact text expected on descriptor 1. The signed hex
    // variants print two's-complement bits at the width of the type, so -2 as a short prints as
    // FFFE and 1 as an int prints as 00000001.
    const Row rows[] = {
        {[] { debug_print("hello"); }, "hello"},
        {[] { debug_print(nullptr); }, "NULL"},
        {[] { debug_print_newline(); }, "\r\n"},
        {[] { debug_putchar('Q'); }, "Q"},
        {[] { debug_write("abcdef", 3); }, "abc"},
        {[] { debug_printhex_uint4(0xA); }, "A"},
        {[] { debug_printhex_uint8(0x0F); }, "0F"},
        {[] { debug_printhex_uint16(0xBEEF); }, "BEEF"},
        {[] { debug_printhex_uint32(0x1234ABCD); }, "1234ABCD"},
        {[] { debug_printhex_uint64(0xFEDCBA9876543210ull); }, "FEDCBA9876543210"},
        {[] { debug_printhex_signed_char(-1); }, "FF"},
        {[] { debug_printhex_signed_short(-2); }, "FFFE"},
        {[] { debug_printhex_signed_int(1); }, "00000001"},
        {[] { debug_printhex_signed_long_long(-1); }, "FFFFFFFFFFFFFFFF"},
        {[] {
             uint8_t b[] = {0x01, 0x02, 0x03};
             // The expected "030201" for the bytes 01 02 03 shows that debug_printhex_n prints
             // from the last byte to the first.
             debug_printhex_n(b, 3);
         },
         "030201"},
        {[] { debug_writehex("\x01\xAB", 2); }, "01AB"},
        {[] { debug_writehex_reversed("\x01\xAB", 2); }, "AB01"},
        {[] { debug_printbin_uint4(0x5); }, "0101"},
        {[] { debug_printbin_uint8(0x81); }, "10000001"},
        {[] { debug_printbin_uint16(0x8001); }, "1000000000000001"},
        {[] { debug_writebin("\x01\x80", 2); }, "0000000110000000"},
        {[] { debug_writebin_reversed("\x01\x80", 2); }, "1000000000000001"},
        {[] { debug_printdec_uint64(0); }, "0"},
        {[] { debug_printdec_uint64(18446744073709551615ull); }, "18446744073709551615"},
        {[] { debug_printdec_signed_int(-42); }, "-42"},
        {[] { debug_printdec_signed_long_long(INT64_MIN); }, "-9223372036854775808"},
        {[] { debug_printdec_signed_char(-128); }, "-128"},
        {[] { debug_printdec_unsigned_char(255); }, "255"},
        {[] { debug_printdec_uint16(65535); }, "65535"},
        {[] { dprptrln(reinterpret_cast<void*>(uintptr_t(0xABC))); }, "0000000000000ABC\r\n"},
        {[] { debug_asmlink_test(); }, "ABCDE12345"},
        {[] { debug_asmlink_args8x2(0x1, 0xFE); }, "01:FE:"},
        {[] { debug_asmlink_args16x1(0x1234); }, "1234:"},
        {[] { debug_asmlink_args32x4(1, 2, 3, 0xFFFFFFFF); },
         "00000001:00000002:00000003:FFFFFFFF:"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.out);
        CHECK(capture_fd1(r.f) == r.out);
    }
    CHECK(debug_strlen("four") == 4);
    CHECK(debug_asmlink_ret8() == 0xFE);
    CHECK(debug_asmlink_ret16() == 0xFEDC);
    CHECK(debug_asmlink_ret32() == 0xFEDCBA98u);
    CHECK(debug_asmlink_ret64() == 0xFEDCBA9876543210ull);
}

TEST_CASE("debug printing of doubles rounds with carry") {
    struct Row {
        double v;
        int prec;
        std::string out;
    };
    // Rounding carries across the point: 9.9996 at three places becomes 10.000. At precision 0 the
    // point is still printed, as in "12.". -0.25 at one place gives -0.3, so this exact half is
    // rounded away from zero.
    const Row rows[] = {
        {1.999, 2, "2.00"},  {9.9996, 3, "10.000"},  {-1.999, 2, "-2.00"},
        {1.5, 2, "1.50"},    {1.05, 2, "1.05"},      {1.0, 2, "1.00"},
        {0.001, 3, "0.001"}, {3.14159, 4, "3.1416"}, {-0.25, 1, "-0.3"},
        {12.0, 0, "12."},    {0.5, 2, "0.50"},       {123456.789, 1, "123456.8"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.v);
        CAPTURE(r.prec);
        CHECK(capture_fd1([&] { debug_printdec_double_prec(r.v, r.prec); }) == r.out);
    }
    // NaN and the infinities print as words, and infinity always carries a sign.
    CHECK(capture_fd1([] { debug_printdec_double_prec(0.0 / 0.0, 2); }) == "nan");
    CHECK(capture_fd1([] { debug_printdec_double_prec(1.0 / 0.0, 2); }) == "+inf");
    CHECK(capture_fd1([] { debug_printdec_double_prec(-1.0 / 0.0, 2); }) == "-inf");
    CHECK(capture_fd1([] { debug_printdec_float_prec(2.5f, 1); }) == "2.5");
    CHECK(quelt::__isnan(0.0 / 0.0));
    CHECK_FALSE(quelt::__isnan(1.0 / 0.0));
    CHECK(quelt::__isinf(-1.0 / 0.0));
    CHECK_FALSE(quelt::__isinf(1e308));
}

TEST_CASE("debug dump and location") {
    const char mem[] = "AB\x01";
    // The address always prints as 16 hex digits, and the test reuses this text to build the
    // expected dump prefix.
    std::string addr = capture_fd1([&] { debug_printhex_ptr(mem); });
    CHECK(addr.size() == 16);
    std::string dump = capture_fd1([&] { debug_print_dump(mem, 3); });
    // A dump line is "0x", the address and ":", then a hex column padded to 24 characters (eight
    // entries of three), then a text column padded to 8 with "." for unprintable bytes. With 3
    // bytes the hex column holds 9 characters plus 15 spaces, and the text column holds "AB." plus
    // 5 spaces.
    CHECK(dump ==
          "0x" + addr + ":41 42 01 " + std::string(15, ' ') + "AB." + std::string(5, ' ') + "\r\n");

    const char ten[] = "0123456789";
    std::string two = capture_fd1([&] { debug_print_dump(ten, 10); });
    // Ten bytes need two lines of eight, and each line is 2+16+1+24+8+2 = 53 characters.
    CHECK(two.size() == 2 * (2 + 16 + 1 + 24 + 8 + 2));
    CHECK(two.find("30 31 32 33 34 35 36 37 01234567\r\n") != std::string::npos);
    CHECK(two.find("38 39 " + std::string(18, ' ') + "89      \r\n") != std::string::npos);

    location loc{12, "a.cpp", "fn"};
    CHECK(capture_fd1([&] { debug_print_location(loc); }) ==
          "file: a.cpp\r\nfunc: fn\r\nline: 12\r\n");
}

TEST_CASE("character classes are ASCII only") {
    CHECK(quelt_isdigit('7'));
    CHECK_FALSE(quelt_isdigit('a'));
    CHECK(quelt_isalpha('z'));
    CHECK(quelt_isalpha('A'));
    CHECK_FALSE(quelt_isalpha('_'));
    // 0xE9 lies above the ASCII range, so it is not counted as a letter.
    CHECK_FALSE(quelt_isalpha(0xE9));
    CHECK(quelt_isprint(' '));
    CHECK(quelt_isprint('~'));
    CHECK_FALSE(quelt_isprint(127));
    CHECK_FALSE(quelt_isprint('\n'));
    CHECK_FALSE(quelt_isprint(200));
}

TEST_CASE("hex text") {
    CHECK(hex2half('F') == 15);
    // hex2half accepts only digits and upper-case letters, and returns -1 for anything else.
    CHECK(hex2half('f') == -1);
    CHECK(half2hex(0xA) == 'A');
    CHECK(hex2byte("7E") == 0x7E);

    char out[8] = {};
    hexascii_encode("\x00\xFF\x1a", 3, out);
    CHECK(std::string(out) == "00FF1A");

    uint8_t bytes[4] = {};
    // Seven characters hold three full pairs, so three bytes are written and the count is 3.
    CHECK(hexascii_decode("00FF1A7", 7, bytes) == 3); // odd last character ignored
    CHECK(bytes[1] == 0xFF);
    CHECK(bytes[2] == 0x1A);
    // Decoding stops at the first pair that fails: "01" decodes, "ff" is rejected, and the count
    // is 1.
    CHECK(hexascii_decode("01ff", 4, bytes) == 1); // lower case is not accepted

    CHECK(quelt::hexascii_encode(std::string("\x12\xAB", 2)) == "12AB");
    CHECK(quelt::hexascii_encode(quelt::buffer("\x01", 1)) == "01");
    CHECK(quelt::hexascii_encode("\x7F", 1) == "7F");
}

TEST_CASE("byte search and replace") {
    const char hay[] = "abcabcd";
    CHECK(quelt_memmem(hay, 7, "bcd", 3) == hay + 4);
    CHECK(quelt_memmem(hay, 7, "abc", 3) == hay);
    CHECK(quelt_memmem(hay, 7, "xyz", 3) == nullptr);
    // An empty needle gives nullptr rather than the start of the haystack.
    CHECK(quelt_memmem(hay, 7, "", 0) == nullptr);
    CHECK(quelt_memmem(hay, 0, "a", 1) == nullptr);
    CHECK(quelt_memmem("ab", 2, "abc", 3) == nullptr);
    // The search is bounded by the given lengths, not by NUL, so a needle that begins with "\0" is
    // still found.
    CHECK(quelt_memmem("a\0b", 3, "\0b", 2) != nullptr);

    struct Row {
        const char *in, *sub, *rep, *out;
    };
    // Matches are taken left to right without overlap, and inserted text is not scanned again. So
    // "aaa" with "aa" replaced by "b" gives "ba", and replacing "a" with "aa" in "aa" gives "aaaa"
    // rather than growing without end. An empty pattern leaves the input unchanged.
    const Row rows[] = {
        {"a.b.c", ".", "::", "a::b::c"}, {"aaa", "aa", "b", "ba"},   {"xyz", "", "q", "xyz"},
        {"abab", "ab", "", ""},          {"none", "x", "y", "none"}, {"aa", "a", "aa", "aaaa"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.in);
        CHECK(quelt::replace(r.in, r.sub, r.rep) == r.out);
    }
}

TEST_CASE("intrusive list") {
    quelt::dlist_base head;
    quelt::dlist_node a, b, c;
    CHECK(head.empty());
    CHECK(head.first_node() == nullptr);
    CHECK_FALSE(a.is_linked());

    head.move_back(&a);
    head.move_back(&b);
    head.move_front(&c); // c a b
    // The list is circular through the sentinel head.list, so the walk stops when it comes back to
    // the sentinel.
    auto order = [&] {
        std::vector<quelt::dlist_node*> v;
        for (auto* n = head.list.next_node(); n != &head.list; n = n->next_node())
            v.push_back(n);
        return v;
    };
    CHECK(order() == std::vector<quelt::dlist_node*>{&c, &a, &b});

    // move_next_than takes the node from its current place and relinks it right after the given
    // node; move_prev_than does the same before it.
    c.move_next_than(&b); // a b c
    CHECK(order() == std::vector<quelt::dlist_node*>{&a, &b, &c});
    a.move_prev_than(&c); // b a c
    CHECK(order() == std::vector<quelt::dlist_node*>{&b, &a, &c});

    b.unlink();
    CHECK_FALSE(b.is_linked());
    CHECK(head.first_node() == &a);
    {
        quelt::dlist_node tmp;
        // move_next inserts tmp right after a.
        head.move_next(&tmp, &a);
        CHECK(order() == std::vector<quelt::dlist_node*>{&a, &tmp, &c});
    } // destroying a node unlinks it
    CHECK(order() == std::vector<quelt::dlist_node*>{&a, &c});
    a.unlink();
    c.unlink();
    CHECK(head.empty());
}

TEST_CASE("system lock is recursive per thread and excludes others") {
    // A hold is counted per thread, and __is_locked holds the owner's getpid() value while the
    // lock is taken and -1 when it is free.
    CHECK(syslock_counter() == 0);
    system_lock();
    system_lock();
    CHECK(syslock_counter() == 2);
    CHECK(__is_locked.load() == static_cast<int>(getpid()));

    std::atomic<bool> other_has_lock{false};
    std::atomic<int> other_count{-1};
    std::thread t([&] {
        system_lock();
        other_has_lock = true;
        other_count = syslock_counter();
        system_unlock();
    });

    // While this thread holds the lock the other cannot take it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CHECK_FALSE(other_has_lock.load());

    // system_lock_save gives up every hold at once and returns the count and state, which
    // system_lock_restore later uses to take the holds back.
    syslock_save_pair save = system_lock_save();
    CHECK(save.count == 2);
    CHECK(save.state == 0);
    CHECK(syslock_counter() == 0);
    // With every hold given up, the other thread gets through.
    t.join();
    CHECK(other_has_lock.load());
    CHECK(other_count.load() == 1); // counts are per thread
    CHECK(__is_locked.load() == -1);

    system_lock_restore(save);
    CHECK(syslock_counter() == 2);
    system_unlock();
    system_unlock();
    CHECK(syslock_counter() == 0);
    CHECK(__is_locked.load() == -1);

    syslock_counter_set(3);
    CHECK(syslock_counter() == 3);
    // Resetting leaves the counter at zero, which the first check of this case expects on any
    // later run.
    syslock_reset();
    CHECK(syslock_counter() == 0);
}

TEST_CASE("system lock checks abort the process") {
    struct Row {
        void (*f)();
        const char* text;
    };
    // Each row breaks one rule that the lock checks: unlocking with nothing held, nesting too many
    // holds, or saving with nothing held. The child's output must contain the failed check and a
    // location line.
    const Row rows[] = {
        {[] { system_unlock(); }, "check failed: count >= 0"},
        {[] {
             for (int i = 0; i < 10; ++i)
                 system_lock();
         },
         "check failed: count < 10"},
        {[] { system_lock_save(); }, "check failed: count != 0"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.text);
        // Flushing here means nothing buffered by std::cout is still pending when the child runs.
        std::cout.flush();
        std::string out = output_of_aborting_child(r.f, 1);
        CHECK(out != "<no abort>");
        CHECK(out.find(r.text) != std::string::npos);
        CHECK(out.find("line: ") != std::string::npos);
    }
}

TEST_CASE("one-shot event") {
    quelt::event ev;
    std::atomic<int> woke{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            ev.wait();
            ++woke;
        });
    // signal returns true only for the first call, both waiting threads wake, and the event stays
    // set, so the last wait returns at once.
    CHECK(ev.signal());
    CHECK_FALSE(ev.signal());
    for (auto& t : threads)
        t.join();
    CHECK(woke.load() == 2);
    ev.wait(); // stays set
}

TEST_CASE("wait queue hands a value to a parked thread") {
    quelt::dlist_base head;

    // Polls every millisecond and counts the parked waiters under the system lock until there are
    // n. Without this wait, unwait_one could run before the waiter is queued and find the queue
    // empty.
    auto wait_until_parked = [&](size_t n) {
        for (;;) {
            system_lock();
            size_t count = 0;
            for (auto* p = head.list.next_node(); p != &head.list; p = p->next_node())
                ++count;
            system_unlock();
            if (count == n)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };

    SUBCASE("unwait_one") {
        void* got = nullptr;
        int rc = -1;
        // The thread parks on head with a second argument of 0. It is expected to return 0, with
        // the value given to unwait_one stored in got.
        std::thread t([&] { rc = wait_current_schedee(&head, 0, &got); });
        wait_until_parked(1);
        unwait_one(&head, 1234);
        t.join();
        CHECK(rc == 0);
        CHECK(reinterpret_cast<intptr_t>(got) == 1234);
        CHECK(head.empty());
        unwait_one(&head, 1); // nothing parked: nothing happens
    }

    SUBCASE("priority waiters go first; unwait_all wakes everyone") {
        void* first = nullptr;
        void* second = nullptr;
        std::thread t1([&] { wait_current_schedee(&head, 0, &first); });
        wait_until_parked(1);
        // t2 parks second but passes 1, so the test expects it at the front of the queue and woken
        // by the first unwait_one.
        std::thread t2([&] { wait_current_schedee(&head, 1, &second); });
        wait_until_parked(2);

        unwait_one(&head, 2); // the priority waiter, parked at the front
        t2.join();
        CHECK(reinterpret_cast<intptr_t>(second) == 2);

        unwait_all(&head, 3);
        t1.join();
        CHECK(reinterpret_cast<intptr_t>(first) == 3);
        CHECK(head.empty());
    }
}

TEST_CASE("waking a waiter without an action aborts") {
    std::cout.flush();
    std::string out = output_of_aborting_child(
        [] {
            quelt::dlist_base head;
            waiter w;
            // The waiter's link is queued directly and no action is ever set up for it, so waking
            // it is expected to abort.
            head.move_back(&w.lnk);
            unwait_one(&head, 0);
        },
        1);
    CHECK(out != "<no abort>");
}
