// The dock window: its class, its procedure, and the dock made around it, installed in its slot
// and ended.
#pragma once

#include <windows.h>

#include <memory>

#include "core/settings.hpp"
#include "dock/dock_state.hpp"

namespace brim {

LRESULT CALLBACK dock_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Registers the window class "Brimlight"; the result is not needed (a failure shows as a failed
// window creation).
void register_dock_class(HINSTANCE instance);

// Start-up's window and state: creates the dock window for the settings (topmost and position
// from them), builds the state around it with its paint resources and readers, keeps the handle
// on a monitor, takes the first readings and paints. Nothing when the window cannot be created.
// The class must be registered.
std::unique_ptr<DockState> create_dock(HINSTANCE instance, Settings settings);

// Puts the state in its slot, where the window procedure finds it from now on.
void install_dock(std::unique_ptr<DockState> state);

// The end, with the state taken out of its slot: saves the settings, releases the readers and
// empties the mailboxes.
void destroy_dock(std::unique_ptr<DockState> state);

}  // namespace brim
