// Base64 (RFC 4648, section 4) and its URL-safe variant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quelt {

extern const char base64_charset[];

std::string base64_encode(const uint8_t* indata, size_t size);
std::string base64_encode(const std::string& str);

// Decodes up to the end, the first "=" or the first byte outside the
// alphabet; whatever follows is ignored. Never fails.
std::string base64_decode(const std::string& encoded_string);

std::string base64url_encode(const uint8_t* indata, size_t size);
std::string base64url_encode(const std::string& str);

// Reads "-" and "_" as "+" and "/", then decodes as base64_decode does.
std::string base64url_decode(const std::string& s);

} // namespace quelt
