// The full-screen rule over the dock's monitor: which foreground windows hide the dock.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "core/fullscreen.hpp"

namespace brim {
namespace {

// Two monitors side by side; the dock stands on the first, whose taskbar takes the bottom 40 rows.
constexpr Rect monitor{0, 0, 1920, 1080};
constexpr Rect work_area{0, 0, 1920, 1040};
constexpr Rect other_monitor{1920, 0, 3840, 1080};

TEST(Fullscreen, WhichForegroundWindowsCoverTheMonitor) {
    using enum WindowKind;
    const struct {
        const char* name;
        ForegroundWindow window;
        bool covers;
    } cases[] = {
        {"exactly the monitor", {monitor}, true},
        {"a borderless window larger than the monitor", {{-8, -8, 1928, 1088}}, true},
        {"the whole desktop of both monitors", {{0, 0, 3840, 1080}}, true},
        {"maximised inside the work area, borders outside", {{-8, -8, 1928, 1048}}, false},
        {"exactly the work area", {work_area}, false},
        {"one row short at the bottom", {{0, 0, 1920, 1079}}, false},
        {"one column short at the left", {{1, 0, 1920, 1080}}, false},
        {"one row short at the top", {{0, 1, 1920, 1080}}, false},
        {"one column short at the right", {{0, 0, 1919, 1080}}, false},
        {"full-screen on the other monitor", {other_monitor}, false},
        {"half on each monitor", {{960, 0, 2880, 1080}}, false},
        {"the desktop", {monitor, shell}, false},
        {"the dock's own window", {monitor, own}, false},
        {"a hidden window", {monitor, program, false}, false},
        {"a minimised window", {monitor, program, true, true}, false},
        {"maximised with a caption where the work area is the monitor",
         {{-8, -8, 1928, 1088}, program, true, false, true},
         false},
        {"an empty rectangle", {{}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(covers_monitor(c.window, monitor), c.covers) << c.name;

    // Seen from the other monitor, only what covers that one hides a dock there.
    EXPECT_TRUE(covers_monitor({other_monitor}, other_monitor));
    EXPECT_FALSE(covers_monitor({monitor}, other_monitor));
    // An empty monitor rectangle is covered by nothing.
    EXPECT_FALSE(covers_monitor({monitor}, Rect{5, 5, 5, 5}));
}

TEST(Fullscreen, ShellClassesAreTheDesktopAndTheTaskbars) {
    const struct {
        const char* name;
        bool shell;
    } cases[] = {
        {"#32769", true},
        {"Progman", true},
        {"WorkerW", true},
        {"Shell_TrayWnd", true},
        {"Shell_SecondaryTrayWnd", true},
        {"progman", false},
        {"Shell_TrayWnd ", false},
        {"#32770", false},
        {"Chrome_WidgetWin_1", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_shell_class(c.name), c.shell) << c.name;
}

TEST(Fullscreen, ASummonsExemptionLastsWhileTheDockOrItsProgramIsInFront) {
    const struct {
        const char* name;
        bool own, same, covers;
        bool holds;
    } cases[] = {
        {"the dock's own window in front", true, false, false, true},
        {"the program summoned over, still covering", false, true, true, true},
        {"that program no longer covering", false, true, false, false},
        {"another full-screen program", false, false, true, false},
        {"another window", false, false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summon_exemption_holds(c.own, c.same, c.covers), c.holds) << c.name;
}

// The program's hooks ask for exactly the events the rule needs, and the handler counts exactly
// those of a window itself: any range wider (the focus, caret and state events in between) would
// wake the dock at about every keystroke in the program in front.
TEST(Fullscreen, TheProgramsHooksAskForTheWindowsOwnEventsAlone) {
    const std::uint32_t needed[] = {0x8001, 0x8002, 0x8003, 0x800B};  // destroy, show, hide, move
    for (std::uint32_t event = 0x0001; event <= 0x8020;
         event = event == 0x20 ? 0x8000 : event + 1) {
        const bool asked = std::any_of(
            std::begin(program_event_ranges), std::end(program_event_ranges),
            [&](const WinEventRange& r) { return event >= r.first && event <= r.last; });
        const bool wanted =
            std::find(std::begin(needed), std::end(needed), event) != std::end(needed);
        EXPECT_EQ(asked, wanted) << std::hex << event;
        EXPECT_EQ(program_event_counts(event, 0, 0), wanted) << std::hex << event;
        EXPECT_FALSE(program_event_counts(event, -4, 0)) << "the caret's object";
        EXPECT_FALSE(program_event_counts(event, 0, 3)) << "a child element";
    }
    EXPECT_FALSE(program_event_counts(win_event::system_foreground, 0, 0))
        << "the foreground has a hook of its own";
}

}  // namespace
}  // namespace brim
