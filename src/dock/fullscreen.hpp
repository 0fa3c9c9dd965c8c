// Out of the way of full-screen programs: the dock hidden while the foreground window is a
// full-screen program over its monitor (core/fullscreen.hpp's rule over what the system says of
// that window), the summon that shows it over one anyway, and the system's window events that
// ask for the check again.
#pragma once

#include <windows.h>

#include "dock/dock_state.hpp"

namespace brim {

// Whether the window is the dock's or one of its own: one it owns (the password prompt, a result's
// message box, a pairing dialog), at any depth, or a menu of the dock's thread.
bool dock_owns(HWND dock, HWND window);

// Hides the dock while the foreground window is a full-screen program over its monitor (when the
// settings ask for it and no summon showed it over one with the panel still open), and shows it
// again after.
void check_fullscreen(DockState& state);

// A summon shows the dock hidden over a full-screen program: it stays shown over that program
// until the exemption's rule ends it.
void exempt_summon(DockState& state);
// The panel closed: a summon's exemption ends, and the check is made again.
void end_summon_exemption(DockState& state);

// MSG_FULLSCREEN_CHECK: the check made, or kept for when the state is given back, when that asks
// again.
void take_fullscreen_check(HWND dock);
void ask_again_for_fullscreen_check(HWND dock);

// While it lives, the system tells the dock's thread when the foreground changes and when the
// foreground program's windows move, show, hide or end; each posts MSG_FULLSCREEN_CHECK (one at
// a time) to the dock.
class FullscreenWatch {
public:
    explicit FullscreenWatch(HWND dock);
    ~FullscreenWatch();
    FullscreenWatch(const FullscreenWatch&) = delete;
    FullscreenWatch& operator=(const FullscreenWatch&) = delete;
};

}  // namespace brim
