// The dock's context menu (right-click on the dock, or on the tray icon) and its commands: the
// gauges to show, the flow, pinned, topmost, starting with Windows, notifications of critical
// gauges, the quick menus and exit.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/context_menu.hpp"

namespace brim {

// Shows the menu at the cursor and runs the command chosen. The state is read for the menu and
// given back before the menu's modal loop runs.
void show_context_menu(HWND hwnd);

// Runs a context-menu command as if it had been chosen from a menu showing these gauge entries.
// A command that needs the state and finds it in use is dropped.
void run_menu_command(HWND hwnd, std::uint32_t id, const std::vector<GaugeEntry>& entries);

}  // namespace brim
