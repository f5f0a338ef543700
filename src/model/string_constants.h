// Display names of the external (fully closed loop) encoders, shared by the
// parameter catalogue's dictionaries and the gear calculator's choice list.
#pragma once

inline constexpr const char HAVE_NOT_EXTERNAL_ENCODER[] = "отсутствует";
inline constexpr const char RENISHAW_LINEAR[] = "Renishaw, линейный";
inline constexpr const char RENISHAW_ROTARY[] = "Renishaw, кольцевой";
