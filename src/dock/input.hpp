// The mouse on the dock: a press on the handle, a button or a gauge, the drag that moves the
// handle, the release that acts, and a press ended by a lost capture.
#pragma once

#include <windows.h>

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

}  // namespace brim
