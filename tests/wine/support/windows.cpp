// Windows for the Wine tests.
#include "support/windows.hpp"

#include <cwchar>

#include "support/processes.hpp"

namespace brim::test {

namespace {

// Handed to collect_window by address through LPARAM; EnumWindows returns only after the last
// callback, so a local one lives long enough.
struct WindowSearch {
    const wchar_t* class_name;
    DWORD pid;  // 0: any process
    std::vector<HWND> found;
};

// Returns TRUE for non-matching windows too, since FALSE would end the enumeration.
BOOL CALLBACK collect_window(HWND hwnd, LPARAM lparam) {
    auto* search = reinterpret_cast<WindowSearch*>(lparam);
    wchar_t name[256];
    if (!GetClassNameW(hwnd, name, 256) || wcscmp(name, search->class_name) != 0) return TRUE;
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (search->pid == 0 || owner == search->pid) search->found.push_back(hwnd);
    return TRUE;
}

}  // namespace

std::vector<HWND> windows_of_class(const wchar_t* class_name) {
    WindowSearch search{class_name, 0, {}};
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Here pid 0 is not a wildcard as it is in WindowSearch: the owner must equal pid.
HWND visible_window_of(const wchar_t* class_name, DWORD pid) {
    for (HWND w : windows_of_class(class_name)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

// Each try searches afresh, and hidden windows count too. Null after ms without a match.
HWND wait_for_window(const wchar_t* class_name, DWORD pid, DWORD ms) {
    HWND hwnd = nullptr;
    eventually(ms, [&] {
        WindowSearch search{class_name, pid, {}};
        EnumWindows(collect_window, reinterpret_cast<LPARAM>(&search));
        if (!search.found.empty()) hwnd = search.found.front();
        return hwnd != nullptr;
    });
    return hwnd;
}

RECT window_rect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

// The queue is emptied before the clock is checked, so pump(0) still handles what is waiting.
void pump(DWORD ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;  // a test window's end; the test goes on
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= until) return;
        // The check above keeps until - now positive, so it cannot wrap. MWMO_INPUTAVAILABLE also
        // wakes the wait for input that was already queued, which would otherwise sit until the
        // time is up.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(until - now), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
}

}  // namespace brim::test
