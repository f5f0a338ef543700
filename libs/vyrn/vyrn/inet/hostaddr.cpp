/*
 * Converts between dotted IPv4 text and the packed number, first part in the top byte, using
 * sscanf and the library's format.
 */
#include <vyrn/inet/hostaddr.h>

#include <cstdio>

#include <vyrn/fprint/fprint.h>

namespace vyrn {

hostaddr::hostaddr(const char* text) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (text)
        std::sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d);
    addr = (a << 24) | (b << 16) | (c << 8) | d;
}

std::string hostaddr::to_string() const {
    return format("{}.{}.{}.{}", (addr >> 24) & 0xFFu, (addr >> 16) & 0xFFu, (addr >> 8) & 0xFFu,
                  addr & 0xFFu);
}

} // namespace vyrn
