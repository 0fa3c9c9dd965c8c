// The "--probe" diagnostic report on Windows: reads every metric source once and writes the
// report to the standard output the program was given.
#pragma once

namespace brim {

// Runs in place of the dock. Creates no window, mutex, timer, thread or settings file, so it can
// run beside a running dock; without a usable standard output the report is simply lost.
void run_probe_report();

}  // namespace brim
