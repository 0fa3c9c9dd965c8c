// Whether a folder's access list leaves its files to administrators alone: the check the service
// makes before it reads PawnIO module files from its folder and hands them to the driver, which
// runs them in the kernel. Portable: the Win32 side reads the owner and the access list and
// passes them in with the SIDs as text ("S-1-5-32-544").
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

// Nothing when only the system, the Administrators group and TrustedInstaller can add, replace,
// delete or rename the folder's files, or change who may; otherwise why not, in words for the
// "--once" line ("Users may change it"). The owner must be one of those three, since an owner may
// always rewrite the access list. An entry counts for the folder unless it is inherit-only, and
// for the files in it (which inherit it) when files inherit it. CREATOR OWNER and CREATOR GROUP
// entries count for nobody here: they give rights to whoever makes a file, who must already have
// been able to write the folder. Denying entries are passed over: they only take rights away, so
// at worst a folder made safe by a denial alone is refused.
std::optional<std::string> why_not_administrators_only(const AccessList& list);

}  // namespace brim
