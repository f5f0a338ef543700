#include "json.h"

#include <algorithm>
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

struct depth_guard {
    int& depth;
    explicit depth_guard(int& d) : depth(d) { ++depth; }
    ~depth_guard() { --depth; }
};

} // namespace

// ---- reading

std::string parser::errloc() const {
    return " lineno:" + std::to_string(lineno) + " symbno:" + std::to_string(symbno);
}

void parser::fail(const std::string& message) const {
    throw std::runtime_error(message + errloc());
}

void parser::fail(const std::string& message, char c) const {
    fail(message + c);
}

char parser::readnext() {
    ++symbno;
    const char c = readnext_impl();
    if (c == '\n') {
        ++lineno;
        symbno = 0;
    }
    return c;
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
    const char c = lookahead();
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
    depth_guard guard(depth);
    if (depth > max_depth)
        fail("json::parse_list: nesting too deep");
    vtree node(vtree_type::list);
    auto& items = node.as_list();
    onebuf = readnext_skipping();
    if (closes(']'))
        return node;
    for (;;) {
        items.push_back(parse());
        lookahead();
        if (closes(']'))
            return node;
        if (onebuf != ',')
            fail("json::parse_list: wait_, expect_", onebuf);
        onebuf = readnext_skipping();
    }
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
        vtree value = parse();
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
    const double v = detail::c_strtod(buf, nullptr);
    // Infinity is no number of the dialect: "1e309" must not read as one.
    if (std::isinf(v))
        fail(std::string("json::parse_numer: number out of range ") + buf);
    return vtree(v);
}

vtree parser::parse_string() {
    const char delim = onebuf;
    onebuf = 0;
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

char parser_cstr::readnext_impl() {
    const char c = *ptr;
    if (c)
        ++ptr;
    return c;
}

vtree parse(const std::string& text) {
    parser_str p(text);
    return p.parse();
}

vtree parse(const char* text) {
    parser_cstr p(text);
    return p.parse();
}

vtree parse_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("json::parse_file: cannot open " + path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(text);
}

// ---- writing

namespace {

// The double the text reads back as. from_chars gives the same correctly
// rounded value as the C-locale strtod, at a fraction of its cost (a table of
// 2,000 corrections spent a quarter of its writing time in strtod); strtod
// remains for whatever from_chars does not take whole.
double read_back(const char* text, const char* end) {
    double v = 0;
    const auto r = std::from_chars(text, end, v);
    if (r.ec == std::errc() && r.ptr == end)
        return v;
    return detail::c_strtod(text, nullptr);
}

} // namespace

std::string number_text(long double value) {
    const double d = static_cast<double>(value);
    char buf[64];
    char* end = buf;
    for (int precision = 6; precision <= 17; ++precision) {
        // to_chars with a precision is %g in the C locale, whatever the
        // process locale says.
        end =
            std::to_chars(buf, buf + sizeof(buf) - 1, d, std::chars_format::general, precision).ptr;
        *end = 0;
        if (precision == 17 || read_back(buf, end) == d)
            break;
    }
    // The reader takes no "+" in a number.
    std::string text(buf, end);
    const auto plus = text.find('+');
    if (plus != std::string::npos)
        text.erase(plus, 1);
    return text;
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

void check_tree(const vtree& t, const std::string* key) {
    switch (t.get_type()) {
    case vtree_type::string:
        check_writable(t.unsafe_string_const());
        break;
    case vtree_type::numer:
        check_number(t.unsafe_numer_const(), key);
        break;
    case vtree_type::list:
        for (const auto& e : t.unsafe_list_const())
            check_tree(e, key);
        break;
    case vtree_type::dict:
        for (const auto& kv : t.unsafe_dict_const()) {
            check_writable(kv.first);
            check_tree(kv.second, &kv.first);
        }
        break;
    default:
        break;
    }
}

void put(std::ostream& out, const std::string& s) {
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

void tabs(std::ostream& out, int n) {
    for (int i = 0; i < n; ++i)
        out.put('\t');
}

void write(const vtree& t, std::ostream& out, bool pretty, int tab);

// The bytes a compact write of the value produces.
size_t compact_width(const vtree& t) {
    test_width_ostream counter;
    {
        auto adapter = make_std_adapter(counter);
        write(t, adapter, false, 0);
    }
    return counter.result;
}

// Short values stay on one line inside an indented document.
void write_member(const vtree& t, std::ostream& out, int tab) {
    write(t, out, compact_width(t) > 20, tab);
}

void write_dict(const vtree& t, std::ostream& out, bool pretty, int tab) {
    out.put('{');
    bool first = true;
    for (const auto& kv : t.unsafe_dict_const()) {
        if (!first)
            out.put(',');
        first = false;
        if (pretty) {
            out.put('\n');
            tabs(out, tab + 1);
        }
        out.put('"');
        put(out, kv.first);
        out.put('"');
        if (pretty) {
            out.write(": ", 2);
            write_member(kv.second, out, tab + 1);
        } else {
            out.put(':');
            write(kv.second, out, false, tab + 1);
        }
    }
    if (pretty) {
        out.put('\n');
        tabs(out, tab);
    }
    out.put('}');
}

void write_list(const vtree& t, std::ostream& out, bool pretty, int tab) {
    const auto& items = t.unsafe_list_const();
    const bool has_dict =
        std::any_of(items.begin(), items.end(), [](const vtree& e) { return e.is_dict(); });
    // A plain list breaks its lines itself; a list holding a dictionary
    // leaves that to the dictionaries.
    const bool own_lines = pretty && !has_dict;
    out.put('[');
    bool first = true;
    for (const auto& e : items) {
        if (!first)
            put(out, pretty && has_dict ? ", " : ",");
        first = false;
        if (own_lines) {
            out.write("\r\n", 2);
            tabs(out, tab + 1);
            write_member(e, out, tab + 1);
        } else {
            write(e, out, pretty, tab + 1);
        }
    }
    if (own_lines) {
        out.write("\r\n", 2);
        tabs(out, tab);
    }
    out.put(']');
}

void write(const vtree& t, std::ostream& out, bool pretty, int tab) {
    switch (t.get_type()) {
    case vtree_type::string:
        out.put('"');
        put(out, t.unsafe_string_const());
        out.put('"');
        break;
    case vtree_type::numer:
        put(out, number_text(t.unsafe_numer_const()));
        break;
    case vtree_type::boolean:
        put(out, t.unsafe_bool_const() ? "true" : "false");
        break;
    case vtree_type::dict:
        write_dict(t, out, pretty, tab);
        break;
    case vtree_type::list:
        write_list(t, out, pretty, tab);
        break;
    default:
        put(out, "nil");
        break;
    }
    if (pretty && tab == 0)
        out.write("\r\n", 2);
}

} // namespace

void print_to(const vtree& tree, std::ostream& out, bool pretty, int tab) {
    // Refuse before anything is written, so no cut request reaches a stream.
    check_tree(tree, nullptr);
    write(tree, out, pretty, tab);
}

std::string to_string(const vtree& tree, bool pretty) {
    std::ostringstream out;
    print_to(tree, out, pretty, 0);
    return out.str();
}

} // namespace vyrn::json
