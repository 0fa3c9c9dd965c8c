// The dock window: its class, the procedure as one table of messages, and the dock's making and
// end. A row names the handler of its message; a message that needs the state finds it in its
// slot or takes the row's fallback. Every decision is a core call; the handlers apply it.
#include "dock/window.hpp"

#include <shellapi.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/interaction.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/names.hpp"
#include "core/refresh.hpp"
#include "core/snapshot.hpp"
#include "dock/access.hpp"
#include "dock/contrast.hpp"
#include "dock/context_menu.hpp"
#include "dock/drives.hpp"
#include "dock/fullscreen.hpp"
#include "dock/input.hpp"
#include "dock/mailbox.hpp"
#include "dock/nested_loop.hpp"
#include "dock/metrics.hpp"
#include "dock/menu_items.hpp"
#include "dock/paint.hpp"
#include "dock/panel.hpp"
#include "dock/place.hpp"
#include "dock/quick_jobs.hpp"
#include "dock/quick_menu.hpp"
#include "dock/refresh.hpp"
#include "dock/settings_file.hpp"
#include "dock/tray.hpp"
#include "dock/view.hpp"
#include "dock/wifi_calls.hpp"
#include "win/win32.hpp"

namespace brim {

void register_dock_class(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = dock_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    const std::wstring class_name = wide(window_class_name);
    wc.lpszClassName = class_name.c_str();
    RegisterClassExW(&wc);
}

namespace {

// A session's end or a resume that came while the state was held (a sent message reaching a
// handler that holds it): its work is done as soon as the state is given back.
struct HeldWork {
    bool end_session = false;
    bool resume = false;
};

HeldWork& held_work() {
    thread_local HeldWork work;
    return work;
}

// The session ends: Windows may end the process as soon as WM_ENDSESSION returns, so the settings
// are saved and the window is destroyed at once, as on a close (its WM_DESTROY removes the tray
// icon and ends the message loop).
void end_session(DockState& s) {
    save_settings(s.settings);
    DestroyWindow(s.hwnd);
}

// Back from sleep: the samplers start afresh and the refresh timer runs again.
void resume(DockState& s) {
    reset_samplers(s.metrics, *s.readers);
    set_refresh_timer(s.hwnd, s.panel_open);
}

void do_held_work() {
    HeldWork& work = held_work();
    if (!work.end_session && !work.resume) return;
    SlotUse<DockState> use(state_slot());
    if (!use) return;
    if (std::exchange(work.resume, false)) resume(*use);
    if (std::exchange(work.end_session, false)) end_session(*use);
}

// What waits for the end of a nested loop (nested_loop.hpp): the work a session's end or a
// resume left while the state was held, the records left in the mailboxes, and a full-screen
// check that found the state held, all asked for again once the loop has ended.
void ask_for_waiting_records(HWND hwnd) {
    do_held_work();
    if (!worker_results().empty()) PostMessageW(hwnd, MSG_WORKER_RESULT, 0, 0);
    if (!drive_reports().empty()) PostMessageW(hwnd, MSG_DRIVE_REPORT, 0, 0);
    ask_again_for_fullscreen_check(hwnd);
}

// ---- The message table ----

// One message as the procedure received it, and the value the procedure returns when the handler
// takes the message (the row's, unless the handler sets another).
struct Call {
    HWND hwnd;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result;
};

// A row's handler takes the message (true) or passes it on to DefWindowProcW (false). A row that
// needs the state has its handler called with the state, held for the handler's whole run.
using Handler = bool (*)(Call&);
using StateHandler = bool (*)(DockState&, Call&);

// What a message that needs the state does while the state is in use or absent.
enum class Fallback {
    pass_on,        // to DefWindowProcW
    relayout_later  // post MSG_RELAYOUT and return 0
};

struct Route {
    UINT message;
    Handler handle;             // a row that needs no state, or null
    StateHandler handle_state;  // a row that needs it, or null
    LRESULT result;             // returned when handled
    Fallback fallback;          // rows that need the state
};

constexpr Route row(UINT message, Handler handle, LRESULT result = 0) {
    return {message, handle, nullptr, result, Fallback::pass_on};
}

constexpr Route row(UINT message, StateHandler handle, LRESULT result = 0,
                    Fallback fallback = Fallback::pass_on) {
    return {message, nullptr, handle, result, fallback};
}

// Rows for handlers that need nothing of the message but its window (with the values given), the
// state, or the state and the point in lParam: they always take the message.
template <auto handler, auto... values>
bool takes_window(Call& c) {
    handler(c.hwnd, values...);
    return true;
}

template <auto handler>
bool takes_state(DockState& s, Call&) {
    handler(s);
    return true;
}

template <auto handler>
bool takes_point(DockState& s, Call& c) {
    handler(s, c.lparam);
    return true;
}

// The dock ends (Exit, a close, the session's end): a Wi-Fi attempt still running leaves no
// profile behind.
bool on_destroy(Call& c) {
    forget_unfinished_profiles();
    tray_icon(c.hwnd, false);
    forget_access();
    PostQuitMessage(0);
    return true;
}

bool on_activate(Call& c) {
    if (LOWORD(c.wparam) == WA_INACTIVE) PostMessageW(c.hwnd, MSG_DEACTIVATED, 0, 0);
    return false;  // the default activation still happens
}

bool on_mouse_activate(Call& c) {
    c.result =
        (GetWindowLongPtrW(c.hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE) ? MA_NOACTIVATE : MA_ACTIVATE;
    return true;
}

// The icon speaks the shell's fourth version: the event is the low word of lParam (the whole of it
// before the version is set). A click's release summons as it always did; the NIN_SELECT that
// follows it is that same click. A selection with the keyboard (Enter or Space on the icon) is
// NIN_KEYSELECT: the panel opens with its focus ring.
bool on_tray(Call& c) {
    const UINT event = LOWORD(c.lparam);
    if (event == WM_LBUTTONUP) {
        if (SlotUse<DockState> use{state_slot()}) summon(*use);
    } else if (event == NIN_KEYSELECT) {
        if (SlotUse<DockState> use{state_slot()}) summon_with_focus(*use, true);
    } else if (event == WM_RBUTTONUP) {
        show_context_menu(c.hwnd);
    }
    return true;
}

// The first ask for the client object builds the tree of the frame on screen; every frame after it
// keeps it up to date.
bool on_get_object(Call& c) {
    if (!access_wanted() && static_cast<LONG>(c.lparam) == static_cast<LONG>(OBJID_CLIENT)) {
        if (SlotUse<DockState> use{state_slot()}) publish_shown(*use, true);
    }
    const std::optional<LRESULT> answer = answer_get_object(c.hwnd, c.wparam, c.lparam);
    if (!answer) return false;
    c.result = *answer;
    return true;
}

bool on_key(DockState& s, Call& c) {
    return on_key_down(s, c.wparam);
}

// Only Shift+F10 of the system keys: Alt and its combinations stay the system's.
bool on_system_key(DockState& s, Call& c) {
    return c.wparam == VK_F10 && on_key_down(s, c.wparam);
}

bool on_press_element(DockState& s, Call& c) {
    press_element(s, static_cast<std::size_t>(c.wparam));
    return true;
}

template <bool ring>
bool summons_with_focus(DockState& s, Call&) {
    summon_with_focus(s, ring);
    return true;
}

bool on_measure_item(Call& c) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(c.lparam);
    if (!mi || mi->CtlType != ODT_MENU) return false;
    const SIZE size = measure_menu_item(c.hwnd, quick_menu_item(mi->itemData));
    mi->itemWidth = static_cast<UINT>(size.cx);
    mi->itemHeight = static_cast<UINT>(size.cy);
    return true;
}

bool on_draw_item(Call& c) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(c.lparam);
    if (!di || di->CtlType != ODT_MENU) return false;
    draw_menu_item(c.hwnd, quick_menu_item(di->itemData), di->itemState, di->hDC, di->rcItem);
    return true;
}

// A new work area lays the dock out again; high contrast turned on or off, or another theme,
// draws it in the new colours.
bool on_setting_change(DockState& s, Call& c) {
    if (c.wparam == SPI_SETHIGHCONTRAST) {
        follow_contrast(s);
        return true;
    }
    if (c.wparam != SPI_SETWORKAREA) return false;
    relayout(s);
    return true;
}

bool on_theme_change(DockState& s, Call&) {
    follow_contrast(s);
    return false;  // the default passes it on
}

// The refresh timer: readings due, a full-screen program looked for (Wine tells the dock of no
// other program's foreground change), the end of a flash, and the idle panel closed unless the
// cursor rests on it.
bool on_timer(DockState& s, Call& c) {
    if (c.wparam == TIMER_CARD) {
        KillTimer(s.hwnd, TIMER_CARD);
        paint_card(s);
        return true;
    }
    if (c.wparam != TIMER_REFRESH) return false;
    const std::uint64_t now = GetTickCount64();
    refresh(s, now, false);
    check_fullscreen(s);
    if (s.flash && now >= s.flash_until_ms) {
        s.flash = false;
        paint(s, true);
    }
    if (s.busy) s.last_interaction_ms = now;
    const bool pressed = s.press.kind != HitKind::nothing;
    auto idle = [&](auto cursor) {
        return idle_check(s.panel_open, s.settings.pinned, pressed, now, s.last_interaction_ms,
                          s.placement.window, cursor);
    };
    if (idle(std::nullopt) == IdleVerdict::close) {
        if (idle(cursor_position()) == IdleVerdict::touch) {
            s.last_interaction_ms = now;
        } else {
            set_panel_open(s, false);
            return true;
        }
    }
    paint(s, false);
    if (s.card.shown) paint_card(s);
    return true;
}

bool on_capture_changed(DockState& s, Call& c) {
    if (reinterpret_cast<HWND>(c.lparam) == c.hwnd) return true;  // still ours
    on_capture_lost(s);
    return true;
}

bool on_cancel_mode(DockState& s, Call&) {
    on_capture_lost(s);
    return false;  // the default releases the capture
}

bool on_power(Call& c) {
    if (c.wparam == PBT_APMSUSPEND) {
        held_work().resume = false;
        KillTimer(c.hwnd, TIMER_REFRESH);
    } else if (c.wparam == PBT_APMRESUMEAUTOMATIC) {
        if (SlotUse<DockState> use{state_slot()}) {
            resume(*use);
        } else {
            held_work().resume = true;
        }
    }
    return true;
}

// The session ends (wParam TRUE), now or, when the state is held, as soon as it is given back. A
// session end that was called off (FALSE) changes nothing.
bool on_end_session(Call& c) {
    if (!c.wparam) {
        held_work().end_session = false;
        return true;
    }
    if (SlotUse<DockState> use{state_slot()}) {
        end_session(*use);
    } else {
        held_work().end_session = true;
    }
    return true;
}

// The panel stays open when the foreground went to a window of the dock's own: its prompt's
// taking the foreground is no sign that the user turned elsewhere.
bool on_deactivated(DockState& s, Call&) {
    if (closes_on_deactivation(s.panel_open, s.settings.pinned, s.busy,
                               s.press.kind != HitKind::nothing,
                               dock_owns(s.hwnd, GetForegroundWindow())))
        set_panel_open(s, false);
    return true;
}

// MSG_DRIVE_REPORT: the newest report, if the mailbox holds one. A report whose message finds the
// state held waits in the mailbox and is asked for again when the state is given back.
bool on_drive_report(DockState& s, Call&) {
    if (std::unique_ptr<DriveReport> report = drive_reports().take()) {
        take_drive_report(s.metrics, *report, GetTickCount64());
        paint(s, false);
    }
    return true;
}

// WM_DEVICECHANGE: a volume arriving or gone is handed to the drive worker; the default answers.
bool on_device_change(Call& c) {
    take_device_broadcast(c.wparam, c.lparam);
    return false;
}

const auto& routes() {
    using enum Fallback;
    thread_local const std::array table{
        row(WM_DESTROY, on_destroy),
        row(WM_ACTIVATE, on_activate),
        row(WM_MOUSEACTIVATE, on_mouse_activate),
        row(MSG_TRAY, on_tray),
        row(taskbar_created_message(), takes_window<tray_icon, true>),
        row(WM_RBUTTONUP, takes_window<show_context_menu>),
        row(MSG_SHOW_MENU, takes_window<show_context_menu>),
        row(MSG_BLUETOOTH_MENU, takes_window<show_quick_menu, DockButton::bluetooth>),
        row(MSG_WIFI_MENU, takes_window<show_quick_menu, DockButton::wifi>),
        row(MSG_WORKER_RESULT, takes_window<take_worker_results>),
        row(WM_MEASUREITEM, on_measure_item, 1),
        row(WM_DRAWITEM, on_draw_item, 1),
        row(WM_SETTINGCHANGE, on_setting_change),
        row(WM_THEMECHANGED, on_theme_change),
        row(WM_SYSCOLORCHANGE, on_theme_change),
        row(WM_DISPLAYCHANGE, takes_state<relayout>),
        row(WM_DPICHANGED, takes_state<relayout>, 0, relayout_later),
        row(MSG_RELAYOUT, takes_state<relayout>),
        row(WM_TIMER, on_timer),
        row(WM_MOUSEMOVE, takes_point<on_mouse_move>),
        row(WM_MOUSELEAVE, takes_state<on_mouse_leave>),
        row(WM_LBUTTONDOWN, takes_point<on_button_down>),
        row(WM_LBUTTONUP, takes_point<on_button_up>),
        row(WM_CAPTURECHANGED, on_capture_changed),
        row(WM_CANCELMODE, on_cancel_mode),
        row(WM_POWERBROADCAST, on_power, TRUE),
        row(WM_DEVICECHANGE, on_device_change),
        row(WM_ENDSESSION, on_end_session),
        row(MSG_DEACTIVATED, on_deactivated),
        row(MSG_DRIVE_REPORT, on_drive_report),
        row(MSG_SUMMON, summons_with_focus<false>),
        row(MSG_PRESS_ELEMENT, on_press_element),
        row(WM_KEYDOWN, on_key),
        row(WM_SYSKEYDOWN, on_system_key),
        row(WM_GETOBJECT, on_get_object),
        row(MSG_FULLSCREEN_CHECK, takes_window<take_fullscreen_check>),
    };
    return table;
}

const Route* route_of(UINT message) {
    for (const Route& r : routes()) {
        if (r.message == message) return &r;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<DockState> create_dock(HINSTANCE instance, Settings settings) {
    DWORD ex_style = WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE;
    if (settings.topmost) ex_style |= WS_EX_TOPMOST;
    const HandlePosition at = saved_position(settings);
    HWND hwnd =
        CreateWindowExW(ex_style, wide(window_class_name).c_str(), wide(window_title).c_str(),
                        WS_POPUP, at.x, at.y, 1, 1, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return nullptr;

    auto state = std::make_unique<DockState>();
    state->scale = scale_for_dpi(GetDpiForWindow(hwnd));
    state->paint = create_paint_resources(state->scale);
    state->high_contrast = high_contrast_colours();
    open_metric_readers(state->metrics);
    state->settings = std::move(settings);
    state->hwnd = hwnd;

    clamp_position(state->settings, state->scale);
    prime_cpu_load(state->metrics);
    refresh(*state, GetTickCount64(), true);
    paint(*state, true);
    return state;
}

void install_dock(std::unique_ptr<DockState> state) {
    Slot<DockState>& slot = state_slot();
    HWND hwnd = state ? state->hwnd : nullptr;
    // A holder that gives back a state which refused a use ends a nested loop as the last modal
    // scope does: the one guard asks for what waited.
    slot.freed = [hwnd] { nested_loop_ended(hwnd); };
    set_waiting_work(ask_for_waiting_records);
    put_in(slot, std::move(state));
}

void destroy_dock(std::unique_ptr<DockState> state) {
    state_slot().freed = nullptr;
    set_waiting_work(nullptr);
    held_work() = HeldWork{};  // this dock's, not the next one's
    // Records that never reached this dock must not reach the next one.
    worker_results().clear();
    drive_reports().clear();
    if (!state) return;
    save_settings(state->settings);
    close_metric_readers(state->metrics);
}

LRESULT CALLBACK dock_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const Route* route = route_of(message);
    if (!route) return DefWindowProcW(hwnd, message, wparam, lparam);
    Call call{hwnd, wparam, lparam, route->result};
    if (route->handle) {
        if (route->handle(call)) return call.result;
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    SlotUse<DockState> use(state_slot());
    if (!use) {
        // In use (a modal loop inside a handler) or no state yet or any more.
        if (route->fallback == Fallback::relayout_later) {
            PostMessageW(hwnd, MSG_RELAYOUT, 0, 0);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    if (route->handle_state(*use, call)) return call.result;
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace brim
