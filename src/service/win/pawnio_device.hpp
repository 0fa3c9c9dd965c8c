// Steps of the Windows device that the Wine tests look at on their own: reading a module file
// beside the running executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace brim {

// The whole file from the folder of the running executable; nothing when it is missing, empty or
// cannot be read.
std::optional<std::vector<std::uint8_t>> read_module_file(std::string_view module_file);

}  // namespace brim
