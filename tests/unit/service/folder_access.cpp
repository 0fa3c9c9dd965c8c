// The module folder's and module files' access-list check: tables of access lists as Windows
// folders and files carry them, with who owns each, who is allowed or denied what, and what is
// passed on to the files or came from the folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/folder_access.hpp"

namespace brim {
namespace {

constexpr char system_sid[] = "S-1-5-18";
constexpr char admins[] = "S-1-5-32-544";
constexpr char trusted_installer[] =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr char users[] = "S-1-5-32-545";
constexpr char authenticated[] = "S-1-5-11";
constexpr char everyone[] = "S-1-1-0";
// CREATOR OWNER is a placeholder: when Windows passes an inheritable entry on to a new object, it
// puts the creator's own SID in its place. On the folder itself it therefore names no actual
// account.
constexpr char creator_owner[] = "S-1-3-0";
// An ordinary account without a well-known name. The expected refusals print this SID as it
// stands, while the group SIDs above appear in them as Users, Authenticated Users and Everyone.
constexpr char some_user[] = "S-1-5-21-1004336348-1177238915-682003330-1001";

// Rights as a folder's entries carry them.
constexpr std::uint32_t full = 0x001F01FF;          // FILE_ALL_ACCESS
// Has none of the bits from add_file to write_owner below, so the many entries that give it to
// Users must not lead to a refusal.
constexpr std::uint32_t read_execute = 0x001200A9;  // FILE_GENERIC_READ | FILE_EXECUTE
// Lacks delete_child (0x40), write_dac and write_owner, but its low bits include 0x2 and 0x4 and
// it carries delete_right, each of which is enough for a refusal.
constexpr std::uint32_t modify = 0x001301BF;        // read, write, execute and delete
constexpr std::uint32_t add_file = 0x00000002;      // FILE_ADD_FILE / FILE_WRITE_DATA
constexpr std::uint32_t append = 0x00000004;        // FILE_ADD_SUBDIRECTORY / FILE_APPEND_DATA
constexpr std::uint32_t delete_child = 0x00000040;
constexpr std::uint32_t delete_right = 0x00010000;
constexpr std::uint32_t write_dac = 0x00040000;
constexpr std::uint32_t write_owner = 0x00080000;
// A generic right is a single high bit that shares nothing with the specific file rights above. A
// check that looked only for bits such as 0x2 or 0x10000 would let an unmapped generic entry
// through, so generic bits get rows of their own.
constexpr std::uint32_t generic_write = 0x40000000;
constexpr std::uint32_t generic_all = 0x10000000;
constexpr std::uint32_t generic_read_execute = 0xA0000000;
// 0x180 overlaps none of the rights from add_file to write_owner. Whoever holds it can change
// neither the content, the name, the owner nor the access list, so folder and file alike must
// still be accepted.
constexpr std::uint32_t write_attributes = 0x00000180;  // FILE_WRITE_ATTRIBUTES | READ_EA...
// Passed on to both files and subfolders. Without the inherit-only flag such an entry also counts
// for the folder that carries it.
constexpr std::uint8_t oi_ci = ace_object_inherit | ace_container_inherit;
// An inherit-only entry says nothing about the object it stands on; it only shapes what is made
// inside.
constexpr std::uint8_t io = ace_inherit_only;

// The default flags make an entry reach the folder and everything made in it. A row that needs the
// folder alone has to pass 0, and a row about a file passes 0 or ace_inherited.
AccessEntry allow(const char* sid, std::uint32_t mask, std::uint8_t flags = oi_ci) {
    return {true, flags, mask, sid};
}
AccessEntry deny(const char* sid, std::uint32_t mask, std::uint8_t flags = oi_ci) {
    return {false, flags, mask, sid};
}

// C:\Program Files\Brimlight as the installer leaves it: inherited from Program Files.
std::vector<AccessEntry> program_files() {
    // Each principal but CREATOR OWNER has a pair of entries: one with flags 0 and specific rights
    // for the folder itself, and an inherit-only one with generic rights for what is made inside.
    // A correct check has to read both forms without taking the generic all of administrators for
    // a stranger's.
    return {allow(trusted_installer, full, 0),
            allow(trusted_installer, generic_all, oi_ci | io),
            allow(system_sid, full, 0),
            allow(system_sid, generic_all, oi_ci | io),
            allow(admins, full, 0),
            allow(admins, generic_all, oi_ci | io),
            allow(users, read_execute, 0),
            allow(users, generic_read_execute, oi_ci | io),
            allow(creator_owner, generic_all, oi_ci | io)};
}

// Takes the list by value, so the caller's list stays as it was and calls can be nested to add
// several entries. The new entry goes last, which places even a denial after the entries that
// allow.
std::vector<AccessEntry> with(std::vector<AccessEntry> entries, const AccessEntry& more) {
    entries.push_back(more);
    return entries;
}

TEST(ModuleFolderAccess, OnlyAFolderThatNoOneButAdministratorsCanChangeIsTaken) {
    // The first rows have no refusal and pin what must stay allowed; the rows after the gap each
    // add one fault to a folder that is otherwise accepted, so the refusal can only come from that
    // fault.
    const struct {
        const char* what;
        std::string owner;
        // No value and an empty list are opposites in Windows: without an access list everyone has
        // full access, while an empty one grants nobody anything. The optional keeps the two
        // apart.
        std::optional<std::vector<AccessEntry>> entries;
        // The exact sentence shown, or no value when the folder is accepted. An entry that reaches
        // both the folder and its files, such as full control with the default flags, is reported
        // as "may change it"; "may change the files in it" is for one that is inherit-only.
        std::optional<std::string> refusal;
    } cases[] = {
        {"Program Files as installed", admins, program_files(), std::nullopt},
        {"owned by SYSTEM", system_sid, program_files(), std::nullopt},
        {"owned by TrustedInstaller", trusted_installer, program_files(), std::nullopt},
        {"system and administrators only", admins,
         std::vector{allow(system_sid, full), allow(admins, full)}, std::nullopt},
        {"an empty access list: nobody but the owner", admins, std::vector<AccessEntry>{},
         std::nullopt},
        {"Users read everything", admins, with(program_files(), allow(users, generic_read_execute)),
         std::nullopt},
        {"Users may change attributes only", admins,
         with(program_files(), allow(users, write_attributes)), std::nullopt},
        {"Users denied writing", admins, with(program_files(), deny(users, full)), std::nullopt},
        {"Everyone denied everything", admins, with(program_files(), deny(everyone, generic_all)),
         std::nullopt},

        {"owned by a user", some_user, program_files(),
         "it is owned by " + std::string(some_user) + ", who may change who can write it"},
        {"owned by Users", users, program_files(),
         "it is owned by Users, who may change who can write it"},
        {"no access list", admins, std::nullopt,
         "it has no access list, so everyone may change it"},
        {"Users may add files", admins, with(program_files(), allow(users, add_file, 0)),
         "Users may change it"},
        {"Users may append and add folders", admins, with(program_files(), allow(users, append, 0)),
         "Users may change it"},
        {"Users have full control", admins, with(program_files(), allow(users, full)),
         "Users may change it"},
        {"Authenticated Users may modify", admins,
         with(program_files(), allow(authenticated, modify)), "Authenticated Users may change it"},
        {"Everyone may write", admins, with(program_files(), allow(everyone, generic_write, 0)),
         "Everyone may change it"},
        {"a user may delete children", admins,
         with(program_files(), allow(some_user, delete_child, 0)),
         std::string(some_user) + " may change it"},
        {"Users may delete or rename it", admins,
         with(program_files(), allow(users, delete_right, 0)), "Users may change it"},
        {"Users may rewrite the access list", admins,
         with(program_files(), allow(users, write_dac, 0)), "Users may change it"},
        {"Users may take ownership", admins, with(program_files(), allow(users, write_owner, 0)),
         "Users may change it"},
        {"Users have generic all", admins, with(program_files(), allow(users, generic_all, 0)),
         "Users may change it"},
        {"Users may write every file made inside", admins,
         with(program_files(), allow(users, generic_write, ace_object_inherit | io)),
         "Users may change the files in it"},
        {"a denial of another group leaves Users writing", admins,
         with(with(program_files(), deny(everyone, delete_right)), allow(users, add_file)),
         "Users may change it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves out the second argument, which the file test gives as Guarded::file, so entries
        // that are passed on to files count here as well.
        EXPECT_EQ(why_not_administrators_only({c.owner, c.entries}), c.refusal);
    }
}

TEST(ModuleFolderAccess, EntriesThatReachNeitherTheFolderNorItsFilesAreNotCounted) {
    const struct {
        const char* what;
        // Added to a list that passes by itself. The first entry differs from the refused "every
        // file made inside" row above in its inheritance flag: container inheritance reaches
        // subfolders, object inheritance reaches files.
        AccessEntry entry;
    } cases[] = {
        // Passed on to folders made inside only: the modules are read from the folder itself.
        {"Users may write new subfolders", allow(users, generic_all, ace_container_inherit | io)},
        // Rights for whoever makes a file, who could already write the folder.
        {"CREATOR OWNER on the folder", allow(creator_owner, full, 0)},
        {"CREATOR OWNER on files", allow(creator_owner, generic_all, oi_ci | io)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(why_not_administrators_only({admins, with(program_files(), c.entry)}),
                  std::nullopt);
    }
}

// A module file in C:\Program Files\Brimlight as the installer leaves it: every entry inherited
// from the folder.
std::vector<AccessEntry> installed_file() {
    // Files pass nothing on, so the entries carry only the inherited mark and there are no
    // inherit-only pairs. An inherited entry counts like an explicit one: the table below refuses
    // Users writing in either form.
    return {allow(trusted_installer, full, ace_inherited), allow(system_sid, full, ace_inherited),
            allow(admins, full, ace_inherited), allow(users, read_execute, ace_inherited)};
}

TEST(ModuleFileAccess, OnlyAFileThatNoOneButAdministratorsCanChangeIsTaken) {
    const struct {
        const char* what;
        std::string owner;
        // Not optional here, unlike in the folder's table, so the file without any access list is
        // checked on its own after the loop.
        std::vector<AccessEntry> entries;
        std::optional<std::string> refusal;
    } cases[] = {
        {"installed: entries inherited from Program Files", admins, installed_file(), std::nullopt},
        {"owned by SYSTEM", system_sid, installed_file(), std::nullopt},
        {"Users may change attributes only", admins,
         with(installed_file(), allow(users, write_attributes, 0)), std::nullopt},
        {"Users denied writing", admins, with(installed_file(), deny(users, full, 0)),
         std::nullopt},
        // Inherit-only entries are for what a folder makes; on a file they reach nothing.
        {"an inherit-only entry for Users", admins,
         with(installed_file(), allow(users, generic_all, oi_ci | io)), std::nullopt},

        // Downloaded, then moved in: a move keeps the owner and the entries it had.
        {"moved in from a user's downloads",
         some_user,
         {allow(system_sid, full, ace_inherited), allow(admins, full, ace_inherited),
          allow(some_user, full, ace_inherited)},
         "it is owned by " + std::string(some_user) + ", who may change who can write it"},
        {"owned by Users", users, installed_file(),
         "it is owned by Users, who may change who can write it"},
        {"an explicit entry lets Users modify it", admins,
         with(installed_file(), allow(users, modify, 0)), "Users may change it"},
        {"inherited from a folder that lets Users write files", admins,
         with(installed_file(), allow(users, generic_write, ace_inherited)), "Users may change it"},
        {"Authenticated Users may append, inherited", admins,
         with(installed_file(), allow(authenticated, append, ace_inherited)),
         "Authenticated Users may change it"},
        {"Everyone may delete or rename it", admins,
         with(installed_file(), allow(everyone, delete_right, 0)), "Everyone may change it"},
        {"a user may rewrite its access list", admins,
         with(installed_file(), allow(some_user, write_dac, 0)),
         std::string(some_user) + " may change it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Guarded::file changes what inherit-only entries mean: generic all for Users with object
        // inheritance would open a folder's files to them, but on a file it grants nothing.
        EXPECT_EQ(why_not_administrators_only({c.owner, c.entries}, Guarded::file), c.refusal);
    }
    EXPECT_EQ(why_not_administrators_only({admins, std::nullopt}, Guarded::file),
              std::optional<std::string>("it has no access list, so everyone may change it"));
}

}  // namespace
}  // namespace brim
