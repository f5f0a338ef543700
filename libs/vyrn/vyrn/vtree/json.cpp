#include "json.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <vyrn/util/ascii.h>

namespace vyrn::json {

namespace {

// Fixed collection buffers of the reader.
constexpr int max_number_chars = 31;
constexpr int max_word_letters = 45;
// Nesting bound: the tree, its reader and its writer all recurse, and a
// reply from the network must not be able to exhaust the stack.
constexpr int max_depth = 512;

using ascii::is_alpha;
using ascii::is_digit;

bool is_number_char(char c) {
    return is_digit(c) || c == '-' || c == 'e' || c == '.';
}
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Elements of the lists being read, innermost list on top. A list that grew
// one element at a time would be copied at every doubling and, for a table of
// thousands of points, hand large blocks back and forth with the system on
// every read; the stack keeps its capacity from one read to the next.
std::vector<vtree>& scratch_stack() {
    thread_local std::vector<vtree> stack;
    return stack;
}

// One list's part of the scratch stack; gives it back however the list ends.
struct scratch_frame {
    std::vector<vtree>& items = scratch_stack();
    const size_t base = items.size();
    ~scratch_frame() {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(base), items.end());
        // Keep what an ordinary document needs, not the largest ever read.
        if (base == 0 && items.capacity() > 65536)
            std::vector<vtree>().swap(items);
    }
};

struct depth_guard {
    int& depth;
    explicit depth_guard(int& d) : depth(d) { ++depth; }
    ~depth_guard() { --depth; }
};

} // namespace

// ---- reading

namespace {

// The collected number text as the C-locale strtod reads it: its longest
// valid prefix, 0 when there is none. from_chars reads the same prefix with
// the same correct rounding, without the locale machinery; what it cannot
// represent (beyond the range of a double, or below it) goes to strtod,
// which gives infinity or the underflowed value.
double read_number(const char* text, const char* end) {
    double v = 0;
    const auto r = std::from_chars(text, end, v);
    if (r.ec == std::errc())
        return v;
    if (r.ec == std::errc::invalid_argument)
        return 0;
    return detail::c_strtod(text, nullptr);
}

} // namespace

std::string parser::errloc() const {
    return " lineno:" + std::to_string(lineno) + " symbno:" + std::to_string(symbno);
}

void parser::fail(const std::string& message) const {
    throw std::runtime_error(message + errloc());
}

void parser::fail(const std::string& message, char c) const {
    fail(message + c);
}

void parser::count_read(const char* from, const char* to) {
    for (const char* p = from; p != to; ++p) {
        ++symbno;
        if (*p == '\n') {
            ++lineno;
            symbno = 0;
        }
    }
}

char parser::readnext_skipping() {
    for (;;) {
        const char c = readnext();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c != '/')
            return c;
        const char n = readnext();
        if (n == '*') {
            char prev = 0;
            for (;;) {
                const char k = readnext();
                if (k == 0)
                    return 0; // unclosed comment: the text ends here
                if (prev == '*' && k == '/')
                    break;
                prev = k;
            }
        } else if (n == '/') {
            for (;;) {
                const char k = readnext();
                if (k == 0)
                    return 0;
                if (k == '\n')
                    break;
            }
        } else {
            // A "/" that starts no comment is dropped.
            return n;
        }
    }
}

char parser::lookahead() {
    if (!onebuf)
        onebuf = readnext_skipping();
    return onebuf;
}

bool parser::closes(char bracket) {
    if (onebuf != bracket)
        return false;
    onebuf = 0;
    return true;
}

vtree parser::parse() {
    return parse_value(lookahead());
}

vtree parser::parse_value(char c) {
    if (is_digit(c) || c == '-')
        return parse_numer();
    if (c == '"' || c == '\'')
        return parse_string();
    if (c == '[')
        return parse_list();
    if (c == '{')
        return parse_dict();
    if (is_alpha(c))
        return parse_mnemonic();
    fail("unexpected_symbol ", c);
}

vtree parser::parse_list() {
    return parse_list_to(false);
}

vtree parser::parse_list_to(bool stream) {
    depth_guard guard(depth);
    if (depth > max_depth)
        fail("json::parse_list: nesting too deep");
    vtree node(vtree_type::list);
    onebuf = readnext_skipping();
    if (closes(']'))
        return node;
    // The elements gather on the scratch stack and move into a list of
    // their exact number at the end.
    scratch_frame frame;
    for (;;) {
        if (stream)
            streamed_element(parse());
        else
            frame.items.push_back(parse());
        lookahead();
        if (closes(']'))
            break;
        if (onebuf != ',')
            fail("json::parse_list: wait_, expect_", onebuf);
        onebuf = readnext_skipping();
    }
    auto& items = node.as_list();
    items.reserve(frame.items.size() - frame.base);
    items.insert(items.end(), std::make_move_iterator(frame.items.begin() + frame.base),
                 std::make_move_iterator(frame.items.end()));
    return node;
}

