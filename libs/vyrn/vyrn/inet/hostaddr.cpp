#include "vyrn/inet/hostaddr.h"

#include <cstdio>

namespace vyrn {

hostaddr::hostaddr(const char* text) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (text)
        std::sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d);
    addr = (a << 24) | (b << 16) | (c << 8) | d;
}

std::string hostaddr::to_string() const {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24)
            s.push_back('.');
        s += std::to_string((addr >> shift) & 0xFFu);
    }
    return s;
}

} // namespace vyrn
