// The {} formatting language: literal text with placeholders "{}", "{1}",
// "{name}", each optionally with a spec after ":" ("{:>5}", "{:x2}", "{:.2}").
// "{{" writes one "{"; a "}" outside a placeholder is ordinary text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <vyrn/fprint/meta.h>
#include <vyrn/fprint/spec.h>
#include <vyrn/io/buffer.h>
#include <vyrn/io/stream.h>
#include <vyrn/print/print.h>

namespace vyrn {

class format_visitor;

// One argument of a formatting call: the value's address (the value lives in
// the caller's frame for the call), its name (empty for the arguments made by
// the entry points) and the formatting entry of its type.
struct visitable_argument {
    using visit_fn = write_result (*)(const void* ptr, ostream& os, const buffer& spec);

    template <typename T> visitable_argument(const T& value, const format_visitor& visitor);

    const void* ptr;
    buffer name;
    visit_fn visit;
};

struct visitable_arglist {
    size_t N = 0;
    const visitable_argument* arr = nullptr;

    // The argument at num. An index that is not below N stops the process with
    // the assertion "num < N" rather than reading past the list.
    const visitable_argument& operator[](size_t num) const;
    // The first argument of that name, else the first argument (the process
    // stops with "num < N" when there is none).
    const visitable_argument& operator[](const buffer& name) const;
};

class format_visitor {
public:
    template <typename T>
    static write_result visit_implementation(const void* ptr, ostream& os, const buffer& spec) {
        return fprint_implementation<T>::fprint_to(*static_cast<const T*>(ptr), os, spec);
    }

    template <typename T> visitable_argument::visit_fn get_visit_implementation() const {
        return &visit_implementation<T>;
    }

    write_result visit(const visitable_argument& arg, ostream& os, const buffer& spec) const {
        return arg.visit(arg.ptr, os, spec);
    }
};

template <typename T>
visitable_argument::visitable_argument(const T& value, const format_visitor& visitor)
    : ptr(static_cast<const void*>(std::addressof(value))), name(),
      visit(visitor.get_visit_implementation<T>()) {}

// The interpreter: writes the text with the placeholders replaced and returns
// the number of bytes written. The text ends at its first NUL or at the end of
// the view, whichever comes first; nothing beyond the view is read.
write_result fprint_impl(ostream& out, const std::string_view& fmt, const visitable_arglist& args);

template <typename... Args>
write_result fprint_to(ostream& out, std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return fprint_impl(out, fmt, visitable_arglist{});
    } else {
        const format_visitor visitor;
        const visitable_argument arr[] = {visitable_argument(args, visitor)...};
        return fprint_impl(out, fmt, visitable_arglist{sizeof...(Args), arr});
    }
}

template <typename... Args> write_result fprint(std::string_view fmt, const Args&... args) {
    return fprint_to(*current_ostream, fmt, args...);
}

// The line, line end included, is put together first and written in one
// write, so that no other thread's line can cut it on a shared stream.
template <typename... Args>
write_result fprintln_to(ostream& out, std::string_view fmt, const Args&... args) {
    return detail::write_whole(out, [&](ostream& line) {
        return detail::then_line_end(line, fprint_to(line, fmt, args...));
    });
}

template <typename... Args> write_result fprintln(std::string_view fmt, const Args&... args) {
    return fprintln_to(*current_ostream, fmt, args...);
}

namespace detail {

// Collects a formatted text in a buffer on the stack and makes the string
// once at the end, instead of growing it piece by piece; a text longer than
// the buffer goes on in a string.
class stack_text_writer : public ostream {
public:
    write_result write(const void* ptr, size_t sz) override {
        if (!_spilled && sz <= sizeof(_local) - _used) {
            copy(_local + _used, static_cast<const char*>(ptr), sz);
            _used += sz;
            return sz;
        }
        if (!_spilled) {
            _spilled = true;
            _long.reserve(2 * (_used + sz));
            _long.assign(_local, _used);
        }
        _long.append(static_cast<const char*>(ptr), sz);
        return sz;
    }

    std::string take() { return _spilled ? std::move(_long) : std::string(_local, _used); }

private:
    // Most pieces are a few bytes: two overlapping copies of a fixed size are
    // a few moves, where a call of memcpy costs more than the copy.
    static void copy(char* to, const char* from, size_t sz) {
        if (sz >= 8 && sz <= 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + sz - 8, from + sz - 8, 8);
        } else if (sz >= 4 && sz < 8) {
            std::memcpy(to, from, 4);
            std::memcpy(to + sz - 4, from + sz - 4, 4);
        } else if (sz < 4) {
            for (size_t i = 0; i < sz; ++i)
                to[i] = from[i];
        } else {
            std::memcpy(to, from, sz);
        }
    }

    char _local[256];
    size_t _used = 0;
    bool _spilled = false;
    std::string _long;
};

} // namespace detail

template <typename... Args> std::string format(std::string_view fmt, const Args&... args) {
    detail::stack_text_writer out;
    fprint_to(out, fmt, args...);
    return out.take();
}

// A text on its own is written unchanged, braces included.
write_result fprint_to(ostream& out, const char* text);
write_result fprintln_to(ostream& out, const char* text);
write_result fprint(const char* text);
write_result fprintln(const char* text);

} // namespace vyrn
