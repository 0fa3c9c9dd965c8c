// The dock's window procedure inside the test program: a real dock window and state built as
// start-up builds them, with commands run and records handed to it directly. This is where the
// worker results and drive reports (through the dock's mailboxes), the menu commands behind
// submenus and the timer's period are checked.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "dock/settings_file.hpp"
#include "core/gauges.hpp"
#include "core/messages.hpp"
#include "core/worker.hpp"
#include "support/allocations.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"
#include "support/localdock.hpp"
#include "dock/mailbox.hpp"
#include "dock/metrics.hpp"
#include "dock/place.hpp"
#include "dock/context_menu.hpp"
#include "dock/dock_state.hpp"
#include "dock/panel.hpp"

namespace brim::test {
namespace {

TEST(DockProc, HidingAGaugeFromTheMenuShrinksThePanelAndSavesAtOnce) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    dock.open_panel();
    const Rect full = dock.state().placement.window;
    const auto entries = dock.entries();
    ASSERT_FALSE(entries.empty());
    ASSERT_EQ(entries[0].key, "cpu");

    run_menu_command(dock.hwnd, command::first_gauge, entries);
    EXPECT_TRUE(hidden_contains(dock.saved(), "cpu"));
    EXPECT_NE(dock.state().placement.window, full) << "one gauge fewer";

    run_menu_command(dock.hwnd, command::first_gauge, dock.entries());
    EXPECT_FALSE(hidden_contains(dock.saved(), "cpu"));
    EXPECT_EQ(dock.state().placement.window, full);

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

TEST(DockProc, AFirstDockWithoutASavedPlaceSavesTheDefaultCorner) {
    std::wstring ini;
    {
        LocalDock dock;  // no position in the settings
        ASSERT_NE(dock.hwnd, nullptr);
        ini = dock.appdata + L"\\Brimlight\\dock.ini";
    }
    // The corner of the monitor at the origin: the margin from the work area's right and bottom.
    const auto monitors = current_monitors();
    ASSERT_FALSE(monitors.empty());
    const Rect work = monitors[*nearest_monitor(monitors, 0, 0)].work;
    const HandleMetrics m = handle_metrics(1.0f);
    const Settings saved = parse_settings(read_file(ini).value_or(""));
    EXPECT_TRUE(saved.position_known) << "the first save writes x= and y=";
    EXPECT_EQ(saved.x, work.right - (m.margin + m.size));
    EXPECT_EQ(saved.y, work.bottom - (m.margin + m.size));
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

// A press on the closed handle at (900, 500) and a move that drags it by (60, 40), as the mouse
// would deliver them; the cursor is where the messages say.
void press_and_drag(HWND hwnd) {
    SetCursorPos(924, 524);
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(24, 24));
    SetCursorPos(984, 564);
    SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(84, 64));
}

Rect window_rect_of(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return {r.left, r.top, r.right, r.bottom};
}

TEST(DockProc, ADragSurvivesPaintsOnTheWayAndTheReleaseSavesWhereTheHandleIs) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    press_and_drag(dock.hwnd);
    ASSERT_TRUE(dock.state().press.dragging);
    EXPECT_EQ(window_rect_of(dock.hwnd), (Rect{960, 540, 1008, 588}));

    // A tick that ends a flash and a drive report both paint while the button is still down.
    dock.state().flash = true;
    dock.state().flash_until_ms = 0;
    SendMessageW(dock.hwnd, WM_TIMER, TIMER_REFRESH, 0);
    EXPECT_FALSE(dock.state().flash);
    auto report = std::make_unique<DriveReport>();
    report->drives.push_back(DriveSpace{100, 40, "SSD", 'Q'});
    drive_reports().replace(std::move(report));
    SendMessageW(dock.hwnd, MSG_DRIVE_REPORT, 0, 0);
    EXPECT_EQ(window_rect_of(dock.hwnd), (Rect{960, 540, 1008, 588}))
        << "the window stays under the pointer";

    SendMessageW(dock.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(24, 24));
    const Settings saved = dock.saved();
    EXPECT_EQ(saved.x, 960);
    EXPECT_EQ(saved.y, 540);
    EXPECT_EQ(window_rect_of(dock.hwnd), (Rect{960, 540, 1008, 588}));
}

