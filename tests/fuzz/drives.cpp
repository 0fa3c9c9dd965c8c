// Storage query answers come from drivers: any bytes give a kind label or none, and a
// temperature inside the plausible range or none. A device descriptor naming a bus that has a
// kind of its own gives that kind whatever the seek penalty says; otherwise a whole seek penalty
// answer gives "HDD" or "SSD" by its flag, and answers cut short give nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "core/drives.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::optional<std::string> bus_kind(std::uint32_t bus) {
    switch (bus) {
        case brim::bus_type_usb:
            return "USB";
        case brim::bus_type_sd:
        case brim::bus_type_mmc:
            return "SD";
        case brim::bus_type_virtual:
        case brim::bus_type_file_backed_virtual:
            return "Virtual";
        case brim::bus_type_nvme:
            return "NVMe";
        default:
            return std::nullopt;
    }
}

}  // namespace

// The first byte splits the rest into the device descriptor and the seek penalty answer (its low
// bits also say which of the two calls failed); the whole input is also a temperature answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto t = brim::disk_temperature(std::span(data, size)); t)
        check(*t >= 1.0 && *t <= 149.0 && *t == static_cast<int>(*t));
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    const std::size_t split = std::min<std::size_t>(data[0] >> 2 & 63, rest.size());
    const std::span<const std::uint8_t> first = rest.first(split), second = rest.subspan(split);
    const brim::QueryAnswer device = (data[0] & 1) ? brim::QueryAnswer() : first;
    const brim::QueryAnswer seek = (data[0] & 2) ? brim::QueryAnswer() : second;

    std::optional<std::string> expected;
    if (device && device->size() >= brim::device_descriptor_bytes) {
        const std::size_t at = brim::device_descriptor_bus_type_offset;
        expected =
            bus_kind(static_cast<std::uint32_t>((*device)[at] | (*device)[at + 1] << 8 |
                                                (*device)[at + 2] << 16 | (*device)[at + 3] << 24));
    }
    if (!expected && seek && seek->size() >= brim::seek_penalty_bytes)
        expected = ((*seek)[brim::seek_penalty_offset] & 1) ? "HDD" : "SSD";
    check(brim::drive_kind(device, seek) == expected);
    return 0;
}
