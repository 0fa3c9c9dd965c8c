// The mouse on the dock: the core decides what a press hit, when it becomes a drag and what its
// release does; this file follows the cursor, moves the window and applies the release.
#include "dock/input.hpp"

#include <windowsx.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/access.hpp"
#include "core/interaction.hpp"
#include "core/history_card.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "dock/access.hpp"
#include "dock/fullscreen.hpp"
#include "dock/nested_loop.hpp"
#include "dock/panel.hpp"
#include "dock/place.hpp"
#include "dock/settings_file.hpp"
#include "dock/view.hpp"

namespace brim {
namespace {

// The end of a drag: the handle stays where it was dragged to (kept on a monitor) and that is
// saved.
void end_drag(DockState& s) {
    store_position(s.settings, {true, s.placement.window.left + s.placement.handle.left,
                                s.placement.window.top + s.placement.handle.top});
    clamp_position(s.settings, s.scale);
    save_settings(s.settings);
    paint(s, true);
}

Hit hit_at(const DockState& s, LPARAM lparam) {
    return hit_test(static_cast<float>(GET_X_LPARAM(lparam)),
                    static_cast<float>(GET_Y_LPARAM(lparam)), s.placement.handle,
                    s.placement.panel_valid, s.placement.panel, s.settings.flow, s.scale);
}

// The pointer at a point of the window with no button down: the gauge under it, if any, becomes the
// hovered one. A new gauge waits out the hover delay, unless a card is shown already: then the
// card follows at once. No gauge closes the card.
void hover_at(DockState& s, LPARAM lparam) {
    std::string_view key;
    if (s.panel_open && s.placement.panel_valid && s.frame_cache) {
        const std::vector<Gauge>& gauges = s.frame_cache->gauges;
        const Grid grid{s.placement.rows, s.placement.cols, s.row_pitch};
        if (const auto i = gauge_at(s.settings.flow, s.scale, grid, s.placement.panel,
                                    gauges.size(), static_cast<float>(GET_X_LPARAM(lparam)),
                                    static_cast<float>(GET_Y_LPARAM(lparam)))) {
            key = gauges[*i].key;
        }
    }
    if (key == s.card.hovered) return;
    if (key.empty()) return close_card(s);
    s.card.hovered.assign(key);
    TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, s.hwnd, 0};
    TrackMouseEvent(&leave);
    if (s.card.shown) {
        paint_card(s);
    } else {
        SetTimer(s.hwnd, TIMER_CARD, card_hover_ms, nullptr);
    }
}

}  // namespace