TEST(DockProc, ALostCaptureEndsThePressAndADragStaysWhereItIs) {
    const struct {
        const char* name;
        UINT message;
        bool drag;
    } cases[] = {
        {"capture taken by another window during a drag", WM_CAPTURECHANGED, true},
        {"cancel mode during a drag", WM_CANCELMODE, true},
        {"capture taken by another window during a click", WM_CAPTURECHANGED, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalDock dock(at(900, 500));
        ASSERT_NE(dock.hwnd, nullptr);
        if (c.drag) {
            press_and_drag(dock.hwnd);
        } else {
            SetCursorPos(924, 524);
            SendMessageW(dock.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(24, 24));
        }
        SendMessageW(dock.hwnd, c.message, 0, 0);
        EXPECT_EQ(dock.state().press.kind, HitKind::nothing);
        const Rect after = window_rect_of(dock.hwnd);
        EXPECT_EQ(after.left, c.drag ? 960 : 900);
        if (c.drag) {
            EXPECT_EQ(dock.saved().x, 960) << "the drag's end is saved";
            EXPECT_EQ(dock.saved().y, 540);
        }

        // With no button held, a move no longer drags, and the idle close is not blocked.
        SetCursorPos(1200, 800);
        SendMessageW(dock.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(300, 300));
        EXPECT_EQ(window_rect_of(dock.hwnd), after);
    }
}

// Runs this thread's messages until the dock's refresh timer has ticked `count` times or `ms` have
// passed; the tick counts at which it ticked.
std::vector<ULONGLONG> refresh_ticks(HWND hwnd, std::size_t count, ULONGLONG ms) {
    std::vector<ULONGLONG> ticks;
    const ULONGLONG until = GetTickCount64() + ms;
    while (GetTickCount64() < until && ticks.size() < count) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == TIMER_REFRESH)
                ticks.push_back(GetTickCount64());
            if (msg.message != WM_QUIT) DispatchMessageW(&msg);
        } else {
            Sleep(5);  // nothing queued: the timer's next message is what the test waits for
        }
    }
    return ticks;
}

