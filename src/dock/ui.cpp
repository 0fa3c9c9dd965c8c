// The dock window: its class and its procedure as one table of messages, the quick menus and the
// worker records taken from the mailboxes, and the mouse. Every decision is a core call; this file
// reads Windows' input and applies the results.
#include "dock/ui.hpp"

#include <windowsx.h>

#include <array>
#include <memory>

#include "dock/bluetooth.hpp"
#include "dock/context_menu.hpp"
#include "dock/settings_file.hpp"
#include "core/gauges.hpp"
#include "core/messages.hpp"
#include "core/names.hpp"
#include "core/refresh.hpp"
#include "core/worker.hpp"
#include "dock/mailbox.hpp"
#include "dock/quick_menu.hpp"
#include "dock/metrics.hpp"
#include "dock/place.hpp"
#include "dock/tray.hpp"
#include "dock/wifi.hpp"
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

// Records left in a mailbox while the state was held are asked for again once it is free.
void ask_for_waiting_records(HWND hwnd) {
    if (!worker_results().empty()) PostMessageW(hwnd, MSG_WORKER_RESULT, 0, 0);
    if (!drive_reports().empty()) PostMessageW(hwnd, MSG_DRIVE_REPORT, 0, 0);
}

}  // namespace

// ---- Quick menus and worker results ----

namespace {

// A quick menu's job starts: its button shows busy. False when the state is in use, which drops
// the choice.
bool begin_quick_job(DockButton button) {
    SlotUse<DockState> use{state_slot()};
    if (!use) return false;
    use->busy = true;
    use->busy_button = button;
    use->flash = false;
    use->last_interaction_ms = GetTickCount64();
    paint(*use, true);
    return true;
}

// Where a quick menu opens: over its button while the panel is shown, else over the handle.
MenuAnchor menu_anchor(const DockState& s, DockButton button) {
    return quick_menu_anchor(s.placement.window, s.placement.handle, s.placement.panel_valid,
                             s.placement.panel, s.settings.flow, s.scale, button);
}

// The Wi-Fi menu over its button, with the list a scan brought or else the system's cached list.
// The state is given back before the menu's loop runs.
void show_wifi_menu(HWND hwnd, std::optional<WifiList> scanned) {
    MenuAnchor anchor;
    if (SlotUse<DockState> use{state_slot()}) {
        if (scanned) {
            use->busy = false;
            paint(*use, true);
        }
        anchor = menu_anchor(*use, DockButton::wifi);
    }
    const bool after_scan = scanned.has_value();
    const WifiList list = scanned ? std::move(*scanned) : list_wifi_networks(false);
    WifiJob job = choose_wifi_job(hwnd, list, after_scan, anchor);
    if (job.kind == WifiJob::Kind::none || !begin_quick_job(DockButton::wifi)) return;
    start_wifi_job(hwnd, std::move(job));
}

// The Bluetooth menu over its button, with the list a scan brought or else the devices Windows
// knows. The state is given back before the menu's loop runs.
void show_bluetooth_menu(HWND hwnd, std::optional<BluetoothList> scanned) {
    MenuAnchor anchor;
    if (SlotUse<DockState> use{state_slot()}) {
        if (scanned) {
            use->busy = false;
            paint(*use, true);
        }
        anchor = menu_anchor(*use, DockButton::bluetooth);
    }
    const bool after_scan = scanned.has_value();
    const BluetoothList list = scanned ? std::move(*scanned) : list_bluetooth_devices(false);
    BluetoothJob job = choose_bluetooth_job(hwnd, list, after_scan, anchor);
    if (job.kind == BluetoothJob::Kind::none || !begin_quick_job(DockButton::bluetooth)) return;
    start_bluetooth_job(hwnd, std::move(job));
}

// The end of a job: busy cleared, the connection flags read again at once, the job's button
// flashing green or red. False when the state was not free.
bool finish_job(const WorkerResult& result) {
    SlotUse<DockState> use{state_slot()};
    if (!use) return false;
    DockState& s = *use;
    const std::uint64_t now = GetTickCount64();
    s.busy = false;
    force_slow_group(s.metrics);
    refresh(s, now, false);
    s.flash = true;
    s.flash_button = result.source;
    s.flash_color =
        result.kind == result_kind::failed ? flash_failure_colour : flash_success_colour;
    s.flash_until_ms = now + flash_ms;
    paint(s, true);
    return true;
}

// MSG_WORKER_RESULT: every record the mailbox holds. A record that finds the state held stays in
// the mailbox until the state is free again; a message with an empty mailbox does nothing.
void take_worker_results(HWND hwnd) {
    while (std::unique_ptr<WorkerResult> result = worker_results().take()) {
        if (result->kind == result_kind::bluetooth_list) {
            show_bluetooth_menu(hwnd, std::move(result->bluetooth_list));
            continue;
        }
        if (result->kind == result_kind::wifi_list) {
            show_wifi_menu(hwnd, std::move(result->wifi_list));
            continue;
        }
        if (!finish_job(*result)) {
            worker_results().put_back(std::move(result));
            return;
        }
        if (result->kind == result_kind::failed) {
            MessageBoxW(hwnd, wide(result->text).c_str(),
                        result->source == result_source::bluetooth ? L"Bluetooth" : L"Wi-Fi",
                        MB_ICONINFORMATION);
        }
    }
}

// ---- Handlers that hold the state ----

void on_timer(DockState& s) {
    const std::uint64_t now = GetTickCount64();
    refresh(s, now, false);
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
            return;
        }
    }
    paint(s, false);
}

