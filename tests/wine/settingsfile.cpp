// The settings file on a real Windows file system: where it lives, and that a save which fails
// at any step leaves the old file or the new one, whole, and no temporary file behind.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dock/settings_file.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"

namespace brim::test {
namespace {

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(SettingsFile, LivesUnderAppDataAndIsCreatedWithItsFolders) {
    const std::wstring appdata = fresh_folder(L"cfg") + L"\\deeper\\roaming";
    ScopedAppData scope(appdata);
    EXPECT_EQ(settings_path(), appdata + L"\\Brimlight\\dock.ini");

    Settings s;
    s.position_known = true;
    s.x = -1280;
    s.y = 40;
    s.flow = Flow::row_rtl;
    s.hidden = {"battery", "net_up"};
    save_settings(s);
    EXPECT_EQ(read_file(appdata + L"\\Brimlight\\dock.ini"),
              "x=-1280\ny=40\npinned=0\ntopmost=1\nflow=rtl\nhidden=battery,net_up\n");
    const Settings back = load_settings();
    EXPECT_EQ(back.x, -1280);
    EXPECT_EQ(back.hidden, s.hidden);
    EXPECT_EQ(back.flow, Flow::row_rtl);
}

TEST(SettingsFile, WithoutAppDataNothingIsReadOrWritten) {
    ScopedAppData scope(L"");
    EXPECT_EQ(settings_path(), std::nullopt);
    const Settings s = load_settings();
    EXPECT_TRUE(s.topmost);
    EXPECT_FALSE(s.position_known);
    // With no place for the file, a save writes nothing anywhere: not beside the program, not in
    // the current folder, not at the root of its drive.
    const std::wstring program_folder = program_path(L"");
    for (const std::wstring& where : {std::wstring(L"Brimlight"), std::wstring(L"\\Brimlight"),
                                      program_folder + L"Brimlight"}) {
        ASSERT_FALSE(exists(where + L"\\dock.ini")) << narrow(where);
    }
    save_settings(s);
    for (const std::wstring& where : {std::wstring(L"Brimlight"), std::wstring(L"\\Brimlight"),
                                      program_folder + L"Brimlight"}) {
        EXPECT_FALSE(exists(where + L"\\dock.ini")) << narrow(where);
        EXPECT_FALSE(exists(where + L"\\dock.ini.new")) << narrow(where);
    }
}

// Where the hook below makes the save fail, whether the save came there, and what the temporary
// file held when it did.
WritePoint fail_point = WritePoint::before_create;
std::wstring temp_path;
bool failed = false;
std::optional<std::string> temp_at_failure;

WriteVerdict fail_at_point(WritePoint point) {
    if (point != fail_point) return WriteVerdict::go_on;
    failed = true;
    temp_at_failure = read_file(temp_path);
    return WriteVerdict::fail;
}

TEST(SettingsFile, AFailedSaveLeavesTheOldFileWholeAndNoTemporaryFile) {
    const std::string old_text = "x=1\ny=2\npinned=1\ntopmost=1\nflow=ltr\nhidden=cpu\n";
    // More than one write of the save, so that a disk failing between two writes leaves a part.
    std::string new_text = "pinned=0\ntopmost=0\nflow=vertical\nhidden=drive0";
    for (int i = 1; new_text.size() <= (1u << 20) + 1000; ++i)
        new_text += ",drive" + std::to_string(i);
    new_text += "\n";
    // Each point the save can fail at, and what the failing step leaves for the cleanup to remove:
    // nothing, an empty file, the start of the new text, or all of it.
    const struct {
        WritePoint at;
        std::size_t left_min, left_max;
    } cases[] = {
        {WritePoint::before_create, 0, 0},
        {WritePoint::created, 0, 0},
        {WritePoint::part_written, 1, new_text.size() - 1},
        {WritePoint::written, new_text.size(), new_text.size()},
        {WritePoint::flushed, new_text.size(), new_text.size()},
        {WritePoint::closed, new_text.size(), new_text.size()},
        {WritePoint::replacing, new_text.size(), new_text.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.at));
        const std::wstring path = fresh_folder(L"save") + L"\\dock.ini";
        ASSERT_TRUE(write_file(path, old_text));
        fail_point = c.at;
        temp_path = path + L".new";
        failed = false;
        temp_at_failure.reset();
        set_write_hook(fail_at_point);
        EXPECT_FALSE(write_file_replacing(path, new_text));
        set_write_hook(nullptr);
        ASSERT_TRUE(failed) << "the save never came to its point";
        if (c.at == WritePoint::before_create) {
            EXPECT_FALSE(temp_at_failure) << "a temporary file before it was created";
        } else {
            ASSERT_TRUE(temp_at_failure) << "no temporary file where the save failed";
            EXPECT_TRUE(new_text.starts_with(*temp_at_failure) &&
                        temp_at_failure->size() >= c.left_min &&
                        temp_at_failure->size() <= c.left_max)
                << "the temporary file held " << temp_at_failure->size() << " bytes";
        }
        EXPECT_TRUE(read_file(path) == old_text) << "the old file is not whole";
        EXPECT_FALSE(exists(path + L".new"));
    }
}

TEST(SettingsFile, ASaveReplacesTheOldFileAndAFirstSaveCreatesIt) {
    const std::wstring folder = fresh_folder(L"save");
    const std::wstring path = folder + L"\\dock.ini";
    EXPECT_TRUE(write_file_replacing(path, "pinned=1\n"));
    EXPECT_EQ(read_file(path), "pinned=1\n");
    ASSERT_TRUE(write_file(path + L".new", "stale half-written text"));
    EXPECT_TRUE(write_file_replacing(path, "pinned=0\n"));
    EXPECT_EQ(read_file(path), "pinned=0\n");
    EXPECT_FALSE(exists(path + L".new"));
}

TEST(SettingsFile, ASaveOverAFileHeldOpenWithoutDeleteSharingFailsCleanly) {
    const std::wstring path = fresh_folder(L"save") + L"\\dock.ini";
    ASSERT_TRUE(write_file(path, "pinned=1\n"));
    UniqueHandle holder = owned_file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                 nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    EXPECT_FALSE(write_file_replacing(path, "pinned=0\n"));
    holder.reset();
    EXPECT_EQ(read_file(path), "pinned=1\n");
    EXPECT_FALSE(exists(path + L".new"));
}

TEST(SettingsFile, AFolderInTheWayOfTheFileGivesDefaultsAndAFailedSave) {
    const std::wstring appdata = fresh_folder(L"cfg");
    ScopedAppData scope(appdata);
    ASSERT_TRUE(create_folders(appdata + L"\\Brimlight\\dock.ini"));
    EXPECT_FALSE(load_settings().pinned);
    Settings s;
    s.pinned = true;
    save_settings(s);
    EXPECT_EQ(
        GetFileAttributesW((appdata + L"\\Brimlight\\dock.ini").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
        static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

}  // namespace
}  // namespace brim::test
