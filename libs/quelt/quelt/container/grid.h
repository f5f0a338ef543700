// The coordinate lists of the axes of an N-dimensional table: entry k is the
// ordered list of node coordinates along axis k.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <quelt/container/array_view.h>

namespace quelt {

template <typename T> class grid : public std::vector<std::vector<T>> {
    using base = std::vector<std::vector<T>>;

public:
    grid() = default;
    grid(const grid& other) = default;
    ~grid() = default;

    grid& operator=(const grid& other) = default;
    grid& operator=(const std::vector<std::vector<T>>& other) {
        base::operator=(other);
        return *this;
    }

    using base::operator[];

    // Coordinates of one node. The index lists come from controller replies,
    // so a list that does not fit the grid is an error, not an overrun.
    std::vector<T> operator[](array_view<size_t> idxs) const {
        if (idxs.size() != this->size())
            throw std::runtime_error("grid: idxs.size() == this->size() failed");
        std::vector<T> ret;
        ret.reserve(this->size());
        for (size_t k = 0; k < this->size(); ++k) {
            const std::vector<T>& axis = base::operator[](k);
            size_t i = idxs[static_cast<int>(k)];
            if (i >= axis.size())
                throw std::runtime_error("grid: node index " + std::to_string(i) +
                                         " out of range on axis " + std::to_string(k));
            ret.push_back(axis[i]);
        }
        return ret;
    }
};

} // namespace quelt
