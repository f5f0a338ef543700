// Text helpers of the SSH library: UTF-8 checks and cuts, copying a text into
// a caller's buffer, quoting for the remote shell, and the address form that
// the library connects to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sshclient {

// True for well-formed UTF-8 (no overlong forms, surrogates or code points
// above U+10FFFF) without NUL bytes.
bool is_utf8_text(std::string_view text);

// The length of the longest start of the UTF-8 text that is at most max
// bytes long and does not end inside a character.
size_t utf8_prefix(std::string_view text, size_t max);

// The number of bytes at the end of chunk that begin a UTF-8 character
// without finishing it (0 to 3): they belong with the next chunk.
size_t utf8_incomplete_tail(std::string_view chunk);

// Writes the text into output (when not null and size > 0) as at most
// size - 1 bytes, cut at a character boundary, and a NUL. Returns the
// text's whole length + 1, or -1 when that does not fit the result type
// (nothing is written then).
int32_t copy_out(std::string_view text, char* output, size_t size);

// The text as one word of a POSIX shell: in single quotes, each ' written as
// '\''. Safe for any byte string without NUL.
std::string shell_quote(std::string_view text);

// The plain dotted form of an IPv4 address: blanks around host are removed,
// host is split at every "."; every part must be a decimal number from 0 to
// 255 (leading zeros allowed) and there must be at least four; parts after
// the fourth are dropped. Anything else gives nothing and, when reason is
// given, why.
std::optional<std::string> normalize_ip_address(std::string_view host,
                                                std::string* reason = nullptr);

} // namespace sshclient
