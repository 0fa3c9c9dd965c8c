// Whether a folder's or a file's access list leaves it to administrators alone: the check the
// service makes of its folder and of each PawnIO module file in it before it reads the file and
// hands it to the driver, which runs it in the kernel. Portable: the Win32 side reads the owner
// and the access list and passes them in with the SIDs as text ("S-1-5-32-544").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brim {

// Entry flags as Windows writes them in an access entry's header.
inline constexpr std::uint8_t ace_object_inherit = 0x01;     // passed on to files made inside
inline constexpr std::uint8_t ace_container_inherit = 0x02;  // passed on to folders made inside
inline constexpr std::uint8_t ace_inherit_only = 0x08;       // not for the folder itself
inline constexpr std::uint8_t ace_inherited = 0x10;          // came from the parent folder

// Rights that change what lies in a folder, a file's bytes, or who may change either: adding or
// writing files (FILE_ADD_FILE / FILE_WRITE_DATA), adding folders or appending
// (FILE_ADD_SUBDIRECTORY / FILE_APPEND_DATA), deleting children, deleting or renaming the object
// itself, the access list and the owner, and the generic rights that hold writing. The Windows
// side holds each against the system's own name for it.
namespace rights {
inline constexpr std::uint32_t file_write_data = 0x0002;
inline constexpr std::uint32_t file_append_data = 0x0004;
inline constexpr std::uint32_t file_delete_child = 0x0040;
inline constexpr std::uint32_t delete_object = 0x00010000;
inline constexpr std::uint32_t write_dac = 0x00040000;
inline constexpr std::uint32_t write_owner = 0x00080000;
inline constexpr std::uint32_t maximum_allowed = 0x02000000;
inline constexpr std::uint32_t generic_all = 0x10000000;
inline constexpr std::uint32_t generic_write = 0x40000000;
}  // namespace rights

struct AccessEntry {
    bool allow = true;  // an access-allowed entry; false for access-denied
    std::uint8_t flags = 0;
    std::uint32_t mask = 0;
    std::string sid;
};

struct AccessList {
    std::string owner;
    // Nothing for a folder without an access list (a null DACL): everyone may do everything.
    std::optional<std::vector<AccessEntry>> entries;
};

// What the access list is of: the module folder, or one module file in it.
enum class Guarded { folder, file };

// Nothing when only the system, the Administrators group and TrustedInstaller can add, replace,
// delete or rename the folder's files (or write, delete or rename the file), or change who may;
// otherwise why not, in words for the "--once" line ("Users may change it"). The owner must be
// one of those three, since an owner may always rewrite the access list. An entry counts for the
// object unless it is inherit-only, and for a folder also for the files in it (which inherit
// it) when files inherit it; an entry a file inherited from its folder counts for the file like
// its own. CREATOR OWNER and CREATOR GROUP entries count for nobody here: they give rights to
// whoever makes a file, who must already have been able to write the folder. Denying entries are
// passed over: they only take rights away, so at worst an object made safe by a denial alone is
// refused.
std::optional<std::string> why_not_administrators_only(const AccessList& list,
                                                       Guarded what = Guarded::folder);

}  // namespace brim
