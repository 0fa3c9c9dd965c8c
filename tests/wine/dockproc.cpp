// The dock's window procedure inside the test program: a real dock window and state built as
// start-up builds them, with commands run and records posted to it directly. This is where the
// worker results (pointers into the dock's own process), the menu commands behind submenus and
// the timer's period are checked.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "config.hpp"
#include "core/gauges.hpp"
#include "core/messages.hpp"
#include "core/worker.hpp"
#include "harness.hpp"
#include "metrics.hpp"
#include "ui.hpp"

// The last blocks freed by the program, so that a test can see a record being freed.
namespace {
std::array<std::atomic<void*>, 256> freed_blocks{};
std::atomic<unsigned> freed_next{0};
}  // namespace

void operator delete(void* p) noexcept {
    if (p) freed_blocks[freed_next.fetch_add(1) % freed_blocks.size()] = p;
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace brim::test {
namespace {

bool was_freed(const void* p) {
    for (const auto& slot : freed_blocks)
        if (slot.load() == p) return true;
    return false;
}

// A dock in this process, with settings in a folder of its own.
struct LocalDock {
    std::wstring appdata = fresh_folder(L"local");
    HWND hwnd = nullptr;

    explicit LocalDock(Settings settings = {}) {
        SetEnvironmentVariableW(L"APPDATA", appdata.c_str());
        register_dock_class(GetModuleHandleW(nullptr));
        if (auto state = create_dock(GetModuleHandleW(nullptr), std::move(settings))) {
            hwnd = state->hwnd;
            put_in(state_slot(), std::move(state));
            ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        }
    }
    ~LocalDock() {
        if (hwnd) DestroyWindow(hwnd);
        pump(0);
        destroy_dock(take_out(state_slot()));
    }
    LocalDock(const LocalDock&) = delete;
    LocalDock& operator=(const LocalDock&) = delete;

    DockState& state() const { return *state_slot().value; }
    Settings saved() const {
        return parse_settings(read_file(appdata + L"\\Brimlight\\dock.ini").value_or(""));
    }
    std::vector<GaugeEntry> entries() const {
        std::vector<KeyLabel> gauges;
        for (const Gauge& g : build_gauges(state().metrics))
            gauges.push_back({g.key, g.label});
        return gauge_entries(gauges, state().settings);
    }
};

Settings at(std::int32_t x, std::int32_t y) {
    Settings s;
    s.position_known = true;
    s.x = x;
    s.y = y;
    return s;
}

TEST(DockProc, HidingAGaugeFromTheMenuShrinksThePanelAndSavesAtOnce) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    {
        SlotUse<DockState> use(state_slot());
        set_panel_open(*use, true);
    }
    const Rect full = dock.state().window_rect;
    const auto entries = dock.entries();
    ASSERT_FALSE(entries.empty());
    ASSERT_EQ(entries[0].key, "cpu");

    run_menu_command(dock.hwnd, command::first_gauge, entries);
    EXPECT_TRUE(hidden_contains(dock.saved(), "cpu"));
    EXPECT_NE(dock.state().window_rect, full) << "one gauge fewer";

    run_menu_command(dock.hwnd, command::first_gauge, dock.entries());
    EXPECT_FALSE(hidden_contains(dock.saved(), "cpu"));
    EXPECT_EQ(dock.state().window_rect, full);

    // An id past the entries, and a command while the state is in use, change nothing.
    run_menu_command(dock.hwnd, command::first_gauge + 500, entries);
    {
        SlotUse<DockState> busy(state_slot());
        run_menu_command(dock.hwnd, command::pin, entries);
        EXPECT_FALSE(busy->settings.pinned);
    }
    EXPECT_FALSE(dock.saved().pinned);
}

TEST(DockProc, HidingGpuWhileOpenClosesItsReaderAndClearsItsReading) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    {
        SlotUse<DockState> use(state_slot());
        set_panel_open(*use, true);
        use->metrics.gpu_load = 42.0;
    }
    const auto entries = dock.entries();
    const auto gpu = std::find_if(entries.begin(), entries.end(),
                                  [](const GaugeEntry& e) { return e.key == "gpu"; });
    ASSERT_NE(gpu, entries.end());
    run_menu_command(dock.hwnd,
                     command::first_gauge + static_cast<std::uint32_t>(gpu - entries.begin()),
                     entries);
    EXPECT_FALSE(dock.state().metrics.gpu_load_reader.has_value());
    EXPECT_FALSE(dock.state().metrics.gpu_load.has_value());
}

TEST(DockProc, FlowCommandsMoveTheHandleByTheirRule) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    const struct {
        std::uint32_t id;
        Flow flow;
        std::int32_t y;  // with the handle at y 500 before the command
    } steps[] = {{command::flow_ltr, Flow::row_ltr, 8},    // a row starts at the top
                 {command::flow_ltr, Flow::row_ltr, 500},  // the flow in use keeps the place
                 {command::flow_column, Flow::column, 500},
                 {command::flow_rtl, Flow::row_rtl, 8}};
    for (const auto& step : steps) {
        dock.state().settings.y = 500;
        run_menu_command(dock.hwnd, step.id, {});
        const Settings saved = dock.saved();
        EXPECT_EQ(saved.flow, step.flow);
        EXPECT_EQ(saved.x, 900);
        EXPECT_EQ(saved.y, step.y);
    }
}

