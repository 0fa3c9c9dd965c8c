// Out of the way of full-screen programs: a window of the test program made full-screen on the
// dock's monitor and brought to the front hides the real dock until it closes or moves away, and
// a summon shows it; in process, which windows hide the dock and the menu item that turns it off.
#include <gtest/gtest.h>

#include "core/context_menu.hpp"
#include "core/messages.hpp"
#include "dock/context_menu.hpp"
#include "dock/panel.hpp"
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

}  // namespace
}  // namespace brim::test
