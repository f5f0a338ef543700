/*
 * Raw output, fixed-width hexadecimal and binary text, and memory dumps, each written onto a given
 * ostream or, in the forms without a stream argument, onto current_ostream. Functions that combine
 * several writes add each result's count with detail::add_written and return the first error at
 * once, so nothing follows a failed write. writeln and print_dump assemble their whole text in a
 * string through detail::write_whole and hand the stream a single write; the other stream-less
 * forms write piece by piece.
 */
#include <vyrn/print/print.h>

#include <cinttypes>
#include <cstdio>

namespace vyrn {

// Two bytes; newline_size in print.h must change together with this text.
const char* const newline_string = "\r\n";

// Every stream-less function here dereferences the stored pointer, so it must point to a live
// stream before any of them runs.
void set_default_ostream(ostream* os) {
    current_ostream = os;
}
ostream* default_ostream() {
    return current_ostream;
}

write_result write_to(ostream& os, const void* buf, size_t n) {
    return os.write(buf, n);
}

write_result putbyte_to(ostream& os, char c) {
    return os.write(&c, 1);
}

write_result println_to(ostream& os) {
    return os.write(newline_string, newline_size);
}

write_result writeln_to(ostream& os, const void* buf, size_t n) {
    // The line end is written only after the text succeeded; the result is both counts added.
    return detail::then_line_end(os, write_to(os, buf, n));
}

namespace {

// Writes n times through write_once; the sum of the counts, or the first
// error, after which nothing more is written.
template <typename WriteOnce> write_result repeat(size_t n, WriteOnce write_once) {
    // An n of zero writes nothing and returns 0.
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        auto r = write_once();
        if (!detail::add_written(count, r))
            return r;
    }
    return count;
}

} // namespace

write_result fill_to(ostream& os, char c, size_t n) {
    // n copies of c, one byte per write.
    return repeat(n, [&] { return putbyte_to(os, c); });
}

write_result fill_to(ostream& os, const std::string_view& s, size_t n) {
    // The whole view n times: fill_to(os, "ab", 3) writes "ababab".
    return repeat(n, [&] { return print_value_to(os, s); });
}

write_result write(const void* buf, size_t n) {
    return write_to(*current_ostream, buf, n);
}
write_result putbyte(char c) {
    return putbyte_to(*current_ostream, c);
}
write_result writeln(const void* buf, size_t n) {
    // The line is built in a string and written once, so it cannot be split on the shared stream.
    return detail::write_whole(*current_ostream,
                               [&](ostream& line) { return writeln_to(line, buf, n); });
}
write_result fill(char c, size_t n) {
    return fill_to(*current_ostream, c, n);
}
int flush() {
    return current_ostream->flush();
}

write_result printptr_to(ostream& os, const void* p) {
    // The address as sixteen upper-case hexadecimal digits, the form the
    // dumps have always shown, whatever the C library's "%p" looks like.
    char buf[48];
    // PRIXPTR gives the digits without leading zeros, so p = 0x1A2B yields len 4.
    int len = std::snprintf(buf, sizeof buf, "%" PRIXPTR, reinterpret_cast<uintptr_t>(p));
    // A failed conversion writes no digits, which leaves only the zero padding.
    if (len < 0)
        len = 0;
    size_t count = 0;
    // Pads to sixteen: len 4 gives twelve zeros, so "0000000000001A2B". A value longer than
    // sixteen digits gets no padding and is not cut.
    auto zeros = fill_to(os, '0', len < 16 ? static_cast<size_t>(16 - len) : 0);
    if (!detail::add_written(count, zeros))
        return zeros;
    auto r = write_to(os, buf, static_cast<size_t>(len));
    if (!detail::add_written(count, r))
        return r;
    return count;
}

// Writes the n bytes from the last to the first, so that a little-endian
// number reads most significant byte first.
template <typename PerByte>
write_result print_bytes_reversed(ostream& os, const void* p, size_t n, PerByte per_byte) {
    // Starts one past the last byte; the pre-decrement in the lambda reads bytes n-1 down to 0. On
    // a little-endian machine the uint16_t 0x1234 is stored as 34 12 and prints "1234". An n of
    // zero writes nothing.
    auto byte = static_cast<const char*>(p) + n;
    return repeat(n, [&] { return per_byte(os, *--byte); });
}

