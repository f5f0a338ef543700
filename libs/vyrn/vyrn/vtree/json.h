// The library's JSON dialect: looser than JSON on input (comments, single
// quotes, a trailing comma in dictionaries, no null) and plainer on output
// (no escapes, nil for an empty node, numbers in the short %g form).
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include <vyrn/vtree/vtree.h>

namespace vyrn::json {

// Reader state over some character source. Positions count every character
// read, white space and comments included: symbno is the column of the last
// character read (0 right after a line feed), lineno its line.
class parser {
public:
    virtual ~parser() = default;

    // Dispatches on the first significant character (or the look-ahead).
    vtree parse();
    vtree parse_dict();
    vtree parse_list();
    vtree parse_numer();
    vtree parse_string();
    vtree parse_mnemonic();

    char readnext() {
        ++symbno;
        char c;
        if (direct) {
            c = *direct;
            if (c)
                ++direct;
        } else {
            c = readnext_impl();
        }
        if (c == '\n') {
            ++lineno;
            symbno = 0;
        }
        return c;
    }
    char readnext_skipping();
    std::string errloc() const;

    int32_t symbno = 0;
    int32_t lineno = 1;
    // One character of look-ahead; 0 means none is held.
    char onebuf = 0;

    // When set, the elements of one list are handed here as they are read
    // instead of kept: the first member of the root dictionary under
    // streamed_key, when its value is a list. The tree holds an empty list
    // in its place; everything else, errors included, reads as without.
    std::string streamed_key;
    std::function<void(vtree&&)> streamed_element;

protected:
    // The next character and advance; at the end of the text the character
    // code 0 is returned again and again without moving on.
    virtual char readnext_impl() = 0;

    // A source whose text lies in memory up to a terminating NUL points here
    // at its read position; the reader then takes characters straight from
    // memory instead of one virtual call each.
    const char* direct = nullptr;

private:
    // The message, then the offending character when there is one, then the
    // position text.
    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void fail(const std::string& message, char c) const;
    char lookahead();
    vtree parse_value(char c);
    vtree parse_list_to(bool stream);
    // Takes the look-ahead when it is the closing bracket.
    bool closes(char bracket);
    // Counts the characters [from, to) as read, for the position text.
    void count_read(const char* from, const char* to);

    int depth = 0;
    bool streamed = false; // the member under streamed_key was met
};

class parser_cstr : public parser {
public:
    explicit parser_cstr(const char* text) { direct = text; }

protected:
    char readnext_impl() override;
};

// A std::string ends at its terminating NUL like any C string, so the string
// source reads its characters the same way.
class parser_str : public parser_cstr {
public:
    explicit parser_str(const std::string& text) : parser_cstr(text.c_str()) {}
};

// The first value of the text; what follows it is not examined. Throws
// std::runtime_error on a syntax error and on a number beyond the range of a
// double ("1e309").
vtree parse(const std::string& text);
vtree parse(const char* text);
vtree parse_file(const std::string& path);

// As parse(text), but the elements of the root dictionary's first member
// under `key`, when it is a list, go to `element` one by one as they are
// read, and the tree holds an empty list there: a long list is never held
// whole. A syntax error after some elements throws as parse does.
vtree parse_streaming(const char* text, const std::string& key,
                      const std::function<void(vtree&&)>& element);

// The text of the tree, compact or indented. Throws std::runtime_error, and
// writes nothing, when a string or key cannot be written faithfully (the
// dialect has no escapes: a double quote or a control byte would change the
// structure or the line framing of the text) or a number is infinite or NaN
// (the message names the key it stands under).
std::string to_string(const vtree& tree, bool pretty);
void print_to(const vtree& tree, std::ostream& out, bool pretty, int tab);

// The number as the writer writes it: the shortest %g form of 6 to 17
// significant digits that reads back as the same double, exponent without "+".
std::string number_text(long double value);

} // namespace vyrn::json
