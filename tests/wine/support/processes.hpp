// Processes for the Wine tests: a program started with an environment of its own, waited for and
// ended by force when a test leaves it running; the test program's own %APPDATA% changed for a
// while; waiting for a condition with a limit; and the handles the test program holds.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "win/win32.hpp"

namespace brim::test {

using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

// A started process; ended by force when the test leaves it running.
struct Process {
    UniqueHandle handle;
    DWORD pid = 0;
    Process() = default;
    Process(Process&&) = default;
    Process& operator=(Process&&) = default;
    ~Process();
    // The exit code once the process has ended within ms; nothing while it still runs.
    std::optional<DWORD> wait(DWORD ms) const;
};

// Starts exe with the command-line arguments (after the quoted program path) and the current
// environment changed by overrides. Standard output goes to stdout_path when given.
std::optional<Process> start(const std::wstring& exe, const std::wstring& arguments,
                             const Environment& overrides = {},
                             const std::wstring& stdout_path = {});

// Waits up to ms for the condition, checking every 20 ms.
template <typename F>
bool eventually(DWORD ms, F condition) {
    const ULONGLONG until = GetTickCount64() + ms;
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() >= until) return false;
        Sleep(20);
    }
}

// %APPDATA% of the test program itself set to a folder (unset for an empty one) while it lives.
struct ScopedAppData {
    explicit ScopedAppData(const std::wstring& value);
    ~ScopedAppData();
    ScopedAppData(const ScopedAppData&) = delete;
    ScopedAppData& operator=(const ScopedAppData&) = delete;

private:
    std::wstring old_;
    bool had_ = false;
};

// The kernel handles a process holds, as the system's handle list shows them; nothing when the
// list cannot be had. Under Wine, GetProcessHandleCount always answers 0.
std::optional<std::size_t> listed_handles(DWORD pid);

// The kernel handles the test program holds, by listed_handles; 0 when the list cannot be had.
// The first failure a test reports makes Wine open a few handles of its own, so a count taken
// across it is off by those.
std::size_t open_handles();

}  // namespace brim::test
