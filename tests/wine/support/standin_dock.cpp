// A stand-in system library in the system directory, and the real dock started with it, for the
// Wine tests.
#include "support/standin_dock.hpp"

#include <windows.h>

#include <cstdio>

#include "core/layout.hpp"
#include "support/dock.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"

namespace brim::test {
namespace {

// Wine looks up these overrides by the program's file name, so they reach only a process whose
// executable is called brimlight.exe, the name StandinDock copies the dock under.
constexpr wchar_t overrides_key[] = L"Software\\Wine\\AppDefaults\\brimlight.exe\\DllOverrides";

}  // namespace

// The leading space in the search makes the key match whole, so "id" does not match inside
// "ssid=". For "WlanConnect mode=0 ssid=null" and "mode", at is 11 and start is 11 + 4 + 2 = 17,
// giving "0". For the last field the second find returns npos, and the huge length makes substr
// run to the end of the line.
std::string log_field(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

NativeBthprops::NativeBthprops() {
    const std::wstring order = L"native,builtin";
    // REG_SZ data is counted in bytes with its terminator: 14 characters and the null make 30
    // bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, overrides_key, L"bthprops.cpl", REG_SZ, order.c_str(),
                    static_cast<DWORD>((order.size() + 1) * sizeof(wchar_t)));
}

NativeBthprops::~NativeBthprops() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, overrides_key, L"bthprops.cpl");
}

