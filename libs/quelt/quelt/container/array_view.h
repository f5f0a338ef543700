// A non-owning view of a run of elements held by a std::vector; the vector
// must outlive the view.
#pragma once

#include <cstddef>
#include <vector>

namespace quelt {

template <typename T> class array_view {
public:
    T* _data = nullptr;
    size_t _size = 0;

    array_view(std::vector<T>& c) : _data(c.data()), _size(c.size()) {}
    // Lets a temporary or a const list (an iterator's index tuple) be passed
    // straight to a lookup; the view is then only read.
    array_view(const std::vector<T>& c) : _data(const_cast<T*>(c.data())), _size(c.size()) {}

    size_t size() const { return _size; }
    T* data() const { return _data; }
    T& operator[](int i) const { return _data[i]; }
};

} // namespace quelt