vtree parser::parse_dict() {
    depth_guard guard(depth);
    if (depth > max_depth)
        fail("json::parse_dict: nesting too deep");
    vtree node(vtree_type::dict);
    auto& entries = node.as_dict();
    onebuf = readnext_skipping();
    if (closes('}'))
        return node;
    for (;;) {
        vtree key = parse();
        // Whatever look-ahead the key left is dropped.
        onebuf = readnext_skipping();
        if (onebuf != ':')
            fail("json:parse_dict_0 wait_: expect_", onebuf);
        onebuf = 0;
        const bool stream = streamed_element && depth == 1 && !streamed && key.is_string() &&
                            key.unsafe_string_const() == streamed_key;
        if (stream)
            streamed = true;
        // Only a list is streamed; the first member under the key is the
        // one the tree keeps, whatever its value.
        const char c = lookahead();
        vtree value = stream && c == '[' ? parse_list_to(true) : parse_value(c);
        entries.emplace(key.is_string() ? key.unsafe_string_const() : std::string(),
                        std::move(value));
        lookahead();
        if (closes('}'))
            return node;
        if (onebuf != ',')
            fail("json:parse_dict_1 wait_, expect_", onebuf);
        onebuf = readnext_skipping();
        if (closes('}'))
            return node;
    }
}

vtree parser::parse_numer() {
    char buf[max_number_chars + 1];
    int n = 0;
    buf[n++] = onebuf;
    char c;
    for (;;) {
        c = readnext();
        if (!is_number_char(c))
            break;
        if (n == max_number_chars)
            fail("json::parse_numer: number longer than 31 characters");
        buf[n++] = c;
    }
    buf[n] = 0;
    onebuf = is_space(c) ? 0 : c;
    const double v = read_number(buf, buf + n);
    // Infinity is no number of the dialect: "1e309" must not read as one.
    if (std::isinf(v))
        fail(std::string("json::parse_numer: number out of range ") + buf);
    return vtree(v);
}

vtree parser::parse_string() {
    const char delim = onebuf;
    onebuf = 0;
    if (direct) {
        const char* end = direct;
        while (*end && *end != delim)
            ++end;
        count_read(direct, end);
        std::string text(direct, end);
        direct = end;
        // The delimiter, or the end of the text.
        if (!readnext())
            fail(std::string("json::parse_string: wait_") + delim + ", expect_", 0);
        return vtree(std::move(text));
    }
    std::string text;
    for (;;) {
        const char c = readnext();
        if (c == delim)
            break;
        if (c == 0)
            fail(std::string("json::parse_string: wait_") + delim + ", expect_", 0);
        text += c;
    }
    return vtree(text);
}

vtree parser::parse_mnemonic() {
    char buf[max_word_letters + 1];
    int n = 0;
    buf[n++] = onebuf;
    for (;;) {
        const char c = readnext_skipping();
        if (!is_alpha(c)) {
            onebuf = c;
            break;
        }
        if (n == max_word_letters)
            fail("unexpected_mnemonic ");
        buf[n++] = c;
    }
    const std::string word(buf, static_cast<size_t>(n));
    if (word == "true")
        return vtree(true);
    if (word == "false")
        return vtree(false);
    fail("unexpected_mnemonic ");
}

// The reader takes the characters from `direct` itself; it asks here only
// when there is no text at all (a null pointer), which reads as an empty one.
char parser_cstr::readnext_impl() {
    return 0;
}

vtree parse(const std::string& text) {
    parser_str p(text);
    return p.parse();
}

vtree parse(const char* text) {
    parser_cstr p(text);
    return p.parse();
}

vtree parse_streaming(const char* text, const std::string& key,
                      const std::function<void(vtree&&)>& element) {
    parser_cstr p(text);
    p.streamed_key = key;
    p.streamed_element = element;
    return p.parse();
}

vtree parse_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("json::parse_file: cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

// ---- writing

namespace {

// The double the text reads back as, as the C-locale strtod reads it.
double read_back(const char* text, const char* end) {
    double v = 0;
    const auto r = std::from_chars(text, end, v);
    if (r.ec == std::errc() && r.ptr == end)
        return v;
    return detail::c_strtod(text, nullptr);
}

// Appends "e", the exponent's sign when negative, and at least two digits,
// as %g writes an exponent (without its "+", which the reader does not take).
char* put_exponent(char* p, int e) {
    if (e < 0) {
        *p++ = '-';
        e = -e;
    }
    char digits[4];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + e % 10);
        e /= 10;
    } while (e);
    if (n < 2)
        digits[n++] = '0';
    while (n)
        *p++ = digits[--n];
    return p;
}

