// A small map that keeps its entries in the order of first insertion. Lookup
// is a linear scan: the maps it serves (protocol requests and replies) hold a
// handful of keys, and callers rely on the insertion order when writing.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace vyrn {

template <typename K, typename V> class flat_map {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;
    using storage_type = std::vector<value_type>;
    using iterator = typename storage_type::iterator;
    using const_iterator = typename storage_type::const_iterator;

    // The entry with that key; a missing key is appended with a default value.
    V& operator[](const K& key) {
        auto it = find(key);
        if (it != storage.end())
            return it->second;
        storage.emplace_back(key, V());
        return storage.back().second;
    }

    // Appends (key, value) unless the key is present; an existing value stays.
    std::pair<iterator, bool> emplace(K key, V value) {
        auto it = find(key);
        if (it != storage.end())
            return {it, false};
        storage.emplace_back(std::move(key), std::move(value));
        return {storage.end() - 1, true};
    }

    iterator find(const K& key) {
        for (auto it = storage.begin(); it != storage.end(); ++it)
            if (it->first == key)
                return it;
        return storage.end();
    }
    const_iterator find(const K& key) const {
        for (auto it = storage.begin(); it != storage.end(); ++it)
            if (it->first == key)
                return it;
        return storage.end();
    }

    iterator begin() { return storage.begin(); }
    iterator end() { return storage.end(); }
    const_iterator begin() const { return storage.begin(); }
    const_iterator end() const { return storage.end(); }
    size_t size() const { return storage.size(); }
    bool empty() const { return storage.empty(); }

    storage_type storage;
};

} // namespace vyrn
