/*
 * Finds a byte run inside a longer run by checking each start position in turn.
 */
#include <quelt/string/memmem.h>

#include <cstring>

void* quelt_memmem(const void* l, size_t l_len, const void* s, size_t s_len) {
    if (l_len == 0 || s_len == 0 || s_len > l_len)
        return nullptr;
    const char* hay = static_cast<const char*>(l);
    const char* needle = static_cast<const char*>(s);
    // The last start that leaves room for the whole needle: with 10 bytes and a 3-byte needle it
    // is offset 7.
    const char* last = hay + (l_len - s_len);
    for (const char* p = hay; p <= last; ++p) {
        if (*p == *needle && std::memcmp(p, needle, s_len) == 0)
            return const_cast<char*>(p);
    }
    return nullptr;
}
