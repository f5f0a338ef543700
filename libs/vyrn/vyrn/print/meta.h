// How a value of each type is printed. A type prints through its constant
// member print_to(ostream&) when it has one, else through a free
// vyrn_print(ostream&, T) overload (the library's own ones are in stdtype.h,
// others may sit next to their type and are found by argument-dependent
// lookup). Strings, string views and vectors are handled here directly.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <vyrn/io/stream.h>
#include <vyrn/print/stdtype.h>

namespace vyrn {

// Passed as the first argument of the free per-type overloads: it converts to
// the stream, and being a vyrn type it makes the lookup also consider
// overloads declared next to the value's own type.
struct adl_finder {
    ostream* os;
    operator ostream&() const { return *os; }
};

} // namespace vyrn

// The free overloads are looked up from outside namespace vyrn, so that a
// vyrn_print declared inside it can never hide the global ones for builtin
// types; argument-dependent lookup adds those next to the value's type.
namespace vyrn_print_lookup {
using ::vyrn_print;
template <typename T>
auto call(vyrn::adl_finder out, const T& value) -> decltype(vyrn_print(out, value)) {
    return vyrn_print(out, value);
}
} // namespace vyrn_print_lookup

namespace vyrn {

template <typename T, typename = void> struct has_vyrn_print : std::false_type {};
template <typename T>
struct has_vyrn_print<T, std::void_t<decltype(vyrn_print_lookup::call(std::declval<adl_finder>(),
                                                                      std::declval<const T&>()))>>
    : std::true_type {};

template <typename T, typename = void> struct has_print_method : std::false_type {};
template <typename T>
struct has_print_method<
    T, std::void_t<decltype(std::declval<const T&>().print_to(std::declval<ostream&>()))>>
    : std::is_convertible<decltype(std::declval<const T&>().print_to(std::declval<ostream&>())),
                          write_result> {};

template <typename T, typename = void> struct has_std_ostream : std::false_type {};
template <typename T>
struct has_std_ostream<
    T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type {};

// A member print_to wins over a free overload: a type with its own printer may
// also convert implicitly to a builtin type, and the conversion must not
// decide how it prints.
template <typename T, bool HasVyrnPrint, bool HasMtdPrint, bool HasStdOstream>
struct print_implementation_solver {
    static_assert(HasVyrnPrint || HasMtdPrint, "vyrn: no print implementation for this type");
};

template <typename T, bool HasVyrnPrint, bool HasStdOstream>
struct print_implementation_solver<T, HasVyrnPrint, true, HasStdOstream> {
    static write_result print_to(ostream& os, const T& value) { return value.print_to(os); }
};

template <typename T, bool HasStdOstream>
struct print_implementation_solver<T, true, false, HasStdOstream> {
    static write_result print_to(ostream& os, const T& value) {
        int n = vyrn_print_lookup::call(adl_finder{&os}, value);
        return static_cast<size_t>(n < 0 ? 0 : n);
    }
};

template <typename T>
struct print_implementation
    : print_implementation_solver<T, has_vyrn_print<T>::value, has_print_method<T>::value,
                                  has_std_ostream<T>::value> {};

template <> struct print_implementation<std::string> {
    static write_result print_to(ostream& os, const std::string& value) {
        return os.write(value.data(), value.size());
    }
};

template <> struct print_implementation<std::string_view> {
    static write_result print_to(ostream& os, std::string_view value) {
        return os.write(value.data(), value.size());
    }
};

template <> struct print_implementation<const char*> {
    static write_result print_to(ostream& os, const char* value) {
        return os.write(value, std::strlen(value));
    }
};

// A character array prints up to its first NUL, and never past its own end:
// a buffer filled to the brim has no NUL, and its neighbours are not text.
template <size_t N> struct print_implementation<char[N]> {
    static write_result print_to(ostream& os, const char (&value)[N]) {
        return os.write(value, ::strnlen(value, N));
    }
};

template <typename V> write_result print_list_to(ostream& os, const V& list);

template <typename T, typename A> struct print_implementation<std::vector<T, A>> {
    static write_result print_to(ostream& os, const std::vector<T, A>& value) {
        return print_list_to(os, value);
    }
};

template <typename T> write_result print_value_to(ostream& os, const T& value) {
    return print_implementation<T>::print_to(os, value);
}

// "{", the elements separated by "," without spaces, "}"; stops at the first
// error and returns it.
template <typename V> write_result print_list_to(ostream& os, const V& list) {
    const size_t n = list.size();
    if (n == 0)
        return os.write("{}", 2);
    size_t count = 0;
    auto open = os.putbyte('{');
    if (!detail::add_written(count, open))
        return open;
    for (size_t i = 0; i < n; ++i) {
        auto r = print_value_to(os, list[i]);
        if (!detail::add_written(count, r))
            return r;
        auto sep = os.putbyte(i + 1 < n ? ',' : '}');
        if (!detail::add_written(count, sep))
            return sep;
    }
    return count;
}

} // namespace vyrn
