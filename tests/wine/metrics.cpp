// The dock's metric readers against what Wine provides: every reader gives a plausible value or
// no reading, none of them leaks a handle over many calls (as the handle count, checked first,
// sees them), the drive worker delivers its report to a window and ends when the window is gone,
// and a whole refresh runs on the real readers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/drives.hpp"
#include "core/labels.hpp"
#include "core/messages.hpp"
#include "core/text.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"
#include "dock/drives.hpp"
#include "dock/metrics.hpp"
#include "dock/mailbox.hpp"

namespace brim::test {
namespace {

bool is_plausible_percent(double v) {
    return std::isfinite(v) && v >= 0.0 && v <= 100.0;
}

TEST(MetricsReaders, CpuLoadIsAPercentFromTheSecondSampleOn) {
    CpuSampler sampler;
    EXPECT_FALSE(sample_cpu_load(sampler).has_value()) << "the first sample only primes";
    EXPECT_TRUE(sampler.has_previous);
    Sleep(300);  // the load is of the time between the two samples: some has to pass
    if (const auto load = sample_cpu_load(sampler)) {
        EXPECT_TRUE(is_plausible_percent(*load)) << *load;
    }
}

TEST(MetricsReaders, MemoryBatteryAndNetworkArePlausibleOrAbsent) {
    if (const auto memory = read_memory()) {
        EXPECT_GT(memory->total, 0u);
        EXPECT_LE(memory->used, memory->total);
    }
    if (const auto battery = read_battery()) {
        EXPECT_LE(battery->percent, 100);
    }

    NetSampler sampler;
    const std::uint64_t start = GetTickCount64();
    EXPECT_FALSE(sample_network(sampler, start).has_value());
    if (sampler.has_previous) {
        EXPECT_EQ(sampler.previous_ms, start);
        const auto rate = sample_network(sampler, start + 1000);
        ASSERT_TRUE(rate.has_value()) << "a table that was read once can be read again";
        EXPECT_TRUE(std::isfinite(rate->down) && rate->down >= 0.0);
        EXPECT_TRUE(std::isfinite(rate->up) && rate->up >= 0.0);
    }
}

TEST(MetricsReaders, DrivesAreFixedLettersInOrderWithKnownKinds) {
    const std::set<std::string> kinds = {"NVMe", "USB", "SD", "Virtual", "SSD", "HDD"};
    const std::vector<DriveSpace> drives = read_drive_space();
    char previous = 0;
    for (const DriveSpace& d : drives) {
        EXPECT_GT(d.letter, previous);
        EXPECT_GE(d.letter, 'A');
        EXPECT_LE(d.letter, 'Z');
        previous = d.letter;
        EXPECT_GT(d.total, 0u) << d.letter;
        if (d.kind) {
            EXPECT_TRUE(kinds.count(*d.kind)) << *d.kind;
        }
    }
    // The second read finds the same drives with the same kinds (from the cache); their free space
    // may have moved in between, as other programs write to the same disks.
    const std::vector<DriveSpace> again = read_drive_space();
    ASSERT_EQ(again.size(), drives.size());
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(again[i].letter, drives[i].letter);
        EXPECT_EQ(again[i].total, drives[i].total);
        EXPECT_EQ(again[i].kind, drives[i].kind) << drives[i].letter;
    }

    const std::vector<std::uint32_t> all = disks_to_ask(DiskTempPlan{});
    for (const DriveTemp& t : read_drive_temperatures(all)) {
        EXPECT_LE(t.disk, 7u);
        EXPECT_GE(t.celsius, 1.0);
        EXPECT_LE(t.celsius, 149.0);
    }
}

TEST(MetricsReaders, HardwareNamesGiveLabels) {
    if (const auto name = read_processor_name()) {
        EXPECT_EQ(*name, std::string(trim(*name)));
        EXPECT_FALSE(processor_label(*name).empty());
    }
    const std::vector<std::string> adapters = read_graphics_adapter_names();
    EXPECT_EQ(std::set<std::string>(adapters.begin(), adapters.end()).size(), adapters.size());
    for (const std::string& a : adapters)
        EXPECT_FALSE(a.empty());
    EXPECT_FALSE(gpu_label_for(adapters).empty());
}

TEST(MetricsReaders, CounterReadersGiveNoReadingRatherThanFailWhereWineHasNoCounter) {
    for (const char* path : {thermal_counter_path, gpu_3d_counter_path}) {
        std::optional<CounterReader> reader = open_counter_reader(path);
        if (!reader) continue;  // Wine has no thermal zone counter
        const Fold fold = std::string(path) == thermal_counter_path ? Fold::maximum : Fold::sum;
        for (int i = 0; i < 3; ++i) {
            if (const auto v = read_counter(*reader, fold)) {
                EXPECT_TRUE(std::isfinite(*v)) << path;
            }
        }
        close_counter_reader(*reader);
        EXPECT_EQ(reader->query, nullptr);
    }
    MetricsSnapshot m;
    open_metric_readers(m);
    EXPECT_FALSE(m.cpu_label.empty());
    EXPECT_FALSE(m.gpu_label.empty());
    EXPECT_EQ(m.gpu_vendor.kind(), GpuVendorKind::none);
    close_metric_readers(m);
    EXPECT_FALSE(m.thermal_reader.has_value());
}

// The count the leak checks compare sees a handle come and go: one that saw none would pass them
// all.
TEST(HandleCount, SeesAHandleOpenedAndClosedAgain) {
    const std::size_t before = open_handles();
    ASSERT_GT(before, 0u) << "the system's handle list shows none of the test program's";
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    EXPECT_EQ(open_handles(), before + 1);
    event.reset();
    EXPECT_EQ(open_handles(), before);
}

// Each reader called many times must leave the process's handle count where it was.
TEST(MetricsReaders, AThousandCallsOfEveryReaderLeakNoHandle) {
    CpuSampler cpu;
    NetSampler net;
    const std::vector<std::uint32_t> all_disks = disks_to_ask(DiskTempPlan{});
    const struct {
        const char* name;
        std::function<void()> call;
    } readers[] = {
        {"cpu load", [&] { sample_cpu_load(cpu); }},
        {"memory", [] { read_memory(); }},
        {"battery", [] { read_battery(); }},
        {"network", [&] { sample_network(net, GetTickCount64()); }},
        {"drive space", [] { read_drive_space(); }},
        {"drive temperatures", [&] { read_drive_temperatures(all_disks); }},
        {"processor name", [] { read_processor_name(); }},
        {"graphics adapters", [] { read_graphics_adapter_names(); }},
        {"thermal counter",
         [] {
             if (auto r = open_counter_reader(thermal_counter_path)) {
                 read_counter(*r, Fold::maximum);
                 close_counter_reader(*r);
             }
         }},
        {"gpu counter",
         [] {
             if (auto r = open_counter_reader(gpu_3d_counter_path)) {
                 read_counter(*r, Fold::sum);
                 close_counter_reader(*r);
             }
         }},
        {"cpu temperature without a service", [] { query_cpu_temp_service(); }},
    };
    for (const auto& reader : readers) {
        reader.call();  // libraries and caches that stay for the life of the process
        const std::size_t before = open_handles();
        for (int i = 0; i < 1000; ++i)
            reader.call();
        EXPECT_EQ(open_handles(), before) << reader.name;
    }
}

// A window that takes the first drive report the worker hands over, as the dock's does: from the
// mailbox, when the message arrives.
struct ReportWindow {
    static inline std::unique_ptr<DriveReport> received;
    HWND hwnd = nullptr;

