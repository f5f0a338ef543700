// Hex text of byte runs and strings: two upper-case digits per byte.
#pragma once

#include <cstddef>
#include <string>

#include <quelt/util/buffer.h>

namespace quelt {

std::string hexascii_encode(const void* data, size_t size);
std::string hexascii_encode(const std::string& str);
std::string hexascii_encode(const quelt::buffer& buf);

} // namespace quelt
