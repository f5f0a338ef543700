// An N-dimensional table of elements over storage that several tensors share.
// Copies, index views and permutations never copy elements: they differ from
// the tensor they come from only in origin, shape and strides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <quelt/container/unbounded_array.h>

namespace quelt {

template <typename T> class tensor {
public:
    std::shared_ptr<unbounded_array<T>> _storage;
    T* _storview = nullptr;
    std::vector<size_t> _shape;
    std::vector<size_t> _stride;

    class indices_iterator {
    public:
        const tensor* _tensor;
        std::vector<size_t> _idxs;

        indices_iterator(const tensor* tensor, std::vector<size_t> idxs)
            : _tensor(tensor), _idxs(std::move(idxs)) {}

        const std::vector<size_t>& indices() const { return _idxs; }

        T& operator*() const { return _tensor->at(_idxs); }

        // The odometer: the last axis moves fastest; once every axis has
        // wrapped the tuple empties, which is the end.
        indices_iterator& operator++() {
            const std::vector<size_t>& shape = _tensor->_shape;
            for (size_t k = _idxs.size(); k > 0; --k) {
                size_t i = k - 1;
                if (i < shape.size() && _idxs[i] + 1 < shape[i]) {
                    ++_idxs[i];
                    return *this;
                }
                _idxs[i] = 0;
            }
            _idxs.clear();
            return *this;
        }

        indices_iterator operator++(int) {
            indices_iterator ret = *this;
            ++*this;
            return ret;
        }

        bool operator!=(const indices_iterator& other) const {
            return _idxs != other._idxs || _tensor != other._tensor;
        }
        bool operator==(const indices_iterator& other) const { return !(*this != other); }
    };

    tensor() = default;

    explicit tensor(const std::vector<size_t>& shape)
        : _shape(shape), _stride(continuougs_stride_for_shape(shape)) {
        _storage = std::make_shared<unbounded_array<T>>(checked_shape_product(shape));
        _storview = _storage->data();
    }

    // The data of a stored table comes from the controller: a sequence whose
    // length does not match the shape is refused rather than read past.
    tensor(const std::vector<T>& container, const std::vector<size_t>& shape)
        : _shape(shape), _stride(continuougs_stride_for_shape(shape)) {
        size_t need = checked_shape_product(shape);
        if (container.size() != need)
            throw std::runtime_error("tensor: " + std::to_string(container.size()) +
                                     " elements given for a shape of " + std::to_string(need));
        _storage = std::make_shared<unbounded_array<T>>(container.data(), container.size());
        _storview = _storage->data();
    }

    tensor(const tensor& other) = default;
    tensor& operator=(const tensor& other) = default;

    tensor(tensor&& other) noexcept
        : _storage(std::move(other._storage)), _storview(other._storview),
          _shape(std::move(other._shape)), _stride(std::move(other._stride)) {
        other._storview = nullptr;
    }

    tensor& operator=(tensor&& other) noexcept {
        if (this != &other) {
            _storage = std::move(other._storage);
            _storview = other._storview;
            _shape = std::move(other._shape);
            _stride = std::move(other._stride);
            other._storview = nullptr;
        }
        return *this;
    }

    ~tensor() = default;

    static std::vector<size_t> continuougs_stride_for_shape(const std::vector<size_t>& shape) {
        std::vector<size_t> stride(shape.size());
        size_t running = 1;
        for (size_t k = shape.size(); k > 0; --k) {
            stride[k - 1] = running;
            running *= shape[k - 1];
        }
        return stride;
    }

    // The number of elements of a shape. Shapes come from controller
    // replies: one whose element count does not fit a size_t throws
    // std::overflow_error instead of wrapping to a small count.
    static size_t checked_shape_product(const std::vector<size_t>& shape) {
        size_t p = 1;
        bool overflow = false;
        for (size_t s : shape) {
            if (s == 0)
                return 0; // no element, whatever the other lengths
            if (p > SIZE_MAX / s)
                overflow = true;
            p *= s;
        }
        if (overflow)
            throw std::overflow_error("tensor: the shape holds more elements than can be counted");
        return p;
    }

    size_t shape_product() const {
        size_t p = 1;
        for (size_t s : _shape)
            p *= s;
        return p;
    }

    std::vector<size_t> shape() const { return _shape; }

    unbounded_array<T>& storage() const { return *_storage; }

    // Missing trailing indices count as 0. The indices are read in place: a
    // walk over a large tensor calls this once per element.
    T& at(const std::vector<size_t>& idxs) const {
        size_t offset = 0;
        for (size_t i = 0; i < idxs.size(); ++i)
            offset += idxs[i] * _stride[i];
        return _storview[offset];
    }

    T& operator()(const std::vector<size_t>& idxs) const { return at(idxs); }

    bool has_indices(const std::vector<size_t>& idxs) const {
        if (idxs.size() != _shape.size())
            return false;
        for (size_t i = 0; i < idxs.size(); ++i)
            if (idxs[i] >= _shape[i])
                return false;
        return true;
    }

    tensor operator[](size_t idx) const {
        tensor ret(*this);
        ret._storview += idx * _stride[0];
        ret._shape.erase(ret._shape.begin());
        ret._stride.erase(ret._stride.begin());
        return ret;
    }

    tensor operator[](std::vector<size_t> indexes) const {
        tensor ret(*this);
        for (size_t idx : indexes)
            ret = ret[idx];
        return ret;
    }

    tensor permute(std::vector<size_t> idxs) const {
        tensor ret;
        ret._storage = _storage;
        ret._storview = _storview;
        ret._shape.resize(idxs.size());
        ret._stride.resize(idxs.size());
        for (size_t i = 0; i < idxs.size(); ++i) {
            ret._shape[i] = _shape[idxs[i]];
            ret._stride[i] = _stride[idxs[i]];
        }
        return ret;
    }

    tensor resize(std::vector<size_t> newshape) const {
        tensor ret(newshape);
        for (auto it = begin(); it != end(); ++it) {
            if (ret.has_indices(it.indices()))
                ret.at(it.indices()) = *it;
        }
        return ret;
    }

    // A tensor of its own: this one's shape and elements (of a view or a
    // permutation, the ones it shows, in its own index order) copied into
    // fresh contiguous storage that nothing else shares. A copy shares the
    // storage, so this is what a job on another thread is handed while the
    // tensor it came from goes on being edited. A default tensor clones to a
    // default one, a cleared one to a cleared one.
    tensor clone() const {
        tensor ret;
        if (!_storage)
            return ret;
        ret._shape = _shape;
        ret._stride = continuougs_stride_for_shape(_shape);
        // A tensor viewing nothing (cleared, or an axis of length 0) has no
        // element to copy.
        const size_t count = _storview ? checked_shape_product(_shape) : 0;
        if (_stride == ret._stride) {
            ret._storage = std::make_shared<unbounded_array<T>>(_storview, count);
        } else {
            ret._storage = std::make_shared<unbounded_array<T>>(count);
            T* out = ret._storage->data();
            for (auto it = begin(); it != end(); ++it)
                *out++ = *it;
        }
        ret._storview = ret._storage->data();
        return ret;
    }

    // Frees the elements of the shared storage itself: every tensor sharing
    // it is left viewing nothing until it is rebuilt.
    void clear() {
        if (_storage)
            _storage->clear();
        _storview = nullptr;
        _shape.clear();
        _stride.clear();
    }

    // A tensor with an axis of length 0 holds no element, so its walk is empty.
    indices_iterator begin() const {
        for (size_t s : _shape)
            if (s == 0)
                return end();
        return indices_iterator(this, std::vector<size_t>(_shape.size(), 0));
    }

    indices_iterator end() const { return indices_iterator(this, std::vector<size_t>()); }
};

} // namespace quelt
