/*
 * Turns builtin values into text and writes it to the stream in one write. Integers are widened to
 * long long or unsigned long long and converted in base 10. Floating-point values are converted
 * with five decimals. The conversions go through the vyrn_numconvert functions into a stack
 * buffer. Every overload returns the count from write_text.
 */
#include <vyrn/print/stdtype.h>

#include <cstring>

#include <vyrn/util/vyrn_numconvert.h>

namespace {

// Numbers are converted into a stack buffer of this size before the write.
constexpr size_t number_room = VYRN_FTOA_ROOM;
// Floating-point values are printed with this many digits after the point.
constexpr int8_t print_precision = 5;

// The stream's count for this single write, narrowed to int.
int write_text(vyrn::ostream& out, const char* text, size_t n) {
    return static_cast<int>(vyrn::detail::written(out.write(text, n)));
}

// Writes a converted number: the text from buf up to end, its NUL.
int write_number(vyrn::ostream& out, const char* buf, const char* end) {
    // The converters return a pointer to the NUL they wrote, so end - buf is the length: -42
    // leaves "-42" in buf and end at buf + 3.
    return write_text(out, buf, static_cast<size_t>(end - buf));
}

// Every signed overload widens its value to long long and shares this one conversion; the unsigned
// ones do the same through unsigned long long.
int print_signed(vyrn::ostream& out, long long v) {
    char buf[number_room];
    return write_number(out, buf, __vyrn_itoa(static_cast<int64_t>(v), buf, 10));
}

int print_unsigned(vyrn::ostream& out, unsigned long long v) {
    char buf[number_room];
    return write_number(out, buf, __vyrn_utoa(static_cast<uint64_t>(v), buf, 10));
}

} // namespace

int vyrn_print(vyrn::ostream& out, const char* value) {
    return write_text(out, value, std::strlen(value));
}
int vyrn_print(vyrn::ostream& out, char* value) {
    return vyrn_print(out, static_cast<const char*>(value));
}
int vyrn_print(vyrn::ostream& out, std::string_view value) {
    return write_text(out, value.data(), value.size());
}
int vyrn_print(vyrn::ostream& out, bool value) {
    // The lengths 4 and 5 leave out the literals' terminating NUL.
    return value ? write_text(out, "true", 4) : write_text(out, "false", 5);
}

int vyrn_print(vyrn::ostream& out, signed char value) {
    return print_signed(out, value);
}
int vyrn_print(vyrn::ostream& out, short value) {
    return print_signed(out, value);
}
int vyrn_print(vyrn::ostream& out, int value) {
    return print_signed(out, value);
}
int vyrn_print(vyrn::ostream& out, long value) {
    return print_signed(out, value);
}
int vyrn_print(vyrn::ostream& out, long long value) {
    return print_signed(out, value);
}

int vyrn_print(vyrn::ostream& out, unsigned char value) {
    return print_unsigned(out, value);
}
int vyrn_print(vyrn::ostream& out, unsigned short value) {
    return print_unsigned(out, value);
}
int vyrn_print(vyrn::ostream& out, unsigned int value) {
    return print_unsigned(out, value);
}
int vyrn_print(vyrn::ostream& out, unsigned long value) {
    return print_unsigned(out, value);
}
int vyrn_print(vyrn::ostream& out, unsigned long long value) {
    return print_unsigned(out, value);
}

int vyrn_print(vyrn::ostream& out, float value) {
    char buf[number_room];
    // Precision 5 rounds by adding 0.000005 before the digits are cut, so 1.234567 prints as
    // "1.23457"; infinities print as "+inf" or "-inf" and NaN as "nan".
    return write_number(out, buf, __vyrn_ftoa(value, buf, print_precision));
}
int vyrn_print(vyrn::ostream& out, double value) {
    char buf[number_room];
    return write_number(out, buf, __vyrn_dtoa(value, buf, print_precision));
}
int vyrn_print(vyrn::ostream& out, long double value) {
    char buf[number_room];
    return write_number(out, buf, __vyrn_ldtoa(value, buf, print_precision));
}

int vyrn_print(vyrn::ostream& out, const vyrn::buffer& value) {
    // An empty buffer makes no write at all and counts 0.
    if (value.size() == 0)
        return 0;
    return write_text(out, value.data(), value.size());
}
