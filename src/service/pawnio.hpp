// The bytes of a PawnIO execute call. The request is the function name in a 32-byte field padded
// with zero bytes, then each argument as a little-endian 64-bit word; the reply is the results as
// little-endian 64-bit words, exactly as many as were asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace brim {

inline constexpr std::size_t pawnio_function_name_bytes = 32;

// The request; nothing when the name leaves no room in its field for a closing zero byte.
std::optional<std::vector<std::uint8_t>> pawnio_request(std::string_view function,
                                                        std::span<const std::uint64_t> args);

// Decodes the bytes the driver returned into results. False, with results untouched, unless
// exactly results.size() words came back.
bool pawnio_results(std::span<const std::uint8_t> returned, std::span<std::uint64_t> results);

}  // namespace brim
