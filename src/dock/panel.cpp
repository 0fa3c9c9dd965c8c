// Placement and panel visibility, glued to the state: the core's placement rules (through
// place.hpp) applied to the window, the readers told when the panel opens or closes, and the
// settings saved when the handle moves. Hiding over a full-screen program is fullscreen.cpp's.
#include "dock/panel.hpp"

#include <cmath>
#include <cstdint>

#include "core/interaction.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/refresh.hpp"
#include "dock/fullscreen.hpp"
#include "dock/paint.hpp"
#include "dock/place.hpp"
#include "dock/refresh.hpp"
#include "dock/settings_file.hpp"
#include "dock/view.hpp"
#include "win/win32.hpp"

namespace brim {

void set_refresh_timer(HWND hwnd, bool panel_open) {
    SetCoalescableTimer(hwnd, TIMER_REFRESH, refresh_period_ms(panel_open), nullptr,
                        refresh_tolerance_ms);
}

void trim_working_set() {
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

void set_panel_open(DockState& s, bool open) {
    if (s.panel_open == open) return;
    s.panel_open = open;
    const std::uint64_t now = GetTickCount64();
    if (open) {
        s.last_interaction_ms = now;
        panel_shown(s.metrics, s.settings, now, *s.readers);
        paint(s, true);
        refresh(s, now, true);
    } else {
        close_card(s);
        panel_hidden(s.metrics, *s.readers);
    }
    set_refresh_timer(s.hwnd, open);
    paint(s, true);
    const LONG_PTR ex_style = GetWindowLongPtrW(s.hwnd, GWL_EXSTYLE);
    if (open) {
        // The open dock is activatable, so that it learns when another window takes over.
        SetWindowLongPtrW(s.hwnd, GWL_EXSTYLE, ex_style & ~static_cast<LONG_PTR>(WS_EX_NOACTIVATE));
        SetForegroundWindow(s.hwnd);
        if (s.card.held) paint_card(s);
    } else {
        SetWindowLongPtrW(s.hwnd, GWL_EXSTYLE, ex_style | WS_EX_NOACTIVATE);
        trim_working_set();
        end_summon_exemption(s);
    }
}

void summon(DockState& s) {
    if (summon_position(s.settings, s.scale)) save_settings(s.settings);
    exempt_summon(s);
    ShowWindow(s.hwnd, SW_SHOWNOACTIVATE);
    SetWindowPos(s.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    // A window shown again may have let its image go: its next frame is handed over whole.
    s.surface.forget();
    if (s.panel_open) {
        paint(s, true);
        SetForegroundWindow(s.hwnd);
    } else {
        set_panel_open(s, true);
    }
}

void relayout(DockState& s) {
    const float new_scale = scale_for_dpi(GetDpiForWindow(s.hwnd));
    if (std::fabs(new_scale - s.scale) > 1.1920929e-7f) {
        s.scale = new_scale;
        // The old set goes first, so that only one set of fonts exists at a time.
        s.paint = PaintResources{};
        s.paint = create_paint_resources(new_scale);
        s.surface.release();
    }
    clamp_position(s.settings, s.scale);
    paint(s, true);
}

void set_flow(DockState& s, Flow flow) {
    s.last_interaction_ms = GetTickCount64();
    set_flow(s.settings, flow, s.scale);
    save_settings(s.settings);
    paint(s, true);
}

}  // namespace brim
