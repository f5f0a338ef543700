// A non-owning view of bytes; the bytes must outlive the view.
#pragma once

#include <cstddef>

namespace quelt {

struct buffer {
    char* buf = nullptr;
    size_t sz = 0;

    buffer() = default;
    buffer(char* data, size_t size) : buf(data), sz(size) {}
    buffer(const char* data, size_t size) : buf(const_cast<char*>(data)), sz(size) {}

    char* data() const { return buf; }
    size_t size() const { return sz; }
};

} // namespace quelt