TEST(DockProc, OpeningSetsTheTwoSecondTimerAndMakesTheDockActivatable) {
    Settings pinned = at(900, 500);
    pinned.pinned = true;  // the test program keeps the foreground: no deactivation close
    LocalDock dock(pinned);
    ASSERT_NE(dock.hwnd, nullptr);
    {
        SlotUse<DockState> use(state_slot());
        set_panel_open(*use, true);
    }
    EXPECT_FALSE(GetWindowLongPtrW(dock.hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    // Count the refresh ticks for a while: two seconds apart while open.
    std::vector<ULONGLONG> ticks;
    const ULONGLONG until = GetTickCount64() + 9000;
    while (GetTickCount64() < until && ticks.size() < 3) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER && msg.hwnd == dock.hwnd && msg.wParam == TIMER_REFRESH)
                ticks.push_back(GetTickCount64());
            if (msg.message != WM_QUIT) DispatchMessageW(&msg);
        } else {
            Sleep(5);
        }
    }
    ASSERT_GE(ticks.size(), 3u);
    const ULONGLONG gap = ticks[2] - ticks[1];
    EXPECT_GE(gap, 1400u);
    EXPECT_LE(gap, 3000u);
    {
        SlotUse<DockState> use(state_slot());
        set_panel_open(*use, false);
    }
    EXPECT_TRUE(GetWindowLongPtrW(dock.hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
}

// The idle close, with the last interaction set back in time instead of waited for. Messages are
// sent, not posted, so that nothing else (a deactivation) is handled in between.
TEST(DockProc, TheOpenPanelClosesWhenIdleUnlessTheCursorRestsOnItOrItIsPinned) {
    const struct {
        const char* name;
        bool pinned;
        bool cursor_inside;
        bool stays_open;
    } cases[] = {
        {"idle with the cursor away", false, false, false},
        {"idle with the cursor resting on the dock", false, true, true},
        {"pinned", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = at(900, 500);
        settings.pinned = c.pinned;
        LocalDock dock(settings);
        ASSERT_NE(dock.hwnd, nullptr);
        {
            SlotUse<DockState> use(state_slot());
            set_panel_open(*use, true);
        }
        const Rect r = dock.state().window_rect;
        if (c.cursor_inside) {
            SetCursorPos(r.left + 5, r.top + 5);
        } else {
            SetCursorPos(r.left - 100, 5);
        }
        const std::uint64_t now = GetTickCount64();
        dock.state().last_interaction_ms = now - 15000;
        SendMessageW(dock.hwnd, WM_TIMER, TIMER_REFRESH, 0);
        EXPECT_TRUE(dock.state().panel_open) << "15 s is not idle yet";
        dock.state().last_interaction_ms = now - 21000;
        SendMessageW(dock.hwnd, WM_TIMER, TIMER_REFRESH, 0);
        EXPECT_EQ(dock.state().panel_open, c.stays_open);
        if (c.cursor_inside) {
            EXPECT_GE(dock.state().last_interaction_ms, now);
        }
    }
}

// Closes the first message box the program shows, reporting its caption and text.
struct MessageBoxWatcher {
    std::wstring caption, text;
    std::thread thread;
    std::atomic<bool> stop{false};
    MessageBoxWatcher() {
        thread = std::thread([this] {
            while (!stop) {
                for (HWND w : windows_of_class(L"#32770")) {
                    DWORD pid = 0;
                    GetWindowThreadProcessId(w, &pid);
                    if (pid != GetCurrentProcessId() || !IsWindowVisible(w)) continue;
                    wchar_t buffer[512] = {};
                    GetWindowTextW(w, buffer, 512);
                    caption = buffer;
                    GetDlgItemTextW(w, 0xFFFF, buffer, 512);
                    text = buffer;
                    PostMessageW(w, WM_COMMAND, IDOK, 0);
                    return;
                }
                Sleep(20);
            }
        });
    }
    ~MessageBoxWatcher() {
        stop = true;
        thread.join();
    }
};

TEST(DockProc, AFailedJobFlashesRedAndExplainsItselfASuccessFlashesGreenSilently) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    dock.state().busy = true;
    dock.state().busy_button = result_source::wifi;

    auto* failure = new WorkerResult{
        result_kind::failed, "The network \"Home\" could not be joined.", result_source::wifi};
    {
        MessageBoxWatcher watcher;
        SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, reinterpret_cast<LPARAM>(failure));
        eventually(3000, [&] { return !watcher.caption.empty(); });
        EXPECT_EQ(watcher.caption, L"Wi-Fi");
        EXPECT_EQ(watcher.text, L"The network \"Home\" could not be joined.");
    }
    EXPECT_TRUE(was_freed(failure));
    EXPECT_FALSE(dock.state().busy);
    EXPECT_TRUE(dock.state().flash);
    EXPECT_EQ(dock.state().flash_button, result_source::wifi);
    EXPECT_EQ(dock.state().flash_color, 0xEF4444u);

    auto* success =
        new WorkerResult{result_kind::succeeded, "Headphones", result_source::bluetooth};
    {
        MessageBoxWatcher watcher;
        SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, reinterpret_cast<LPARAM>(success));
        pump(0);
        EXPECT_TRUE(watcher.caption.empty()) << "a success shows no box";
    }
    EXPECT_TRUE(was_freed(success));
    EXPECT_EQ(dock.state().flash_button, result_source::bluetooth);
    EXPECT_EQ(dock.state().flash_color, 0x22C55Eu);
    const std::uint64_t until = dock.state().flash_until_ms;
    EXPECT_GE(until, GetTickCount64() + 3000);
    EXPECT_LE(until, GetTickCount64() + 4000);
}

