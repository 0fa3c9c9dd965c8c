// Short hardware names for the cpu and gpu gauges (such as i7-12700H or RTX 4070), cut from the
// long names Windows reports, and the cleaning of the raw names and adapter list themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brim {

// The processor name from the registry value's UTF-16 units: trailing NULs and surrounding white
// space removed.
std::string processor_name_from_units(std::u16string_view units);

// The processor's short name; "CPU" when nothing is left.
std::string processor_label(std::string_view name);

// The adapter name from a display device string: up to the first NUL, white space trimmed.
std::string adapter_name_from_units(std::u16string_view device_string);

// Appends the name unless it is empty, a remote, virtual or basic display adapter, or already in
// the list (the system lists an adapter once per output).
void add_adapter_name(std::vector<std::string>& names, std::string name);

// Discrete adapters first; otherwise the enumeration order stays.
void sort_adapters(std::vector<std::string>& names);

// The graphics adapter's short name; "GPU" when nothing is left.
std::string graphics_label(std::string_view name);

// The gpu gauge's label for the adapter list: the first adapter's short name, or "GPU".
std::string gpu_label_for(const std::vector<std::string>& names);

}  // namespace brim
