// The spec of one {} placeholder (the text after its ":") and the formatting
// of the standard value kinds under it. The vyrn_fprint overloads live in the
// global namespace so that the formatting traits see them for builtin types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <vyrn/io/buffer.h>
#include <vyrn/io/stream.h>

namespace vyrn {

enum class alignment : int32_t { left = 0, right = 1, center = 2 };
enum class text_case : int32_t { upper = 0, lower = 1, none = 2 };

struct basic_spec {
    alignment align = alignment::left;
    text_case tcase = text_case::none;
    int width = 0; // 0: no padding
    char fill = ' ';

    // Parses one spec item at p (never reading at or past end) and returns the
    // position after it: a width (a leading 0 also makes 0 the fill), "<",
    // ">" or "^" for the alignment, "f" and the fill character; anything else
    // is skipped.
    const char* analyze(const char* p, const char* end);
};

struct integer_spec : basic_spec {
    bool hexmode = false;
    explicit integer_spec(const buffer& spec);
};

struct float_spec : basic_spec {
    int after_dot = -1; // -1: the spec gives no precision
    explicit float_spec(const buffer& spec);
};

struct text_spec : basic_spec {
    explicit text_spec(const buffer& spec);
};

} // namespace vyrn

// The padding core: writes the fill before, the text in the spec's case, then
// the fill after; returns the sum of the counts. The text is never cut.
vyrn::write_result vyrn_fprint(vyrn::ostream& os, const char* text, size_t size,
                               const vyrn::basic_spec& spec);

vyrn::write_result vyrn_fprint(vyrn::ostream& os, bool value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, signed char value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, short value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, int value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, long value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, long long value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, unsigned char value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, unsigned short value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, unsigned int value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, unsigned long value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, unsigned long long value,
                               const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, float value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, double value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, const char* value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, char* value, const vyrn::buffer& spec);
vyrn::write_result vyrn_fprint(vyrn::ostream& os, const std::string& value,
                               const vyrn::buffer& spec);
