// The dock's metric readers. The readers themselves arrive with the metrics work; these are the
// calls start-up and the timer make, in the places they will stand.
#include "metrics.hpp"

namespace brim {

void open_metric_readers(MetricsSnapshot&) {}
void close_metric_readers(MetricsSnapshot&) {}
void prime_cpu_load(MetricsSnapshot&) {}
void refresh(DockState&, std::uint64_t, bool) {}
bool start_drive_worker(HWND) { return false; }

}  // namespace brim
