/*
 * Parses the text of a placeholder spec and formats booleans, integers, floating values and text
 * under it. Each kind first turns its value into characters in a local buffer, then hands them
 * with a parsed spec to the padding core, which applies width, alignment, fill and case. The spec
 * constructors walk the spec once, take the letters of their own kind and pass each other
 * character to basic_spec::analyze. Integers skip parsing when the spec is empty.
 */
#include <vyrn/fprint/spec.h>

#include <climits>
#include <cstring>

#include <vyrn/util/ascii.h>
#include <vyrn/util/vyrn_numconvert.h>

namespace {

using vyrn::ascii::is_digit;

// Reads the decimal digits at p (bounded by end) into n, saturating at
// INT_MAX so that an absurd width cannot overflow; returns the position after
// the digits.
const char* read_number(const char* p, const char* end, int& n) {
    // A long long holds v * 10 + 9 for any v up to INT_MAX, so the clamp runs before anything can
    // overflow; "99999999999" yields INT_MAX.
    long long v = 0;
    while (p < end && is_digit(*p)) {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX)
            v = INT_MAX;
        ++p;
    }
    n = static_cast<int>(v);
    return p;
}

// An integer under its spec. A plain "{}" (no spec) is the common case: its
// digits are written as they are, which is what the default spec (no width,
// no case change) would do with them, without reading a spec.
template <typename Int, typename Convert>
vyrn::write_result format_integer(vyrn::ostream& os, Int value, const vyrn::buffer& spec,
                                  Convert convert) {
    char buf[80];
    if (spec.size() == 0) {
        // convert returns the position just past its last character, so end - buf is the length.
        char* end = convert(value, buf, 10);
        return vyrn::detail::written(os.write(buf, static_cast<size_t>(end - buf)));
    }
    vyrn::integer_spec s(spec);
    // Only hexmode chooses the base; an "X" also set upper case, which the padding core passes on
    // to the stream's upper-case writer.
    char* end = convert(value, buf, s.hexmode ? 16 : 10);
    return vyrn_fprint(os, buf, static_cast<size_t>(end - buf), s);
}

vyrn::write_result format_signed(vyrn::ostream& os, long long value, const vyrn::buffer& spec) {
    // Every signed overload funnels through here, so one conversion routine serves all signed
    // widths.
    return format_integer(os, static_cast<int64_t>(value), spec, __vyrn_itoa);
}

vyrn::write_result format_unsigned(vyrn::ostream& os, unsigned long long value,
                                   const vyrn::buffer& spec) {
    return format_integer(os, static_cast<uint64_t>(value), spec, __vyrn_utoa);
}

vyrn::write_result format_text(vyrn::ostream& os, const char* text, size_t size,
                               const vyrn::buffer& spec) {
    // Text takes "l" and "u" for lower and upper case besides the shared items.
    vyrn::text_spec s(spec);
    return vyrn_fprint(os, text, size, s);
}

} // namespace

namespace vyrn {

const char* basic_spec::analyze(const char* p, const char* end) {
    if (p >= end)
        return end;
    switch (*p) {
    case '<':
        align = alignment::left;
        return p + 1;
    case '>':
        align = alignment::right;
        return p + 1;
    case '^':
        align = alignment::center;
        return p + 1;
    case 'f':
        // The fill character is the next one of the spec; an "f" at the very
        // end of the spec has none and changes nothing.
        if (p + 1 < end)
            fill = p[1];
        // Both cases step past the fill character as well: "f*^7" gives fill '*', centring and
        // width 7.
        return p + 1 < end ? p + 2 : end;
    default:
        break;
    }
    if (is_digit(*p)) {
        // The zero stays part of the number read below, so "08" means width 8 with '0' fill, and
        // "0" alone gives width 0.
        if (*p == '0')
            fill = '0';
        return read_number(p, end, width);
    }
    // Any other character is skipped alone, so each constructor's loop always moves forward and
    // ends.
    return p + 1;
}

integer_spec::integer_spec(const buffer& spec) {
    const char* p = spec.data();
    const char* end = p + spec.size();
    while (p < end) {
        // Checked before analyze, so these letters never reach its skip; a lower-case "x" leaves
        // the case as it was.
        if (*p == 'x') {
            hexmode = true;
            ++p;
        } else if (*p == 'X') {
            hexmode = true;
            tcase = text_case::upper;
            ++p;
        } else {
            p = analyze(p, end);
        }
    }
}

float_spec::float_spec(const buffer& spec) {
    const char* p = spec.data();
    const char* end = p + spec.size();
    while (p < end) {
        // A "." followed by no digits sets precision 0, as read_number leaves 0 when it reads
        // none.
        if (*p == '.')
            p = read_number(p + 1, end, after_dot);
        else
            p = analyze(p, end);
    }
}

text_spec::text_spec(const buffer& spec) {
    const char* p = spec.data();
    const char* end = p + spec.size();
    while (p < end) {
        if (*p == 'l') {
            tcase = text_case::lower;
            ++p;
        } else if (*p == 'u') {
            tcase = text_case::upper;
            ++p;
        } else {
            p = analyze(p, end);
        }
    }
}

} // namespace vyrn

