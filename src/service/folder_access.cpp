// The check of the module folder's and the module files' access lists.
#include "service/folder_access.hpp"

#include <array>
#include <string_view>

namespace brim {
namespace {

// Judges from SIDs in text form whether anyone but three administrative identities could change an
// object. The owner is tested first, then a missing list, then the entries in order, and the first
// finding becomes the returned sentence. The first table decides who passes; the second only puts
// names into that sentence.
struct KnownSid {
    std::string_view sid;
    std::string_view name;
};

constexpr std::array<KnownSid, 3> administrators{{
    {"S-1-5-18", "SYSTEM"},
    {"S-1-5-32-544", "Administrators"},
    {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", "TrustedInstaller"},
}};

constexpr std::array<KnownSid, 8> others{{
    {"S-1-1-0", "Everyone"},
    {"S-1-5-11", "Authenticated Users"},
    {"S-1-5-32-545", "Users"},
    {"S-1-5-32-546", "Guests"},
    {"S-1-5-4", "INTERACTIVE"},
    {"S-1-5-32-547", "Power Users"},
    {"S-1-3-0", "CREATOR OWNER"},
    {"S-1-3-1", "CREATOR GROUP"},
}};

constexpr std::uint32_t changing_rights =
    rights::file_write_data | rights::file_append_data | rights::file_delete_child |
    rights::delete_object | rights::write_dac | rights::write_owner | rights::maximum_allowed |
    rights::generic_all | rights::generic_write;

bool is_administrator(std::string_view sid) {
    for (const KnownSid& known : administrators)
        if (known.sid == sid) return true;
    return false;
}

bool is_creator(std::string_view sid) {
    return sid == "S-1-3-0" || sid == "S-1-3-1";
}

std::string name_of(std::string_view sid) {
    for (const KnownSid& known : others)
        if (known.sid == sid) return std::string(known.name);
    // A SID outside the table is shown as it stands, so the sentence still says who it is.
    return std::string(sid);
}

}  // namespace

std::optional<std::string> why_not_administrators_only(const AccessList& list, Guarded what) {
    if (!is_administrator(list.owner))
        return "it is owned by " + name_of(list.owner) + ", who may change who can write it";
    // Must come before the loop, which dereferences the list. A list that is present but empty
    // passes.
    if (!list.entries) return "it has no access list, so everyone may change it";
    for (const AccessEntry& entry : *list.entries) {
        if (!entry.allow || is_administrator(entry.sid) || is_creator(entry.sid)) continue;
        // One shared bit is enough: mask 0x001200A9 shares none and is skipped, 0x00000002 goes
        // on.
        if ((entry.mask & changing_rights) == 0) continue;
        const bool for_itself = (entry.flags & ace_inherit_only) == 0;
        // With flags 0x09 (object inherit plus inherit-only) a folder is refused for its files,
        // while a file passes this entry.
        const bool for_files = what == Guarded::folder && (entry.flags & ace_object_inherit) != 0;
        if (for_itself) return name_of(entry.sid) + " may change it";
        if (for_files) return name_of(entry.sid) + " may change the files in it";
    }
    return std::nullopt;
}

}  // namespace brim
