// Fan speeds of Dell machines from the BIOS, through System Management Mode calls of the
// "DellSMM.bin" module. Every call is timed: one slow call gives the interface up for the run,
// because a BIOS that takes that long stalls the whole machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "service/device.hpp"
#include "core/wire.hpp"

namespace brim {

struct DellFan {
    std::uint64_t index = 0;
    std::uint64_t multiplier = 1;  // 30 when the BIOS reports speeds in units of 30 rpm
};

struct DellSmm {
    Module module;              // "DellSMM.bin"
    std::vector<DellFan> fans;  // fixed at detection, in index order
    bool disabled = false;      // set by a slow call; every later call fails at once
    std::optional<std::vector<FanReading>> cached;
    std::uint64_t cached_at = 0;
};

inline constexpr std::uint16_t smm_nominal_speed = 0x04A3;
inline constexpr std::uint16_t smm_current_speed = 0x02A3;

// Whether the BIOS maker text names Dell (ASCII case ignored).
bool is_dell_manufacturer(std::u16string_view maker);

// One timed SMM call; the low 16 bits of the returned EAX, or nothing.
std::optional<std::uint16_t> smm_call(DellSmm& smm, std::uint16_t command, std::uint64_t argument);

// Nothing when the machine is not a Dell, the module is missing or no fan answers.
std::optional<DellSmm> detect_dell_smm();

// The fans, read at most every 5 seconds; a copy of the last list in between.
std::vector<FanReading> read_dell_fans(DellSmm& smm, std::uint64_t now);

}  // namespace brim