vyrn::write_result vyrn_fprint(vyrn::ostream& os, const char* text, size_t size,
                               const vyrn::basic_spec& spec) {
    // Signed arithmetic makes a text longer than the width give a negative gap, so no padding:
    // width 5 and size 8 give -3.
    const long long d = static_cast<long long>(spec.width) - static_cast<long long>(size);
    size_t before = 0;
    size_t after = 0;
    if (d > 0) {
        const auto n = static_cast<size_t>(d);
        switch (spec.align) {
        case vyrn::alignment::right:
            before = n;
            break;
        case vyrn::alignment::center:
            // Odd padding puts the extra fill before the text: width 6 and size 3 give n 3, after
            // 1, before 2.
            after = n / 2;
            before = n - after;
            break;
        case vyrn::alignment::left:
            after = n;
            break;
        }
    }
    size_t count = 0;
    if (before)
        count += os.fill(spec.fill, before);
    // Case changes go through the stream's own upper and lower writers; with none set, the bytes
    // go out as given.
    switch (spec.tcase) {
    case vyrn::text_case::upper:
        count += os.write_upper(text, size);
        break;
    case vyrn::text_case::lower:
        count += os.write_lower(text, size);
        break;
    case vyrn::text_case::none:
        count += vyrn::detail::written(os.write(text, size));
        break;
    }
    if (after)
        count += os.fill(spec.fill, after);
    return count;
}

vyrn::write_result vyrn_fprint(vyrn::ostream& os, bool value, const vyrn::buffer& spec) {
    // Booleans are formatted as text, so "{:u}" writes TRUE and width and alignment apply.
    return value ? format_text(os, "true", 4, spec) : format_text(os, "false", 5, spec);
}

vyrn::write_result vyrn_fprint(vyrn::ostream& os, signed char value, const vyrn::buffer& spec) {
    return format_signed(os, value, spec);
}
vyrn::write_result vyrn_fprint(vyrn::ostream& os, short value, const vyrn::buffer& spec) {
    return format_signed(os, value, spec);
}
vyrn::write_result vyrn_fprint(vyrn::ostream& os, int value, const vyrn::buffer& spec) {
    return format_signed(os, value, spec);
}
vyrn::write_result vyrn_fprint(vyrn::ostream& os, long value, const vyrn::buffer& spec) {
    return format_signed(os, value, spec);
}
vyrn::write_result vyrn_fprint(vyrn::ostream& os, long long value, const vyrn::buffer& spec) {
    return format_signed(os, value, spec);
}

vyrn::write_result vyrn_fprint(vyrn::ostream& os, unsigned char value, const vyrn::buffer& spec) {
    return format_unsigned(os, value, spec);
}
vyrn::write_result vyrn_fprint(vyrn::ostream& os, unsigned short value, const vyrn::buffer& spec) {
    return format_unsigned(os, value, spec);
}
vyrn::write_result vyrn_fprint(vyrn::ostream& os, unsigned int value, const vyrn::buffer& spec) {
    return format_unsigned(os, value, spec);
}
vyrn::write_result vyrn_fprint(vyrn::ostream& os, unsigned long value, const vyrn::buffer& spec) {
    return format_unsigned(os, value, spec);
}
vyrn::write_result vyrn_fprint(vyrn::ostream& os, unsigned long long value,
                               const vyrn::buffer& spec) {
    return format_unsigned(os, value, spec);
}

vyrn::write_result vyrn_fprint(vyrn::ostream& os, float value, const vyrn::buffer& spec) {
    return vyrn_fprint(os, static_cast<double>(value), spec);
}

vyrn::write_result vyrn_fprint(vyrn::ostream& os, double value, const vyrn::buffer& spec) {
    vyrn::float_spec s(spec);
    char buf[VYRN_FTOA_ROOM] = {};
    // Clamped before narrowing: the converter caps at this many digits anyway,
    // and a large precision must not wrap into a negative (automatic) one.
    int precision = s.after_dot < 0 ? 6 : s.after_dot;
    if (precision > VYRN_MAX_PRECISION)
        precision = VYRN_MAX_PRECISION;
    // With "{:.2}" the precision is 2; with no "." it is 6.
    char* end = __vyrn_dtoa(value, buf, static_cast<int8_t>(precision));
    // The float_spec passes as a basic_spec, so its width, fill and alignment pad the digits.
    return vyrn_fprint(os, buf, static_cast<size_t>(end - buf), s);
}

vyrn::write_result vyrn_fprint(vyrn::ostream& os, const char* value, const vyrn::buffer& spec) {
    // strlen needs a NUL-terminated string, so the text ends at its first NUL.
    return format_text(os, value, std::strlen(value), spec);
}
vyrn::write_result vyrn_fprint(vyrn::ostream& os, char* value, const vyrn::buffer& spec) {
    return vyrn_fprint(os, static_cast<const char*>(value), spec);
}
vyrn::write_result vyrn_fprint(vyrn::ostream& os, const std::string& value,
                               const vyrn::buffer& spec) {
    // The string's size bounds the text, so NUL bytes inside it are written too.
    return format_text(os, value.data(), value.size(), spec);
}
