// The real dock program for the Wine tests.
#include "support/dock.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/context_menu.hpp"
#include "core/names.hpp"
#include "support/windows.hpp"
#include "win/win32.hpp"

namespace brim::test {

std::optional<int> menu_steps_to(std::uint32_t id) {
    int steps = 0;
    for (const MenuItem& item : context_menu({}, Settings{}, false)) {
        if (item.kind == MenuItem::Kind::separator) continue;
        if (item.kind == MenuItem::Kind::text && item.id == id) return steps;
        // Disabled headers, submenus and other commands land here: with a header, a separator and
        // then the wanted item, the result is 1.
        ++steps;
    }
    return std::nullopt;
}

const wchar_t* dock_class() {
    // Static, so the returned pointer stays valid after the call.
    static const std::wstring name = wide(window_class_name);
    return name.c_str();
}

NOTIFYICONDATAW tray_record(HWND hwnd) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = hwnd;
    nid.uID = 1;
    return nid;
}

bool tray_icon_present(HWND hwnd) {
    NOTIFYICONDATAW nid = tray_record(hwnd);
    nid.uFlags = NIF_TIP;
    // The shell refuses to modify an icon it does not hold, so setting the tip serves as the
    // question. copy adds no terminator; the zeroed record's last element provides it.
    wide(window_title).copy(nid.szTip, std::size(nid.szTip) - 1);
    return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

bool AppDataFolder::write_ini(std::string_view text) const {
    // The result is ignored because the folder may already exist; if it could not be made,
    // write_file fails instead.
    CreateDirectoryW((path + L"\\Brimlight").c_str(), nullptr);
    return write_file(ini_path(), text);
}

std::optional<Process> start_dock_program(const std::wstring& appdata,
                                          const std::wstring& arguments) {
    return start(program_path(L"brimlight.exe"), arguments, {{L"APPDATA", appdata}});
}

DockProcess::~DockProcess() {
    // A move copies hwnd without clearing it in the source, so hwnd alone does not show that there
    // is a dock to close.
    if (process.handle && hwnd && IsWindow(hwnd)) close();
}

std::optional<DWORD> DockProcess::close() const {
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return process.wait(dock_wait_ms);
}

bool no_dock_running(DWORD ms) {
    const std::wstring name = wide(single_instance_mutex);
    return eventually(ms, [&] {
        // Closed again on each try: a handle kept open here would itself keep the mutex alive.
        const UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
        return !mutex;
    });
}

DockProcess start_dock(const std::wstring& appdata, const std::wstring& arguments) {
    DockProcess dock;
    no_dock_running();
    auto started = start_dock_program(appdata, arguments);
    if (!started) return dock;
    dock.process = std::move(*started);
    const ULONGLONG begun = GetTickCount64();
    HWND hwnd = wait_for_window(dock_class(), dock.process.pid, dock_wait_ms);
    // Both waits share one allowance: a window found after 3000 ms leaves 7000 for showing. The
    // min stops the unsigned subtraction from wrapping once the time is used up.
    const DWORD left = static_cast<DWORD>(
        dock_wait_ms - std::min<ULONGLONG>(dock_wait_ms, GetTickCount64() - begun));
    const bool shown =
        hwnd && eventually(left, [&] {
            RECT r{};
            return IsWindowVisible(hwnd) && GetWindowRect(hwnd, &r) && r.right - r.left > 1;
        });
    // The process is kept even when hwnd stays null, so a caller can still look at it.
    if (shown) dock.hwnd = hwnd;
    return dock;
}

bool dock_caught_up(HWND hwnd) {
    DWORD_PTR answer = 0;
    // WM_NULL asks for nothing, so only the fact of a reply counts, not the answer.
    return SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, dock_wait_ms, &answer) != 0;
}

}  // namespace brim::test
