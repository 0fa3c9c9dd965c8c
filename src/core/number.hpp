// Number helpers: float-to-integer conversions that saturate, tick arithmetic that never wraps,
// and decimal formatting through std::to_chars so every compiler prints the same digits.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace brim {

// Nearest integer, halves away from zero; saturates to the 32-bit range; NaN gives 0.
std::int32_t round_i32(double v);
// Toward zero; saturates to the 32-bit range; NaN gives 0.
std::int32_t trunc_i32(double v);

// Milliseconds from `stamp` to `now`; 0 when the tick count is still below the stamp.
std::uint64_t ticks_since(std::uint64_t now, std::uint64_t stamp);
bool elapsed_at_least(std::uint64_t now, std::uint64_t stamp, std::uint64_t ms);

// Fixed notation with `decimals` digits after the point (none for 0 or less), correctly rounded
// from the exact binary value, exact ties to even. "NaN", "inf" and "-inf" for the special values.
std::string format_fixed(double v, int decimals);

// The shortest text that reads back to the same double, always with a fractional part ("38.0",
// "-0.0"), or in exponent form ("1e16", "2.5e-5") when |v| >= 1e16 or 0 < |v| < 1e-4.
std::string format_shortest(double v);
// The same rules for a float, shortest for the float's own precision (0.1f gives "0.1").
std::string format_shortest_f32(float v);

template <std::integral T>
std::string format_int(T v) {
    char buffer[std::numeric_limits<T>::digits10 + 3];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// An optional '+' or '-' followed by one or more ASCII digits and nothing else, within the 32-bit
// range; anything else gives nothing.
std::optional<std::int32_t> parse_i32(std::string_view s);

}  // namespace brim