    static LRESULT CALLBACK proc(HWND h, UINT message, WPARAM w, LPARAM l) {
        if (message == MSG_DRIVE_REPORT) {
            std::unique_ptr<DriveReport> report = drive_reports().take();
            if (!received) received = std::move(report);
            return 0;
        }
        return DefWindowProcW(h, message, w, l);
    }

    ReportWindow() {
        received.reset();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BrimlightDriveReportTest";
        RegisterClassExW(&wc);
        hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               wc.hInstance, nullptr);
    }
    ~ReportWindow() { DestroyWindow(hwnd); }

    bool wait_for_report(DWORD ms) {
        return pump_until(ms, [] { return received != nullptr; });
    }
};

TEST(DriveWorker, HandsOverAReportAtOnceThatTheSnapshotTakesOver) {
    ReportWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    ASSERT_TRUE(start_drive_worker(window.hwnd));
    ASSERT_TRUE(window.wait_for_report(10000));

    MetricsSnapshot metrics;
    take_drive_report(metrics, *ReportWindow::received, GetTickCount64());
    // The same drives as a read of our own, but for the free space: the host's disks behind
    // Wine's drives are in use while the test runs.
    const std::vector<DriveSpace> now = read_drive_space();
    ASSERT_EQ(metrics.drives.size(), now.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(metrics.drives[i].letter, now[i].letter);
        EXPECT_EQ(metrics.drives[i].total, now[i].total) << now[i].letter;
        EXPECT_EQ(metrics.drives[i].kind, now[i].kind) << now[i].letter;
    }
    EXPECT_EQ(metrics.drive_levels.size(), metrics.drives.size());
    for (const DriveLevel& level : metrics.drive_levels) {
        EXPECT_NE(level.tracker.level, level_none) << level.letter;
    }
}

TEST(DriveWorker, EndsOnceItsWindowIsGone) {
    ReportWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    const UniqueHandle thread = start_drive_worker(window.hwnd, 20);
    ASSERT_TRUE(thread);
    ASSERT_TRUE(window.wait_for_report(10000));
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), DWORD{WAIT_TIMEOUT}) << "it runs on";

    DestroyWindow(window.hwnd);
    // Its next post fails, and that ends it without leaving the report behind.
    EXPECT_EQ(WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(drive_reports().empty());
}

TEST(MetricsRefresh, RealReadersFillTheSnapshotAndLeakNothing) {
    MetricsSnapshot metrics;
    Settings settings;
    const MetricReaders& readers = system_readers();
    open_metric_readers(metrics);
    prime_cpu_load(metrics);
    const std::uint64_t start = GetTickCount64();
    refresh_snapshot(metrics, {settings, false}, start, true, readers);
    if (metrics.memory) {
        EXPECT_NE(metrics.ram_level.level, level_none);
    }
    EXPECT_FALSE(metrics.bluetooth_connected);
    EXPECT_FALSE(metrics.wifi_connected);

    panel_shown(metrics, settings, start, readers);
    const std::size_t before = open_handles();
    for (int i = 1; i <= 1000; ++i)
        refresh_snapshot(metrics, {settings, true}, start + 4500ull * i, i % 50 == 0, readers);
    EXPECT_EQ(open_handles(), before);
    if (metrics.gpu_load) {
        EXPECT_TRUE(is_plausible_percent(*metrics.gpu_load));
    }
    EXPECT_TRUE(metrics.net_rate.has_value() || !metrics.net_sampler.has_previous);

    panel_hidden(metrics, readers);
    EXPECT_FALSE(metrics.gpu_load_reader.has_value());
    reset_samplers(metrics, readers);
    close_metric_readers(metrics);
}

}  // namespace
}  // namespace brim::test
