// Helpers for the Wine integration tests: where the built programs are, fresh folders, starting a
// program with its own environment, waiting for its windows and its end, reading files back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "png/png.hpp"
#include "core/geometry.hpp"
#include "win.hpp"

namespace brim::test {

// Full path of a program built next to the test program.
std::wstring program_path(const wchar_t* exe_name);

// A new, empty folder under the temporary folder, unique to this call.
std::wstring fresh_folder(std::wstring_view name);

std::optional<std::string> read_file(const std::wstring& path);
bool write_file(const std::wstring& path, std::string_view bytes);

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

// The first top-level window of class_name owned by process pid, waiting up to ms for it.
HWND wait_for_window(const wchar_t* class_name, DWORD pid, DWORD ms);

// All top-level windows of class_name, of any process.
std::vector<HWND> windows_of_class(const wchar_t* class_name);

// The screen's pixels in a rectangle (screen coordinates), as opaque 0xFFRRGGBB words.
Image capture_screen(const Rect& r);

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

}  // namespace brim::test
