// The {} formatting language: literal text with placeholders "{}", "{1}",
// "{name}", each optionally with a spec after ":" ("{:>5}", "{:x2}", "{:.2}").
// "{{" writes one "{"; a "}" outside a placeholder is ordinary text.
#pragma once

#include <cstddef>
#include <cstdint>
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

template <typename... Args> std::string format(std::string_view fmt, const Args&... args) {
    std::string result;
    string_writer out(result);
    fprint_to(out, fmt, args...);
    return result;
}

// A text on its own is written unchanged, braces included.
write_result fprint_to(ostream& out, const char* text);
write_result fprintln_to(ostream& out, const char* text);
write_result fprint(const char* text);
write_result fprintln(const char* text);

} // namespace vyrn
