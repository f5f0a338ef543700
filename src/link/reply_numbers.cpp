#include "reply_numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include <vyrn/vtree/vtree.h>

namespace live {

namespace {

bool c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::runtime_error not_a_number(const std::string& text, const char* what) {
    return std::runtime_error(std::string(what) + ": not a number: \"" + text + "\"");
}

} // namespace

std::optional<int> leading_int(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && c_space(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The magnitude is read wider than int so that the lowest int, whose
    // magnitude an int cannot hold, reads like every other value.
    long long magnitude = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (first == last || *first < '0' || *first > '9')
        return std::nullopt;
    const std::from_chars_result r = std::from_chars(first, last, magnitude);
    if (r.ec != std::errc())
        return std::nullopt;
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> leading_real(std::string_view text) {
    const std::string copy(text); // strtod needs the terminating NUL
    char* end = nullptr;
    const int saved = errno;
    errno = 0;
    const double v = vyrn::detail::c_strtod(copy.c_str(), &end);
    const int err = errno;
    errno = saved;
    if (end == copy.c_str())
        return std::nullopt;
    if (!std::isfinite(v) || (err == ERANGE && std::fabs(v) > 1.0))
        return std::nullopt;
    return v;
}

std::optional<int> truncated_int(std::optional<double> value) {
    // Both bounds are exact doubles; the open interval holds exactly the
    // values whose truncation fits.
    if (!value || !(*value > -2147483649.0 && *value < 2147483648.0))
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<int64_t> truncated_int64(std::optional<double> value) {
    // -2^63 is exact and fits; 2^63 is the first value beyond.
    if (!value || !(*value >= -9223372036854775808.0 && *value < 9223372036854775808.0))
        return std::nullopt;
    return static_cast<int64_t>(*value);
}

int int_reply(const std::string& text, const char* what) {
    const std::optional<int> v = leading_int(text);
    if (!v)
        throw not_a_number(text, what);
    return *v;
}

double real_reply(const std::string& text, const char* what) {
    const std::optional<double> v = leading_real(text);
    if (!v)
        throw not_a_number(text, what);
    return *v;
}

} // namespace live
