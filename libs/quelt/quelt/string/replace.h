// Substring replacement.
#pragma once

#include <string>

namespace quelt {

// Every non-overlapping occurrence of `sub`, from left to right, becomes
// `rep`; an empty `sub` leaves the input as it is.
std::string replace(const std::string& input, const std::string& sub, const std::string& rep);

} // namespace quelt