TEST(DockProc, OpeningSetsTheTwoSecondTimerAndMakesTheDockActivatable) {
    Settings pinned = at(900, 500);
    pinned.pinned = true;  // the test program keeps the foreground: no deactivation close
    LocalDock dock(pinned);
    ASSERT_NE(dock.hwnd, nullptr);
    dock.open_panel();
    EXPECT_FALSE(GetWindowLongPtrW(dock.hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    // Count the refresh ticks for a while: two seconds apart while open.
    std::vector<ULONGLONG> ticks = refresh_ticks(dock.hwnd, 3, 9000);
    ASSERT_GE(ticks.size(), 3u);
    const ULONGLONG gap = ticks[2] - ticks[1];
    EXPECT_GE(gap, 1400u);
    EXPECT_LE(gap, 3000u);
    {
        SlotUse<DockState> use(state_slot());
        set_panel_open(*use, false);
    }
    EXPECT_TRUE(GetWindowLongPtrW(dock.hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE);

    // Closed again, the ticks come five seconds apart.
    ticks = refresh_ticks(dock.hwnd, 2, 14000);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_GE(ticks[1] - ticks[0], 4400u);
    EXPECT_LE(ticks[1] - ticks[0], 6000u);
}

// A window that takes the foreground from the dock: of a class, owned by a window, made on this
// thread or on a thread of its own that runs its messages while it lives.
class Taker {
public:
    Taker(const wchar_t* class_name, HWND owner, bool own_thread) {
        if (!own_thread) {
            hwnd_ = make(class_name, owner);
            return;
        }
        std::atomic<bool> made = false;
        thread_ = std::thread([&, class_name, owner] {
            hwnd_ = make(class_name, owner);
            thread_id_ = GetCurrentThreadId();
            made = true;
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0)
                DispatchMessageW(&msg);
            DestroyWindow(hwnd_);
        });
        eventually(5000, [&] { return made.load(); });
    }
    ~Taker() {
        if (!thread_.joinable()) {
            DestroyWindow(hwnd_);
            return;
        }
        PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }
    Taker(const Taker&) = delete;
    Taker& operator=(const Taker&) = delete;
    HWND hwnd() const { return hwnd_; }

private:
    static HWND make(const wchar_t* class_name, HWND owner) {
        return CreateWindowExW(0, class_name, L"other", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50,
                               owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    HWND hwnd_ = nullptr;
    DWORD thread_id_ = 0;
    std::thread thread_;
};

TEST(DockProc, ADeactivationClosesTheOpenPanelUnlessPinnedBusyOrToTheDocksOwnWindow) {
    constexpr wchar_t plain[] = L"STATIC", menu[] = L"#32768";  // a popup menu's window class
    const struct {
        const char* name;
        bool pinned;
        bool busy;
        int owners;  // how far the dock is up the owner chain of the window that takes over
        const wchar_t* taker;  // that window's class
        bool other_thread;     // made on a thread other than the dock's
        bool stays_open;
    } cases[] = {
        {"another window took over", false, false, 0, plain, false, false},
        {"pinned", true, false, 0, plain, false, true},
        {"a job is running", false, true, 0, plain, false, true},
        {"a window the dock owns (its prompt, a box) took over", false, false, 1, plain, false,
         true},
        {"a window owned by one of the dock's took over", false, false, 2, plain, false, true},
        {"a menu of the dock's thread took over", false, false, 0, menu, false, true},
        {"a menu of another thread took over", false, false, 0, menu, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = at(900, 500);
        settings.pinned = c.pinned;
        LocalDock dock(settings);
        ASSERT_NE(dock.hwnd, nullptr);
        dock.open_panel();
        dock.state().busy = c.busy;
        // Another window of the test takes the foreground.
        HWND owner = c.owners > 0 ? dock.hwnd : nullptr;
        HWND middle = nullptr;
        if (c.owners == 2) {
            middle = CreateWindowExW(0, L"STATIC", L"middle", WS_POPUP, 0, 0, 1, 1, dock.hwnd,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
            owner = middle;
        }
        const Taker other(c.taker, owner, c.other_thread);
        ASSERT_NE(other.hwnd(), nullptr);
        SetForegroundWindow(other.hwnd());
        ASSERT_TRUE(eventually(2000, [&] { return GetForegroundWindow() == other.hwnd(); }));
        SendMessageW(dock.hwnd, MSG_DEACTIVATED, 0, 0);
        EXPECT_EQ(dock.state().panel_open, c.stays_open);
        if (middle) DestroyWindow(middle);
    }
}

// Only the dock's losing the activation asks whether the panel closes; its gaining it, by a click
// or otherwise, asks nothing.
TEST(DockProc, OnlyAnInactiveActivationPostsTheDeactivation) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    const struct {
        const char* name;
        WORD state;
        bool posts;
    } cases[] = {
        {"WA_ACTIVE", WA_ACTIVE, false},
        {"WA_CLICKACTIVE", WA_CLICKACTIVE, false},
        {"WA_INACTIVE", WA_INACTIVE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MSG stale;
        while (PeekMessageW(&stale, dock.hwnd, MSG_DEACTIVATED, MSG_DEACTIVATED, PM_REMOVE)) {
        }
        SendMessageW(dock.hwnd, WM_ACTIVATE, MAKEWPARAM(c.state, 0), 0);
        MSG posted;
        EXPECT_EQ(
            PeekMessageW(&posted, dock.hwnd, MSG_DEACTIVATED, MSG_DEACTIVATED, PM_REMOVE) != FALSE,
            c.posts);
    }
}

TEST(DockProc, ADpiChangeWhileTheStateIsHeldComesBackAsARelayoutThatRebuildsTheFonts) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    {
        SlotUse<DockState> held(state_slot());
        RECT suggested{900, 500, 948, 548};
        EXPECT_EQ(SendMessageW(dock.hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144),
                               reinterpret_cast<LPARAM>(&suggested)),
                  0);
        MSG msg;
        EXPECT_TRUE(PeekMessageW(&msg, dock.hwnd, MSG_RELAYOUT, MSG_RELAYOUT, PM_NOREMOVE))
            << "the relayout is posted for later";
    }
    // The window's DPI here is 96: a dock at another scale rebuilds its fonts for scale 1.
    dock.state().scale = 2.0f;
    const HFONT old_font = dock.state().paint.value_font.get();
    ASSERT_NE(old_font, nullptr);
    pump(100);
    EXPECT_EQ(dock.state().scale, 1.0f);
    EXPECT_NE(dock.state().paint.value_font.get(), nullptr);
    EXPECT_EQ(GetObjectType(old_font), 0u) << "the old font is gone";
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(dock.state().paint.value_font.get(), sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, -11) << "the value font at scale 1";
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
        dock.open_panel();
        const Rect r = dock.state().placement.window;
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

    auto failure = std::make_unique<WorkerResult>(
        job_result(false, "The network \"Home\" could not be joined.", result_source::wifi));
    const WorkerResult* failure_record = failure.get();
    forget_freed();
    {
        MessageBoxWatcher watcher;
        worker_results().put(std::move(failure));
        SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, 0);
        eventually(3000, [&] { return !watcher.caption.empty(); });
        EXPECT_EQ(watcher.caption, L"Wi-Fi");
        EXPECT_EQ(watcher.text, L"The network \"Home\" could not be joined.");
    }
    EXPECT_TRUE(was_freed(failure_record));
    EXPECT_FALSE(dock.state().busy);
    EXPECT_TRUE(dock.state().flash);
    EXPECT_EQ(dock.state().flash_button, result_source::wifi);
    EXPECT_EQ(dock.state().flash_color, 0xEF4444u);

    auto success =
        std::make_unique<WorkerResult>(job_result(true, "Headphones", result_source::bluetooth));
    const WorkerResult* success_record = success.get();
    forget_freed();
    {
        MessageBoxWatcher watcher;
        worker_results().put(std::move(success));
        SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, 0);
        pump(0);
        EXPECT_TRUE(watcher.caption.empty()) << "a success shows no box";
    }
    EXPECT_TRUE(was_freed(success_record));
    EXPECT_EQ(dock.state().flash_button, result_source::bluetooth);
    EXPECT_EQ(dock.state().flash_color, 0x22C55Eu);
    const std::uint64_t until = dock.state().flash_until_ms;
    EXPECT_GE(until, GetTickCount64() + 3000);
    EXPECT_LE(until, GetTickCount64() + 4000);
}

TEST(DockProc, RecordsThatFindTheStateHeldArriveOnceItIsFree) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    dock.state().busy = true;
    auto result = std::make_unique<WorkerResult>(job_result(true, "x", result_source::wifi));
    const WorkerResult* result_record = result.get();
    forget_freed();
    auto report = std::make_unique<DriveReport>();
    report->drives.push_back(DriveSpace{100, 40, "SSD", 'Q'});
    {
        SlotUse<DockState> held(state_slot());
        worker_results().put(std::move(result));
        SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, 0);
        drive_reports().replace(std::move(report));
        SendMessageW(dock.hwnd, MSG_DRIVE_REPORT, 0, 0);
        EXPECT_FALSE(held->flash) << "nothing is done while the state is held";
        EXPECT_TRUE(held->busy);
        EXPECT_FALSE(was_freed(result_record)) << "the result waits in the mailbox";
        EXPECT_TRUE(held->metrics.drives.empty() || held->metrics.drives.back().letter != 'Q');
    }
    EXPECT_TRUE(eventually(3000, [&] {
        pump(20);
        return dock.state().flash;
    })) << "the result is delivered once the state is given back";
    EXPECT_FALSE(dock.state().busy) << "the job's button works again";
    EXPECT_TRUE(was_freed(result_record));
    EXPECT_TRUE(eventually(3000, [&] {
        pump(20);
        return !dock.state().metrics.drives.empty() &&
               dock.state().metrics.drives.back().letter == 'Q';
    })) << "the report too";
}

