// The state's view: the frame painted from its snapshot (placed, composed and drawn only when its
// signature changed), the accessible tree published for it, and the history card.
#pragma once

#include <cstdint>
#include <span>

#include "core/gauges.hpp"
#include "core/levels.hpp"
#include "core/scene.hpp"
#include "dock/dock_state.hpp"

namespace brim {

// Shows the card of the gauge under the pointer (or the held one) beside the panel, drawn from the
// history now; hides it when that gauge is not on the panel or the panel is closed.
void paint_card(DockState& state);
// Hides the card and forgets the hovered gauge and its delay (leave, panel closed, drag, menu).
void close_card(DockState& state);

// Builds the frame signature and, when it differs from the last one (or force is set), places
// the window and composes a new frame.
void paint(DockState& state, bool force);

// Reads whether high contrast is on and its colours, and draws the dock and its card again in them
// (or in the dock's own colours again).
void follow_contrast(DockState& state);

// Publishes the accessible tree of the last frame again, for what changed without a new frame
// (the card shown or hidden), when a screen reader or the keyboard uses it; `always` builds it in
// any case (the keyboard is about to take a focus in it).
void publish_shown(DockState& state, bool always = false);

// The scene of the state's current placement and grid with these gauges and this worst level:
// what paint composes once it has placed the window.
Scene describe_frame(const DockState& state, std::span<const Gauge> gauges, Level worst);

}  // namespace brim
