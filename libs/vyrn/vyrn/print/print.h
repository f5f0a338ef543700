// Printing values onto a vyrn::ostream: one value, or several separated by
// single spaces, optionally followed by the line end "\r\n". Without a stream
// argument the operations write to vyrn::current_ostream.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <vyrn/io/stream.h>
#include <vyrn/print/meta.h>

namespace vyrn {

// The one line end of the library: carriage return, line feed.
extern const char* const newline_string;
constexpr size_t newline_size = 2;

void set_default_ostream(ostream* os);
ostream* default_ostream();

// --- raw output
write_result write_to(ostream& os, const void* buf, size_t n);
write_result putbyte_to(ostream& os, char c);
write_result writeln_to(ostream& os, const void* buf, size_t n);
write_result println_to(ostream& os);
write_result fill_to(ostream& os, char c, size_t n);
write_result fill_to(ostream& os, const std::string_view& s, size_t n);

write_result write(const void* buf, size_t n);
write_result putbyte(char c);
// The text and the line end in one write.
write_result writeln(const void* buf, size_t n);
write_result fill(char c, size_t n);
int flush();

// --- hexadecimal and binary text
// Zero-padded to at least 16 characters, upper-case hexadecimal.
template <typename T> write_result printptr_to(ostream& os, const T* p);
write_result printptr_to(ostream& os, const void* p);
// Two upper-case digits, high half first.
write_result printhex_to(ostream& os, char c);
// The bytes from the last to the first, so a little-endian number reads most
// significant byte first.
write_result printhex_to(ostream& os, const void* p, size_t n);
write_result printhex_to(ostream& os, void* p, size_t n);
// Eight characters 0 or 1, bit 7 first.
write_result printbin_to(ostream& os, char c);
write_result printbin_to(ostream& os, const void* p, size_t n);
write_result printbin_to(ostream& os, void* p, size_t n);

// Rows of "0x<address>:" then columns bytes as "XX " and the row as
// characters; columns must be at least 1.
write_result print_dump_to(ostream& os, const void* mem, size_t len, unsigned columns);
// Onto the program's stream the whole dump goes in one write.
write_result print_dump(const void* mem, size_t len, unsigned columns);
write_result print_dump(const std::string_view& s, unsigned columns);

template <typename T> write_result printptr_to(ostream& os, const T* p) {
    return printptr_to(os, static_cast<const void*>(p));
}

// --- values
inline write_result print_to(ostream&) {
    return size_t(0);
}

template <typename First, typename... Rest>
write_result print_to(ostream& os, const First& first, const Rest&... rest) {
    auto head = print_value_to(os, first);
    if constexpr (sizeof...(Rest) == 0) {
        return head;
    } else {
        if (head.is_error())
            return head;
        auto sep = write_to(os, " ", 1);
        if (sep.is_error())
            return sep;
        auto tail = print_to(os, rest...);
        if (tail.is_error())
            return tail;
        return head.value() + sep.value() + tail.value();
    }
}

namespace detail {

// body, the result of what was written of a line, followed by the line end:
// the sum of both counts, or the first error (then no line end is written).
inline write_result then_line_end(ostream& os, const write_result& body) {
    if (body.is_error())
        return body;
    auto end = println_to(os);
    if (end.is_error())
        return end;
    return body.value() + end.value();
}

} // namespace detail

template <typename... Args> write_result println_to(ostream& os, const Args&... args) {
    return detail::then_line_end(os, print_to(os, args...));
}

template <typename... Args> write_result print(const Args&... args) {
    return print_to(*current_ostream, args...);
}

namespace detail {

// Puts a text together with `make` (given a stream to write onto) and writes
// it onto os in one write: the program's threads print onto the same console,
// and a line written piece by piece could be cut by another thread's line.
template <typename Make> write_result write_whole(ostream& os, Make make) {
    std::string text;
    string_writer whole(text);
    auto made = make(static_cast<ostream&>(whole));
    if (made.is_error())
        return made;
    return write_to(os, text.data(), text.size());
}

} // namespace detail

// Onto the program's stream each line is written whole, in one write.
template <typename... Args> write_result println(const Args&... args) {
    return detail::write_whole(*current_ostream,
                               [&](ostream& line) { return println_to(line, args...); });
}

} // namespace vyrn

// Declared outside the namespace: calls the stream's flush.
int flush_to(vyrn::ostream& os);
