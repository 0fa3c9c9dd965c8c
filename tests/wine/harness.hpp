// Helpers for the Wine integration tests: where the built programs are, fresh folders, starting a
// program with its own environment, waiting for its windows and its end, reading files back, the
// real dock started with settings of its own, the CPU temperature service under the service
// manager, a message pump for the test's own windows, and 32-bit bitmaps to draw into and read.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "png/png.hpp"
#include "core/geometry.hpp"
#include "win/win32.hpp"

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

// The visible top-level window of class_name owned by process pid; none when there is none now.
HWND visible_window_of(const wchar_t* class_name, DWORD pid);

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

// The kernel handles the process holds, as the system's handle listing shows them: under Wine,
// GetProcessHandleCount always answers 0. The first failure a test reports makes Wine open a few
// handles of its own, so a count taken across it is off by those.
std::size_t open_handles();

// ---- Windows of the test program's own thread ----

// Runs this thread's messages for ms milliseconds as a message loop would; with 0, only those
// already queued (and whatever they post in turn).
void pump(DWORD ms);

// Runs this thread's messages until the condition holds, checking it after every batch and at
// least every 20 ms; false when ms have passed without it.
template <typename F>
bool pump_until(DWORD ms, F condition) {
    const ULONGLONG until = GetTickCount64() + ms;
    for (;;) {
        pump(0);
        if (condition()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= until) return false;
        MsgWaitForMultipleObjectsEx(0, nullptr,
                                    static_cast<DWORD>(std::min<ULONGLONG>(20, until - now)),
                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// ---- The dock program ----

// Down-arrow presses from the context menu's first item to the item of a command, taken from the
// menu the dock builds. The arrows step over separators but stop at every other item, the
// disabled header and the submenus included. The top level is the same whatever the gauges and
// settings are. Nothing when the menu has no such item.
std::optional<int> menu_steps_to(std::uint32_t id);

// How long a dock may take to start and to end under a slow Wine.
inline constexpr DWORD dock_wait_ms = 10000;

// The class of the dock's window, as the program registers it.
const wchar_t* dock_class();

// The per-user autostart value the dock writes under HKEY_CURRENT_USER.
inline constexpr wchar_t autostart_run_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t autostart_value_name[] = L"Brimlight";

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

// The record that names the tray icon (number 1) of the dock's window, and whether the shell holds
// that icon: only then can it be changed.
NOTIFYICONDATAW tray_record(HWND hwnd);
bool tray_icon_present(HWND hwnd);

// A fresh folder that a dock started by a test takes as its %APPDATA%, where it keeps its
// settings file.
struct AppDataFolder {
    std::wstring path = fresh_folder(L"appdata");
    std::wstring ini_path() const { return path + L"\\Brimlight\\dock.ini"; }
    std::optional<std::string> read_ini() const { return read_file(ini_path()); }
    // Writes the settings file, with its folder, as a user would before starting the dock.
    bool write_ini(std::string_view text) const;
};

// brimlight.exe started with appdata as its %APPDATA% and the arguments; nothing is waited for.
std::optional<Process> start_dock_program(const std::wstring& appdata,
                                          const std::wstring& arguments = {});

// A dock started by a test, closed as a user closes it when the test leaves it running.
struct DockProcess {
    Process process;
    HWND hwnd = nullptr;  // its window; none when it was not shown in time
    DockProcess() = default;
    DockProcess(DockProcess&&) = default;
    DockProcess& operator=(DockProcess&&) = default;
    ~DockProcess();
    // Asks the dock to close, as its Exit command and its window's close do; its exit code, or
    // nothing when it still runs after dock_wait_ms.
    std::optional<DWORD> close() const;
};

// Starts the dock and waits until its window is shown: the first paint gives the window its real
// size and place, and start-up shows it after that.
DockProcess start_dock(const std::wstring& appdata, const std::wstring& arguments = {});

// Waits until the dock has finished the handler it runs now: a message sent to its thread is
// handled only between handlers (or inside a modal loop, so use this while none is open). True once
// it answered within dock_wait_ms.
bool dock_caught_up(HWND hwnd);

// ---- The CPU temperature service under the service manager ----

// How long the service manager may take to start, stop or delete a service under a slow Wine.
inline constexpr DWORD service_wait_ms = 15000;

inline void close_service_handle(SC_HANDLE h) {
    CloseServiceHandle(h);
}
using ServiceHandle = Owned<SC_HANDLE, close_service_handle>;

// The service registered under the real service's name, opened with the access asked for.
ServiceHandle open_service(DWORD access);
std::optional<SERVICE_STATUS_PROCESS> service_status();
bool service_in_state(DWORD state);
bool wait_for_service_state(DWORD state, DWORD ms = service_wait_ms);

// Registers command_line under the real service's name as "sc create NAME binpath= ..." does (own
// process, started on demand), after removing whatever was registered there; ERROR_SUCCESS or
// the service manager's error.
DWORD install_service(const std::wstring& command_line);

// Asks the service manager to start it, as "sc start NAME" does; ERROR_SUCCESS or the error.
DWORD start_service();

// Stops and deletes whatever is registered under the service's name, ours or another test's, and
// waits until the name is free; ends a service process that does not stop (one left by an earlier,
// broken run).
void remove_service();

// Whether the service's pipe has an instance, listening or busy.
bool service_pipe_exists();

// ---- 32-bit pictures ----

// The header of a 32-bit top-down bitmap: rows from the top, one 0x00RRGGBB word a pixel.
BITMAPINFO top_down_32bit(std::int32_t width, std::int32_t height);

// A memory device context that draws into a 32-bit top-down DIB section of its own.
struct DibCanvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    std::uint32_t* bits = nullptr;  // width * height words; read them after GdiFlush
    std::int32_t width = 0, height = 0;

    DibCanvas(std::int32_t w, std::int32_t h);
    ~DibCanvas();
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;
    explicit operator bool() const { return bits != nullptr; }

private:
    HGDIOBJ previous_ = nullptr;
};

// The screen's pixels in a rectangle (screen coordinates), as opaque 0xFFRRGGBB words.
Image capture_screen(const Rect& r);

}  // namespace brim::test