TEST(DockProc, MessagesWithForgedRecordsTakeNothingAndRealOnesStillArrive) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    dock.state().busy = true;
    // Any program can post these messages; the address in lParam is never looked at.
    for (const LPARAM forged : {LPARAM{0}, LPARAM{0x10}, static_cast<LPARAM>(0xDEADBEEF)}) {
        EXPECT_EQ(SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, forged), 0);
        EXPECT_EQ(SendMessageW(dock.hwnd, MSG_DRIVE_REPORT, 0, forged), 0);
        if (forged != 0) {
            EXPECT_FALSE(was_freed(reinterpret_cast<void*>(forged)));
        }
    }
    EXPECT_TRUE(dock.state().busy) << "no result was made up";
    EXPECT_FALSE(dock.state().flash);

    worker_results().put(
        std::make_unique<WorkerResult>(job_result(true, "Home", result_source::wifi)));
    SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, 0);
    EXPECT_FALSE(dock.state().busy);
    EXPECT_TRUE(dock.state().flash);

    EXPECT_TRUE(worker_results().empty());
}

TEST(DockProc, ATimerOtherThanTheRefreshGoesToTheDefaultAndSuspendStopsTheTimer) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    set_refresh_timer(dock.hwnd, false);  // as start-up does
    EXPECT_EQ(SendMessageW(dock.hwnd, WM_POWERBROADCAST, PBT_APMSUSPEND, 0), TRUE);
    EXPECT_FALSE(KillTimer(dock.hwnd, TIMER_REFRESH)) << "suspend stopped the timer";
    EXPECT_EQ(SendMessageW(dock.hwnd, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), TRUE);
    EXPECT_TRUE(KillTimer(dock.hwnd, TIMER_REFRESH)) << "resume set it again";

    // A flash that is due to end shows whether a tick was taken for the refresh.
    dock.state().flash = true;
    dock.state().flash_until_ms = 0;
    EXPECT_EQ(SendMessageW(dock.hwnd, WM_TIMER, 7, 0), 0);
    EXPECT_TRUE(dock.state().flash) << "another timer is not the refresh";
    EXPECT_EQ(SendMessageW(dock.hwnd, WM_TIMER, TIMER_REFRESH, 0), 0);
    EXPECT_FALSE(dock.state().flash) << "the refresh tick ends a flash that is due";

    // A saved position off every monitor shows whether a relayout ran: it keeps the handle on one.
    dock.state().settings.x = -50000;
    EXPECT_EQ(SendMessageW(dock.hwnd, WM_SETTINGCHANGE, 0, 0), 0);
    EXPECT_EQ(dock.state().settings.x, -50000) << "only a work-area change lays out again";
    EXPECT_EQ(SendMessageW(dock.hwnd, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0), 0);
    EXPECT_NE(dock.state().settings.x, -50000);
}

