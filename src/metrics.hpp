// The dock's metric readers: opened once at start-up, sampled by Refresh on the timer, and the
// drive worker that gathers drive space and disk temperatures off the user-interface thread.
// Each reader fetches from Windows and leaves every decision to the portable core.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/counters.hpp"
#include "core/refresh.hpp"
#include "core/snapshot.hpp"
#include "win.hpp"

namespace brim {

inline constexpr char thermal_counter_path[] = "\\Thermal Zone Information(*)\\Temperature";
inline constexpr char gpu_3d_counter_path[] = "\\GPU Engine(*engtype_3D)\\Utilization Percentage";

// --- Calls of start-up and the end ---

// The long-lived readers (thermal zones, GPU vendor library) and the hardware labels.
void open_metric_readers(MetricsSnapshot& metrics);
// Closes the counter readers and forgets the vendor library (which stays loaded).
void close_metric_readers(MetricsSnapshot& metrics);
// The first CPU times, so that the first refresh has an interval to measure.
void prime_cpu_load(MetricsSnapshot& metrics);
// The drive worker "disks": hands a drive report to the window at once and then after every
// pause, and ends when a report can no longer be posted (the window is gone). Its thread's handle,
// for a caller that wants to see it end (none when the thread could not be started); the dock
// lets it go and the thread runs on.
inline constexpr DWORD drive_worker_pause_ms = 30000;
UniqueHandle start_drive_worker(HWND window, DWORD pause_ms = drive_worker_pause_ms);

// --- The readers, for the refresh and the probe report ---

// Nothing when the counter service or the path is not there.
std::optional<CounterReader> open_counter_reader(std::string_view english_path);
// The folded raw value of all instances that carry data; nothing when none does.
std::optional<double> read_counter(CounterReader& reader, Fold fold);
// The one place a counter query is closed; the reader is empty afterwards.
void close_counter_reader(CounterReader& reader);

std::optional<double> sample_cpu_load(CpuSampler& sampler);
std::optional<MemoryUse> read_memory();
std::optional<Battery> read_battery();
std::optional<NetRate> sample_network(NetSampler& sampler, std::uint64_t now);

// Fixed drive letters in letter order, each with its kind when that can be told.
std::vector<DriveSpace> read_drive_space();
// The disks among those asked that report a plausible temperature, in the order asked.
std::vector<DriveTemp> read_drive_temperatures(std::span<const std::uint32_t> disks);

// One exchange with the CPU temperature service. The pipe is opened at identification level
// only, and a reply counts only when the process serving the pipe is the service's own; any
// other server is refused with error 5.
CpuTempQuery query_cpu_temp_service();

std::optional<std::string> read_processor_name();
// Adapter names without duplicates or virtual adapters, discrete adapters first.
std::vector<std::string> read_graphics_adapter_names();

// The readers the refresh runs on the system.
const MetricReaders& system_readers();

}  // namespace brim
