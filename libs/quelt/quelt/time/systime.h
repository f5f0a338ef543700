// Readings of the system (wall) clock since the Unix epoch, truncated toward
// zero, and a blocking delay.
#pragma once

#include <cstdint>

namespace quelt {

int64_t millis();
int64_t micros();
int64_t nanos();
int64_t system_time();
void delay(int64_t m);

} // namespace quelt
