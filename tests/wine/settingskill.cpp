// The settings save ended by force at each point of its write, as a crash or a kill from the task
// manager ends it: the file must still hold the old text or the new one, whole, the next start
// must load one of them, and the next save must work over whatever the killed one left behind.
//
// The test program starts itself as the saving child, running only the disabled child test below
// with the point to die at on its command line and a folder of its own as %APPDATA%.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dock/settings_file.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/dock.hpp"

namespace brim::test {
namespace {

constexpr DWORD killed_code = 0xDEAD;
constexpr DWORD child_wait_ms = 30000;
constexpr wchar_t kill_flag[] = L"--kill-at=";

// Settings a user had saved before: unlike the defaults in every field.
Settings old_settings() {
    Settings s;
    s.position_known = true;
    s.x = -640;
    s.y = 300;
    s.pinned = true;
    s.topmost = false;
    s.flow = Flow::row_ltr;
    s.hidden = {"cpu", "battery"};
    return s;
}

// Settings whose text is larger than one write of the save, so that a kill between two writes
// leaves a file that is really cut short.
Settings new_settings() {
    Settings s;
    s.position_known = true;
    s.x = 1848;
    s.y = 968;
    s.flow = Flow::row_rtl;
    for (int i = 0; i < 150000; ++i)
        s.hidden.push_back("drive" + std::to_string(i));
    return s;
}

// The save after the killed one.
Settings next_settings() {
    Settings s;
    s.pinned = true;
    s.hidden = {"net_up"};
    return s;
}

struct Point {
    WritePoint point;
    const wchar_t* name;
};
constexpr Point points[] = {
    {WritePoint::before_create, L"before_create"},
    {WritePoint::created, L"created"},
    {WritePoint::part_written, L"part_written"},
    {WritePoint::written, L"written"},
    {WritePoint::flushed, L"flushed"},
    {WritePoint::closed, L"closed"},
    {WritePoint::replacing, L"replacing"},
    {WritePoint::replaced, L"replaced"},
};

WritePoint kill_point = WritePoint::before_create;

WriteVerdict die_at_kill_point(WritePoint point) {
    if (point == kill_point) TerminateProcess(GetCurrentProcess(), killed_code);
    return WriteVerdict::go_on;
}

// The child: saves the new settings and is killed at the point its command line names. It only
// returns when the save never reached that point.
TEST(SettingsKill, DISABLED_ChildSavesUntilKilled) {
    const std::wstring command = GetCommandLineW();
    const auto at = command.find(kill_flag);
    if (at == std::wstring::npos) GTEST_SKIP() << "runs only as the child of the test below";
    std::wstring name = command.substr(at + wcslen(kill_flag));
    name.resize(std::min(name.size(), name.find(L' ')));
    const Point* found = nullptr;
    for (const Point& p : points)
        if (name == p.name) found = &p;
    ASSERT_NE(found, nullptr) << narrow(name);
    kill_point = found->point;
    set_write_hook(die_at_kill_point);
    save_settings(new_settings());
    set_write_hook(nullptr);
    FAIL() << "the save never reached " << narrow(found->name);
}

// What the killed save leaves in "<file>.new".
enum class Temp { none, empty, part, whole };

struct KillCase {
    WritePoint at;
    bool old_file;  // a file from an earlier save is there before the killed one
    bool file_is_new;
    Temp temp;
};

const wchar_t* point_name(WritePoint point) {
    for (const Point& p : points)
        if (p.point == point) return p.name;
    return L"?";
}

TEST(SettingsKill, AKilledSaveLeavesOldOrNewWholeAndTheNextSaveWorks) {
    const std::string old_text = render_settings(old_settings());
    const std::string new_text = render_settings(new_settings());
    const std::string next_text = render_settings(next_settings());
    ASSERT_GT(new_text.size(), (1u << 20) + 1000) << "the new text must need more than one write";

    const KillCase cases[] = {
        {WritePoint::before_create, true, false, Temp::none},
        {WritePoint::created, true, false, Temp::empty},
        {WritePoint::part_written, true, false, Temp::part},
        {WritePoint::written, true, false, Temp::whole},
        {WritePoint::flushed, true, false, Temp::whole},
        {WritePoint::closed, true, false, Temp::whole},
        {WritePoint::replacing, true, false, Temp::whole},
        {WritePoint::replaced, true, true, Temp::none},
        // The very first save, with no file before it.
        {WritePoint::part_written, false, false, Temp::part},
        {WritePoint::replacing, false, false, Temp::whole},
        {WritePoint::replaced, false, true, Temp::none},
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(narrow(point_name(c.at)) +
                     (c.old_file ? ", over an old file" : ", first save"));
        AppDataFolder appdata;
        const std::wstring ini = appdata.ini_path();
        const std::wstring temp = ini + L".new";
        if (c.old_file) {
            ASSERT_TRUE(appdata.write_ini(old_text));
        }

        auto child = start(program_path(L"wine_tests.exe"),
                           L"--gtest_filter=SettingsKill.DISABLED_ChildSavesUntilKilled "
                           L"--gtest_also_run_disabled_tests " +
                               std::wstring(kill_flag) + point_name(c.at),
                           {{L"APPDATA", appdata.path}}, appdata.path + L"\\child.txt");
        ASSERT_TRUE(child);
        const auto code = child->wait(child_wait_ms);
        if (code != killed_code) {
            ADD_FAILURE() << "the saving child was not killed at its point:\n"
                          << read_file(appdata.path + L"\\child.txt").value_or("");
            continue;
        }

        // The file the dock reads: the old text or the new one, whole, or none when there was none.
        const auto file = read_file(ini);
        if (c.file_is_new) {
            EXPECT_TRUE(file == new_text) << "the file is not the new text whole";
        } else if (c.old_file) {
            EXPECT_TRUE(file == old_text) << "the file is not the old text whole";
        } else {
            EXPECT_FALSE(file) << "a file appeared before the save replaced it";
        }

        // What the kill left beside it, which shows where it struck.
        const auto left = read_file(temp);
        switch (c.temp) {
            case Temp::none:
                EXPECT_FALSE(left);
                break;
            case Temp::empty:
                EXPECT_TRUE(left && left->empty());
                break;
            case Temp::part:
                EXPECT_TRUE(left && !left->empty() && left->size() < new_text.size() &&
                            new_text.starts_with(*left))
                    << "no start of the new text, cut short, is left";
                break;
            case Temp::whole:
                EXPECT_TRUE(left == new_text);
                break;
        }

        ScopedAppData scope(appdata.path);
        const Settings expected =
            c.file_is_new ? new_settings() : (c.old_file ? old_settings() : Settings{});
        EXPECT_TRUE(load_settings() == expected) << "the next start loads other settings";

        // The next save works over whatever the kill left, and leaves nothing beside the file.
        save_settings(next_settings());
        EXPECT_TRUE(read_file(ini) == next_text) << "the next save did not leave its text";
        EXPECT_FALSE(read_file(temp)) << "the next save left its temporary file";
        EXPECT_TRUE(load_settings() == next_settings());
    }
}

}  // namespace
}  // namespace brim::test
