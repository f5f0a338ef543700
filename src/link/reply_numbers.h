// Numbers in the motion server's replies and notification words.
//
// The server writes numbers in the C locale ("123.9"), while Qt sets the
// process locale from the environment, where strtod would stop at the point.
// These readers take the number that begins a text the way std::stoi and
// std::stod do, but always in the C locale and without exceptions or
// undefined conversions: a text that does not begin with a number, a value
// that is not finite (NaN, infinity) and one beyond the type it feeds all
// read as "not a number" (an empty optional).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace live {

// Leading white space, an optional sign, decimal digits; the rest is ignored.
std::optional<int> leading_int(std::string_view text);

// As std::stod reads in the C locale (decimal, exponent and hexadecimal
// forms); a value too small for a double reads as what strtod gives.
std::optional<double> leading_real(std::string_view text);

// A finite real truncated toward zero, when it fits the type.
std::optional<int> truncated_int(std::optional<double> value);
std::optional<int64_t> truncated_int64(std::optional<double> value);

// For replies that must hold a number: the value, or std::runtime_error
// naming the text and what it was read for.
int int_reply(const std::string& text, const char* what);
double real_reply(const std::string& text, const char* what);

} // namespace live
