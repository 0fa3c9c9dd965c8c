// The metrics snapshot: every current reading of the dock, with the samplers, level trackers and
// refresh stamps behind them. The readings arrive with the metrics work; for now it is empty.
#pragma once

namespace brim {

struct MetricsSnapshot {};

}  // namespace brim
