// A heap array whose length is fixed when it is built. Tensors hold it through
// a shared pointer as their storage; it is never copied.
#pragma once

#include <cstddef>
#include <memory>

namespace quelt {

template <typename T, typename A = std::allocator<T>> class unbounded_array {
    using traits = std::allocator_traits<A>;

public:
    A alloc;
    T* m_data = nullptr;
    size_t m_size = 0;

    explicit unbounded_array(size_t sz) {
        build(sz, [this](T* p, size_t) { traits::construct(alloc, p); });
    }

    unbounded_array(const T* data, size_t sz) {
        build(sz, [this, data](T* p, size_t i) { traits::construct(alloc, p, data[i]); });
    }

    unbounded_array(const unbounded_array&) = delete;
    unbounded_array& operator=(const unbounded_array&) = delete;

    ~unbounded_array() { clear(); }

    void clear() { invalidate(); }

    void fill(const T& val) {
        for (size_t i = 0; i < m_size; ++i)
            m_data[i] = val;
    }

    T* begin() { return m_data; }
    const T* begin() const { return m_data; }
    T* end() { return m_data + m_size; }
    const T* end() const { return m_data + m_size; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    size_t size() const { return m_size; }

    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }

private:
    // Allocates sz elements and constructs element i at p by make(p, i); an
    // exception destroys the elements already built and frees the memory.
    template <typename Make> void build(size_t sz, Make make) {
        m_data = sz ? traits::allocate(alloc, sz) : nullptr;
        m_size = sz;
        size_t built = 0;
        try {
            for (; built < sz; ++built)
                make(m_data + built, built);
        } catch (...) {
            release(built);
            throw;
        }
    }

    // Destroys the first `built` elements and returns the memory.
    void release(size_t built) {
        for (size_t i = built; i > 0; --i)
            traits::destroy(alloc, m_data + i - 1);
        if (m_data)
            traits::deallocate(alloc, m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }

    void invalidate() { release(m_size); }
};

} // namespace quelt
