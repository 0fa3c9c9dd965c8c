// The dock's state record and its slot on the user-interface thread: what the window's glue files
// hold while they handle a message. Readers, painting and placement never see it; they take and
// return core records, and the glue copies them in and out.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/access.hpp"
#include "core/alerts.hpp"
#include "core/button.hpp"
#include "core/contrast.hpp"
#include "core/interaction.hpp"
#include "core/frame.hpp"
#include "core/history.hpp"
#include "core/layout.hpp"
#include "core/scene.hpp"
#include "core/settings.hpp"
#include "core/slot.hpp"
#include "core/snapshot.hpp"
#include "dock/card.hpp"
#include "dock/metrics.hpp"
#include "dock/paint.hpp"

namespace brim {

struct DockState {
    MetricsSnapshot metrics;
    // What the refresh reads with: the system's readers, unless a test put others in their place.
    const MetricReaders* readers = &system_readers();
    // The gauges' critical episodes, stepped after each refresh.
    Alerts alerts;
    // The quick jobs that run (see BusyJobs): busy while any runs, drawn on busy_button, the newest
    // one's; and which of the two quick buttons' jobs run.
    bool busy = false;
    DockButton busy_button = DockButton::menu;
    bool wifi_busy = false;
    bool bluetooth_busy = false;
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
    // Ten minutes of readings behind every gauge (one block, made once), and the card that shows a
    // gauge's share of them while the pointer rests on it.
    std::unique_ptr<History> history = std::make_unique<History>();
    HistoryCard card;
    std::uint64_t last_interaction_ms = 0;
    float scale = 1.0f;
    bool panel_open = false;
    // Hidden while a full-screen program covers the dock's monitor; a summon shows it over one
    // until the panel it opened closes, or another window comes to the front. The program it hid
    // over last is the one a summon is over.
    bool hidden_over_fullscreen = false;
    bool summoned_over_fullscreen = false;
    // The keyboard's focus: a place in the accessible tree (never the handle), none until a key or
    // a summon set it; the ring shows only once the keyboard is used. The window that had the
    // foreground before a summon, which Escape gives it back to.
    std::optional<std::size_t> focus;
    bool focus_visible = false;
    HWND focus_return = nullptr;
    // What a paint builds the accessible tree in, and the gauges the closed handle's description
    // counts (kept so that a steady repaint allocates little).
    std::vector<Element> access_next;
    std::vector<Gauge> access_gauges;
    // The high-contrast theme's colours while the mode is on (read at start-up and whenever the
    // system says its settings, theme or colours changed).
    std::optional<SystemColours> high_contrast;
    HWND fullscreen_program = nullptr;
};

// The user-interface thread's state slot.
Slot<DockState>& state_slot();

}  // namespace brim