SystemStandin::SystemStandin(std::wstring_view library) {
    wchar_t system[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    path_ = std::wstring(system, n) + L"\\" + std::wstring(library);
    aside_ = path_ + L".wine";
    // Wine's file goes aside once; a stand-in a failed test left behind is simply replaced.
    if (GetFileAttributesW(aside_.c_str()) == INVALID_FILE_ATTRIBUTES)
        MoveFileW(path_.c_str(), aside_.c_str());
    const std::wstring from = program_path(L"..\\standin\\") + std::wstring(library);
    placed_ = CopyFileW(from.c_str(), path_.c_str(), FALSE) != FALSE;
}

SystemStandin::~SystemStandin() {
    // A program that just ended may still hold the file for a moment.
    eventually(
        5000, [&] { return DeleteFileW(path_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; });
    MoveFileW(aside_.c_str(), path_.c_str());
}

StandinDock::StandinDock(std::wstring_view name, std::wstring_view library,
                         std::wstring_view log_file, const std::string& scenario)
    : folder(fresh_folder(name)), log_file_(log_file), standin_(library) {
    write_scenario(scenario);
    CreateDirectoryW((folder + L"\\Brimlight").c_str(), nullptr);
    // The handle's y of 500 is used again in button(), so the two must change together.
    write_file(folder + L"\\Brimlight\\dock.ini", "x=900\ny=500\npinned=1\n");
    copied_ = standin_.placed() && CopyFileW(program_path(L"brimlight.exe").c_str(),
                                             (folder + L"\\brimlight.exe").c_str(), FALSE);
}

// This body runs before the members are destroyed, so the dock is asked to close and given time to
// end before standin_ deletes the library it has loaded.
StandinDock::~StandinDock() {
    if (hwnd && IsWindow(hwnd)) {
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        process.wait(dock_wait_ms);
    }
}

bool StandinDock::launch(const Environment& variables) {
    if (!copied_) return launch_failed("the dock or its stand-in library was not copied");
    if (!no_dock_running()) return launch_failed("another dock still runs");
    Environment environment{{L"APPDATA", folder}};
    environment.insert(environment.end(), variables.begin(), variables.end());
    auto p = start(folder + L"\\brimlight.exe", L"", environment);
    if (!p) return launch_failed("brimlight.exe did not start");
    process = std::move(*p);
    // The search is tied to the new process, so another program's window of the same class is not
    // taken for this dock's.
    hwnd = wait_for_window(dock_class(), process.pid, dock_wait_ms);
    if (!hwnd) {
        // A dock that ends at once with 0 found another one's mutex; c0000135 is a missing library.
        const std::optional<DWORD> code = process.wait(0);
        if (!code) return launch_failed("no window: the dock still runs without one");
        char text[64];
        std::snprintf(text, sizeof text, "no window: the dock ended with %lX",
                      static_cast<unsigned long>(*code));
        return launch_failed(text);
    }
    // The window can be found before it is shown or has its real size, so both are awaited before
    // tests measure it.
    if (!eventually(dock_wait_ms, [&] { return IsWindowVisible(hwnd) && width() > 1; }))
        return launch_failed("the dock's window was not shown");
    return true;
}

bool StandinDock::launch_failed(const char* why) const {
    // Into the test's output, beside the failure that follows.
    std::fprintf(stderr, "stand-in dock in %s: %s\n", narrow(folder).c_str(), why);
    return false;
}

void StandinDock::write_scenario(const std::string& scenario) const {
    write_file(scenario_path(), scenario);
}

// A log that cannot be read, for instance before the first call is logged, counts as empty.
std::string StandinDock::log_text() const {
    return read_file(log_path()).value_or("");
}

std::vector<std::string> StandinDock::log() const {
    return lines_of(log_text());
}

// The space after the name keeps a longer function name with the same beginning out. The log is
// read afresh at each call, so a polling test sees new lines.
std::vector<std::string> StandinDock::calls(std::string_view name) const {
    const std::string prefix = std::string(name) + " ";
    std::vector<std::string> found;
    for (const std::string& line : log())
        if (line.starts_with(prefix)) found.push_back(line);
    return found;
}

void StandinDock::key(UINT vk) const {
    PostMessageW(hwnd, WM_KEYDOWN, vk, 0);
    // Bits 30 and 31 say that the key was down and is now being released, as in a real WM_KEYUP.
    PostMessageW(hwnd, WM_KEYUP, vk, 0xC0000000);
    Sleep(100);
}

// Home selects the first line, so n - 1 steps down follow: choose(3) sends Home, Down twice and
// Return.
void StandinDock::choose(int n) const {
    key(VK_HOME);
    for (int i = 1; i < n; ++i)
        key(VK_DOWN);
    key(VK_RETURN);
}

RECT StandinDock::rect() const {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

int StandinDock::width() const {
    const RECT r = rect();
    return r.right - r.left;
}

POINT StandinDock::button(DockButton which) const {
    const RECT r = rect();
    const HandleMetrics m = handle_metrics(1.0f);
    const std::int32_t handle_top = 500 - r.top;
    const Rect panel = handle_top > 0 ? Rect{0, 0, r.right - r.left, handle_top - m.gap}
                                      : Rect{0, m.size + m.gap, r.right - r.left, r.bottom - r.top};
    const PointF c = button_centre(Flow::column, 1.0f, panel, which);
    return {r.left + static_cast<LONG>(c.x), r.top + static_cast<LONG>(c.y)};
}

std::string network_line(std::string_view ssid, std::uint32_t flags, std::uint32_t quality,
                         std::uint32_t auth, std::uint32_t cipher, std::string_view profile) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    // As unsigned char, a byte of 0x80 or more cannot give a negative index. "Cafe" becomes
    // 43616665.
    for (const unsigned char c : ssid) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return "network=" + hex + "|" + std::to_string(flags) + "|" + std::to_string(quality) + "|" +
           std::to_string(auth) + "|" + std::to_string(cipher) + "|1|" + std::string(profile) +
           "\n";
}

std::optional<Box> take_message_box(const StandinDock& dock, DWORD ms) {
    HWND box = nullptr;
    if (!eventually(ms, [&] { return (box = dock.message_box()) != nullptr; })) return std::nullopt;
    wchar_t buffer[512] = {};
    Box found;
    // The box shows before its text is filled in.
    eventually(2000, [&] { return GetDlgItemTextW(box, 0xFFFF, buffer, 512) > 0; });
    found.text = buffer;
    // Cleared so that a caption that cannot be read comes back empty instead of repeating the
    // text.
    buffer[0] = 0;
    GetWindowTextW(box, buffer, 512);
    found.caption = buffer;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // Waiting for the box to go keeps a following call from finding the same one again.
    eventually(3000, [&] { return dock.message_box() == nullptr; });
    return found;
}

}  // namespace brim::test
