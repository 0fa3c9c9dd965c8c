// The dock's metric readers: opened once at start-up, sampled by Refresh on the timer.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/snapshot.hpp"

namespace brim {

struct DockState;

// The long-lived readers (thermal zones, hardware names, the GPU vendor library).
void open_metric_readers(MetricsSnapshot& metrics);
// Closes the counter readers and releases the vendor library.
void close_metric_readers(MetricsSnapshot& metrics);
// The first CPU times, so that the first Refresh has an interval to measure.
void prime_cpu_load(MetricsSnapshot& metrics);
// Reads what is due at now (everything when force is set) into the snapshot.
void refresh(DockState& state, std::uint64_t now, bool force);
// The drive worker "disks"; false when the thread could not be started.
bool start_drive_worker(HWND window);

}  // namespace brim
