// The "--probe" report's Win32 side: opens the readers, gives the rate readers an interval, calls
// every reader once, and writes the core's text to the standard output handle as it is. The
// program is a windowed one: it never attaches or allocates a console, so the report is seen only
// when standard output was redirected to a file or a pipe.
#include "dock/probe.hpp"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "dock/bluetooth_calls.hpp"
#include "core/drives.hpp"
#include "core/probe.hpp"
#include "dock/gpu.hpp"
#include "dock/drives.hpp"
#include "dock/metrics.hpp"
#include "dock/wifi_calls.hpp"

namespace brim {
namespace {

// The interval the CPU, network and counter rates are measured over.
constexpr DWORD rate_interval_ms = 1000;

// The performance counter now, in its ticks.
std::int64_t performance_count() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Writes all of the text, or as much as the handle takes; a missing or broken handle loses it.
void write_standard_output(std::string_view text) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    while (!text.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
        if (!WriteFile(out, text.data(), chunk, &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

}  // namespace

ProbeInput read_probe_input(ProbeCpuReadings* cpu_readings) {
    std::optional<CounterReader> gpu_3d = open_counter_reader(gpu_3d_counter_path);
    std::optional<CounterReader> thermal = open_counter_reader(thermal_counter_path);
    CpuSampler cpu;
    (void)sample_cpu_load(cpu);
    const std::int64_t after_first = performance_count();
    NetSampler net;
    (void)sample_network(net, GetTickCount64());
    Sleep(rate_interval_ms);

    ProbeInput in;
    in.drives = read_drive_space();
    if (cpu_readings) {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        *cpu_readings = {after_first, performance_count(), frequency.QuadPart};
    }
    in.cpu_load = sample_cpu_load(cpu);
    in.memory = read_memory();
    if (thermal) in.thermal_kelvin = read_counter(*thermal, Fold::maximum);
    if (gpu_3d) in.gpu_3d_sum = read_counter(*gpu_3d, Fold::sum);
    in.net_rate = sample_network(net, GetTickCount64());
    in.battery = read_battery();
    // Every disk is asked: the report keeps no list of those that answered before.
    in.drive_temps = read_drive_temperatures(disks_to_ask(DiskTempPlan{}));
    in.cpu_temp = query_cpu_temp_service();
    in.adapter_names = read_graphics_adapter_names();
    in.gpu_vendor = open_gpu_vendor();
    if (in.gpu_vendor.kind() != GpuVendorKind::none) {
        in.gpu_temp = read_gpu_temp(in.gpu_vendor);
        in.gpu_fan_text = read_gpu_fan_text(in.gpu_vendor);
    }
    in.bluetooth = list_bluetooth_devices(false);
    in.wifi = list_wifi_networks(false);
    in.cpu_name = read_processor_name();

    for (std::optional<CounterReader>* reader : {&gpu_3d, &thermal})
        if (*reader) close_counter_reader(**reader);
    return in;
}

void run_probe_report() {
    write_standard_output(probe_report(read_probe_input()));
}

}  // namespace brim
