// Out of the way of full-screen programs: a window of the test program made full-screen on the
// dock's monitor and brought to the front hides the real dock until it closes or moves away, and
// a summon shows it; in process, which windows hide the dock and the menu item that turns it off.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/context_menu.hpp"
#include "core/messages.hpp"
#include "dock/context_menu.hpp"
#include "dock/fullscreen.hpp"
#include "dock/panel.hpp"
#include "dock/syscalls.hpp"
#include "dock/window.hpp"
#include "support/dock.hpp"
#include "support/localdock.hpp"
#include "support/windows.hpp"

namespace brim::test {
namespace {

RECT monitor_of(HWND hwnd) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcMonitor;
}

const wchar_t* program_class() {
    static const wchar_t* const name = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BrimlightTestProgram";
        RegisterClassW(&wc);
        return wc.lpszClassName;
    }();
    return name;
}

// A top-level window of the test program, shown (maximised when asked) and brought to the front.
struct ProgramWindow {
    HWND hwnd = nullptr;
    ProgramWindow(DWORD style, const RECT& r, bool maximised = false) {
        hwnd =
            CreateWindowExW(0, program_class(), L"program", style, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!hwnd) return;
        ShowWindow(hwnd, maximised ? SW_SHOWMAXIMIZED : SW_SHOW);
        SetForegroundWindow(hwnd);
    }
    ~ProgramWindow() { close(); }
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;
    void close() {
        if (hwnd) DestroyWindow(hwnd);
        hwnd = nullptr;
    }
    bool in_front() const {
        return pump_until(dock_wait_ms, [&] { return GetForegroundWindow() == hwnd; });
    }
};

bool visible(HWND hwnd) {
    return IsWindowVisible(hwnd) != FALSE;
}

