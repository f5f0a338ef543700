// Byte streams of the vyrn library: the abstract output and input streams,
// the result type of every stream operation, the string, counting and
// standard-I/O streams, the console streams and a std::ostream adapter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>

#include <vyrn/util/ascii.h>

namespace vyrn {

struct output_error {
    bool _is_closed = false;
    bool is_closed() const { return _is_closed; }
};

struct input_error {
    bool _is_timeout = false;
    bool _is_closed = false;

    static input_error timeout() { return {true, false}; }
    static input_error closed() { return {false, true}; }
    // End of stream and a closed stream are one condition.
    static input_error eof() { return {false, true}; }

    bool is_timeout() const { return _is_timeout; }
    bool is_closed() const { return _is_closed; }
};

// Holds either a value of T or an error of E. The accessors do not test the
// flag: callers test is_error() first.
template <typename T, typename E> class expected {
public:
    static constexpr size_t Size = sizeof(T) > sizeof(E) ? sizeof(T) : sizeof(E);
    static constexpr size_t Align = alignof(T) > alignof(E) ? alignof(T) : alignof(E);

    expected(const T& value) : _is_ok(true) {
        std::memset(u, 0, Size);
        new (u) T(value);
    }
    expected(T&& value) : _is_ok(true) {
        std::memset(u, 0, Size);
        new (u) T(std::move(value));
    }
    expected(const E& error) : _is_ok(false) {
        std::memset(u, 0, Size);
        new (u) E(error);
    }
    expected(expected&& other) noexcept : _is_ok(other._is_ok) { take(std::move(other)); }
    expected(const expected& other) : _is_ok(other._is_ok) {
        std::memset(u, 0, Size);
        if (_is_ok)
            new (u) T(other.value());
        else
            new (u) E(other.error());
    }
    expected& operator=(expected other) {
        destroy();
        _is_ok = other._is_ok;
        take(std::move(other));
        return *this;
    }
    ~expected() { destroy(); }

    bool is_error() const { return !_is_ok; }

    T& value() { return *std::launder(reinterpret_cast<T*>(u)); }
    const T& value() const { return *std::launder(reinterpret_cast<const T*>(u)); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() { return *std::launder(reinterpret_cast<E*>(u)); }
    const E& error() const { return *std::launder(reinterpret_cast<const E*>(u)); }

private:
    // Moves other's value or error into the storage; _is_ok is already set.
    void take(expected&& other) {
        std::memset(u, 0, Size);
        if (_is_ok)
            new (u) T(std::move(other.value()));
        else
            new (u) E(std::move(other.error()));
    }

    void destroy() {
        if (_is_ok)
            value().~T();
        else
            error().~E();
    }

    bool _is_ok;
    alignas(Align) unsigned char u[Size];
};

using write_result = expected<size_t, output_error>;
using read_result = expected<size_t, input_error>;

namespace detail {

// The count of a write, 0 for an error: for callers that sum what the writes
// returned and do not pass an error on.
inline size_t written(const write_result& r) {
    return r.is_error() ? 0 : r.value();
}

// Adds a successful write's count to count; false for an error, which the
// caller then passes on.
inline bool add_written(size_t& count, const write_result& r) {
    if (r.is_error())
        return false;
    count += r.value();
    return true;
}

} // namespace detail

class ostream {
public:
    virtual write_result write(const void* ptr, size_t sz) = 0;
    virtual int flush() { return 0; }
    virtual ~ostream() = default;

    ostream() = default;
    ostream(const ostream&) {}
    ostream& operator=(const ostream&) { return *this; }

    write_result putbyte(char c) { return write(&c, 1); }

    size_t fill(char c, size_t len) {
        for (size_t i = 0; i < len; ++i)
            putbyte(c);
        return len;
    }

    size_t write_upper(const void* ptr, size_t sz) {
        return write_mapped(ptr, sz, ascii::to_upper);
    }
    size_t write_lower(const void* ptr, size_t sz) {
        return write_mapped(ptr, sz, ascii::to_lower);
    }

private:
    // One putbyte per byte, of the byte as map gives it.
    size_t write_mapped(const void* ptr, size_t sz, char (*map)(char)) {
        auto p = static_cast<const char*>(ptr);
        for (size_t i = 0; i < sz; ++i)
            putbyte(map(p[i]));
        return sz;
    }
};

class istream {
public:
    virtual ~istream() = default;
    virtual read_result read(void* ptr, size_t sz) = 0;
};

class iostream : public istream, public ostream {
public:
    ~iostream() override = default;
};

class string_writer : public ostream {
public:
    explicit string_writer(std::string& s) : str(s) {}
    write_result write(const void* ptr, size_t sz) override {
        str.append(static_cast<const char*>(ptr), sz);
        return sz;
    }

    std::string& str;
};

class test_width_ostream : public ostream {
public:
    write_result write(const void*, size_t sz) override {
        result += sz;
        return sz;
    }

    size_t result = 0;
};

class buffered_file : public iostream {
public:
    explicit buffered_file(FILE* f) : filp(f) {}
    ~buffered_file() override = default; // the FILE stays open

    read_result read(void* ptr, size_t sz) override { return std::fread(ptr, 1, sz, filp); }

    write_result write(const void* ptr, size_t sz) override {
        size_t n = std::fwrite(ptr, 1, sz, filp);
        if (_auto_flush)
            std::fflush(filp);
        return n;
    }

    int flush() override { return std::fflush(filp); }

    FILE* filp;
    bool _auto_flush = false;
};

// The program's console: standard output or standard error. Nothing is
// buffered: each write() is handed to the system at once, in one call (should
// the system take a part only, the rest follows before any other console
// write), under one lock that both console streams share. A line written with
// one write() therefore reaches the console whole, never cut by a line of
// another thread on either stream; the printing functions write each line so.
// A write that the system refuses (a closed descriptor) is an error.
class console_file : public ostream {
public:
    constexpr explicit console_file(int descriptor) : fd(descriptor) {}
    write_result write(const void* ptr, size_t sz) override;

    int fd;
};

extern console_file cout;
extern console_file cerr;
extern buffered_file cin;
extern ostream* current_ostream;
extern istream* current_istream;

template <typename Ch> class streambuf_adapter : public std::basic_streambuf<Ch> {
public:
    using int_type = typename std::basic_streambuf<Ch>::int_type;
    using traits_type = typename std::basic_streambuf<Ch>::traits_type;

    explicit streambuf_adapter(ostream& o) : out(o) {}

protected:
    int_type overflow(int_type ch) override {
        if (!traits_type::eq_int_type(ch, traits_type::eof()))
            out.putbyte(static_cast<char>(ch));
        return ch;
    }
    std::streamsize xsputn(const Ch* s, std::streamsize n) override {
        out.write(s, static_cast<size_t>(n) * sizeof(Ch));
        return n;
    }

private:
    ostream& out;
};

template <typename Ch> class std_ostream_adapter : public std::basic_ostream<Ch> {
public:
    explicit std_ostream_adapter(ostream& o) : std::basic_ostream<Ch>(nullptr), buf(o) {
        this->rdbuf(&buf);
    }
    // Needed for make_std_adapter's return by value before C++17's guaranteed
    // elision covers every compiler; the new adapter binds to the same target.
    std_ostream_adapter(std_ostream_adapter&& other)
        : std::basic_ostream<Ch>(nullptr), buf(other.buf) {
        this->rdbuf(&buf);
    }

private:
    streambuf_adapter<Ch> buf;
};

inline std_ostream_adapter<char> make_std_adapter(ostream& out) {
    return std_ostream_adapter<char>(out);
}

} // namespace vyrn

// Upper-case hexadecimal digit of a half byte (0 to 15).
inline char __vyrn_half2hex(uint8_t v) {
    return static_cast<char>(v < 10 ? v + 48 : v + 55);
}
