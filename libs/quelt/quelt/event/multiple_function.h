// An ordered list of callbacks called one after another with the same
// arguments. Duplicates are kept; nothing compares callbacks.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace quelt {

template <typename... Args> class multiple_function {
public:
    std::vector<std::function<void(Args...)>> vect;

    multiple_function() = default;
    ~multiple_function() = default;

    void add(const std::function<void(Args...)>& f) { vect.push_back(f); }

    multiple_function& operator+=(std::function<void(Args...)> f) {
        vect.push_back(std::move(f));
        return *this;
    }

    void operator()(const Args&... args) { invoke(args...); }

    // Every callback works on its own copy of the callback object and of the
    // arguments, so one callback cannot change what the next one receives.
    // An exception from a callback ends the walk and reaches the caller.
    void invoke(const Args&... args) {
        for (size_t i = 0; i < vect.size(); ++i) {
            std::function<void(Args...)> f = vect[i];
            f(Args(args)...);
        }
    }
};

} // namespace quelt