void on_mouse_move(DockState& s) {
    s.last_interaction_ms = GetTickCount64();
    if (s.press.kind == HitKind::nothing) return;
    const auto cursor = cursor_position();
    if (!cursor) return;
    const std::int32_t dx = cursor->first - s.press.cursor_x;
    const std::int32_t dy = cursor->second - s.press.cursor_y;
    if (!s.press.dragging) {
        if (!starts_drag(s.press, dx, dy, s.scale)) return;
        s.press.dragging = true;
    }
    // The saved position follows the drag (it is written to the file at the release), so that a
    // paint during the drag places the window where the user has it.
    store_position(s.settings, {true, s.press.origin_x + dx, s.press.origin_y + dy});
    Rect& window = s.placement.window;
    const std::int32_t left = s.settings.x - s.placement.handle.left;
    const std::int32_t top = s.settings.y - s.placement.handle.top;
    window = {left, top, left + (window.right - window.left), top + (window.bottom - window.top)};
    SetWindowPos(s.hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The end of a drag: the handle stays where it was dragged to (kept on a monitor) and that is
// saved.
void end_drag(DockState& s) {
    store_position(s.settings, {true, s.placement.window.left + s.placement.handle.left,
                                s.placement.window.top + s.placement.handle.top});
    clamp_position(s.settings, s.scale);
    save_settings(s.settings);
    paint(s, true);
}

Hit hit_at(const DockState& s, LPARAM lparam) {
    return hit_test(static_cast<float>(GET_X_LPARAM(lparam)),
                    static_cast<float>(GET_Y_LPARAM(lparam)), s.placement.handle,
                    s.placement.panel_valid, s.placement.panel, s.settings.flow, s.scale);
}

void on_button_down(DockState& s, LPARAM lparam) {
    const Hit hit = hit_at(s, lparam);
    if (hit.kind != HitKind::none) {
        const auto cursor = cursor_position().value_or(std::pair{0, 0});
        SetCapture(s.hwnd);
        s.press = {hit.kind,
                   hit.index,
                   cursor.first,
                   cursor.second,
                   s.placement.window.left + s.placement.handle.left,
                   s.placement.window.top + s.placement.handle.top,
                   false};
    }
    s.last_interaction_ms = GetTickCount64();
}

void on_button_up(DockState& s, LPARAM lparam) {
    const Press was = s.press;
    s.press.kind = HitKind::nothing;
    ReleaseCapture();
    switch (release_action(was, hit_at(s, lparam), s.busy)) {
        case ReleaseAction::nothing:
            break;
        case ReleaseAction::end_drag:
            end_drag(s);
            break;
        case ReleaseAction::toggle_panel:
            set_panel_open(s, !s.panel_open);
            break;
        case ReleaseAction::context_menu:
            PostMessageW(s.hwnd, MSG_SHOW_MENU, 0, 0);
            break;
        case ReleaseAction::bluetooth_menu:
            PostMessageW(s.hwnd, MSG_BLUETOOTH_MENU, 0, 0);
            break;
        case ReleaseAction::wifi_menu:
            PostMessageW(s.hwnd, MSG_WIFI_MENU, 0, 0);
            break;
    }
}

// The mouse capture went elsewhere (a cancel, a message box, Alt+Tab, a prompt of the system):
// the press ends there, and a drag ends where the handle is. Without it a later move with no
// button held would still drag, and the panel would never close by itself.
void on_capture_lost(DockState& s) {
    const Press was = s.press;
    s.press.kind = HitKind::nothing;
    if (was.kind != HitKind::nothing && was.dragging) end_drag(s);
}

// ---- The message table ----

// One message as the procedure received it, with the state when its row needs it, and the value
// the procedure returns when the handler takes the message (the row's, unless it sets another).
struct Call {
    HWND hwnd;
    WPARAM wparam;
    LPARAM lparam;
    DockState* state;
    LRESULT result;
};

// What a message that needs the state does while the state is in use or absent.
enum class Fallback {
    pass_on,        // to DefWindowProcW
    relayout_later  // post MSG_RELAYOUT and return 0
};

struct Route {
    UINT message;
    bool needs_state;
    bool (*handle)(Call&);  // false passes the message on to DefWindowProcW
    LRESULT result;         // returned when handled
    Fallback fallback;
};

bool on_destroy(Call& c) {
    tray_icon(c.hwnd, false);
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

bool on_tray(Call& c) {
    if (c.lparam == WM_LBUTTONUP) {
        if (SlotUse<DockState> use{state_slot()}) summon(*use);
    } else if (c.lparam == WM_RBUTTONUP) {
        show_context_menu(c.hwnd);
    }
    return true;
}

bool on_taskbar_created(Call& c) {
    tray_icon(c.hwnd, true);
    return true;
}

bool on_show_menu(Call& c) {
    show_context_menu(c.hwnd);
    return true;
}

bool on_bluetooth_menu(Call& c) {
    show_bluetooth_menu(c.hwnd, std::nullopt);
    return true;
}

bool on_wifi_menu(Call& c) {
    show_wifi_menu(c.hwnd, std::nullopt);
    return true;
}

bool on_worker_result(Call& c) {
    take_worker_results(c.hwnd);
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

bool on_setting_change(Call& c) {
    if (c.wparam != SPI_SETWORKAREA) return false;
    relayout(*c.state);
    return true;
}

bool on_relayout(Call& c) {
    relayout(*c.state);
    return true;
}

bool on_timer_message(Call& c) {
    if (c.wparam != TIMER_REFRESH) return false;
    on_timer(*c.state);
    return true;
}

bool on_mouse_move_message(Call& c) {
    on_mouse_move(*c.state);
    return true;
}

bool on_button_down_message(Call& c) {
    on_button_down(*c.state, c.lparam);
    return true;
}

bool on_button_up_message(Call& c) {
    on_button_up(*c.state, c.lparam);
    return true;
}

bool on_capture_changed(Call& c) {
    if (reinterpret_cast<HWND>(c.lparam) == c.hwnd) return true;  // still ours
    on_capture_lost(*c.state);
    return true;
}

bool on_cancel_mode(Call& c) {
    on_capture_lost(*c.state);
    return false;  // the default releases the capture
}

bool on_power(Call& c) {
    DockState& s = *c.state;
    if (c.wparam == PBT_APMSUSPEND) {
        KillTimer(s.hwnd, TIMER_REFRESH);
    } else if (c.wparam == PBT_APMRESUMEAUTOMATIC) {
        reset_samplers(s.metrics, *s.readers);
        set_refresh_timer(s.hwnd, s.panel_open);
    }
    return true;
}

bool on_deactivated(Call& c) {
    DockState& s = *c.state;
    if (closes_on_deactivation(s.panel_open, s.settings.pinned, s.busy,
                               s.press.kind != HitKind::nothing, GetForegroundWindow() == s.hwnd))
        set_panel_open(s, false);
    return true;
}

// MSG_DRIVE_REPORT: the newest report, if the mailbox holds one. A report whose message finds the
// state held waits in the mailbox and is asked for again when the state is given back.
bool on_drive_report(Call& c) {
    if (std::unique_ptr<DriveReport> report = drive_reports().take()) {
        take_drive_report(c.state->metrics, *report, GetTickCount64());
        paint(*c.state, false);
    }
    return true;
}

bool on_summon(Call& c) {
    summon(*c.state);
    return true;
}

const auto& routes() {
    using enum Fallback;
    thread_local const std::array table{
        Route{WM_DESTROY, false, on_destroy, 0, pass_on},
        Route{WM_ACTIVATE, false, on_activate, 0, pass_on},
        Route{WM_MOUSEACTIVATE, false, on_mouse_activate, 0, pass_on},
        Route{MSG_TRAY, false, on_tray, 0, pass_on},
        Route{taskbar_created_message(), false, on_taskbar_created, 0, pass_on},
        Route{WM_RBUTTONUP, false, on_show_menu, 0, pass_on},
        Route{MSG_SHOW_MENU, false, on_show_menu, 0, pass_on},
        Route{MSG_BLUETOOTH_MENU, false, on_bluetooth_menu, 0, pass_on},
        Route{MSG_WIFI_MENU, false, on_wifi_menu, 0, pass_on},
        Route{MSG_WORKER_RESULT, false, on_worker_result, 0, pass_on},
        Route{WM_MEASUREITEM, false, on_measure_item, 1, pass_on},
        Route{WM_DRAWITEM, false, on_draw_item, 1, pass_on},
        Route{WM_SETTINGCHANGE, true, on_setting_change, 0, pass_on},
        Route{WM_DISPLAYCHANGE, true, on_relayout, 0, pass_on},
        Route{WM_DPICHANGED, true, on_relayout, 0, relayout_later},
        Route{MSG_RELAYOUT, true, on_relayout, 0, pass_on},
        Route{WM_TIMER, true, on_timer_message, 0, pass_on},
        Route{WM_MOUSEMOVE, true, on_mouse_move_message, 0, pass_on},
        Route{WM_LBUTTONDOWN, true, on_button_down_message, 0, pass_on},
        Route{WM_LBUTTONUP, true, on_button_up_message, 0, pass_on},
        Route{WM_CAPTURECHANGED, true, on_capture_changed, 0, pass_on},
        Route{WM_CANCELMODE, true, on_cancel_mode, 0, pass_on},
        Route{WM_POWERBROADCAST, true, on_power, TRUE, pass_on},
        Route{MSG_DEACTIVATED, true, on_deactivated, 0, pass_on},
        Route{MSG_DRIVE_REPORT, true, on_drive_report, 0, pass_on},
        Route{MSG_SUMMON, true, on_summon, 0, pass_on},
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
    slot.freed = [hwnd] { ask_for_waiting_records(hwnd); };
    put_in(slot, std::move(state));
}

void destroy_dock(std::unique_ptr<DockState> state) {
    state_slot().freed = nullptr;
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
    Call call{hwnd, wparam, lparam, nullptr, route->result};
    if (!route->needs_state) {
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
    call.state = use.get();
    if (route->handle(call)) return call.result;
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace brim
