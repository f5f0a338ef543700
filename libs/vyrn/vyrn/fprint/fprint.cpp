#include <vyrn/fprint/fprint.h>
#include <vyrn/util/ascii.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vyrn {

namespace {

// A placeholder names an argument the call does not have: a programming
// error that must not turn into a read past the argument list.
[[noreturn]] void fail_argument_index() {
    std::fputs("Assertion failed: num < N\r\n", stderr);
    std::fflush(stderr);
    std::abort();
}

using ascii::is_alnum;
using ascii::is_alpha;
using ascii::is_digit;

// Handles one placeholder with fmt at its "{" and advances fmt past it.
size_t fprint_format_argument(ostream& out, const char*& fmt, const char* end,
                              const visitable_arglist& list, uint8_t& argnum) {
    ++fmt; // the "{"
    if (fmt < end && *fmt == '{') {
        ++fmt;
        return detail::written(out.putbyte('{'));
    }

    // The argument is chosen before the rest of the placeholder is read.
    const visitable_argument* arg;
    if (fmt < end && is_alpha(*fmt)) {
        const char* name = fmt;
        while (fmt < end && is_alnum(*fmt))
            ++fmt;
        arg = &list[buffer(name, static_cast<size_t>(fmt - name))];
    } else if (fmt < end && is_digit(*fmt)) {
        // Decimal, kept to 32 bits (saturating, as the C library's strtoul
        // does with a 32-bit unsigned long).
        uint64_t index = 0;
        while (fmt < end && is_digit(*fmt)) {
            index = index * 10 + static_cast<uint64_t>(*fmt - '0');
            if (index > UINT32_MAX)
                index = UINT32_MAX;
            ++fmt;
        }
        arg = &list[static_cast<size_t>(index)];
    } else {
        arg = &list[argnum];
    }

    while (fmt < end && *fmt && *fmt != '}' && *fmt != ':')
        ++fmt;
    if (fmt >= end || *fmt == '\0')
        return 0; // unterminated: nothing is written and the text ends here

    buffer spec;
    if (*fmt == ':') {
        const char* start = ++fmt;
        while (fmt < end && *fmt && *fmt != '}')
            ++fmt;
        spec = buffer(start, static_cast<size_t>(fmt - start));
    }

    auto r = format_visitor().visit(*arg, out, spec);

    while (fmt < end && *fmt && *fmt != '}')
        ++fmt;
    if (fmt < end && *fmt == '}')
        ++fmt;
    ++argnum; // wraps at 256, like the placeholder counter always has
    return detail::written(r);
}

// The end of the literal run at p: the next "{" or NUL, else end. The usual
// short runs are scanned here; the rest of a long one is left to the C
// library's searches, which take many bytes at a time.
const char* literal_end(const char* p, const char* end) {
    const char* const stop = end - p > 16 ? p + 16 : end;
    while (p < stop && *p && *p != '{')
        ++p;
    if (p != stop || stop == end)
        return p;
    const void* brace = std::memchr(p, '{', static_cast<size_t>(end - p));
    const char* const until = brace ? static_cast<const char*>(brace) : end;
    return p + ::strnlen(p, static_cast<size_t>(until - p));
}

} // namespace

const visitable_argument& visitable_arglist::operator[](size_t num) const {
    if (!(num < N))
        fail_argument_index();
    return arr[num];
}

const visitable_argument& visitable_arglist::operator[](const buffer& name) const {
    for (size_t i = 0; i < N; ++i) {
        if (arr[i].name == name)
            return arr[i];
    }
    return (*this)[0];
}

write_result fprint_impl(ostream& out, const std::string_view& fmt, const visitable_arglist& args) {
    const char* p = fmt.data();
    const char* end = p + fmt.size();
    size_t count = 0;
    uint8_t argnum = 0;
    while (p < end && *p) {
        if (*p == '{') {
            count += fprint_format_argument(out, p, end, args, argnum);
        } else {
            const char* run = p;
            p = literal_end(p, end);
            count += detail::written(out.write(run, static_cast<size_t>(p - run)));
        }
    }
    return count;
}

write_result fprint_to(ostream& out, const char* text) {
    return print_to(out, text);
}
write_result fprintln_to(ostream& out, const char* text) {
    return detail::write_whole(out, [&](ostream& line) { return println_to(line, text); });
}
write_result fprint(const char* text) {
    return print(text);
}
write_result fprintln(const char* text) {
    return println(text);
}

} // namespace vyrn