write_result printhex_to(ostream& os, char c) {
    auto v = static_cast<uint8_t>(c);
    // High half first: 0xA7 gives 'A' then '7'.
    char text[2] = {__vyrn_half2hex(static_cast<uint8_t>(v >> 4)),
                    __vyrn_half2hex(static_cast<uint8_t>(v & 0x0f))};
    return write_to(os, text, 2);
}

write_result printhex_to(ostream& os, const void* p, size_t n) {
    return print_bytes_reversed(os, p, n, [](ostream& o, char c) { return printhex_to(o, c); });
}

write_result printhex_to(ostream& os, void* p, size_t n) {
    return printhex_to(os, static_cast<const void*>(p), n);
}

write_result printbin_to(ostream& os, char c) {
    auto v = static_cast<uint8_t>(c);
    char text[8];
    // text[0] holds bit 7: 0x05 gives "00000101".
    for (int bit = 7; bit >= 0; --bit)
        text[7 - bit] = (v >> bit) & 1 ? '1' : '0';
    return write_to(os, text, 8);
}

write_result printbin_to(ostream& os, const void* p, size_t n) {
    return print_bytes_reversed(os, p, n, [](ostream& o, char c) { return printbin_to(o, c); });
}

write_result printbin_to(ostream& os, void* p, size_t n) {
    return printbin_to(os, static_cast<const void*>(p), n);
}

write_result print_dump_to(ostream& os, const void* mem, size_t len, unsigned columns) {
    auto bytes = static_cast<const unsigned char*>(mem);
    size_t count = 0;
#define VYRN_DUMP_STEP(expr)                                                                       \
    do {                                                                                           \
        auto r_ = (expr);                                                                          \
        if (!detail::add_written(count, r_))                                                       \
            return r_;                                                                             \
    } while (0)

    // An empty range still prints its address line, with no bytes and no character column.
    if (len == 0) {
        VYRN_DUMP_STEP(write_to(os, "0x", 2));
        VYRN_DUMP_STEP(printptr_to(os, mem));
        VYRN_DUMP_STEP(putbyte_to(os, ':'));
        VYRN_DUMP_STEP(println_to(os));
        return count;
    }
    if (columns == 0)
        columns = 1; // outside the contract; one column keeps the walk finite
    // Rounds len up to whole rows: len 10 with 4 columns gives 12, so rows start at 0, 4 and 8.
    const size_t total = (len + columns - 1) / columns * columns;
    for (size_t row = 0; row < total; row += columns) {
        VYRN_DUMP_STEP(write_to(os, "0x", 2));
        VYRN_DUMP_STEP(printptr_to(os, bytes + row));
        VYRN_DUMP_STEP(putbyte_to(os, ':'));
        // Each byte takes three characters, "XX ", and each position past len takes three blanks,
        // so the character column of a short last row lines up with the rows above.
        for (size_t i = row; i < row + columns; ++i) {
            if (i < len) {
                VYRN_DUMP_STEP(printhex_to(os, static_cast<char>(bytes[i])));
                VYRN_DUMP_STEP(putbyte_to(os, ' '));
            } else {
                VYRN_DUMP_STEP(write_to(os, "   ", 3));
            }
        }
        for (size_t i = row; i < row + columns; ++i) {
            char c = ' ';
            // Bytes 0x20 to 0x7E show as themselves, other bytes as '.', and positions past len as
            // a blank.
            if (i < len)
                c = bytes[i] >= 0x20 && bytes[i] <= 0x7e ? static_cast<char>(bytes[i]) : '.';
            VYRN_DUMP_STEP(putbyte_to(os, c));
        }
        VYRN_DUMP_STEP(println_to(os));
    }
#undef VYRN_DUMP_STEP
    return count;
}

write_result print_dump(const void* mem, size_t len, unsigned columns) {
    // Built in a string and written once; a failure while building leaves the stream untouched.
    return detail::write_whole(
        *current_ostream, [&](ostream& dump) { return print_dump_to(dump, mem, len, columns); });
}

write_result print_dump(const std::string_view& s, unsigned columns) {
    return print_dump(s.data(), s.size(), columns);
}

} // namespace vyrn

// Returns the stream's own flush result unchanged.
int flush_to(vyrn::ostream& os) {
    return os.flush();
}