// A resume or a session's end that comes while a handler holds the state (a sent message inside
// it) is done as soon as the state is given back: the timer runs again, the settings are saved
// and the window ends.
TEST(DockProc, AResumeOrSessionEndWhileTheStateIsHeldIsDoneOnceItIsFree) {
    LocalDock dock(at(900, 500));
    ASSERT_NE(dock.hwnd, nullptr);
    set_refresh_timer(dock.hwnd, false);  // as start-up does
    {
        SlotUse<DockState> held(state_slot());
        EXPECT_EQ(SendMessageW(dock.hwnd, WM_POWERBROADCAST, PBT_APMSUSPEND, 0), TRUE);
        EXPECT_FALSE(KillTimer(dock.hwnd, TIMER_REFRESH)) << "suspend stops the timer at once";
        EXPECT_EQ(SendMessageW(dock.hwnd, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), TRUE);
    }
    EXPECT_TRUE(KillTimer(dock.hwnd, TIMER_REFRESH)) << "resumed once the state was free";

    // A handle moved and not saved yet: the session's end saves it.
    dock.state().settings.x = 777;
    {
        SlotUse<DockState> held(state_slot());
        SendMessageW(dock.hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        EXPECT_TRUE(IsWindow(dock.hwnd)) << "nothing is done while it is held";
    }
    EXPECT_EQ(dock.saved().x, 777) << "saved once the state was free";
    EXPECT_FALSE(IsWindow(dock.hwnd)) << "and the window ended";
    MSG quit{};
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the loop ends too";
}

}  // namespace
}  // namespace brim::test
