// An IPv4 address as one number, first octet of the dotted form on top.
#pragma once

#include <cstdint>
#include <string>

namespace vyrn {

class hostaddr {
public:
    hostaddr() = default;
    hostaddr(uint32_t a) : addr(a) {}
    // Dotted text, each part read as a decimal number (leading zeros allowed);
    // parts that the text does not give are 0. No name lookup.
    hostaddr(const char* text);
    hostaddr(const std::string& text) : hostaddr(text.c_str()) {}

    // The dotted text without padding.
    std::string to_string() const;

    bool operator==(const hostaddr& o) const { return addr == o.addr; }
    bool operator!=(const hostaddr& o) const { return addr != o.addr; }

    uint32_t addr = 0;
};

} // namespace vyrn
