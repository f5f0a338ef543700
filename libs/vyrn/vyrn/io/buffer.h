// A non-owning view of bytes; the viewed bytes must outlive the view.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace vyrn {

class buffer {
public:
    buffer() = default;
    buffer(char* data, size_t size) : _data(data), _size(size) {}
    buffer(const char* data, size_t size) : _data(const_cast<char*>(data)), _size(size) {}

    char* data() { return _data; }
    const char* data() const { return _data; }
    size_t size() const { return _size; }
    char* begin() const { return _data; }
    char* end() const { return _data + _size; }

    operator std::string() const { return _size ? std::string(_data, _size) : std::string(); }

    // Equal sizes and equal bytes up to the first NUL inside the views.
    bool operator==(const buffer& other) const {
        if (_size != other._size)
            return false;
        if (_size == 0)
            return true;
        return std::strncmp(_data, other._data, _size) == 0;
    }
    bool operator!=(const buffer& other) const { return !(*this == other); }

    char* _data = nullptr;
    size_t _size = 0;
};

} // namespace vyrn
