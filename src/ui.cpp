// The dock window: its class, its procedure and the painting and placement steps it calls.
#include "ui.hpp"

#include "core/messages.hpp"

namespace brim {

Slot<DockState>& state_slot() {
    thread_local Slot<DockState> slot;
    return slot;
}

float scale_for_dpi(unsigned dpi) {
    const float scale = static_cast<float>(dpi) / 96.0f;
    return scale < 1.0f ? 1.0f : scale;
}

void register_dock_class(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = dock_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"Brimlight";
    RegisterClassExW(&wc);
}

LRESULT CALLBACK dock_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

// The notification-area icon comes with the tray code.
void tray_icon(HWND, bool) {}

}  // namespace brim
