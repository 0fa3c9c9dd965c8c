// Storage query answers come from drivers: any bytes give a kind label or none, and a
// temperature inside the plausible range or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/drives.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t half = size / 2;
    const std::span<const std::uint8_t> first(data, half), second(data + half, size - half);
    (void)brim::drive_kind(first, second);
    (void)brim::drive_kind(first, std::nullopt);
    (void)brim::drive_kind(std::nullopt, second);
    if (const auto t = brim::disk_temperature(std::span(data, size));
        t && !(*t >= 1.0 && *t <= 149.0))
        std::abort();
    return 0;
}