// Lays out the %.6g form from the significant digits (no trailing zeros)
// and the decimal exponent of the first one.
char* six_digit_layout(char* p, bool negative, const char* digits, int count, int exp10) {
    if (negative)
        *p++ = '-';
    if (exp10 < -4 || exp10 >= 6) {
        *p++ = digits[0];
        if (count > 1) {
            *p++ = '.';
            for (int i = 1; i < count; ++i)
                *p++ = digits[i];
        }
        *p++ = 'e';
        return put_exponent(p, exp10);
    }
    if (exp10 < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = -1; i > exp10; --i)
            *p++ = '0';
        for (int i = 0; i < count; ++i)
            *p++ = digits[i];
        return p;
    }
    for (int i = 0; i <= exp10; ++i)
        *p++ = i < count ? digits[i] : '0';
    if (count > exp10 + 1) {
        *p++ = '.';
        for (int i = exp10 + 1; i < count; ++i)
            *p++ = digits[i];
    }
    return p;
}

constexpr double exact_pow10[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                  1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// The common case, a value that is a decimal of at most six significant
// digits between 1e-5 and 1e16 (table corrections, speeds, ports): scaled to
// six digits and rounded, it must come back as the same double by one
// correctly rounded operation on exact operands, which is how strtod reads
// the text. Six-digit decimals lie far further apart than doubles, so no
// other one of them reads back as this double and the %.6g digits are these.
// Returns null when the value is not of that kind.
char* short_decimal(double d, char* buf) {
    const bool negative = d < 0;
    const double magnitude = negative ? -d : d;
    if (!(magnitude >= 1e-5 && magnitude < 1e16))
        return nullptr;
    int exp10 = -5;
    while (exp10 < 15 &&
           magnitude >= (exp10 + 1 >= 0 ? exact_pow10[exp10 + 1] : 1 / exact_pow10[-(exp10 + 1)]))
        ++exp10;
    const int k = 5 - exp10; // scale to six digits: magnitude * 10^k
    const double scaled = k >= 0 ? magnitude * exact_pow10[k] : magnitude / exact_pow10[-k];
    const double m = std::nearbyint(scaled);
    if (m < 1e5 || m >= 1e6)
        return nullptr;
    const double back = k >= 0 ? m / exact_pow10[k] : m * exact_pow10[-k];
    if (back != magnitude)
        return nullptr;
    auto n = static_cast<uint32_t>(m);
    char digits[6];
    for (int i = 5; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    int count = 6;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    return six_digit_layout(buf, negative, digits, count, exp10);
}

// Writes the number text into buf (at least 64 bytes) and returns its end.
//
// The text is the shortest %g form of 6 to 17 significant digits that reads
// back as the same double. When the double's shortest round-trip digits are
// at most 6, the %.6g form has exactly those digits: a normal double lies
// within 2^-53 of its shortest digits, far inside the rounding step of six
// digits, so the six-digit rounding lands on them. That form is laid out
// here from the shortest digits, with no formatting or reading back. Other
// doubles (more digits, or subnormal, whose precision is lower) go the long
// way: each precision in turn, read back.
char* number_chars(double d, char* buf) {
    if (char* end = short_decimal(d, buf))
        return end;
    char sci[64];
    const char* const sci_end =
        std::to_chars(sci, sci + sizeof(sci), d, std::chars_format::scientific).ptr;
    // sci: ["-"] digit ["." digits] "e" sign digits
    const char* q = sci;
    const bool negative = *q == '-';
    if (negative)
        ++q;
    char digits[24];
    int count = 0;
    while (*q != 'e') {
        if (*q != '.')
            digits[count++] = *q;
        ++q;
    }
    int exp10 = 0;
    std::from_chars(q + (q[1] == '+' ? 2 : 1), sci_end, exp10);

    const double magnitude = negative ? -d : d;
    if (count <= 6 && (magnitude >= DBL_MIN || d == 0))
        return six_digit_layout(buf, negative, digits, count, exp10);

    char* end = buf;
    for (int precision = std::max(count, 6); precision <= 17; ++precision) {
        // to_chars with a precision is %g in the C locale, whatever the
        // process locale says.
        end = std::to_chars(buf, buf + 63, d, std::chars_format::general, precision).ptr;
        if (precision == 17 || read_back(buf, end) == d)
            break;
    }
    // The reader takes no "+" in a number.
    char* plus = std::find(buf, end, '+');
    if (plus != end) {
        std::copy(plus + 1, end, plus);
        --end;
    }
    return end;
}

} // namespace

std::string number_text(long double value) {
    char buf[64];
    return std::string(buf, number_chars(static_cast<double>(value), buf));
}

namespace {

void check_writable(const std::string& s) {
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"')
            throw std::runtime_error(
                "json: a string holding a double quote cannot be written without escapes");
        if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "0x%02X", c);
            throw std::runtime_error(std::string("json: a string holding the control byte ") + hex +
                                     " cannot be written without escapes");
        }
    }
}

