// The "--probe" diagnostic report on Windows: reads every metric source once and writes the
// report to the standard output the program was given.
#pragma once

#include <cstdint>

#include "core/probe.hpp"

namespace brim {

// When the probe read the CPU times, in QueryPerformanceCounter ticks: `after_first` just after the
// first reading, `before_second` just before the second, so that the readings lie at least their
// difference apart; and the counter's ticks per second.
struct ProbeCpuReadings {
    std::int64_t after_first = 0;
    std::int64_t before_second = 0;
    std::int64_t frequency = 0;
};

// Everything the report shows, each reader called once in the order of the report's lines; the
// rates are measured over about a second. When given, `cpu_readings` gets the CPU readings' times.
ProbeInput read_probe_input(ProbeCpuReadings* cpu_readings = nullptr);

// Runs in place of the dock. Creates no window, mutex, timer, thread or settings file, so it can
// run beside a running dock; without a usable standard output the report is simply lost.
void run_probe_report();

}  // namespace brim
