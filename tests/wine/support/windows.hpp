// Windows for the Wine tests: top-level windows found by class and process, and a message pump
// for the windows of the test program's own thread.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

namespace brim::test {

// The first top-level window of class_name owned by process pid, waiting up to ms for it.
HWND wait_for_window(const wchar_t* class_name, DWORD pid, DWORD ms);

// All top-level windows of class_name, of any process.
std::vector<HWND> windows_of_class(const wchar_t* class_name);

// The visible top-level window of class_name owned by process pid; none when there is none now.
HWND visible_window_of(const wchar_t* class_name, DWORD pid);

// The window's rectangle on the screen; empty when there is no such window.
RECT window_rect(HWND hwnd);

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

}  // namespace brim::test
