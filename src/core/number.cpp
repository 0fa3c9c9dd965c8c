// Saturating conversions, tick differences, and the two decimal forms of floating-point values
// the program prints (fixed with a precision, and shortest round trip).
#include "core/number.hpp"

#include <array>
#include <cmath>

namespace brim {
namespace {

constexpr double i32_max = 2147483647.0;
constexpr double i32_min = -2147483648.0;

std::int32_t saturate(double integral_value) {
    if (std::isnan(integral_value)) return 0;
    if (integral_value >= i32_max) return std::numeric_limits<std::int32_t>::max();
    if (integral_value <= i32_min) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(integral_value);
}

std::optional<std::string> special_text(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return std::nullopt;
}

// Turns to_chars' scientific form ("2.5e-05", "1e+16") into the short one ("2.5e-5", "1e16").
std::string tidy_exponent(std::string_view scientific) {
    const auto e = scientific.find('e');
    if (e == std::string_view::npos) return std::string(scientific);
    std::string out(scientific.substr(0, e + 1));
    std::string_view exponent = scientific.substr(e + 1);
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
        if (exponent.front() == '-') out += '-';
        exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent.front() == '0')
        exponent.remove_prefix(1);
    out += exponent;
    return out;
}

template <typename F>
std::string shortest(F v) {
    if (auto text = special_text(v)) return *text;
    // 24 characters hold any shortest float or double in scientific form; fixed form is only used
    // below 1e16, where it needs at most 17 digits before the point or 4 zeros after it.
    char buffer[64];
    const F magnitude = std::fabs(v);
    if (magnitude != 0 && (magnitude >= F(1e16) || magnitude < F(1e-4))) {
        const auto r =
            std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
        return tidy_exponent(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
    }
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    std::string out(buffer, r.ptr);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

}  // namespace

// Not std::round: the MinGW runtime's round() adds 0.5 and floors, which turns 0.49999999999999994
// into 1. The distance to the truncated value is exact in binary, so comparing it with 0.5 is too.
std::int32_t round_i32(double v) {
    if (!std::isfinite(v)) return saturate(v);
    double whole = std::trunc(v);
    if (std::fabs(v - whole) >= 0.5) whole += std::copysign(1.0, v);
    return saturate(whole);
}

std::int32_t trunc_i32(double v) {
    return saturate(std::trunc(v));
}

std::uint64_t ticks_since(std::uint64_t now, std::uint64_t stamp) {
    return now < stamp ? 0 : now - stamp;
}

bool elapsed_at_least(std::uint64_t now, std::uint64_t stamp, std::uint64_t ms) {
    return ticks_since(now, stamp) >= ms;
}

std::string format_fixed(double v, int decimals) {
    if (auto text = special_text(v)) return *text;
    if (decimals < 0) decimals = 0;
    // The largest double has 309 integer digits; sign, point and the decimals come on top. The
    // usual few decimals are written on the stack, so that a short result allocates nothing.
    constexpr int stack_decimals = 24;
    if (decimals <= stack_decimals) {
        std::array<char, 320 + stack_decimals> buffer;
        const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v,
                                     std::chars_format::fixed, decimals);
        return std::string(buffer.data(), r.ptr);
    }
    std::string out(320 + static_cast<std::size_t>(decimals), '\0');
    const auto r =
        std::to_chars(out.data(), out.data() + out.size(), v, std::chars_format::fixed, decimals);
    out.resize(static_cast<std::size_t>(r.ptr - out.data()));
    return out;
}

std::string format_shortest(double v) {
    return shortest(v);
}

std::string format_shortest_f32(float v) {
    return shortest(v);
}

std::optional<std::int32_t> parse_i32(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit) return std::nullopt;  // also keeps long digit runs from overflowing
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace brim
