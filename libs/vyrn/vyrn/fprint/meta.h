// How an argument of each type is formatted at a {} placeholder. A type with a
// constant member fprint_to(ostream&, const buffer& spec) formats through it;
// a type with its own print_to member (such as the value tree) is printed and
// the spec is ignored; otherwise a free vyrn_fprint(ostream&, T, spec)
// overload formats it; every other type is printed, spec ignored.
#pragma once

#include <cstring>
#include <type_traits>
#include <utility>

#include <vyrn/fprint/spec.h>
#include <vyrn/io/buffer.h>
#include <vyrn/io/stream.h>
#include <vyrn/print/meta.h>

// Looked up from outside namespace vyrn for the reason given in print/meta.h.
namespace vyrn_fprint_lookup {
using ::vyrn_fprint;
template <typename T>
auto call(vyrn::adl_finder out, const T& value, const vyrn::buffer& spec)
    -> decltype(vyrn_fprint(out, value, spec)) {
    return vyrn_fprint(out, value, spec);
}
} // namespace vyrn_fprint_lookup

namespace vyrn {

template <typename T, typename = void> struct has_vyrn_fprint : std::false_type {};
template <typename T>
struct has_vyrn_fprint<
    T, std::void_t<decltype(vyrn_fprint_lookup::call(
           std::declval<adl_finder>(), std::declval<const T&>(), std::declval<const buffer&>()))>>
    : std::true_type {};

template <typename T, typename = void> struct has_fprint_method : std::false_type {};
template <typename T>
struct has_fprint_method<T, std::void_t<decltype(std::declval<const T&>().fprint_to(
                                std::declval<ostream&>(), std::declval<const buffer&>()))>>
    : std::is_convertible<decltype(std::declval<const T&>().fprint_to(
                              std::declval<ostream&>(), std::declval<const buffer&>())),
                          write_result> {};

// Neither a member nor a free overload: printed, the spec ignored.
template <typename T, bool HasVyrnFPrint, bool HasMtdFPrint> struct fprint_implementation_solver {
    static write_result fprint_to(const T& value, ostream& os, const buffer&) {
        return print_implementation<T>::print_to(os, value);
    }
};

template <typename T, bool HasVyrnFPrint>
struct fprint_implementation_solver<T, HasVyrnFPrint, true> {
    static write_result fprint_to(const T& value, ostream& os, const buffer& spec) {
        return value.fprint_to(os, spec);
    }
};

template <typename T> struct fprint_implementation_solver<T, true, false> {
    static write_result fprint_to(const T& value, ostream& os, const buffer& spec) {
        return detail::written(vyrn_fprint_lookup::call(adl_finder{&os}, value, spec));
    }
};

// A character array is text up to its first NUL, bounded by its own length.
template <size_t N> struct fprint_implementation_solver<char[N], true, false> {
    static write_result fprint_to(const char (&value)[N], ostream& os, const buffer& spec) {
        return ::vyrn_fprint(os, value, ::strnlen(value, N), text_spec(spec));
    }
};

// A type that prints through its own member keeps doing so even when it also
// converts implicitly to a type that has a free overload.
template <typename T>
struct fprint_implementation
    : fprint_implementation_solver<T, has_vyrn_fprint<T>::value && !has_print_method<T>::value,
                                   has_fprint_method<T>::value> {};

} // namespace vyrn
