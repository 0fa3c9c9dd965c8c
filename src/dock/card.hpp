// The history card's window: a layered, topmost tool window owned by the dock that shows one
// gauge's last ten minutes beside the panel. It never takes activation, focus or the pointer's
// clicks, and has no taskbar button. What it shows and where is worked out by the core
// (core/history_card.hpp); this file makes the window, composes the card's frame and hides it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/contrast.hpp"
#include "core/geometry.hpp"
#include "core/history.hpp"
#include "core/history_card.hpp"
#include "core/scene.hpp"
#include "dock/paint.hpp"

namespace brim {

// The dock window's timer that ends the hover delay; the refresh timer is TIMER_REFRESH.
inline constexpr UINT_PTR TIMER_CARD = 2;

inline constexpr wchar_t card_class_name[] = L"BrimlightCard";

// The tools' switch that holds the first gauge's card open while the panel is open.
inline constexpr char show_card_switch[] = "--show-card";

struct HistoryCard {
    HistoryCard();
    ~HistoryCard();
    HistoryCard(const HistoryCard&) = delete;
    HistoryCard& operator=(const HistoryCard&) = delete;

    HWND hwnd = nullptr;  // made when the card is first shown, kept until the end
    bool shown = false;
    std::string hovered;  // the key of the gauge under the pointer; empty when there is none
    std::string key;      // the key of the gauge the card shows, while shown
    // The first gauge's card shows whenever the panel is open, as if the pointer rested on it: set
    // only by the tools' switch, for screenshots and the idle benchmark.
    bool held = false;
    Rect placed;  // where it was last shown, on the screen
    // The high-contrast theme the card is drawn in; none for the dock's own colours.
    const SystemColours* contrast = nullptr;
    // What a paint reuses: the gauge's points, the card's texts and lines, its scene and surface.
    std::vector<HistoryPoint> points;
    CardScratch scratch;
    Scene scene;
    FrameSurface surface;
};

// Composes the card for the input and shows it at `at` (screen pixels) without activating it; the
// window is made on first use, owned by `owner`. False when it could not be made or drawn.
bool show_card(HistoryCard& card, HWND owner, const CardInput& input, const Rect& at,
               const PaintResources& resources);

// Hides the card (nothing when it is hidden) and forgets what it showed.
void hide_card(HistoryCard& card);

}  // namespace brim
