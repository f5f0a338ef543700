#include "vtree.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <stdexcept>

namespace vyrn::detail {

namespace {

// Created once and never freed: it is needed until the last conversion.
locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

} // namespace

double c_strtod(const char* text, char** end) {
    return strtod_l(text, end, c_locale());
}

double vtree_stod(const char* text) {
    char* end = nullptr;
    const int saved = errno;
    errno = 0;
    const double v = c_strtod(text, &end);
    const int err = errno;
    errno = saved;
    if (end == text)
        throw std::invalid_argument("stod");
    if (err == ERANGE)
        throw std::out_of_range("stod");
    return v;
}

} // namespace vyrn::detail
