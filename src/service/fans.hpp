// The service's fan source: a Super I/O chip, else the Dell BIOS, else none. Found once per
// service start and kept until the stop.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "service/dell.hpp"
#include "service/superio.hpp"
#include "core/wire.hpp"

namespace brim {

using FanSource = std::variant<std::monostate, SuperIoChip, DellSmm>;

// The Super I/O probe first; the Dell BIOS only when it finds no chip.
FanSource detect_fan_source();

inline bool has_fan_source(const FanSource& source) {
    return !std::holds_alternative<std::monostate>(source);
}

// The source's fans in its own order; empty for no source.
std::vector<FanReading> read_fans(FanSource& source, std::uint64_t now);

}  // namespace brim
