// What a screen reader says for a gauge: its full name ("CPU temperature" where the panel shows
// "CPU °C"), its value with the unit the panel leaves to the eye, and its level as a word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/gauges.hpp"

namespace brim {

// The gauge's full name from its key and the label the panel shows.
std::string spoken_name(std::string_view key, std::string_view label);

// The value as the panel shows it, with the unit written out: "52 °C", "244 KB/s",
// "27%, 4.3/23.5 GB"; "no reading" for the absent value and "waiting" for the one still to come.
std::string spoken_value(const Gauge& gauge);

// "normal", "warning", "critical"; empty for no level yet and for a gauge without colour.
std::string_view level_word(std::uint8_t level);

}  // namespace brim
