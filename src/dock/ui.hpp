// The dock's state record, its slot on the user-interface thread, and the dock window itself:
// the only code that holds the whole state. Readers, painting and placement take and return core
// records; this file glues them to the state and to the window's messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/button.hpp"
#include "core/dock.hpp"
#include "core/frame.hpp"
#include "core/layout.hpp"
#include "core/scene.hpp"
#include "core/settings.hpp"
#include "core/slot.hpp"
#include "core/snapshot.hpp"
#include "dock/metrics.hpp"
#include "dock/paint.hpp"

namespace brim {

struct DockState {
    MetricsSnapshot metrics;
    // What the refresh reads with: the system's readers, unless a test put others in their place.
    const MetricReaders* readers = &system_readers();
    bool busy = false;
    DockButton busy_button = DockButton::menu;
    bool flash = false;
    DockButton flash_button = DockButton::menu;
    std::uint32_t flash_color = 0;  // 0xRRGGBB
    std::uint64_t flash_until_ms = 0;
    Press press;
    Settings settings;
    // The last drawn frame: the window in screen pixels, the handle and the panel in window
    // pixels (the panel empty while closed), and the grid the gauges took.
    Placement placement;
    float row_pitch = 0.0f;
    std::optional<FrameCache> frame_cache;
    // What a paint builds each time, kept so that a steady repaint allocates nothing: the next
    // frame's signature (swapped with the cache when it is drawn), its scene and the monitors.
    FrameCache next_frame;
    Scene scene;
    std::vector<Monitor> monitors;
    HWND hwnd = nullptr;
    PaintResources paint;
    FrameSurface surface;  // the last frame's section, reused while the window's size stays
    std::uint64_t last_interaction_ms = 0;
    float scale = 1.0f;
    bool panel_open = false;
};

// The user-interface thread's state slot.
Slot<DockState>& state_slot();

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

// The refresh timer with the period for the panel's state (2 s open, 5 s closed).
void set_refresh_timer(HWND hwnd, bool panel_open);
// Gives the process's working set back to the system, as the closed dock needs little.
void trim_working_set();

// Reads what is due at now into the state's snapshot (everything slow when force is set); a
// changed connection flag drops the last frame, so the next paint draws.
void refresh(DockState& state, std::uint64_t now, bool force);

// Builds the frame signature and, when it differs from the last one (or force is set), places
// the window and composes a new frame.
void paint(DockState& state, bool force);

// The scene of the state's current placement and grid with these gauges and this worst level:
// what paint composes once it has placed the window.
Scene describe_frame(const DockState& state, std::span<const Gauge> gauges, Level worst);

// Placement and panel visibility.
void summon(DockState& state);
void set_panel_open(DockState& state, bool open);
void relayout(DockState& state);
void set_flow(DockState& state, Flow flow);

// The context menu at the cursor, and the command chosen from it.
void show_context_menu(HWND hwnd);
// Runs a context-menu command as if it had been chosen from a menu showing these gauge entries.
void run_menu_command(HWND hwnd, std::uint32_t id, const std::vector<GaugeEntry>& entries);

}  // namespace brim
