// dock.ini is the user's to edit: any bytes must parse, and what the dock writes back must read
// back as the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const brim::Settings parsed = brim::parse_settings(bytes);
    const std::string written = brim::render_settings(parsed);
    if (!(brim::parse_settings(written) == parsed)) std::abort();
    if (brim::render_settings(brim::parse_settings(written)) != written) std::abort();
    return 0;
}
