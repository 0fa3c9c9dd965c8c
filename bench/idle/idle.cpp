// The empty program of the idle benchmark: what a dock costs with nothing to read and nothing to
// draw. It has the dock's shape — one 48 x 48 layered tool window, one frame pushed with
// UpdateLayeredWindow, a coalescable timer every 5 seconds and a message loop — so that the dock's
// idle CPU time can be set against the cost of merely being such a window under the same system.
#include <windows.h>

#include "frame.hpp"

namespace {

constexpr int side = 48;
constexpr UINT_PTR tick_timer = 1;
constexpr UINT tick_ms = 5000;
constexpr ULONG tick_tolerance_ms = 500;

LRESULT CALLBACK idle_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_TIMER:
            return 0;  // the tick itself is what is measured: it does nothing
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = idle_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"BrimIdleBench";
    if (!RegisterClassExW(&wc)) return 1;
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE,
                                wc.lpszClassName, L"Idle", WS_POPUP, 100, 100, side, side, nullptr,
                                nullptr, instance, nullptr);
    if (!hwnd) return 1;
    {
        IdleFrame frame;  // one frame, pushed once
        if (frame.make(side, side)) frame.push(hwnd, 100, 100);
    }
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    SetCoalescableTimer(hwnd, tick_timer, tick_ms, nullptr, tick_tolerance_ms);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
