// Folding a performance counter's instances into one number (sum for the GPU engines, maximum for
// the thermal zones), sizing the reader's reused value buffer, and turning the folded raw values
// into gauge values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace brim {

enum class Fold : std::uint8_t { sum, maximum };

// Counter instance statuses that carry data: valid data and new data.
inline constexpr std::uint32_t counter_status_valid = 0;
inline constexpr std::uint32_t counter_status_new_data = 1;

// The fold of the instances seen so far; nothing until one with data is added.
struct CounterFold {
    Fold fold = Fold::sum;
    std::optional<double> result;
};

// Adds one instance; instances whose status carries no data are skipped. In a maximum a value
// that is not a number never replaces a number.
void add_counter_item(CounterFold& fold, std::uint32_t status, double value);

// The buffer length in whole 8-byte words for a byte size the system asked for.
std::size_t counter_buffer_words(std::uint64_t bytes);

// The board temperature in degrees Celsius from the hottest zone in kelvin: only values strictly
// between 200 K and 450 K are temperatures; anything else is firmware junk.
std::optional<double> board_temp_from_kelvin(std::optional<double> kelvin);

// The gauge's GPU load: the summed engines held to 0..100 percent.
std::optional<double> gpu_load_from_sum(std::optional<double> sum);

}  // namespace brim
