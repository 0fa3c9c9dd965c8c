// Steps of the Windows device that the Wine tests look at on their own: the checks of the module
// folder and of each module file on the handles they are read through, and the reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "service/folder_access.hpp"
#include "win/win32.hpp"

namespace brim {

// Why a folder or file with this owner and access list may not be handed to the driver (see
// why_not_administrators_only); nothing when only administrators can change it.
std::optional<std::string> access_refusal(PSECURITY_DESCRIPTOR descriptor,
                                          Guarded what = Guarded::folder);

// A folder opened to be checked and held while its modules are read: nobody can rename or
// replace it while the handle is open.
UniqueHandle open_held_folder(const std::wstring& folder);

// The refusal of a held folder, or of a folder on disk (or that its owner and access list
// cannot be read).
std::optional<std::string> folder_refusal(HANDLE folder);
std::optional<std::string> folder_refusal(const std::wstring& folder);

// A module file opened as the service opens one: read sharing only, a link not followed.
UniqueHandle open_module(const std::wstring& path);

// Why an opened module file may not be handed to the driver: a reparse point, a file with more
// than one name, or one that somebody but administrators can change; nothing when it may.
std::optional<std::string> module_file_refusal(HANDLE file);

// The whole file from the folder of the running executable, opened as a module is, without the
// checks; nothing when it is missing, empty or cannot be read.
std::optional<std::vector<std::uint8_t>> read_module_file(std::string_view module_file);

struct CheckedModule {
    // The file's bytes, read from the handle that was checked while its folder was held; nothing
    // when it is missing, unreadable or refused.
    std::optional<std::vector<std::uint8_t>> bytes;
    // The "--once" line of a refusal: which folder or file, and why.
    std::optional<std::string> refusal;
};

// A module file from the running executable's folder, checked with its folder.
CheckedModule checked_module_file(std::string_view module_file);

// The "--once" lines of the modules that the driver was there for but that were refused since
// the program started, each once, in the order met.
std::vector<std::string> module_refusal_lines();

}  // namespace brim
