// The real dock program for the Wine tests: started with settings of its own in a fresh %APPDATA%,
// waited for until its window shows, closed as a user closes it; its class, its tray icon, its
// autostart value and the keyboard steps to an item of its context menu.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/files.hpp"
#include "support/processes.hpp"

namespace brim::test {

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

// Waits up to ms until no dock holds the single-instance mutex. A dock an earlier test left behind,
// or one still ending, holds it; a dock started meanwhile takes itself for a second start and ends.
bool no_dock_running(DWORD ms = dock_wait_ms);

// Starts the dock, once no other runs, and waits until its window is shown: the first paint gives
// the window its real size and place, and start-up shows it after that.
DockProcess start_dock(const std::wstring& appdata, const std::wstring& arguments = {});

// Waits until the dock has finished the handler it runs now: a message sent to its thread is
// handled only between handlers (or inside a modal loop, so use this while none is open). True once
// it answered within dock_wait_ms.
bool dock_caught_up(HWND hwnd);

}  // namespace brim::test
