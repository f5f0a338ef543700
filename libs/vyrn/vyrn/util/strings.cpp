/*
 * Trimming and splitting walk the text by index and copy only the kept ranges. The two forms of
 * split share one scanner that differs only in its delimiter test. join computes its length before
 * appending. random_string draws from a fixed alphabet with a 64-bit linear congruential engine.
 */
#include "strings.h"

#include <cstring>
#include <random>

namespace vyrn {

namespace {

// Exactly the four characters that trim removes.
bool is_trimmed(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

template <typename IsDelim>
std::vector<std::string> split_by(std::string_view text, IsDelim is_delim) {
    std::vector<std::string> fields;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        // Runs of delimiters are skipped, so "a,,b," with ',' gives {"a", "b"}, and a text made
        // only of delimiters gives no fields.
        while (i < n && is_delim(text[i]))
            ++i;
        if (i == n)
            break;
        size_t start = i;
        while (i < n && !is_delim(text[i]))
            ++i;
        fields.emplace_back(text.substr(start, i - start));
    }
    return fields;
}

} // namespace

std::string trim(std::string_view text) {
    size_t left = 0;
    while (left < text.size() && is_trimmed(text[left]))
        ++left;
    if (left == text.size())
        return std::string();
    // text[left] is not blank here, so this loop stops at left at the latest: "  x \r\n" keeps
    // just "x".
    size_t right = text.size() - 1;
    while (right > left && is_trimmed(text[right]))
        --right;
    return std::string(text.substr(left, right - left + 1));
}

std::vector<std::string> split(std::string_view text, char delim) {
    return split_by(text, [delim](char c) { return c == delim; });
}

std::vector<std::string> split(std::string_view text, const char* delims) {
    // strchr finds the terminating NUL too, so a NUL in the text delimits.
    return split_by(text, [delims](char c) { return std::strchr(delims, c) != nullptr; });
}

std::string join(const std::vector<std::string>& parts, char delim) {
    std::string out;
    if (parts.empty())
        return out;
    // One delimiter counted per part is one more than is used, so the reservation always suffices.
    size_t total = 0;
    for (const auto& p : parts)
        total += p.size() + 1;
    out.reserve(total);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        out += parts[i];
        out += delim;
    }
    // No delimiter follows the last part, so a single part comes back unchanged.
    out += parts.back();
    return out;
}

std::string random_string(int len, uint64_t seed) {
    static const char alphanum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    constexpr uint64_t alphabet_size = sizeof(alphanum) - 1;
    // A modulus of 0 makes the engine compute modulo 2^64.
    std::linear_congruential_engine<uint64_t, 6364136223846793005ULL, 1442695040888963407ULL, 0>
        gen(seed);
    std::string out;
    // Each draw taken modulo 62 picks a character; a len of zero or less gives an empty string.
    for (int i = 0; i < len; ++i)
        out += alphanum[gen() % alphabet_size];
    return out;
}

} // namespace vyrn
