// Fan source detection and reads over the Super I/O and Dell SMM readers.
#include "service/fans.hpp"

namespace brim {

FanSource detect_fan_source() {
    if (auto chip = detect_super_io()) return std::move(*chip);
    if (auto smm = detect_dell_smm()) return std::move(*smm);
    return std::monostate{};
}

std::vector<FanReading> read_fans(FanSource& source, std::uint64_t now) {
    if (const auto* chip = std::get_if<SuperIoChip>(&source)) return read_super_io_fans(*chip);
    if (auto* smm = std::get_if<DellSmm>(&source)) return read_dell_fans(*smm, now);
    return {};
}

}  // namespace brim
