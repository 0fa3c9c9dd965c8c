// The in-process dock while the system refuses it something. Each time the dock must keep running
// and answering its messages, show no value rather than a wrong one, let go of whatever it had
// made before the failure, and work again once the system gives.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "allocations.hpp"
#include "core/dock.hpp"
#include "core/gauges.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "faults.hpp"
#include "harness.hpp"
#include "localdock.hpp"
#include "mailbox.hpp"
#include "metrics.hpp"
#include "paint.hpp"
#include "ui.hpp"

namespace brim::test {
namespace {

Rect window_rect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return Rect{r.left, r.top, r.right, r.bottom};
}

// The window procedure's refresh timer, as the system delivers it; handled when it returns 0.
LRESULT timer_tick(HWND hwnd) {
    return SendMessageW(hwnd, WM_TIMER, TIMER_REFRESH, 0);
}

// ---- Readers that can be made to fail one by one ----

// Every reader gives the same plausible reading on every call, unless it is made to fail: then it
// returns what the system's reader returns when the system has no answer.
struct SteadyReaders {
    enum Reader {
        cpu_load,
        memory,
        bluetooth,
        wifi,
        thermal,
        gpu_load,
        gpu_reader,
        cpu_temp,
        gpu_temp,
        gpu_fan,
        network,
        battery,
        reader_count
    };
    std::array<bool, reader_count> failing{};
    int opened = 0;  // GPU load readers handed out
    int closed = 0;
    MetricReaders readers;

    template <typename T>
    std::optional<T> unless(Reader r, T value) const {
        if (failing[r]) return std::nullopt;
        return value;
    }

    SteadyReaders() {
        readers.cpu_load = [this](CpuSampler&) { return unless(cpu_load, 31.0); };
        readers.memory = [this] { return unless(memory, MemoryUse{4ull << 30, 16ull << 30}); };
        readers.bluetooth_connected = [this] { return !failing[bluetooth]; };
        readers.wifi_connected = [this] { return !failing[wifi]; };
        readers.thermal_kelvin = [this](CounterReader&) { return unless(thermal, 313.15); };
        readers.gpu_load_sum = [this](CounterReader&) { return unless(gpu_load, 22.0); };
        readers.cpu_temp = [this] {
            if (failing[cpu_temp]) return CpuTempQuery{std::nullopt, ERROR_FILE_NOT_FOUND};
            return CpuTempQuery{CpuTempReply{48.0, {FanReading{0, 1200}}}, 0};
        };
        readers.gpu_temp = [this](GpuVendor&) { return unless(gpu_temp, 55.0); };
        readers.gpu_fan_text = [this](GpuVendor&) { return unless(gpu_fan, std::string("35%")); };
        readers.net_rate = [this](NetSampler&, std::uint64_t) {
            return unless(network, NetRate{2048.0, 1024.0});
        };
        readers.battery = [this] { return unless(battery, Battery{77, false}); };
        readers.open_gpu_load_reader = [this]() -> std::optional<CounterReader> {
            if (failing[gpu_reader]) return std::nullopt;
            ++opened;
            return CounterReader{};
        };
        readers.close_reader = [this](CounterReader&) { ++closed; };
    }
};

// The dock's state reads with these readers from now on, with a GPU vendor library and a thermal
// zone reader in place so that their gauges are shown. Neither stands for anything of the system,
// so nothing else may read through them.
void use_readers(const LocalDock& dock, SteadyReaders& steady) {
    DockState& s = dock.state();
    s.readers = &steady.readers;
    s.metrics.gpu_vendor.library = NvmlLibrary{};
    if (!s.metrics.thermal_reader) s.metrics.thermal_reader = CounterReader{};
}

// ---- The frame ----

TEST(Faults, AFrameThatCannotBeMadeLeavesNothingBehindAndTheNextPaintDrawsIt) {
    const struct {
        const char* name;
        bool context_fails;  // else the section fails
    } cases[] = {{"no memory context", true}, {"no bitmap section", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Replaced<&Syscalls::create_compatible_dc> contexts(never_fails);
        Replaced<&Syscalls::create_dib_section> sections(never_fails);
        LocalDock dock(pinned_at(900, 500));
        ASSERT_NE(dock.hwnd, nullptr);
        SteadyReaders steady;
        use_readers(dock, steady);
        const Rect closed = window_rect(dock.hwnd);
        ASSERT_EQ(closed, dock.state().placement.window) << "the closed dock is drawn";
        const std::size_t handles = open_handles();

        if (c.context_fails) {
            contexts.plan({});
        } else {
            sections.plan({});
        }
        dock.open_panel();  // a new size: every paint of it fails
        EXPECT_EQ(timer_tick(dock.hwnd), 0) << "the dock goes on handling its messages";
        ASSERT_TRUE(IsWindow(dock.hwnd));
        EXPECT_GT(contexts.failed() + sections.failed(), 0);
        EXPECT_EQ(window_rect(dock.hwnd), closed) << "the window keeps the image it had";
        EXPECT_EQ(dock.state().surface.dc(), nullptr);
        EXPECT_EQ(gdi_objects_left(contexts.made()), std::vector<void*>{})
            << "no memory context is left over";
        EXPECT_EQ(gdi_objects_left(sections.made()), std::vector<void*>{})
            << "no section is left over, the closed frame's among them";
        EXPECT_EQ(open_handles(), handles);

        // The system gives again: the next paint draws, though nothing it shows has changed.
        contexts.plan(never_fails);
        sections.plan(never_fails);
        EXPECT_EQ(timer_tick(dock.hwnd), 0);
        EXPECT_EQ(window_rect(dock.hwnd), dock.state().placement.window) << "the open panel";
        EXPECT_NE(window_rect(dock.hwnd), closed);
        const HDC dc = dock.state().surface.dc();
        ASSERT_NE(dc, nullptr);
        const std::vector<void*> kept{dc, GetCurrentObject(dc, OBJ_BITMAP)};
        EXPECT_EQ(gdi_objects_left(contexts.made(), kept), std::vector<void*>{});
        EXPECT_EQ(gdi_objects_left(sections.made(), kept), std::vector<void*>{});
    }
}

}  // namespace
}  // namespace brim::test
