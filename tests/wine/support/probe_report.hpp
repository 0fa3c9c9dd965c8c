// The real brimlight.exe --probe under Wine, for the tests of its report: one run with its standard
// output in a file, and the check that a report has every kind of line, each in its notation and
// in the report's order.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.hpp"
#include "support/processes.hpp"

namespace brim::test {

struct ProbeRun {
    std::optional<DWORD> exit_code;  // nothing when it did not end in time
    std::string report;
    DWORD pid = 0;
};

// Runs exe --probe with the environment changed by overrides; while it runs, watch is called
// again and again with its process id.
template <typename Watch>
ProbeRun run_probe(const std::wstring& exe, const Environment& overrides, Watch watch);
ProbeRun run_probe(const std::wstring& exe, const Environment& overrides = {});

// The report's lines that start with prefix, in order.
std::vector<std::string> lines_starting(const std::string& report, std::string_view prefix);

// What is wrong with the report's shape, or nothing: a line of no kind or out of order, a kind
// that repeats when it may not, a missing line, a line end other than a line feed alone, a memory
// label without a memory reading, drives that differ between the two drive lists.
std::optional<std::string> report_fault(const std::string& report);

// ---- definitions of the template ----

inline constexpr DWORD probe_wait_ms = 30000;

template <typename Watch>
ProbeRun run_probe(const std::wstring& exe, const Environment& overrides, Watch watch) {
    const std::wstring out = fresh_folder(L"probe") + L"\\report.txt";
    ProbeRun run;
    std::optional<Process> probe = start(exe, L"--probe", overrides, out);
    if (!probe) return run;
    run.pid = probe->pid;
    eventually(probe_wait_ms, [&] {
        watch(probe->pid);
        return probe->wait(0).has_value();
    });
    run.exit_code = probe->wait(0);
    run.report = read_file(out).value_or("");
    return run;
}

}  // namespace brim::test
