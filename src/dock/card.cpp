// The history card's window on Windows: its class, a procedure that refuses activation, and each
// frame composed like the panel's and handed to the layered window.
#include "dock/card.hpp"

#include "core/messages.hpp"

namespace brim {
namespace {

static_assert(TIMER_CARD != TIMER_REFRESH);
static_assert(text_left_ellipsis ==
              (DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS));
static_assert(text_right_ellipsis ==
              (DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS));

LRESULT CALLBACK card_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    if (message == WM_NCHITTEST) return HTTRANSPARENT;
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND make_card_window(HWND owner) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = card_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = card_class_name;
    RegisterClassExW(&wc);  // already registered by an earlier card: fine
    // Owned by the dock, a tool window: no taskbar button, and above the dock.
    return CreateWindowExW(
        WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TRANSPARENT,
        card_class_name, L"", WS_POPUP, 0, 0, 1, 1, owner, nullptr, instance, nullptr);
}

}  // namespace

HistoryCard::HistoryCard() {
    // Room for a whole ring, so that a shown card's repaint does not grow the list.
    points.reserve(history_ring_samples);
}

HistoryCard::~HistoryCard() {
    if (hwnd) DestroyWindow(hwnd);
}

bool show_card(HistoryCard& card, HWND owner, const CardInput& input, const Rect& at,
               const PaintResources& resources) {
    if (!card.hwnd) card.hwnd = make_card_window(owner);
    if (!card.hwnd) return false;
    build_card_scene(input, card.scratch, card.scene);
    if (card.contrast) recolour(card.scene, *card.contrast);
    // A hidden card's window may have let its image go: the first frame after goes whole. After
    // that a repaint draws only the line and values that moved, and nothing when none did.
    if (!card.shown) card.surface.forget();
    if (!compose_frame(card.hwnd, at, card.scene, resources, card.surface, SameFrame::skip)) {
        return false;
    }
    if (!card.shown) {
        ShowWindow(card.hwnd, SW_SHOWNOACTIVATE);
        SetWindowPos(card.hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    card.shown = true;
    card.key.assign(input.key);
    card.placed = at;
    return true;
}

void hide_card(HistoryCard& card) {
    if (card.shown && card.hwnd) ShowWindow(card.hwnd, SW_HIDE);
    card.shown = false;
    card.key.clear();
}

}  // namespace brim