TEST(Fullscreen, TheDockHidesWhileAFullScreenWindowIsInFrontAndASummonShowsIt) {
    AppDataFolder appdata;
    ASSERT_TRUE(appdata.write_ini("pinned=1\n"));  // the summoned panel stays open to be seen
    const DockProcess dock = start_dock(appdata.path);
    ASSERT_NE(dock.hwnd, nullptr);
    const RECT monitor = monitor_of(dock.hwnd);
    auto hidden = [&] { return !visible(dock.hwnd); };
    auto shown = [&] { return visible(dock.hwnd); };

    {
        ProgramWindow program(WS_POPUP, monitor);
        ASSERT_TRUE(program.in_front());
        EXPECT_TRUE(pump_until(dock_wait_ms, hidden)) << "a full-screen window in front";
        program.close();
        EXPECT_TRUE(pump_until(dock_wait_ms, shown)) << "the full-screen window closed";
    }
    {
        ProgramWindow program(WS_POPUP, monitor);
        ASSERT_TRUE(program.in_front());
        EXPECT_TRUE(pump_until(dock_wait_ms, hidden)) << "a second full-screen window";
        SetWindowPos(program.hwnd, nullptr, monitor.left + 100, monitor.top + 100, 640, 480,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_TRUE(pump_until(dock_wait_ms, shown)) << "the window made small";
        SetWindowPos(program.hwnd, nullptr, monitor.left, monitor.top, monitor.right - monitor.left,
                     monitor.bottom - monitor.top, SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_TRUE(pump_until(dock_wait_ms, hidden)) << "the window in front made full-screen";

        auto second = start_dock_program(appdata.path);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->wait(dock_wait_ms), std::optional<DWORD>(0));
        EXPECT_TRUE(pump_until(dock_wait_ms, shown)) << "a second start summons the dock";
    }
}

TEST(Fullscreen, OnlyAProgramCoveringTheMonitorHidesTheDockWhileTheMenuItemIsOn) {
    LocalDock dock(
        pinned_at(900, 500));  // the summoned panel stays open when the program is in front
    ASSERT_NE(dock.hwnd, nullptr);
    const RECT m = monitor_of(dock.hwnd);
    auto check = [&] { dock_window_proc(dock.hwnd, MSG_FULLSCREEN_CHECK, 0, 0); };

    const struct {
        const char* name;
        DWORD style;
        RECT rect;
        bool maximised;
        bool hides;
    } cases[] = {
        {"a borderless window over the monitor", WS_POPUP, m, false, true},
        {"a borderless window larger than the monitor",
         WS_POPUP,
         {m.left - 10, m.top - 10, m.right + 10, m.bottom + 10},
         false,
         true},
        {"a maximised window",
         WS_OVERLAPPEDWINDOW,
         {m.left, m.top, m.left + 400, m.top + 300},
         true,
         false},
        {"a borderless window one row short",
         WS_POPUP,
         {m.left, m.top, m.right, m.bottom - 1},
         false,
         false},
    };
    for (const auto& c : cases) {
        ProgramWindow program(c.style, c.rect, c.maximised);
        ASSERT_TRUE(program.in_front()) << c.name;
        check();
        EXPECT_EQ(visible(dock.hwnd), !c.hides) << c.name;
        program.close();
        pump(0);
        check();
        EXPECT_TRUE(visible(dock.hwnd)) << c.name << ", closed";
    }

    // The menu item turned off shows the hidden dock and keeps it shown; on again, it hides it.
    ProgramWindow program(WS_POPUP, m);
    ASSERT_TRUE(program.in_front());
    check();
    ASSERT_FALSE(visible(dock.hwnd));
    run_menu_command(dock.hwnd, command::hide_fullscreen, dock.entries());
    EXPECT_TRUE(visible(dock.hwnd)) << "turned off";
    EXPECT_FALSE(dock.saved().hide_fullscreen);
    check();
    EXPECT_TRUE(visible(dock.hwnd)) << "off, checked again";
    run_menu_command(dock.hwnd, command::hide_fullscreen, dock.entries());
    EXPECT_FALSE(visible(dock.hwnd)) << "turned on again";
    EXPECT_TRUE(dock.saved().hide_fullscreen);

    // A summon shows the hidden dock with its panel open, over the same window, until the panel
    // closes (pinned, it stays open when the program comes to the front again).
    dock_window_proc(dock.hwnd, MSG_SUMMON, 0, 0);
    EXPECT_TRUE(visible(dock.hwnd)) << "summoned";
    ASSERT_TRUE(dock.state().panel_open);
    SetForegroundWindow(program.hwnd);
    ASSERT_TRUE(program.in_front());
    check();
    EXPECT_TRUE(visible(dock.hwnd)) << "summoned, checked again";
    {
        SlotUse<DockState> use(state_slot());
        set_panel_open(*use, false);
    }
    EXPECT_FALSE(visible(dock.hwnd)) << "the summoned panel closed";

    // An open panel goes with the handle, and is there again when the program closes.
    dock.open_panel();
    SetForegroundWindow(program.hwnd);
    ASSERT_TRUE(program.in_front());
    check();
    EXPECT_FALSE(visible(dock.hwnd)) << "the panel open";
    EXPECT_TRUE(dock.state().panel_open);
    program.close();
    pump(0);
    check();
    EXPECT_TRUE(visible(dock.hwnd)) << "the program closed while the panel was open";
    EXPECT_TRUE(dock.state().panel_open);
}

// A summon with a pinned panel (which never closes to end it) holds over the program it was
// summoned over only while that one or the dock is in front: once another window comes to the
// front, or the program leaves, the next full-screen program in front hides the dock again.
TEST(Fullscreen, ASummonsExemptionEndsWhenAnotherWindowComesToTheFront) {
    const struct {
        const char* name;
        bool close_program;  // else a small window comes to the front
    } cases[] = {{"another window in front", false}, {"the program closed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalDock dock(pinned_at(900, 500));
        ASSERT_NE(dock.hwnd, nullptr);
        const RECT m = monitor_of(dock.hwnd);
        auto check = [&] { dock_window_proc(dock.hwnd, MSG_FULLSCREEN_CHECK, 0, 0); };
        auto program = std::make_unique<ProgramWindow>(WS_POPUP, m);
        ASSERT_TRUE(program->in_front());
        check();
        ASSERT_FALSE(visible(dock.hwnd));
        dock_window_proc(dock.hwnd, MSG_SUMMON, 0, 0);
        ASSERT_TRUE(visible(dock.hwnd));
        SetForegroundWindow(program->hwnd);
        ASSERT_TRUE(program->in_front());
        check();
        ASSERT_TRUE(visible(dock.hwnd)) << "over the program summoned over";

        std::unique_ptr<ProgramWindow> other;
        if (c.close_program) {
            program.reset();
        } else {
            other = std::make_unique<ProgramWindow>(WS_OVERLAPPEDWINDOW,
                                                    RECT{m.left, m.top, m.left + 400, m.top + 300});
            ASSERT_TRUE(other->in_front());
        }
        pump(0);
        check();
        EXPECT_TRUE(visible(dock.hwnd));
        EXPECT_TRUE(dock.state().panel_open) << "pinned, the panel stays open";

        auto next = std::make_unique<ProgramWindow>(WS_POPUP, m);
        if (!c.close_program) next.reset();  // the program summoned over, in front again
        HWND front = next ? next->hwnd : program->hwnd;
        SetForegroundWindow(front);
        ASSERT_TRUE(pump_until(dock_wait_ms, [&] { return GetForegroundWindow() == front; }));
        check();
        EXPECT_FALSE(visible(dock.hwnd)) << "a full-screen program in front hides it again";
    }
}

// The window-event hooks the dock asks for, answered with handles of our own and recorded, and
// the ones it lets go of, for the life of this object. Wine delivers no window event, so the test
// calls the handlers the dock handed over.
class RecordedHooks {
public:
    struct Hook {
        DWORD first, last, process, flags;
        WINEVENTPROC handler;
        HWINEVENTHOOK handle;
    };
    static inline std::vector<Hook> made;
    static inline std::vector<HWINEVENTHOOK> live;

    RecordedHooks() {
        made.clear();
        live.clear();
        syscalls().set_win_event_hook = &hook;
        syscalls().unhook_win_event = &unhook;
    }
    ~RecordedHooks() {
        syscalls().set_win_event_hook = Syscalls{}.set_win_event_hook;
        syscalls().unhook_win_event = Syscalls{}.unhook_win_event;
    }
    RecordedHooks(const RecordedHooks&) = delete;
    RecordedHooks& operator=(const RecordedHooks&) = delete;

    // The ranges asked for of one process, in order.
    static std::vector<std::pair<DWORD, DWORD>> ranges_of(DWORD process) {
        std::vector<std::pair<DWORD, DWORD>> ranges;
        for (const Hook& h : made)
            if (h.process == process) ranges.emplace_back(h.first, h.last);
        return ranges;
    }

private:
    static HWINEVENTHOOK WINAPI hook(DWORD first, DWORD last, HMODULE, WINEVENTPROC handler,
                                     DWORD process, DWORD, DWORD flags) {
        const auto handle = reinterpret_cast<HWINEVENTHOOK>(made.size() + 0x100);
        made.push_back({first, last, process, flags, handler, handle});
        live.push_back(handle);
        return handle;
    }
    static BOOL WINAPI unhook(HWINEVENTHOOK handle) {
        const auto found = std::find(live.begin(), live.end(), handle);
        if (found == live.end()) return FALSE;
        live.erase(found);
        return TRUE;
    }
};

// Whether the dock's queue holds a full-screen check (taken out, and the check made).
bool check_posted(HWND dock) {
    MSG msg{};
    if (!PeekMessageW(&msg, dock, MSG_FULLSCREEN_CHECK, MSG_FULLSCREEN_CHECK, PM_REMOVE))
        return false;
    dock_window_proc(dock, MSG_FULLSCREEN_CHECK, 0, 0);
    return true;
}

// The watch asks for the foreground, then for exactly the events of the foreground program's
// windows that the rule needs, lets go of them when another program (or the dock's own process)
// comes to the front and of every hook at its end; its handler asks for a check only for those
// events of a top-level window itself.
TEST(Fullscreen, TheWatchHooksOnlyTheEventsItNeedsAndLetsGoOfEveryHook) {
    LocalDock dock(pinned_at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    // A top-level window of another process (Wine's explorer has some).
    HWND other = nullptr;
    EnumWindows(
        [](HWND w, LPARAM found) {
            DWORD process = 0;
            GetWindowThreadProcessId(w, &process);
            if (process == GetCurrentProcessId() || GetAncestor(w, GA_ROOT) != w) return TRUE;
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&other));
    ASSERT_NE(other, nullptr);
    DWORD other_process = 0;
    GetWindowThreadProcessId(other, &other_process);
    ProgramWindow own(WS_POPUP, RECT{0, 0, 200, 200});
    ASSERT_TRUE(own.in_front());

    const RecordedHooks hooks;
    {
        const FullscreenWatch watch(dock.hwnd);
        ASSERT_EQ(RecordedHooks::made.size(), 1u) << "the own window in front: the foreground only";
        const RecordedHooks::Hook foreground = RecordedHooks::made[0];
        EXPECT_EQ(foreground.first, static_cast<DWORD>(EVENT_SYSTEM_FOREGROUND));
        EXPECT_EQ(foreground.last, static_cast<DWORD>(EVENT_SYSTEM_FOREGROUND));
        EXPECT_EQ(foreground.process, 0u);
        EXPECT_EQ(foreground.flags, static_cast<DWORD>(WINEVENT_OUTOFCONTEXT));
        pump(0);
        check_posted(dock.hwnd);  // the watch's first check

        foreground.handler(foreground.handle, EVENT_SYSTEM_FOREGROUND, other, OBJID_WINDOW,
                           CHILDID_SELF, 0, 0);
        const std::vector<std::pair<DWORD, DWORD>> wanted{
            {EVENT_OBJECT_DESTROY, EVENT_OBJECT_HIDE},
            {EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE}};
        EXPECT_EQ(RecordedHooks::ranges_of(other_process), wanted);
        EXPECT_EQ(RecordedHooks::live.size(), 3u);
        EXPECT_TRUE(check_posted(dock.hwnd)) << "a foreground change is checked";

        const RecordedHooks::Hook program = RecordedHooks::made.back();
        const struct {
            const char* name;
            DWORD event;
            LONG object;
            bool checked;
        } events[] = {
            {"moved", EVENT_OBJECT_LOCATIONCHANGE, OBJID_WINDOW, true},
            {"hidden", EVENT_OBJECT_HIDE, OBJID_WINDOW, true},
            {"the caret moved", EVENT_OBJECT_LOCATIONCHANGE, OBJID_CARET, false},
            {"focus", EVENT_OBJECT_FOCUS, OBJID_WINDOW, false},
            {"a state change", EVENT_OBJECT_STATECHANGE, OBJID_WINDOW, false},
        };
        for (const auto& e : events) {
            program.handler(program.handle, e.event, other, e.object, CHILDID_SELF, 0, 0);
            EXPECT_EQ(check_posted(dock.hwnd), e.checked) << e.name;
        }

        // The dock's own process in front: the program's hooks go, the foreground's stays.
        foreground.handler(foreground.handle, EVENT_SYSTEM_FOREGROUND, own.hwnd, OBJID_WINDOW,
                           CHILDID_SELF, 0, 0);
        EXPECT_EQ(RecordedHooks::live, std::vector<HWINEVENTHOOK>{foreground.handle});
        check_posted(dock.hwnd);
        foreground.handler(foreground.handle, EVENT_SYSTEM_FOREGROUND, other, OBJID_WINDOW,
                           CHILDID_SELF, 0, 0);
        EXPECT_EQ(RecordedHooks::live.size(), 3u);
        check_posted(dock.hwnd);
    }
    EXPECT_TRUE(RecordedHooks::live.empty()) << "the watch's end lets go of every hook";
}

}  // namespace
}  // namespace brim::test
