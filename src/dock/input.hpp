// The mouse and the keyboard on the dock: a press on the handle, a button or a gauge, the drag that
// moves the handle, the release that acts, a press ended by a lost capture; the keys that move the
// focus among the panel's elements, press them, open the menu and close the panel.
#pragma once

#include <windows.h>

#include <cstddef>

#include "dock/dock_state.hpp"

namespace brim {

// WM_LBUTTONDOWN and WM_LBUTTONUP at the point in lparam (window pixels, as the message has it).
void on_button_down(DockState& state, LPARAM lparam);
void on_button_up(DockState& state, LPARAM lparam);

// WM_MOUSEMOVE at the point in lparam: an interaction, while pressed the drag (once it passed its
// threshold, which closes the history card), else the gauge the pointer rests on for the card.
void on_mouse_move(DockState& state, LPARAM lparam);
// WM_MOUSELEAVE: the pointer left the dock, and the card closes.
void on_mouse_leave(DockState& state);

// The mouse capture went elsewhere (a cancel, a message box, Alt+Tab, a prompt of the system):
// the press ends there, and a drag ends where the handle is. Without it a later move with no
// button held would still drag, and the panel would never close by itself.
void on_capture_lost(DockState& state);

// WM_KEYDOWN (and WM_SYSKEYDOWN of F10): what the key does on the open panel; false for a key it
// leaves to the default.
bool on_key_down(DockState& state, WPARAM key);
// Presses the element at this place of the accessible tree as a click or Enter does: the handle
// opens or closes the panel, a button opens its menu (a quick one only while no job runs).
void press_element(DockState& state, std::size_t index);
// Summons the dock and gives its panel the focus, on its first element unless it had one; the
// ring shows at once when the keyboard summoned it (the tray icon selected with a key), else with
// the first key. The window that had the foreground gets it back on Escape.
void summon_with_focus(DockState& state, bool ring);

}  // namespace brim