TEST(DockProc, RecordsAreFreedWhenTheStateIsInUseOrGone) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    {
        SlotUse<DockState> busy(state_slot());
        auto* result = new WorkerResult{result_kind::succeeded, "x", result_source::wifi};
        SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, reinterpret_cast<LPARAM>(result));
        EXPECT_TRUE(was_freed(result));
        EXPECT_FALSE(busy->flash) << "the flash is skipped while the state is in use";

        auto* report = new DriveReport{};
        SendMessageW(dock.hwnd, MSG_DRIVE_REPORT, 0, reinterpret_cast<LPARAM>(report));
        EXPECT_TRUE(was_freed(report));
    }
    // A list for a quick menu is freed too, whatever the menu does with it.
    auto* list = new WorkerResult{result_kind::wifi_list, {}, result_source::wifi};
    SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, reinterpret_cast<LPARAM>(list));
    EXPECT_TRUE(was_freed(list));
}

TEST(DockProc, ATimerOtherThanTheRefreshGoesToTheDefaultAndSuspendStopsTheTimer) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    EXPECT_EQ(SendMessageW(dock.hwnd, WM_POWERBROADCAST, PBT_APMSUSPEND, 0), TRUE);
    EXPECT_FALSE(KillTimer(dock.hwnd, TIMER_REFRESH)) << "suspend already stopped it";
    EXPECT_EQ(SendMessageW(dock.hwnd, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), TRUE);
    EXPECT_TRUE(KillTimer(dock.hwnd, TIMER_REFRESH)) << "resume set it again";
    EXPECT_EQ(SendMessageW(dock.hwnd, WM_TIMER, 7, 0), 0);
    const Rect before = dock.state().window_rect;
    EXPECT_EQ(SendMessageW(dock.hwnd, WM_SETTINGCHANGE, 0, 0), 0);
    EXPECT_EQ(dock.state().window_rect, before);
}

}  // namespace
}  // namespace brim::test
