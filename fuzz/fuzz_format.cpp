// The {} formatter on arbitrary format texts with a fixed set of arguments.
// The formatter stops the process on purpose when a placeholder names an
// argument the call does not have ("num < N"), so texts that would do so are
// recognised beforehand by a scan that follows the same placeholder rules and
// are skipped; everything else must format without reading outside the text
// or the arguments, and report exactly the number of bytes it wrote.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include <vyrn/fprint/fprint.h>
#include <vyrn/util/ascii.h>

namespace {

constexpr size_t arg_count = 10;

// The formatter's own character classes: plain ASCII, whatever the locale.
using vyrn::ascii::is_alnum;
using vyrn::ascii::is_alpha;
using vyrn::ascii::is_digit;

// True when every placeholder the formatter would reach selects one of the
// first n arguments. Mirrors the interpreter: the text ends at its first NUL,
// "{{" is a literal brace, a name always finds an argument (the first one
// when it matches none), a number selects by index, anything else takes the
// running index, which counts placeholders modulo 256.
bool placeholders_in_range(std::string_view text, size_t n) {
    const char* p = text.data();
    const char* end = p + text.size();
    uint8_t argnum = 0;
    while (p < end && *p) {
        if (*p != '{') {
            ++p;
            continue;
        }
        ++p;
        if (p < end && *p == '{') {
            ++p;
            continue;
        }
        if (p < end && is_alpha(*p)) {
            while (p < end && is_alnum(*p))
                ++p;
        } else if (p < end && is_digit(*p)) {
            uint64_t index = 0;
            while (p < end && is_digit(*p)) {
                index = index * 10 + static_cast<uint64_t>(*p - '0');
                if (index > UINT32_MAX)
                    index = UINT32_MAX;
                ++p;
            }
            if (index >= n)
                return false;
        } else if (argnum >= n) {
            return false;
        }
        while (p < end && *p && *p != '}' && *p != ':')
            ++p;
        if (p >= end || *p == '\0')
            return true; // unterminated: the formatter stops here
        while (p < end && *p && *p != '}')
            ++p;
        if (p < end && *p == '}')
            ++p;
        ++argnum;
    }
    return true;
}

// A width is written out in full ("{:999999999}" is a gigabyte of fill);
// such texts are skipped so that a run measures the parser, not memset.
bool has_long_number(std::string_view text) {
    size_t run = 0;
    for (char c : text) {
        run = is_digit(c) ? run + 1 : 0;
        if (run > 4)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!placeholders_in_range(text, arg_count) || has_long_number(text))
        return 0;

    const int i = -42;
    const double d = -1234.56789;
    const char* cstr = "axis";
    const std::string str = "Motor X";
    const unsigned long long big = std::numeric_limits<unsigned long long>::max();
    const bool flag = true;
    const double huge = 1e300;
    const double nan = std::nan("");
    const long long least = std::numeric_limits<long long>::min();
    const double tiny = -1e-300;

    std::string out;
    vyrn::string_writer w(out);
    auto r = vyrn::fprint_to(w, text, i, d, cstr, str, big, flag, huge, nan, least, tiny);
    static_assert(arg_count == 10, "the scan must know how many arguments there are");
    if (r.is_error() || r.value() != out.size())
        std::abort(); // the count must be the bytes written
    return 0;
}
