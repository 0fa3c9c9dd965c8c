// The history card of the in-process dock: the pointer resting on a gauge opens it after the
// hover delay, moving to another gauge takes it along, and leaving, closing the panel, a drag and
// the context menu close it; it never takes the foreground, it opens beside the panel on the side
// with room inside the monitor's work area, and recording the history allocates nothing.
#include <gtest/gtest.h>
#include <windowsx.h>

#include <functional>
#include <string>
#include <vector>

#include "../golden/sample.hpp"
#include "core/gauges.hpp"
#include "core/history.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/refresh.hpp"
#include "dock/card.hpp"
#include "dock/dock_state.hpp"
#include "dock/panel.hpp"
#include "dock/place.hpp"
#include "dock/refresh.hpp"
#include "dock/view.hpp"
#include "support/allocations.hpp"
#include "support/localdock.hpp"
#include "support/menus.hpp"
#include "support/windows.hpp"

namespace brim::test {
namespace {

constexpr DWORD card_wait_ms = 5000;

// The point of the window (window pixels) on the ring of the visible gauge `index`.
LPARAM on_gauge(const DockState& s, std::size_t index) {
    const PointF c =
        cell_centre(s.settings.flow, s.scale, {s.placement.rows, s.placement.cols, s.row_pitch},
                    s.placement.panel, static_cast<std::int32_t>(index));
    return MAKELPARAM(static_cast<int>(c.x), static_cast<int>(c.y));
}

const std::string& gauge_key(const LocalDock& dock, std::size_t index) {
    return dock.state().frame_cache->gauges.at(index).key;
}

// Puts the pointer on the window point `at` and tells the dock of the move. The pointer itself goes
// there too: Wine tells a window that shows or moves under the pointer where the pointer really is,
// and a pointer left on the dock's handle by an earlier program would close the card at once.
void move_pointer(const LocalDock& dock, LPARAM at) {
    const Rect& window = dock.state().placement.window;
    SetCursorPos(window.left + GET_X_LPARAM(at), window.top + GET_Y_LPARAM(at));
    SendMessageW(dock.hwnd, WM_MOUSEMOVE, 0, at);
}

bool card_visible(const LocalDock& dock) {
    const HWND card = dock.state().card.hwnd;
    return card && IsWindowVisible(card);
}

// Rests the pointer on gauge `index` and waits for its card.
::testing::AssertionResult hover_until_shown(const LocalDock& dock, std::size_t index) {
    move_pointer(dock, on_gauge(dock.state(), index));
    if (!pump_until(card_wait_ms, [&] { return card_visible(dock); })) {
        return ::testing::AssertionFailure() << "no card within " << card_wait_ms << " ms";
    }
    if (dock.state().card.key != gauge_key(dock, index)) {
        return ::testing::AssertionFailure() << "the card shows " << dock.state().card.key;
    }
    return ::testing::AssertionSuccess();
}

// A pinned dock with its panel open, so that the panel stays open while the test works on it.
struct OpenDock {
    LocalDock dock;
    explicit OpenDock(std::int32_t x = 900, std::int32_t y = 500,
                      std::wstring_view folder = L"card")
        : dock(pinned_at(x, y), folder) {
        if (dock.hwnd) dock.open_panel();
    }
};

TEST(Card, OpensAfterTheHoverDelayAndFollowsThePointer) {
    OpenDock open;
    const LocalDock& dock = open.dock;
    ASSERT_NE(dock.hwnd, nullptr);
    ASSERT_GE(dock.state().frame_cache->gauges.size(), 3u);

    move_pointer(dock, on_gauge(dock.state(), 0));
    EXPECT_FALSE(card_visible(dock)) << "the card waits for the pointer to rest";
    ASSERT_TRUE(pump_until(card_wait_ms, [&] { return card_visible(dock); }));
    EXPECT_EQ(dock.state().card.key, gauge_key(dock, 0));

    // A shown card follows to the next gauge at once, and stays on it.
    move_pointer(dock, on_gauge(dock.state(), 2));
    EXPECT_TRUE(card_visible(dock));
    EXPECT_EQ(dock.state().card.key, gauge_key(dock, 2));

    // Off the gauges (on the handle) it closes, and the next gauge waits for the delay again.
    const Rect& handle = dock.state().placement.handle;
    move_pointer(dock,
                 MAKELPARAM((handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2));
    EXPECT_FALSE(card_visible(dock));
    move_pointer(dock, on_gauge(dock.state(), 1));
    EXPECT_FALSE(card_visible(dock));
    ASSERT_TRUE(pump_until(card_wait_ms, [&] { return card_visible(dock); }));
    EXPECT_EQ(dock.state().card.key, gauge_key(dock, 1));
}

// Each way of closing, on a card just shown.
TEST(Card, ClosesOnLeavePanelCloseDragAndMenu) {
    const struct {
        const char* name;
        std::function<void(LocalDock&)> close;
    } closers[] = {
        {"the pointer leaves the dock",
         [](LocalDock& dock) { SendMessageW(dock.hwnd, WM_MOUSELEAVE, 0, 0); }},
        {"the panel closes",
         [](LocalDock&) {
             SlotUse<DockState> use(state_slot());
             set_panel_open(*use, false);
         }},
        {"a drag of the handle starts",
         [](LocalDock& dock) {
             const Rect& h = dock.state().placement.handle;
             SendMessageW(dock.hwnd, WM_LBUTTONDOWN, MK_LBUTTON,
                          MAKELPARAM((h.left + h.right) / 2, (h.top + h.bottom) / 2));
             // The press remembers the cursor; a cursor far from there is a drag.
             dock.state().press.cursor_x -= 60;
             SendMessageW(dock.hwnd, WM_MOUSEMOVE, MK_LBUTTON, 0);
             ASSERT_TRUE(dock.state().press.dragging);
             SendMessageW(dock.hwnd, WM_CANCELMODE, 0, 0);
         }},
        {"the context menu opens",
         [](LocalDock& dock) {
             MenuReader reader(dock.hwnd);
             SendMessageW(dock.hwnd, MSG_SHOW_MENU, 0, 0);
             reader.take();
         }},
    };
    for (const auto& c : closers) {
        SCOPED_TRACE(c.name);
        OpenDock open;
        LocalDock& dock = open.dock;
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(hover_until_shown(dock, 0));
        c.close(dock);
        EXPECT_FALSE(card_visible(dock));
        // Nor does the end of a hover delay still running bring it back.
        SendMessageW(dock.hwnd, WM_TIMER, TIMER_CARD, 0);
        EXPECT_FALSE(card_visible(dock));
    }
}

// A plain visible window of the test's with that style and rectangle, brought to the front; its
// class, of the default procedure, made on first use.
HWND front_window(DWORD style, const RECT& r) {
    static const wchar_t* const class_name = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BrimlightCardTestForeground";
        RegisterClassExW(&wc);
        return wc.lpszClassName;
    }();
    HWND hwnd = CreateWindowExW(0, class_name, L"foreground", style | WS_VISIBLE, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(hwnd);
    return hwnd;
}

// A borderless window of the test's over the whole monitor, in front: a full-screen program.
struct FullScreenProgram {
    HWND hwnd = nullptr;
    explicit FullScreenProgram(HWND dock) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(dock, MONITOR_DEFAULTTONEAREST), &info);
        hwnd = front_window(WS_POPUP, info.rcMonitor);
    }
    ~FullScreenProgram() {
        if (hwnd) DestroyWindow(hwnd);
    }
    FullScreenProgram(const FullScreenProgram&) = delete;
    FullScreenProgram& operator=(const FullScreenProgram&) = delete;
};

// The dock hidden over a full-screen program takes its card along, and nothing paints it while
// the dock stays hidden: neither the refresh tick nor a hover delay that ends then.
TEST(Card, HidesWithTheDockOverAFullScreenProgram) {
    OpenDock open;
    const LocalDock& dock = open.dock;
    ASSERT_NE(dock.hwnd, nullptr);
    ASSERT_TRUE(hover_until_shown(dock, 0));
    FullScreenProgram program(dock.hwnd);
    ASSERT_TRUE(pump_until(card_wait_ms, [&] { return GetForegroundWindow() == program.hwnd; }));
    SendMessageW(dock.hwnd, MSG_FULLSCREEN_CHECK, 0, 0);
    ASSERT_FALSE(IsWindowVisible(dock.hwnd)) << "the dock hides";
    EXPECT_FALSE(card_visible(dock));
    SendMessageW(dock.hwnd, WM_TIMER, TIMER_REFRESH, 0);
    EXPECT_FALSE(card_visible(dock)) << "after a refresh tick";
    SendMessageW(dock.hwnd, WM_MOUSEMOVE, 0, on_gauge(dock.state(), 1));
    SendMessageW(dock.hwnd, WM_TIMER, TIMER_CARD, 0);
    EXPECT_FALSE(card_visible(dock)) << "after a hover delay";
}

// A plain window of the test's that holds the foreground.
struct ForegroundWindow {
    HWND hwnd = nullptr;
    ForegroundWindow() {
        hwnd = front_window(WS_OVERLAPPEDWINDOW, RECT{100, 100, 400, 300});
        SetFocus(hwnd);
        pump(0);
    }
    ~ForegroundWindow() {
        if (hwnd) DestroyWindow(hwnd);
    }
    ForegroundWindow(const ForegroundWindow&) = delete;
    ForegroundWindow& operator=(const ForegroundWindow&) = delete;
};

TEST(Card, NeverTakesTheForegroundOrTheFocus) {
    OpenDock open;
    const LocalDock& dock = open.dock;
    ASSERT_NE(dock.hwnd, nullptr);
    ForegroundWindow other;
    ASSERT_NE(other.hwnd, nullptr);
    ASSERT_TRUE(pump_until(card_wait_ms, [&] { return GetForegroundWindow() == other.hwnd; }));

    ASSERT_TRUE(hover_until_shown(dock, 0));
    pump(0);
    EXPECT_EQ(GetForegroundWindow(), other.hwnd);
    EXPECT_EQ(GetFocus(), other.hwnd);
    const HWND card = dock.state().card.hwnd;
    const LONG_PTR ex = GetWindowLongPtrW(card, GWL_EXSTYLE);
    const LONG_PTR styles[] = {WS_EX_NOACTIVATE, WS_EX_LAYERED, WS_EX_TOPMOST, WS_EX_TOOLWINDOW};
    for (const LONG_PTR style : styles) {
        EXPECT_TRUE(ex & style) << std::hex << style;
    }
    EXPECT_FALSE(ex & WS_EX_APPWINDOW) << "no taskbar button";
    EXPECT_EQ(GetWindow(card, GW_OWNER), dock.hwnd);
    // A click on it does not activate it either.
    EXPECT_EQ(SendMessageW(card, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(card),
                           MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATE);
}

TEST(Card, OpensBesideThePanelOnTheSideWithRoomInsideTheWorkArea) {
    const struct {
        const char* name;
        std::int32_t x, y;
        bool left_of_panel;
    } cases[] = {
        {"a dock at the right edge: the card opens to the left", 1800, 600, true},
        {"a dock at the left edge: the card opens to the right", 10, 600, false},
        {"a dock high up at the left: still inside the work area", 10, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDock open(c.x, c.y, L"card-place");
        const LocalDock& dock = open.dock;
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(hover_until_shown(dock, 0));
        const DockState& s = dock.state();
        const RECT card = window_rect(s.card.hwnd);
        const Rect& window = s.placement.window;
        const Rect panel{s.placement.panel.left + window.left, s.placement.panel.top + window.top,
                         s.placement.panel.right + window.left,
                         s.placement.panel.bottom + window.top};
        if (c.left_of_panel) {
            EXPECT_LE(card.right, panel.left);
        } else {
            EXPECT_GE(card.left, panel.right);
        }
        MONITORINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(
            GetMonitorInfoW(MonitorFromWindow(s.card.hwnd, MONITOR_DEFAULTTONEAREST), &info));
        const Rect work = monitor_of(info).work;
        EXPECT_GE(card.left, work.left);
        EXPECT_GE(card.top, work.top);
        EXPECT_LE(card.right, work.right);
        EXPECT_LE(card.bottom, work.bottom);
        EXPECT_EQ(card.right - card.left, card_size(s.scale).width);
    }
}

// Readers that answer at once and allocate nothing: the refresh's own work is what is counted.
MetricReaders quiet_readers() {
    MetricReaders r;
    r.cpu_load = [](CpuSampler&) { return std::optional<double>(31.0); };
    r.memory = [] { return std::optional<MemoryUse>(MemoryUse{4ull << 30, 16ull << 30}); };
    r.bluetooth_connected = [] { return false; };
    r.wifi_connected = [] { return false; };
    r.thermal_kelvin = [](CounterReader&) { return std::optional<double>(313.15); };
    r.gpu_load_sum = [](CounterReader&) { return std::optional<double>(22.0); };
    r.cpu_temp = [] { return CpuTempQuery{std::nullopt, 2}; };
    r.gpu_temp = [](GpuVendor&) { return std::optional<double>(55.0); };
    r.gpu_fan_text = [](GpuVendor&) { return std::optional<std::string>(); };
    r.net_rate = [](NetSampler&, std::uint64_t) {
        return std::optional<NetRate>(NetRate{2048.0, 1.0});
    };
    r.battery = [] { return std::optional<Battery>(Battery{77, false}); };
    r.open_gpu_load_reader = [] { return std::optional<CounterReader>(CounterReader{}); };
    r.close_reader = [](CounterReader&) {};
    return r;
}

TEST(Card, RecordingTheHistoryAllocatesNothing) {
    LocalDock dock(pinned_at(900, 500), L"card-alloc");
    ASSERT_NE(dock.hwnd, nullptr);
    const MetricReaders readers = quiet_readers();
    DockState& s = dock.state();
    s.readers = &readers;
    std::uint64_t now = GetTickCount64();
    for (int i = 0; i < 10; ++i)
        refresh(s, now += 2000, false);  // the rings are taken

    // Twice round the rings through the refresh, with the panel closed and open.
    std::uint64_t before = allocations();
    for (int i = 0; i < 2 * static_cast<int>(history_ring_samples); ++i) {
        s.panel_open = i % 200 >= 100;
        refresh(s, now += 2000, false);
    }
    s.panel_open = false;
    EXPECT_EQ(allocations() - before, 0u) << "blocks allocated by the refreshes";
    std::vector<HistoryPoint> points(history_ring_samples);
    EXPECT_GT(history_points(*s.history, "cpu", now, points), 250u) << "the refresh records";

    // Every kind of gauge, fans and drives among them, recorded into a store of its own.
    const MetricsSnapshot sample = every_kind_snapshot();
    auto history = std::make_unique<History>();
    record_history(*history, sample, now);
    before = allocations();
    for (std::size_t i = 0; i < 2 * history_ring_samples; ++i)
        record_history(*history, sample, now += 2000);
    EXPECT_EQ(allocations() - before, 0u) << "blocks allocated by recording every kind";
    EXPECT_GT(history_points(*history, "disk_C", now, points), 250u);
}

}  // namespace
}  // namespace brim::test
