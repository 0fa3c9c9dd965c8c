// The real dock started from a folder of its own against a stand-in system library (one of
// tests/standin/), for the Wine tests of the quick menus: the stand-in's scenario and call log, the
// dock's windows, buttons and message box, placing a stand-in in the system directory, and making
// Wine take the stand-in bthprops.cpl for brimlight.exe.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/button.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"

namespace brim::test {

// The value of " key=" in a stand-in's log line, up to the next space; empty when the line has
// none.
std::string log_field(const std::string& line, const std::string& key);

// One network line of the stand-in WLAN library's scenario, in list order:
// network=SSID-in-hex|flags|quality|auth|cipher|bss|profile.
std::string network_line(std::string_view ssid, std::uint32_t flags, std::uint32_t quality,
                         std::uint32_t auth, std::uint32_t cipher, std::string_view profile = {});

// While it lives, Wine takes a native bthprops.cpl (the stand-in in the system directory) for
// brimlight.exe before its own. Wine reads the order from the prefix's registry (or from the
// environment Wine itself was started with), not from the environment a process is given. Other
// programs still get Wine's.
struct NativeBthprops {
    NativeBthprops();
    ~NativeBthprops();
    NativeBthprops(const NativeBthprops&) = delete;
    NativeBthprops& operator=(const NativeBthprops&) = delete;
};

// While it lives, a stand-in library of tests/standin/ (by its file name) lies in the prefix's
// system directory, the one place the dock loads it from, in place of Wine's file of that name,
// which is kept aside and put back afterwards (also when a failed test left the stand-in there).
// A program takes it only where the library is named native; every other one still gets Wine's
// own. Each stand-in reads its scenario from a file named in the environment of the program that
// loads it, so one copy serves every test.
class SystemStandin {
public:
    explicit SystemStandin(std::wstring_view library);
    ~SystemStandin();
    SystemStandin(const SystemStandin&) = delete;
    SystemStandin& operator=(const SystemStandin&) = delete;
    bool placed() const { return placed_; }

private:
    std::wstring path_, aside_;
    bool placed_ = false;
};

// The real dock started from a folder of its own, with a stand-in library in the system directory
// (SystemStandin), its handle at (900, 500) and pinned, so that Wine's focus changes never close
// its panel. The stand-in answers from scenario.txt in the folder and logs its calls to the log
// file named.
struct StandinDock {
    std::wstring folder;
    Process process;
    HWND hwnd = nullptr;  // none when the dock did not start

    StandinDock(std::wstring_view name, std::wstring_view library, std::wstring_view log_file,
                const std::string& scenario);
    ~StandinDock();
    StandinDock(const StandinDock&) = delete;
    StandinDock& operator=(const StandinDock&) = delete;

    // Starts the copied dock with its folder as %APPDATA% and these variables besides; true once
    // its window is shown. A launch that fails says why on standard error.
    bool launch(const Environment& variables);

    std::wstring scenario_path() const { return folder + L"\\scenario.txt"; }
    std::wstring log_path() const { return folder + L"\\" + log_file_; }
    void write_scenario(const std::string& scenario) const;
    // The whole log, for a failure's message, and its lines.
    std::string log_text() const;
    std::vector<std::string> log() const;
    // The logged calls of one function, in order.
    std::vector<std::string> calls(std::string_view name) const;

    // The dock's visible top-level window of a class, its open menu and its message box; none when
    // it shows none now.
    HWND window_of(const wchar_t* class_name) const {
        return visible_window_of(class_name, process.pid);
    }
    HWND menu() const { return window_of(L"#32768"); }
    HWND message_box() const { return window_of(L"#32770"); }

    // A key for the open menu: its modal loop reads the dock thread's queue.
    void key(UINT vk) const;
    // Chooses the n-th line of the open menu (separators are skipped by the keys).
    void choose(int n) const;

    RECT rect() const;
    int width() const;
    // A button's centre on the screen while the panel is open above or below the handle, as wide
    // as the window.
    POINT button(DockButton which) const;

private:
    // Says why the launch failed, on standard error; false.
    bool launch_failed(const char* why) const;

    std::wstring log_file_;
    SystemStandin standin_;
    bool copied_ = false;
};

struct Box {
    std::wstring caption, text;
};

// The dock's message box once it shows (read and closed), or nothing within ms.
std::optional<Box> take_message_box(const StandinDock& dock, DWORD ms);

}  // namespace brim::test
