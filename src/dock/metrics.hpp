// The dock's metric readers: opened once at start-up and sampled by the refresh on the timer.
// Each reader fetches from Windows and leaves every decision to the portable core. The drives
// have their own file (drives.hpp).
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
#include "win/win32.hpp"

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
