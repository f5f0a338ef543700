// The whole remaining content of a stream (empty when it cannot be read).
#pragma once

#include <istream>
#include <sstream>
#include <string>

inline std::string stream_text(std::istream& in) {
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
