// The command line is the caller's: any text splits without fault, and the switch matches only
// an argument that is exactly it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/cmdline.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string_view line(reinterpret_cast<const char16_t*>(data), size / 2);
    const auto args = brim::split_command_line(line);
    bool exact = false;
    for (const auto& a : args)
        exact = exact || a == u"--probe";
    if (brim::has_exact_argument(args, "--probe") != exact) std::abort();
    return 0;
}
