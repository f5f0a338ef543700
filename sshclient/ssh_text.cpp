/*
 * Checks and cuts UTF-8 byte strings, copies text into a caller's buffer, quotes text for a POSIX
 * shell and rewrites dotted IPv4 addresses in plain form. The helpers in the anonymous namespace
 * each judge single bytes. is_utf8_text walks whole sequences with them. utf8_prefix and
 * utf8_incomplete_tail look back at most three bytes from a cut point. copy_out cuts through
 * utf8_prefix, so a shortened output never ends inside a character. No function keeps state.
 */
#include "ssh_text.h"

#include <cstring>
#include <limits>
#include <vector>

namespace sshclient {

namespace {

// A continuation byte has the form 10xxxxxx, and the mask keeps only its top two bits.
bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the character that lead starts, 0 for a byte that starts
// none.
size_t sequence_length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 give 0 because they could only start overlong two-byte forms, and 0xF5 and
    // above would go past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The allowed range of the byte after lead (RFC 3629 table): it rules out
// overlong forms, surrogates and code points above U+10FFFF.
bool second_byte_ok(unsigned char lead, unsigned char c) {
    switch (lead) {
    case 0xE0:
        return c >= 0xA0 && c <= 0xBF;
    case 0xED:
        return c >= 0x80 && c <= 0x9F;
    case 0xF0:
        return c >= 0x90 && c <= 0xBF;
    case 0xF4:
        return c >= 0x80 && c <= 0x8F;
    default:
        return is_continuation(c);
    }
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

bool is_utf8_text(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char lead = p[i];
        // NUL is valid UTF-8 but is refused so the text can travel as a C string.
        if (lead == 0)
            return false;
        size_t len = sequence_length(lead);
        // n - i cannot underflow because i < n; a sequence cut off by the end of the text fails
        // here.
        if (len == 0 || n - i < len)
            return false;
        // "\xE0\x80\x80" fails here: 0x80 is below the 0xA0 that E0 needs, so it would be an
        // overlong form.
        if (len > 1 && !second_byte_ok(lead, p[i + 1]))
            return false;
        for (size_t k = 2; k < len; ++k)
            if (!is_continuation(p[i + k]))
                return false;
        i += len;
    }
    return true;
}

size_t utf8_prefix(std::string_view text, size_t max) {
    if (max >= text.size())
        return text.size();
    // For "a\xC3\xA9b" with max 2, text[2] is 0xA9, a continuation, so n steps back to 1 and only
    // "a" is kept rather than half of the é; with max 3, text[3] is 'b' and 3 is returned.
    size_t n = max;
    // At most three continuation bytes can stand before a character's end.
    for (int back = 0; back < 3 && n > 0 && is_continuation(static_cast<unsigned char>(text[n]));
         ++back)
        --n;
    // Still a continuation after three steps back means no lead byte is in reach, so the bytes are
    // not UTF-8.
    if (is_continuation(static_cast<unsigned char>(text[n])))
        return max; // not UTF-8 here: a plain byte cut
    return n;
}

size_t utf8_incomplete_tail(std::string_view chunk) {
    const size_t n = chunk.size();
    // For a chunk ending "\xE2\x82", back 1 skips 0x82 and back 2 finds E2 (length 3 > 2) with an
    // allowed second byte, so 2 bytes are held back; an ending "\xC3\xA9" gives length 2 <= 2 and
    // returns 0.
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        auto c = static_cast<unsigned char>(chunk[n - back]);
        if (is_continuation(c))
            continue;
        size_t len = sequence_length(c);
        if (len <= back)
            return 0; // complete, or a byte that starts nothing
        // With back 1 no second byte has arrived yet, so there is nothing to check.
        if (back >= 2 && !second_byte_ok(c, static_cast<unsigned char>(chunk[n - back + 1])))
            return 0; // can never become a character: pass it on as it is
        return back;
    }
    return 0;
}

int32_t copy_out(std::string_view text, char* output, size_t size) {
    // Using >= keeps text.size() + 1 within int32_t for the return value.
    if (text.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return -1;
    if (output && size > 0) {
        // size - 1 leaves room for the NUL; with size 1 only the NUL is written.
        size_t n = utf8_prefix(text, size - 1);
        std::memcpy(output, text.data(), n);
        output[n] = '\0';
    }
    // The full length is returned even when the copy was cut, so a caller can compare it with its
    // size to detect truncation.
    return static_cast<int32_t>(text.size() + 1);
}

std::string shell_quote(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('\'');
    // "it's" becomes 'it'\''s': close the quote, write an escaped quote, then reopen.
    for (char c : text) {
        if (c == '\'')
            quoted.append("'\\''");
        else
            quoted.push_back(c);
    }
    quoted.push_back('\'');
    return quoted;
}

std::optional<std::string> normalize_ip_address(std::string_view host, std::string* reason) {
    auto fail = [&](std::string why) -> std::optional<std::string> {
        if (reason)
            *reason = std::move(why);
        return std::nullopt;
    };
    while (!host.empty() && is_blank(host.front()))
        host.remove_prefix(1);
    while (!host.empty() && is_blank(host.back()))
        host.remove_suffix(1);

    std::vector<unsigned> numbers;
    size_t start = 0;
    for (;;) {
        size_t dot = host.find('.', start);
        std::string_view part =
            host.substr(start, dot == std::string_view::npos ? dot : dot - start);
        unsigned value = 0;
        // An empty part, as in "1..2" or "1.2.3.4.", fails.
        bool ok = !part.empty();
        for (char c : part) {
            // Testing value before multiplying keeps long digit runs from overflowing: "2560"
            // stops at its last digit, with value already 256.
            if (c < '0' || c > '9' || value > 255) {
                ok = false;
                break;
            }
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        // This second test catches a last digit that pushes the value past 255, as in "256".
        if (!ok || value > 255)
            return fail("'" + std::string(part) + "' in '" + std::string(host) +
                        "' is not a number from 0 to 255");
        numbers.push_back(value);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (numbers.size() < 4)
        return fail("'" + std::string(host) + "' has fewer than four parts");
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
           std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
}

} // namespace sshclient
