// Fan speeds from the hardware monitor of a Nuvoton, ITE or Fintek Super I/O chip on the LPC bus,
// through the "LpcIO.bin" module and always under the ISA bus mutex. The chip is found once and
// then read whenever the serve loop takes a new reading.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "service/device.hpp"
#include "core/wire.hpp"

namespace brim {

// The chip families the probe knows; each one's fans carry its own tag source.
enum class SuperIoFamily : std::uint8_t { nuvoton, ite, fintek };

struct SuperIoChip {
    SuperIoFamily family = SuperIoFamily::nuvoton;
    std::uint16_t chip_id = 0;
    int fan_count = 0;       // fan slots read: 7 Nuvoton, 5 or 6 ITE, 3 or 4 Fintek
    std::uint16_t base = 0;  // hardware monitor: index port base + 5, data port base + 6
    Module module;           // "LpcIO.bin", kept until the service stops
};

// The rpm a fan slot's two registers give, or nothing when the family does not keep the value.
std::optional<std::uint16_t> super_io_rpm(SuperIoFamily family, std::uint8_t high,
                                          std::uint8_t low);

// Probes config port 0x2E and then 0x4E; the first chip found wins.
std::optional<SuperIoChip> detect_super_io();

// The fans that read back a kept value, in slot order; empty when the ISA bus stays busy.
std::vector<FanReading> read_super_io_fans(const SuperIoChip& chip);

}  // namespace brim