// Infinity and NaN have no text that a reader of the dialect takes. key is
// the key of the nearest enclosing dictionary entry (null: none).
void check_number(long double v, const std::string* key) {
    if (std::isfinite(v))
        return;
    const std::string what = std::isnan(v) ? "NaN" : v < 0 ? "-inf" : "inf";
    throw std::runtime_error("json: the number " + what +
                             (key ? " under the key \"" + *key + "\"" : std::string()) +
                             " cannot be written: no reader takes it");
}

// Where the writer's bytes go: the text itself, or only their count (the
// compact width of a value in the indented form).
struct text_sink {
    std::string& text;
    void put(char c) { text.push_back(c); }
    void put(const char* s, size_t n) { text.append(s, n); }
};
struct count_sink {
    size_t count = 0;
    void put(char) { ++count; }
    void put(const char*, size_t n) { count += n; }
};

// Writes a tree, refusing what the dialect cannot carry as it meets it, in
// document order. Callers write into a string first, so a refused tree
// reaches no stream.
template <typename Sink> class writer {
public:
    explicit writer(Sink& sink) : out(sink) {}

    void write(const vtree& t, bool pretty, int tab, const std::string* key) {
        switch (t.get_type()) {
        case vtree_type::string: {
            const std::string& s = t.unsafe_string_const();
            check_writable(s);
            out.put('"');
            out.put(s.data(), s.size());
            out.put('"');
            break;
        }
        case vtree_type::numer: {
            check_number(t.unsafe_numer_const(), key);
            char buf[64];
            const char* end = number_chars(static_cast<double>(t.unsafe_numer_const()), buf);
            out.put(buf, static_cast<size_t>(end - buf));
            break;
        }
        case vtree_type::boolean:
            if (t.unsafe_bool_const())
                out.put("true", 4);
            else
                out.put("false", 5);
            break;
        case vtree_type::dict:
            write_dict(t, pretty, tab);
            break;
        case vtree_type::list:
            write_list(t, pretty, tab, key);
            break;
        default:
            out.put("nil", 3);
            break;
        }
        if (pretty && tab == 0)
            out.put("\r\n", 2);
    }

private:
    void tabs(int n) {
        for (int i = 0; i < n; ++i)
            out.put('\t');
    }

    // Short values stay on one line inside an indented document.
    void write_member(const vtree& t, int tab, const std::string* key) {
        count_sink counter;
        writer<count_sink>(counter).write(t, false, 0, key);
        write(t, counter.count > 20, tab, key);
    }

    void write_dict(const vtree& t, bool pretty, int tab) {
        out.put('{');
        bool first = true;
        for (const auto& kv : t.unsafe_dict_const()) {
            if (!first)
                out.put(',');
            first = false;
            if (pretty) {
                out.put('\n');
                tabs(tab + 1);
            }
            check_writable(kv.first);
            out.put('"');
            out.put(kv.first.data(), kv.first.size());
            out.put('"');
            if (pretty) {
                out.put(": ", 2);
                write_member(kv.second, tab + 1, &kv.first);
            } else {
                out.put(':');
                write(kv.second, false, tab + 1, &kv.first);
            }
        }
        if (pretty) {
            out.put('\n');
            tabs(tab);
        }
        out.put('}');
    }

    void write_list(const vtree& t, bool pretty, int tab, const std::string* key) {
        const auto& items = t.unsafe_list_const();
        const bool has_dict =
            std::any_of(items.begin(), items.end(), [](const vtree& e) { return e.is_dict(); });
        // A plain list breaks its lines itself; a list holding a dictionary
        // leaves that to the dictionaries.
        const bool own_lines = pretty && !has_dict;
        out.put('[');
        bool first = true;
        for (const auto& e : items) {
            if (!first) {
                if (pretty && has_dict)
                    out.put(", ", 2);
                else
                    out.put(',');
            }
            first = false;
            if (own_lines) {
                out.put("\r\n", 2);
                tabs(tab + 1);
                write_member(e, tab + 1, key);
            } else {
                write(e, pretty, tab + 1, key);
            }
        }
        if (own_lines) {
            out.put("\r\n", 2);
            tabs(tab);
        }
        out.put(']');
    }

    Sink& out;
};

} // namespace

void print_to(const vtree& tree, std::ostream& out, bool pretty, int tab) {
    const std::string text = [&] {
        std::string t;
        text_sink sink{t};
        writer<text_sink>(sink).write(tree, pretty, tab, nullptr);
        return t;
    }();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string to_string(const vtree& tree, bool pretty) {
    std::string text;
    text_sink sink{text};
    writer<text_sink>(sink).write(tree, pretty, 0, nullptr);
    return text;
}

} // namespace vyrn::json
