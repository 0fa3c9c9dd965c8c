// The diagnostic dump notation of the probe report: None / Some(x), (a, b), [a, b], Ok(x) / Err(x),
// quoted text with backslash escapes, true / false, decimal integers and shortest doubles.
// Overloads compose, so dump(std::optional<std::pair<std::uint64_t, std::uint64_t>>{}) works.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/number.hpp"

namespace brim {

template <typename T>
concept DumpInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                      !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                      !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

std::string dump(bool v);
std::string dump(double v);
std::string dump(float v);
// Quoted: a backslash before '"' and '\', \t \r \n, other control characters as \u{hex}
// (lower-case, no leading zeros). Bytes that are not UTF-8 show as U+FFFD.
std::string dump(std::string_view text);
std::string dump(const std::string& text);
std::string dump(const char* text);
template <DumpInteger T>
std::string dump(T v) {
    return format_int(v);
}
template <typename T>
std::string dump(const std::optional<T>& v);
template <typename A, typename B>
std::string dump(const std::pair<A, B>& v);
template <typename T>
std::string dump(const std::vector<T>& v);

template <typename T>
std::string dump(const std::optional<T>& v) {
    if (!v) return "None";
    return "Some(" + dump(*v) + ")";
}

template <typename A, typename B>
std::string dump(const std::pair<A, B>& v) {
    return "(" + dump(v.first) + ", " + dump(v.second) + ")";
}

template <typename T>
std::string dump(const std::vector<T>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out += ", ";
        out += dump(v[i]);
    }
    out += "]";
    return out;
}

// Wrap an already dumped value.
std::string dump_ok(std::string inner);
std::string dump_err(std::string inner);

// "0x" and lower-case hex digits, zero-padded so that the whole text is at least 8 characters.
std::string dump_hex8(std::uint32_t v);

}  // namespace brim
