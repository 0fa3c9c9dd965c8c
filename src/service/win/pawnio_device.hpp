// Steps of the Windows device that the Wine tests look at on their own: reading a module file
// beside the running executable, and the check of the folder it is read from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace brim {

// The whole file from the folder of the running executable; nothing when it is missing, empty or
// cannot be read.
std::optional<std::vector<std::uint8_t>> read_module_file(std::string_view module_file);

// Why the files of a folder with this owner and access list may not be handed to the driver (see
// why_not_administrators_only); nothing when only administrators can change them.
std::optional<std::string> access_refusal(PSECURITY_DESCRIPTOR descriptor);

// The same for a folder on disk, or that its owner and access list cannot be read.
std::optional<std::string> folder_refusal(const std::wstring& folder);

// The refusal of the running executable's folder, where the module files are read from.
std::optional<std::string> module_folder_refusal();

// The "--once" line when the driver is there but the module folder is refused; nothing otherwise.
std::optional<std::string> module_folder_once_line();

}  // namespace brim
