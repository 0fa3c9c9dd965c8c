// What handing a frame to a layered window costs the program: a whole frame of the open panel's
// window each time with UpdateLayeredWindow, against the same frame with
// UpdateLayeredWindowIndirect and a dirty rectangle of one gauge's size, the window staying where
// it is, with and without its position and size. Prints the thread's CPU time per hand-over of
// each kind, and the ratios.
//   idle_copy.exe [WIDTH HEIGHT [DIRTY [COUNT]]]   (default 228 1041 48 2000)
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "frame.hpp"

namespace {

double thread_ms() {
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    auto ms = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               10000.0;
    };
    return ms(kernel) + ms(user);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int width = argc > 2 ? _wtoi(argv[1]) : 228;
    const int height = argc > 2 ? _wtoi(argv[2]) : 1041;
    const int dirty = argc > 3 ? _wtoi(argv[3]) : 48;
    const int count = argc > 4 ? _wtoi(argv[4]) : 2000;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BrimlightCopyBench";
    RegisterClassExW(&wc);
    HWND hwnd =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE, wc.lpszClassName, L"",
                        WS_POPUP, 100, 10, width, height, nullptr, nullptr, wc.hInstance, nullptr);
    IdleFrame frame;
    if (!hwnd || !frame.make(width, height)) return 1;
    frame.push(hwnd, 100, 10);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);

    double start = thread_ms();
    for (int i = 0; i < count; ++i)
        frame.push(hwnd, 100, 10, true);
    const double whole = (thread_ms() - start) / count;

    const RECT dirty_part{width / 2 - dirty / 2, height / 2 - dirty / 2, width / 2 + dirty / 2,
                          height / 2 + dirty / 2};
    auto per_part = [&](bool in_place) {
        const double from = thread_ms();
        for (int i = 0; i < count; ++i)
            frame.push_part(hwnd, 100, 10, dirty_part, in_place);
        return (thread_ms() - from) / count;
    };
    const double part = per_part(false);
    const double kept = per_part(true);
    std::printf(
        "%d x %d window, %d hand-overs each: whole %.4f ms; dirty %d x %d %.4f ms (%.2fx), "
        "without position and size %.4f ms (%.2fx)\n",
        width, height, count, whole, dirty, dirty, part, part / whole, kept, kept / whole);
    DestroyWindow(hwnd);
    return 0;
}