void on_mouse_move(DockState& s, LPARAM lparam) {
    s.last_interaction_ms = GetTickCount64();
    if (s.press.kind == HitKind::nothing) return hover_at(s, lparam);
    const auto cursor = cursor_position();
    if (!cursor) return;
    const std::int32_t dx = cursor->first - s.press.cursor_x;
    const std::int32_t dy = cursor->second - s.press.cursor_y;
    if (!s.press.dragging) {
        if (!starts_drag(s.press, dx, dy, s.scale)) return;
        s.press.dragging = true;
        close_card(s);
    }
    // The saved position follows the drag (it is written to the file at the release), so that a
    // paint during the drag places the window where the user has it.
    store_position(s.settings, {true, s.press.origin_x + dx, s.press.origin_y + dy});
    Rect& window = s.placement.window;
    const std::int32_t left = s.settings.x - s.placement.handle.left;
    const std::int32_t top = s.settings.y - s.placement.handle.top;
    window = {left, top, left + (window.right - window.left), top + (window.bottom - window.top)};
    SetWindowPos(s.hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void on_button_down(DockState& s, LPARAM lparam) {
    const Hit hit = hit_at(s, lparam);
    if (hit.kind != HitKind::none) {
        const auto cursor = cursor_position().value_or(std::pair{0, 0});
        SetCapture(s.hwnd);
        s.press = {hit.kind,
                   hit.index,
                   cursor.first,
                   cursor.second,
                   s.placement.window.left + s.placement.handle.left,
                   s.placement.window.top + s.placement.handle.top,
                   false};
    }
    s.last_interaction_ms = GetTickCount64();
}

void on_button_up(DockState& s, LPARAM lparam) {
    const Press was = s.press;
    s.press.kind = HitKind::nothing;
    ReleaseCapture();
    switch (release_action(was, hit_at(s, lparam), s.busy)) {
        case ReleaseAction::nothing:
            break;
        case ReleaseAction::end_drag:
            end_drag(s);
            break;
        case ReleaseAction::toggle_panel:
            set_panel_open(s, !s.panel_open);
            break;
        case ReleaseAction::context_menu:
            PostMessageW(s.hwnd, MSG_SHOW_MENU, 0, 0);
            break;
        case ReleaseAction::bluetooth_menu:
            PostMessageW(s.hwnd, MSG_BLUETOOTH_MENU, 0, 0);
            break;
        case ReleaseAction::wifi_menu:
            PostMessageW(s.hwnd, MSG_WIFI_MENU, 0, 0);
            break;
    }
}

void on_mouse_leave(DockState& s) {
    close_card(s);
}

void press_element(DockState& s, std::size_t index) {
    const std::span<const Element> tree = published_tree();
    if (index >= tree.size()) return;
    s.last_interaction_ms = GetTickCount64();
    const Element& e = tree[index];
    if (e.kind == ElementKind::handle) return set_panel_open(s, !s.panel_open);
    if (e.kind != ElementKind::button) return;
    // As a click on the button: the quick buttons wait while a job runs.
    switch (e.button) {
        case DockButton::menu:
            PostMessageW(s.hwnd, MSG_SHOW_MENU, 0, 0);
            break;
        case DockButton::bluetooth:
            if (!s.busy) PostMessageW(s.hwnd, MSG_BLUETOOTH_MENU, 0, 0);
            break;
        case DockButton::wifi:
            if (!s.busy) PostMessageW(s.hwnd, MSG_WIFI_MENU, 0, 0);
            break;
    }
}

bool on_key_down(DockState& s, WPARAM key) {
    // While one of the dock's menus, its prompt or a message box is open the keys are theirs: a
    // key that reaches the dock then is one the loop dispatched past them.
    if (modal_loop_runs()) return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const KeyAction action = key_action(static_cast<std::uint32_t>(key), shift, s.panel_open);
    if (action == KeyAction::none) return false;
    s.last_interaction_ms = GetTickCount64();
    switch (action) {
        case KeyAction::none:
            break;
        case KeyAction::next:
        case KeyAction::previous:
            // The first key shows the ring where the focus is, and moves it only after that.
            if (!s.focus_visible && s.focus) {
                s.focus_visible = true;
            } else {
                if (!s.focus) publish_shown(s, true);
                s.focus = move_focus(published_tree(), s.focus, action == KeyAction::next);
                s.focus_visible = s.focus.has_value();
            }
            paint(s, true);
            break;
        case KeyAction::press:
            s.focus_visible = s.focus.has_value();
            if (s.focus) {
                paint(s, true);
                press_element(s, *s.focus);
            }
            break;
        case KeyAction::context_menu:
            PostMessageW(s.hwnd, MSG_SHOW_MENU, 0, 0);
            break;
        case KeyAction::close: {
            HWND back = s.focus_return;
            s.focus_return = nullptr;
            s.focus.reset();
            s.focus_visible = false;
            if (s.settings.pinned) {
                paint(s, true);
            } else {
                set_panel_open(s, false);
            }
            if (back && IsWindow(back)) SetForegroundWindow(back);
            break;
        }
    }
    return true;
}

void summon_with_focus(DockState& s, bool ring) {
    HWND before = GetForegroundWindow();
    if (before && !dock_owns(s.hwnd, before)) s.focus_return = before;
    summon(s);
    if (!s.panel_open) return;
    if (!s.focus) {
        publish_shown(s, true);
        s.focus = first_focus(published_tree());
    }
    s.focus_visible = ring && s.focus.has_value();
    paint(s, true);
}

void on_capture_lost(DockState& s) {
    const Press was = s.press;
    s.press.kind = HitKind::nothing;
    if (was.kind != HitKind::nothing && was.dragging) end_drag(s);
}

}  // namespace brim
