/*
 * Replaces each occurrence of a substring, scanning from left to right.
 */
#include <quelt/string/replace.h>

namespace quelt {

std::string replace(const std::string& input, const std::string& sub, const std::string& rep) {
    if (sub.empty())
        return input;
    std::string ret;
    ret.reserve(input.size());
    size_t pos = 0;
    for (;;) {
        size_t found = input.find(sub, pos);
        if (found == std::string::npos)
            break;
        ret.append(input, pos, found - pos);
        ret += rep;
        // Resuming past the match keeps matches from overlapping: replacing "aa" in "aaa" gives
        // rep followed by "a".
        pos = found + sub.size();
    }
    ret.append(input, pos, std::string::npos);
    return ret;
}

} // namespace quelt
