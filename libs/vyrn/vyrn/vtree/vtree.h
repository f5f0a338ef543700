// vyrn::vtree: the dynamic value tree behind the library's JSON dialect. A
// node is a string, a list, a dictionary, a number, a boolean or nil.
//
// The non-const accessors convert the node they are called on (asking for a
// list turns a string into an empty list, indexing inserts what is missing),
// so requests can be built with chains such as tree["cmd"] = "...". A
// reference returned by an accessor is valid until the next insertion into the
// same list or dictionary.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <vyrn/io/stream.h>
#include <vyrn/print/print.h>
#include <vyrn/vtree/flat_map.h>

namespace vyrn {

enum class vtree_type : uint8_t { string = 0, list = 1, dict = 2, numer = 3, boolean = 4, nil = 5 };

// The only way members of a node's storage come alive and end.
template <typename T, typename... Args> void constructor(T* p, Args&&... args) {
    ::new (static_cast<void*>(p)) T(std::forward<Args>(args)...);
}
template <typename T> void destructor(T* p) {
    p->~T();
}
template <typename T> void move_constructor(T* p, T&& src) {
    ::new (static_cast<void*>(p)) T(std::move(src));
}

namespace detail {
// The decimal text as a double, read in the C locale whatever locale the
// process runs in; throws as std::stod does.
double vtree_stod(const char* text);
// strtod in the C locale: the longest valid prefix, 0 when there is none.
double c_strtod(const char* text, char** end);
} // namespace detail

template <typename Alloc> class vtree_basic {
    template <typename T>
    using rebind = typename std::allocator_traits<Alloc>::template rebind_alloc<T>;

public:
    using numer_type = long double;
    using string_type = std::basic_string<char, std::char_traits<char>, rebind<char>>;
    using list_type = std::vector<vtree_basic, rebind<vtree_basic>>;
    using dict_type = flat_map<string_type, vtree_basic>;

    vtree_basic() : m_type(vtree_type::nil) {}
    vtree_basic(vtree_type k) { init(k); }
    vtree_basic(bool b) { init(b); }
    vtree_basic(double d) { init(d); }
    vtree_basic(long double d) { init_flt(d); }
    vtree_basic(int i) { init(i); }
    vtree_basic(long i) { init_sint(i); }
    vtree_basic(long long i) { init_sint(i); }
    vtree_basic(unsigned int u) { init_uint(u); }
    vtree_basic(unsigned long u) { init_uint(u); }
    vtree_basic(unsigned long long u) { init(u); }
    vtree_basic(const string_type& s) { init(s); }
    vtree_basic(string_type&& s) { init_str(std::move(s)); }
    // Without it a literal would take the bool constructor.
    vtree_basic(const char* s) { init(s); }
    vtree_basic(const vtree_basic& other) { init_from(other); }
    vtree_basic(vtree_basic&& other) noexcept { init_from(std::move(other)); }
    ~vtree_basic() { invalidate(); }

    // Each assignment takes its copy before the old content is destroyed, so
    // a node may be assigned from its own subtree.
    vtree_basic& operator=(const vtree_basic& other) {
        if (this != &other) {
            vtree_basic copy(other);
            invalidate();
            init_from(std::move(copy));
        }
        return *this;
    }
    vtree_basic& operator=(vtree_basic&& other) noexcept {
        if (this != &other) {
            vtree_basic taken(std::move(other));
            invalidate();
            init_from(std::move(taken));
        }
        return *this;
    }
    vtree_basic& operator=(const char* s) { return reset(string_type(s)); }
    vtree_basic& operator=(const string_type& s) { return reset(string_type(s)); }
    // Only a real bool: an integer must become a number, not a boolean.
    template <typename B, typename std::enable_if<std::is_same<B, bool>::value, int>::type = 0>
    vtree_basic& operator=(B b) {
        invalidate();
        init(static_cast<bool>(b));
        return *this;
    }
    // A number becomes a number node. Without this exact match a literal 0
    // is a null pointer constant and would pick the string assignment.
    template <typename N,
              typename std::enable_if<std::is_arithmetic<N>::value && !std::is_same<N, bool>::value,
                                      int>::type = 0>
    vtree_basic& operator=(N n) {
        return *this = vtree_basic(n);
    }

    vtree_type get_type() const { return m_type; }
    bool is_string() const { return m_type == vtree_type::string; }
    bool is_list() const { return m_type == vtree_type::list; }
    bool is_dict() const { return m_type == vtree_type::dict; }
    bool is_numer() const { return m_type == vtree_type::numer; }
    bool is_bool() const { return m_type == vtree_type::boolean; }
    bool is_nil() const { return m_type == vtree_type::nil; }

    list_type& as_list() { return become(vtree_type::list, m_arr); }
    dict_type& as_dict() { return become(vtree_type::dict, m_dct); }
    string_type& as_string() { return become(vtree_type::string, m_str); }

    vtree_basic& operator[](const char* key) { return as_dict()[string_type(key)]; }
    vtree_basic& operator[](const string_type& key) { return as_dict()[key]; }
    vtree_basic& operator[](int i) {
        if (i < 0)
            throw std::out_of_range("vtree: negative list index");
        auto& arr = as_list();
        if (arr.size() < static_cast<size_t>(i) + 1)
            arr.resize(static_cast<size_t>(i) + 1);
        return arr[static_cast<size_t>(i)];
    }

    // The member `key` of a dictionary node, or null when the node is no
    // dictionary or lacks it; unlike operator[] it never inserts.
    const vtree_basic* member(const string_type& key) const {
        if (m_type != vtree_type::dict)
            return nullptr;
        const auto it = m_dct.find(key);
        return it == m_dct.end() ? nullptr : &it->second;
    }

    numer_type as_numer() const {
        switch (m_type) {
        case vtree_type::boolean:
            return m_bool ? 1 : 0;
        case vtree_type::string:
            return detail::vtree_stod(m_str.c_str());
        case vtree_type::numer:
            return m_num;
        default:
            throw std::runtime_error("is't numer");
        }
    }
    // A node that is not a boolean (a missing reply member is a fresh nil)
    // reads as false.
    bool as_bool() const { return m_type == vtree_type::boolean && m_bool; }
    bool as_bool_default(bool def) const { return m_type == vtree_type::boolean ? m_bool : def; }

    // Unchecked views for printers that have tested the kind already.
    const bool& unsafe_bool_const() const { return m_bool; }
    const numer_type& unsafe_numer_const() const { return m_num; }
    const string_type& unsafe_string_const() const { return m_str; }
    const list_type& unsafe_list_const() const { return m_arr; }
    const dict_type& unsafe_dict_const() const { return m_dct; }

    // The short diagnostic form used when a tree is printed with the library's
    // printing functions; strings are written unescaped. Returns 0.
    expected<size_t, output_error> print_to(ostream& os) const;

private:
    // The member of kind k; a node of another kind is first made an empty
    // one of that kind.
    template <typename Member> Member& become(vtree_type k, Member& member) {
        if (m_type != k) {
            invalidate();
            init(k);
        }
        return member;
    }

    void invalidate() {
        switch (m_type) {
        case vtree_type::string:
            destructor(&m_str);
            break;
        case vtree_type::list:
            destructor(&m_arr);
            break;
        case vtree_type::dict:
            destructor(&m_dct);
            break;
        default: // nothing alive to destroy
            break;
        }
        m_type = vtree_type::nil;
    }

    void init(vtree_type k) {
        m_type = k;
        switch (k) {
        case vtree_type::string:
            constructor(&m_str);
            break;
        case vtree_type::list:
            constructor(&m_arr);
            break;
        case vtree_type::dict:
            constructor(&m_dct);
            break;
        case vtree_type::numer:
            m_num = 0;
            break;
        case vtree_type::boolean:
            m_bool = false;
            break;
        case vtree_type::nil:
            break;
        default:
            m_type = vtree_type::nil;
            break;
        }
    }
    void init(const char* s) { init_str(string_type(s)); }
    void init(const string_type& s) { init_str(string_type(s)); }
    void init(bool b) {
        m_type = vtree_type::boolean;
        m_bool = b;
    }
    void init(double d) { init_flt(d); }
    void init(int i) { init_sint(i); }
    void init(unsigned long long u) { init_uint(u); }

    void init_flt(long double d) {
        m_type = vtree_type::numer;
        m_num = d;
    }
    void init_str(string_type&& s) {
        m_type = vtree_type::string;
        move_constructor(&m_str, std::move(s));
    }
    void init_sint(int64_t i) {
        m_type = vtree_type::numer;
        m_num = static_cast<numer_type>(i);
    }
    void init_uint(uint64_t u) {
        m_type = vtree_type::numer;
        m_num = static_cast<numer_type>(u);
    }

    vtree_basic& reset(string_type&& s) {
        invalidate();
        init_str(std::move(s));
        return *this;
    }

    // Copies the content of o, or moves it when o is an rvalue: the source
    // then keeps its kind, emptied.
    template <typename Node>
    void init_from(Node&& o) noexcept(!std::is_lvalue_reference<Node>::value) {
        constexpr bool moving = !std::is_lvalue_reference<Node>::value;
        m_type = vtree_type::nil;
        switch (o.m_type) {
        case vtree_type::string:
            constructor(&m_str, std::forward<Node>(o).m_str);
            if constexpr (moving)
                o.m_str.clear();
            break;
        case vtree_type::list:
            constructor(&m_arr, std::forward<Node>(o).m_arr);
            if constexpr (moving)
                o.m_arr.clear();
            break;
        case vtree_type::dict:
            constructor(&m_dct, std::forward<Node>(o).m_dct);
            if constexpr (moving)
                o.m_dct.storage.clear();
            break;
        case vtree_type::numer:
            m_num = o.m_num;
            break;
        case vtree_type::boolean:
            m_bool = o.m_bool;
            break;
        default:
            return;
        }
        m_type = o.m_type;
    }

    vtree_type m_type;
    union {
        bool m_bool;
        numer_type m_num;
        list_type m_arr;
        dict_type m_dct;
        string_type m_str;
    };
};

template <typename Alloc>
expected<size_t, output_error> vtree_basic<Alloc>::print_to(ostream& os) const {
    switch (m_type) {
    case vtree_type::string:
        os.putbyte('"');
        vyrn::print_to(os, std::string_view(m_str.data(), m_str.size()));
        os.putbyte('"');
        break;
    case vtree_type::list: {
        os.putbyte('[');
        bool first = true;
        for (const auto& e : m_arr) {
            if (!first)
                os.putbyte(',');
            first = false;
            e.print_to(os);
        }
        os.putbyte(']');
        break;
    }
    case vtree_type::dict: {
        os.putbyte('{');
        bool first = true;
        for (const auto& kv : m_dct) {
            if (!first)
                os.putbyte(',');
            first = false;
            os.putbyte('"');
            vyrn::print_to(os, std::string_view(kv.first.data(), kv.first.size()));
            os.putbyte('"');
            os.putbyte(':');
            kv.second.print_to(os);
        }
        os.putbyte('}');
        break;
    }
    case vtree_type::numer:
        vyrn::print_to(os, m_num);
        break;
    case vtree_type::boolean:
        vyrn::print_to(os, m_bool);
        break;
    default:
        vyrn::print_to(os, "nil");
        break;
    }
    return size_t(0);
}

using vtree = vtree_basic<std::allocator<char>>;

} // namespace vyrn
