// Small string helpers shared by the whole program: trimming, splitting,
// joining and reproducible random names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyrn {

// The text without leading and trailing blanks, line feeds, carriage returns
// and TABs. Other white space (vertical tab, form feed) is kept.
std::string trim(std::string_view text);

// Fields between occurrences of delim; empty fields are dropped.
std::vector<std::string> split(std::string_view text, char delim);

// Fields between occurrences of any character of the NUL-terminated set
// delims; empty fields are dropped. The character code 0 always delimits.
std::vector<std::string> split(std::string_view text, const char* delims);

// The strings in order with delim between neighbours.
std::string join(const std::vector<std::string>& parts, char delim);

// len characters of [0-9A-Za-z] from a 64-bit linear congruential generator
// seeded with seed: the same seed gives the same text on every run.
std::string random_string(int len, uint64_t seed);

} // namespace vyrn
