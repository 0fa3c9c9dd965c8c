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

// Where a fan reading comes from: the maker of the Super I/O chip, or the Dell BIOS.
enum class FanTagSource : std::uint8_t { nuvoton = 0, ite = 1, fintek = 2, dell_smm = 3 };

// A fan's tag: bits 7-6 name its source, bits 5-0 its index within that source.
inline constexpr unsigned fan_tag_source_shift = 6;
inline constexpr std::uint8_t fan_tag_index_mask = 0x3F;

constexpr std::uint8_t fan_tag(FanTagSource source, unsigned index) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(source) << fan_tag_source_shift |
                                     (index & fan_tag_index_mask));
}
constexpr FanTagSource fan_tag_source(std::uint8_t tag) {
    return static_cast<FanTagSource>(tag >> fan_tag_source_shift);
}
constexpr unsigned fan_tag_index(std::uint8_t tag) {
    return tag & fan_tag_index_mask;
}

static_assert(fan_tag(FanTagSource::ite, 2) == 0x42 && fan_tag(FanTagSource::dell_smm, 0) == 0xC0);
static_assert(fan_tag_source(0x85) == FanTagSource::fintek && fan_tag_index(0x85) == 5);

// One fan from the service: its tag (above) and its speed.
struct FanReading {
    std::uint8_t tag = 0;
    std::uint16_t rpm = 0;
    friend bool operator==(const FanReading&, const FanReading&) = default;
};

inline constexpr std::size_t reply_max_fans = 16;
inline constexpr std::size_t reply_header_bytes = 9;
inline constexpr std::size_t reply_max_bytes = reply_header_bytes + 3 * reply_max_fans;
inline constexpr std::size_t reply_buffer_bytes = 64;  // what the client reads into
static_assert(reply_max_bytes == 57 && reply_max_bytes <= reply_buffer_bytes);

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
