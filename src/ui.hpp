// The dock's state record, its slot on the user-interface thread, and the dock window itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/dock.hpp"
#include "core/frame.hpp"
#include "core/geometry.hpp"
#include "core/settings.hpp"
#include "core/slot.hpp"
#include "core/snapshot.hpp"
#include "paint.hpp"

namespace brim {

struct DockState {
    MetricsSnapshot metrics;
    bool busy = false;
    DockButton busy_button = DockButton::menu;
    bool flash = false;
    DockButton flash_button = DockButton::menu;
    std::uint32_t flash_color = 0;  // 0xRRGGBB
    std::uint64_t flash_until_ms = 0;
    Press press;
    Settings settings;
    bool panel_valid = false;
    Rect panel_rect;   // window coordinates
    Rect window_rect;  // screen coordinates
    Rect handle_rect;  // window coordinates
    std::int32_t grid_rows = 0, grid_cols = 0;
    float row_pitch = 0.0f;
    std::optional<FrameCache> frame_cache;
    HWND hwnd = nullptr;
    PaintResources paint;
    std::uint64_t last_interaction_ms = 0;
    float scale = 1.0f;
    bool panel_open = false;
};

// The user-interface thread's state slot.
Slot<DockState>& state_slot();

LRESULT CALLBACK dock_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// The refresh timer with the period for the panel's state (2 s open, 5 s closed).
void set_refresh_timer(HWND hwnd, bool panel_open);
// Gives the process's working set back to the system, as the closed dock needs little.
void trim_working_set();

// Placement and panel visibility.
void summon(DockState& state);
void set_panel_open(DockState& state, bool open);
void relayout(DockState& state);
void set_flow(DockState& state, Flow flow);

// The context menu at the cursor, and the command chosen from it.
void show_context_menu(HWND hwnd);

// The per-user autostart value "Brimlight" under HKCU\...\Run.
bool autostart_enabled();
void set_autostart(bool enable);

// Start-up's window and state: creates the dock window for the settings (topmost and position
// from them), builds the state around it with its paint resources and readers, keeps the handle
// on a monitor, takes the first readings and paints. Nothing when the window cannot be created.
// The class must be registered.
std::unique_ptr<DockState> create_dock(HINSTANCE instance, Settings settings);

// The end: saves the settings and releases the readers and paint resources.
void destroy_dock(std::unique_ptr<DockState> state);

// Runs a context-menu command as if it had been chosen from a menu showing these gauge entries.
void run_menu_command(HWND hwnd, std::uint32_t id, const std::vector<GaugeEntry>& entries);

// Registers the window class "Brimlight"; the result is not needed (a failure shows as a failed
// window creation).
void register_dock_class(HINSTANCE instance);

// The notification-area icon: add at start-up and after Explorer restarts, remove at the end.
void tray_icon(HWND hwnd, bool add);

}  // namespace brim
