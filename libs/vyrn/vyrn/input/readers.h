// Readers that turn an input stream into lines, delimited texts or blocks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <vyrn/io/buffer.h>
#include <vyrn/io/stream.h>

namespace vyrn {

using string_result = expected<std::string, input_error>;

// One line, read byte by byte: up to and including the line feed, or until
// an ordinary byte brings it to maxsz bytes. Carriage returns are kept with
// include_newline and dropped otherwise; they never end the line. On a read error the error is
// returned and the bytes gathered so far are dropped. A read that delivers no
// byte (the standard-I/O stream at end of file) counts as end of stream.
string_result readline_from(istream& is, size_t maxsz, bool include_newline);

// Everything up to the first read error, in 1024-byte reads; never an error.
string_result readall_from(istream& is);

// readline_from the default input stream.
string_result readline(size_t maxsz, bool include_newline);

// Like readline_from, but any byte of delimiters ends the text (kept with
// include_delimiter); carriage returns are ordinary bytes.
string_result read_until_from(istream& is, size_t max_size, std::string_view delimiters,
                              bool include_delimiter);

// The same into buf: at most buf.size() - 1 bytes, NUL-terminated. The value
// counts the bytes other than the delimiter.
expected<size_t, input_error> read_until_from(istream& is, buffer buf, std::string_view delimiters,
                                              bool include_delimiter);

// A span from the byte a to the byte b that balances it (nested pairs
// counted) into buf, NUL-terminated, at most buflen - 1 bytes. Bytes before
// the first a are skipped with ignore and kept otherwise. The value is the
// number of bytes stored.
expected<size_t, input_error> read_paired_from(istream& is, char* buf, size_t buflen, char a,
                                               char b, bool ignore);

// One read of at most n bytes.
string_result read_from(istream& is, size_t n);

} // namespace vyrn
