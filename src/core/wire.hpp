// The CPU temperature service's pipe reply: one definition of the byte layout for the service
// (which encodes it) and the dock (which decodes it).
//   offset 0, 8 bytes: package temperature, little-endian IEEE double, NaN when there is none
//   offset 8, 1 byte:  N, the number of fans that follow (at most 16)
//   offset 9 + 3i:     fan i's tag, then its rpm as little-endian 16-bit
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brim {

// One fan from the service. Bits 7-6 of tag name the source (0 Nuvoton, 1 ITE, 2 Fintek,
// 3 Dell SMM), bits 5-0 the fan index within that source.
struct FanReading {
    std::uint8_t tag = 0;
    std::uint16_t rpm = 0;
    friend bool operator==(const FanReading&, const FanReading&) = default;
};

inline constexpr std::size_t reply_max_fans = 16;
inline constexpr std::size_t reply_header_bytes = 9;
inline constexpr std::size_t reply_max_bytes = reply_header_bytes + 3 * reply_max_fans;  // 57
inline constexpr std::size_t reply_buffer_bytes = 64;  // what the client reads into

// The reply for a reading; fans beyond the first 16 are left out.
std::vector<std::uint8_t> encode_reply(double temperature_c, std::span<const FanReading> fans);

struct CpuTempReply {
    std::optional<double> temperature_c;  // present only when finite and 0 < t < 150
    std::vector<FanReading> fans;
    friend bool operator==(const CpuTempReply&, const CpuTempReply&) = default;
};

// Decodes whatever complete fields arrived; a cut-off fan entry at the end is dropped.
CpuTempReply decode_reply(std::span<const std::uint8_t> bytes);

}  // namespace brim
