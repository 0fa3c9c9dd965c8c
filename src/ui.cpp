// The dock window: its class and procedure, placement and panel visibility, the context menu with
// its commands and the autostart value, and the tray icon. Every decision is a core call
// (core/dock.hpp); this file reads Windows' input and applies the results.
#include "ui.hpp"

#include <windowsx.h>
#include <shellapi.h>

#include <cmath>
#include <memory>

#include "bluetooth.hpp"
#include "config.hpp"
#include "core/gauges.hpp"
#include "core/messages.hpp"
#include "core/names.hpp"
#include "core/worker.hpp"
#include "mailbox.hpp"
#include "menu.hpp"
#include "metrics.hpp"
#include "wifi.hpp"
#include "win.hpp"

namespace brim {

// The dock's state is one record per thread, taken for a short while through SlotUse, which comes
// up empty when the state is already in use or not there. dock_window_proc takes it around the
// handlers that receive a DockState; code that runs a menu or message box takes it itself and
// gives it back before the modal loop. That loop dispatches messages to the same procedure, which
// then finds the slot free. Handlers that hold the state therefore post a message to open a menu
// instead of opening it directly.
Slot<DockState>& state_slot() {
    thread_local Slot<DockState> slot;
    return slot;
}

// Screens below 96 dpi keep full size: 144 dpi gives 1.5, while 72 dpi would give 0.75 and is
// raised to 1.
float scale_for_dpi(unsigned dpi) {
    const float scale = static_cast<float>(dpi) / 96.0f;
    return scale < 1.0f ? 1.0f : scale;
}

// create_dock finds the class through window_class_name, so that name and the literal here must
// agree.
void register_dock_class(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = dock_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"Brimlight";
    RegisterClassExW(&wc);
}

namespace {

constexpr wchar_t run_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t run_value[] = L"Brimlight";

// The position is in screen coordinates. Each caller decides what a failed read means: summon and
// on_button_down fall back to 0,0, on_mouse_move skips the move, and on_timer judges without a
// cursor.
std::optional<std::pair<std::int32_t, std::int32_t>> cursor_position() {
    POINT p{};
    if (!GetCursorPos(&p)) return std::nullopt;
    return std::pair{static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
}

void store_position(Settings& settings, const HandlePosition& p) {
    settings.position_known = p.known;
    settings.x = p.x;
    settings.y = p.y;
}

}  // namespace

void set_refresh_timer(HWND hwnd, bool panel_open) {
    // Setting a timer with the same window and id replaces the running one, so a change of period
    // needs no KillTimer first.
    SetCoalescableTimer(hwnd, TIMER_REFRESH, refresh_period_ms(panel_open), nullptr,
                        refresh_tolerance_ms);
}

void trim_working_set() {
    // Passing -1 for both sizes is the documented request to empty the working set. Pages come
    // back by page faults when they are next touched.
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

// ---- Placement and panel visibility ----

void set_panel_open(DockState& s, bool open) {
    // A repeated call must change nothing, or it would restart the timer and the panel's metrics.
    // summon relies on this and handles the already open panel itself.
    if (s.panel_open == open) return;
    s.panel_open = open;
    const std::uint64_t now = GetTickCount64();
    if (open) {
        s.last_interaction_ms = now;
        metrics_panel_shown(s, now);
        // Painted before refresh takes its readings, so that the panel appears without waiting for
        // them; the paint further down then shows the new values.
        paint(s, true);
        refresh(s, now, true);
    } else {
        metrics_panel_hidden(s);
    }
    set_refresh_timer(s.hwnd, open);
    paint(s, true);
    const LONG_PTR ex_style = GetWindowLongPtrW(s.hwnd, GWL_EXSTYLE);
    if (open) {
        // The open dock is activatable, so that it learns when another window takes over.
        SetWindowLongPtrW(s.hwnd, GWL_EXSTYLE, ex_style & ~static_cast<LONG_PTR>(WS_EX_NOACTIVATE));
        SetForegroundWindow(s.hwnd);
    } else {
        SetWindowLongPtrW(s.hwnd, GWL_EXSTYLE, ex_style | WS_EX_NOACTIVATE);
        // Trimmed last, after the closing paint has touched its memory.
        trim_working_set();
    }
}

void summon(DockState& s) {
    // Without a cursor position the point 0,0 stands in, so summoning still works.
    const auto cursor = cursor_position().value_or(std::pair{0, 0});
    const auto monitors = current_monitors();
    // A result means that the dock has to move. Without one the stored position stays and nothing
    // is written to disk.
    if (const auto moved =
            summon_position(s.settings, s.scale, cursor.first, cursor.second, monitors)) {
        store_position(s.settings, *moved);
        clamp_position(s);
        save_settings(s.settings);
    }
    ShowWindow(s.hwnd, SW_SHOWNOACTIVATE);
    SetWindowPos(s.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    // set_panel_open returns at once for an open panel, so the repaint and the move to the
    // foreground are done here in that case.
    if (s.panel_open) {
        paint(s, true);
        SetForegroundWindow(s.hwnd);
    } else {
        set_panel_open(s, true);
    }
}

void relayout(DockState& s) {
    const float new_scale = static_cast<float>(GetDpiForWindow(s.hwnd)) / 96.0f;
    // GetDpiForWindow gives 0 on failure, and the old scale is then kept. The small tolerance is
    // the float epsilon, so the fonts are rebuilt only for a real change, such as from 1.0 to 1.25
    // when the dpi goes from 96 to 120.
    if (new_scale > 0.0f && std::fabs(new_scale - s.scale) > 1.1920929e-7f) {
        s.scale = new_scale;
        // The old set goes first, so that only one set of fonts exists at a time.
        release_paint_resources(s.paint);
        s.paint = create_paint_resources(new_scale);
    }
    // Runs even when the scale is unchanged, because a changed work area or display layout can
    // leave the handle outside the monitors.
    clamp_position(s);
    paint(s, true);
}

void set_flow(DockState& s, Flow flow) {
    s.last_interaction_ms = GetTickCount64();
    const HandleMetrics m = handle_metrics(s.scale);
    // A position that was never stored counts as 0,0, the same default create_dock uses for the
    // window.
    const std::int32_t x = s.settings.position_known ? s.settings.x : 0;
    const std::int32_t y = s.settings.position_known ? s.settings.y : 0;
    const auto monitors = current_monitors();
    // The monitor is looked up from a point m.half inside the handle's corner, not from the corner
    // itself, which may lie on a neighbouring monitor. With no monitor found the position stays,
    // but the flow still changes.
    if (const auto at = nearest_monitor(monitors, x + m.half, y + m.half))
        store_position(s.settings,
                       position_for_flow(s.settings, flow, s.scale, monitors[*at].work));
    // Assigned only after position_for_flow has run, because that call receives the settings with
    // the old flow next to the new one.
    s.settings.flow = flow;
    clamp_position(s);
    save_settings(s.settings);
    paint(s, true);
}

// ---- Autostart ----

bool autostart_enabled() {
    // With no buffers given, the call only tests that a string value exists. The path stored in it
    // is not compared with the running program.
    return RegGetValueW(HKEY_CURRENT_USER, run_key, run_value, RRF_RT_REG_SZ, nullptr, nullptr,
                        nullptr) == ERROR_SUCCESS;
}

void set_autostart(bool enable) {
    if (!enable) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key, run_value);
        return;
    }
    const auto path = program_file_path();
    // Without a program path, a value that is already there stays as it was.
    if (!path) return;
    const std::wstring data = wide(autostart_command(narrow(*path)));
    // The registry wants the size in bytes with the terminating null included: a command of 10
    // characters is (10 + 1) * 2 = 22 bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, run_key, run_value, REG_SZ, data.c_str(),
                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

// ---- Context menu ----

namespace {

void destroy_menu(HMENU menu) {
    DestroyMenu(menu);
}
using UniqueMenu = Owned<HMENU, destroy_menu>;

// Appends the model's items; a submenu belongs to its parent once appended.
void append_items(HMENU menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        const std::wstring text = wide(item.text);
        switch (item.kind) {
            case MenuItem::Kind::separator:
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                break;
            case MenuItem::Kind::popup: {
                HMENU sub = CreatePopupMenu();
                // A submenu that cannot be created is left out and the remaining items still
                // follow.
                if (!sub) break;
                append_items(sub, item.children);
                // The parent owns the submenu only if the append succeeded. After a failure
                // nothing else would destroy it.
                if (!AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str()))
                    DestroyMenu(sub);
                break;
            }
            case MenuItem::Kind::text:
                // The id given here is what TrackPopupMenu returns for the chosen item, and
                // run_menu_command acts on it.
                AppendMenuW(menu,
                            MF_STRING | (item.checked ? MF_CHECKED : 0u) |
                                (item.disabled ? MF_DISABLED : 0u),
                            item.id, text.c_str());
                break;
        }
    }
}

void toggle_gauge(DockState& s, const std::string& key) {
    const std::uint64_t now = GetTickCount64();
    s.last_interaction_ms = now;
    const bool visible = toggle_hidden(s.settings, key);
    save_settings(s.settings);
    MetricsSnapshot& m = s.metrics;
    // Readers are opened or closed only while the panel is open; with a closed panel a toggle
    // changes just the settings and the painted result.
    if (s.panel_open) {
        if (hidden_contains(s.settings, "gpu")) {
            // The reader is closed before its holder is emptied, and the last load is dropped too,
            // so no old figure is left when the gauge returns.
            if (m.gpu_load_reader) close_counter_reader(*m.gpu_load_reader);
            m.gpu_load_reader.reset();
            m.gpu_load.reset();
        } else if (!m.gpu_load_reader) {
            m.gpu_load_reader = open_counter_reader(gpu_3d_counter_path);
            m.last_gpu_ms = now;
        }
        // Both directions come from one sampler, so it is needed as long as either gauge is
        // visible.
        const bool net_visible =
            !hidden_contains(s.settings, "net_down") || !hidden_contains(s.settings, "net_up");
        if (net_visible && !m.net_rate) {
            // Starts over with an empty sampler and takes a first sample at this moment, which
            // gives later samples something to be compared with.
            m.net_sampler = NetSampler{};
            sample_network(m.net_sampler, now);
        }
    }
    if (visible) {
        // A gauge shown again gets its value at once.
        m.last_slow_ms = 0;
        m.last_cpu_temp_try_ms = 0;
        refresh(s, now, false);
    }
    paint(s, true);
}

}  // namespace

void run_menu_command(HWND hwnd, std::uint32_t id, const std::vector<GaugeEntry>& entries) {
    // The commands up to exit run without the state: autostart lives in the registry, the two
    // quick menus take the state themselves, and DestroyWindow calls the window procedure before
    // it returns.
    if (id == command::autostart) return set_autostart(!autostart_enabled());
    if (id == command::wifi) {
        PostMessageW(hwnd, MSG_WIFI_MENU, 0, 0);
        return;
    }
    if (id == command::bluetooth) {
        PostMessageW(hwnd, MSG_BLUETOOTH_MENU, 0, 0);
        return;
    }
    if (id == command::exit) {
        DestroyWindow(hwnd);
        return;
    }
    SlotUse<DockState> use(state_slot());
    if (!use) return;  // a command that finds the state in use is dropped
    DockState& s = *use;
    // The lower bound is tested first because the subtraction is unsigned and would wrap. With 3
    // entries, first_gauge + 2 picks entries[2] and first_gauge + 3 is no gauge. The entries must
    // be those the menu was built from, since the id is only an index into them.
    if (id >= command::first_gauge && id - command::first_gauge < entries.size()) {
        toggle_gauge(s, entries[id - command::first_gauge].key);
    } else if (id == command::flow_column || id == command::flow_ltr || id == command::flow_rtl) {
        // The three flow ids must be consecutive from flow_column and in the order of the values
        // of Flow, or the cast picks the wrong one.
        set_flow(s, static_cast<Flow>(id - command::flow_column));
    } else if (id == command::pin) {
        s.settings.pinned = !s.settings.pinned;
        s.last_interaction_ms = GetTickCount64();
        save_settings(s.settings);
        paint(s, true);
    } else if (id == command::topmost) {
        s.settings.topmost = !s.settings.topmost;
        // Creation applies the topmost style from the settings; on a live window the change has to
        // go through SetWindowPos.
        SetWindowPos(hwnd, s.settings.topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
        save_settings(s.settings);
        paint(s, true);
    }
}

void show_context_menu(HWND hwnd) {
    std::vector<GaugeEntry> entries;
    Settings settings;
    {
        // The state is read here and given back before the menu's modal loop runs.
        SlotUse<DockState> use(state_slot());
        if (!use) return;
        std::vector<KeyLabel> gauges;
        for (Gauge& g : build_gauges(use->metrics))
            gauges.push_back({std::move(g.key), std::move(g.label)});
        // The entries and settings are copies, so the menu can be built and the chosen id resolved
        // after the state is given back, even if the state changes meanwhile.
        entries = gauge_entries(gauges, use->settings);
        settings = use->settings;
    }
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    append_items(menu.get(), context_menu(entries, settings, autostart_enabled()));

    POINT at{};
    GetCursorPos(&at);
    // A popup menu closes on a click elsewhere only if its owner is the foreground window. The
    // WM_NULL posted afterwards is the other half of this known requirement for menus opened from
    // a tray icon.
    SetForegroundWindow(hwnd);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND; 0 means
    // dismissed or failed, so no item may use 0 as its id.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr));
    PostMessageW(hwnd, WM_NULL, 0, 0);
    menu.reset();
    if (chosen != 0) run_menu_command(hwnd, chosen, entries);
}

// ---- Tray icon ----

void tray_icon(HWND hwnd, bool add) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = hwnd;
    // The shell identifies the icon by window and id together, so adding and deleting must use the
    // same pair.
    nid.uID = 1;
    if (!add) {
        Shell_NotifyIconW(NIM_DELETE, &nid);
        return;
    }
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = MSG_TRAY;
    const int side = GetSystemMetrics(SM_CXSMICON);
    nid.hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                              IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
    const std::wstring tip = wide(window_title);
    // The copy writes no terminator. It stops one short of the buffer, and the zeroed structure
    // supplies the final null even for a title that is cut off.
    tip.copy(nid.szTip, std::size(nid.szTip) - 1);
    Shell_NotifyIconW(NIM_ADD, &nid);
    // The shell keeps its own copy of the image.
    if (nid.hIcon) DestroyIcon(nid.hIcon);
}

// ---- Quick menus and worker results ----

namespace {

// A quick menu's job starts: its button shows busy. False when the state is in use, which drops
// the choice.
bool begin_quick_job(std::uint64_t button) {
    SlotUse<DockState> use{state_slot()};
    if (!use) return false;
    use->busy = true;
    use->busy_button = button;
    // A flash left from an earlier job ends here, so that it does not show along with the busy
    // button.
    use->flash = false;
    use->last_interaction_ms = GetTickCount64();
    paint(*use, true);
    return true;
}

// The Wi-Fi menu over its button, with the list a scan brought or else the system's cached list.
// The state is given back before the menu's loop runs.
void show_wifi_menu(HWND hwnd, std::optional<WifiList> scanned) {
    // If the state is in use, the anchor keeps its default values and the menu is shown all the
    // same.
    MenuAnchor anchor;
    if (SlotUse<DockState> use{state_slot()}) {
        // A list handed in means that a scan job has just ended, so the busy mark set by
        // begin_quick_job is cleared before the menu appears.
        if (scanned) {
            use->busy = false;
            paint(*use, true);
        }
        anchor = quick_menu_anchor(use->window_rect, use->handle_rect, use->panel_valid,
                                   use->panel_rect, use->settings.flow, use->scale,
                                   static_cast<std::int32_t>(result_source::wifi));
    }
    const bool after_scan = scanned.has_value();
    const WifiList list = scanned ? std::move(*scanned) : list_wifi_networks(false);
    WifiJob job = choose_wifi_job(hwnd, list, after_scan, anchor);
    // The order matters: the button turns busy only once a job was chosen, and the job starts only
    // if the busy mark could be set.
    if (job.kind == WifiJob::Kind::none || !begin_quick_job(result_source::wifi)) return;
    start_wifi_job(hwnd, std::move(job));
}

// The Bluetooth menu over its button, with the list a scan brought or else the devices Windows
// knows. The state is given back before the menu's loop runs.
void show_bluetooth_menu(HWND hwnd, std::optional<BluetoothList> scanned) {
    // Takes the same steps as show_wifi_menu, so a change to the busy handling or the order of
    // steps in one belongs in the other.
    MenuAnchor anchor;
    if (SlotUse<DockState> use{state_slot()}) {
        if (scanned) {
            use->busy = false;
            paint(*use, true);
        }
        anchor = quick_menu_anchor(use->window_rect, use->handle_rect, use->panel_valid,
                                   use->panel_rect, use->settings.flow, use->scale,
                                   static_cast<std::int32_t>(result_source::bluetooth));
    }
    const bool after_scan = scanned.has_value();
    const BluetoothList list = scanned ? std::move(*scanned) : list_bluetooth_devices(false);
    BluetoothJob job = choose_bluetooth_job(hwnd, list, after_scan, anchor);
    if (job.kind == BluetoothJob::Kind::none || !begin_quick_job(result_source::bluetooth)) return;
    start_bluetooth_job(hwnd, std::move(job));
}

void take_worker_result(HWND hwnd) {
    // The message is only a signal and the result waits in the mailbox. An empty mailbox means
    // there is nothing to do.
    std::unique_ptr<WorkerResult> result = worker_results().take();
    if (!result) return;
    // A scan's list reopens its quick menu, from which the next job can start. Other kinds are
    // final results and go on to the flash below.
    if (result->kind == result_kind::bluetooth_list)
        return show_bluetooth_menu(hwnd, std::move(result->bluetooth_list));
    if (result->kind == result_kind::wifi_list)
        return show_wifi_menu(hwnd, std::move(result->wifi_list));
    const bool failed = result->kind == result_kind::failed;
    if (SlotUse<DockState> use{state_slot()}) {
        DockState& s = *use;
        const std::uint64_t now = GetTickCount64();
        s.busy = false;
        force_slow_group(s.metrics);  // the connection flags follow at once
        refresh(s, now, false);
        s.flash = true;
        s.flash_button = result->source;
        s.flash_color = failed ? flash_failure_colour : flash_success_colour;
        // Nothing fires at this exact time. The first refresh tick at or after it clears the
        // flash, so the flash can outlast flash_ms by up to about a timer period.
        s.flash_until_ms = now + flash_ms;
        paint(s, true);
    }
    // Shown only after the block above has given the state back, so the timer and painting go on
    // while the message box is open.
    if (failed) {
        MessageBoxW(hwnd, wide(result->text).c_str(),
                    result->source == result_source::bluetooth ? L"Bluetooth" : L"Wi-Fi",
                    MB_ICONINFORMATION);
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
    // A running job counts as interaction, so the panel does not idle out before the result
    // arrives.
    if (s.busy) s.last_interaction_ms = now;
    const bool pressed = s.press.kind != HitKind::nothing;
    auto idle = [&](auto cursor) {
        return idle_check(s.panel_open, s.settings.pinned, pressed, now, s.last_interaction_ms,
                          s.window_rect, cursor);
    };
    // Asked first without a cursor, so the cursor is read only when the panel is about to close.
    // The second question can answer touch, which restarts the idle time instead. If the cursor
    // cannot be read, the second question equals the first and the panel closes.
    if (idle(std::nullopt) == IdleVerdict::close) {
        if (idle(cursor_position()) == IdleVerdict::touch) {
            s.last_interaction_ms = now;
        } else {
            set_panel_open(s, false);
            // set_panel_open has already painted the closed dock.
            return;
        }
    }
    paint(s, false);
}

void on_mouse_move(DockState& s) {
    s.last_interaction_ms = GetTickCount64();
    if (s.press.kind == HitKind::nothing) return;
    // Screen coordinates are used instead of the message's own, which are relative to the window
    // and would shift as the window moves with the drag.
    const auto cursor = cursor_position();
    if (!cursor) return;
    const std::int32_t dx = cursor->first - s.press.cursor_x;
    const std::int32_t dy = cursor->second - s.press.cursor_y;
    if (!s.press.dragging) {
        // Small movements leave the press a click. Once dragging is set, the test is not repeated,
        // so moving back to the start still ends as a drag.
        if (!starts_drag(s.press, dx, dy, s.scale)) return;
        s.press.dragging = true;
    }
    // Computed from the press and not from the last move, so no error adds up: a window at 100
    // pressed at 500 goes to 130 when the cursor reaches 530.
    const std::int32_t left = s.press.origin_x + dx, top = s.press.origin_y + dy;
    // Kept in step by hand with the size unchanged, because on_button_up works out the final
    // position from this rectangle. The settings are not touched until then.
    s.window_rect = {left, top, left + (s.window_rect.right - s.window_rect.left),
                     top + (s.window_rect.bottom - s.window_rect.top)};
    SetWindowPos(s.hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The popup has no frame, so client coordinates equal the window coordinates of the rectangles.
// The macros keep the sign, which matters under capture, when the cursor can be left of or above
// the window.
Hit hit_at(const DockState& s, LPARAM lparam) {
    return hit_test(static_cast<float>(GET_X_LPARAM(lparam)),
                    static_cast<float>(GET_Y_LPARAM(lparam)), s.handle_rect, s.panel_valid,
                    s.panel_rect, s.settings.flow, s.scale);
}

void on_button_down(DockState& s, LPARAM lparam) {
    const Hit hit = hit_at(s, lparam);
    if (hit.kind != HitKind::none) {
        const auto cursor = cursor_position().value_or(std::pair{0, 0});
        // With the mouse captured, moves and the release arrive here even when the cursor has left
        // the window.
        SetCapture(s.hwnd);
        // Stores the cursor and the window's corner at the moment of the press; on_mouse_move
        // measures the whole drag from these.
        s.press = {hit.kind,           hit.index,         cursor.first, cursor.second,
                   s.window_rect.left, s.window_rect.top, false};
    }
    s.last_interaction_ms = GetTickCount64();
}

void on_button_up(DockState& s, LPARAM lparam) {
    // The press is copied and then cleared, since release_action needs it while the calls below
    // must already see no button held.
    const Press was = s.press;
    s.press.kind = HitKind::nothing;
    ReleaseCapture();
    switch (release_action(was, hit_at(s, lparam), s.busy)) {
        case ReleaseAction::nothing:
            break;
        case ReleaseAction::end_drag:
            // The settings hold the handle's position on the screen, not the window's: a window at
            // 300 with its handle 40 inside stores 340.
            store_position(s.settings, {true, s.window_rect.left + s.handle_rect.left,
                                        s.window_rect.top + s.handle_rect.top});
            clamp_position(s);
            save_settings(s.settings);
            paint(s, true);
            break;
        case ReleaseAction::toggle_panel:
            set_panel_open(s, !s.panel_open);
            break;
        case ReleaseAction::context_menu:
            // Posted, because the state is held here. Called directly, show_context_menu would
            // find it in use and return without a menu.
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

void on_power(DockState& s, WPARAM event) {
    if (event == PBT_APMSUSPEND) {
        KillTimer(s.hwnd, TIMER_REFRESH);
    } else if (event == PBT_APMRESUMEAUTOMATIC) {
        // The samplers are reset before the timer starts again, so the first tick after waking
        // does not build on samples from before the sleep.
        reset_metric_samplers(s);
        set_refresh_timer(s.hwnd, s.panel_open);
    }
}

// Must name each message that handle_with_state handles; one missing here goes to DefWindowProcW
// and never reaches its handler.
bool needs_state(UINT message) {
    switch (message) {
        case WM_SETTINGCHANGE:
        case WM_DISPLAYCHANGE:
        case WM_TIMER:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_POWERBROADCAST:
        case WM_DPICHANGED:
        case MSG_RELAYOUT:
        case MSG_DEACTIVATED:
        case MSG_DRIVE_REPORT:
        case MSG_SUMMON:
            return true;
        default:
            return false;
    }
}

// Handles a state-needing message with the state held; false passes it to DefWindowProcW.
bool handle_with_state(DockState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SETTINGCHANGE:
            if (wparam != SPI_SETWORKAREA) return false;
            relayout(s);
            return true;
        case WM_DISPLAYCHANGE:
        case WM_DPICHANGED:
        case MSG_RELAYOUT:
            relayout(s);
            return true;
        case WM_TIMER:
            if (wparam != TIMER_REFRESH) return false;
            on_timer(s);
            return true;
        case WM_MOUSEMOVE:
            on_mouse_move(s);
            return true;
        case WM_LBUTTONDOWN:
            on_button_down(s, lparam);
            return true;
        case WM_LBUTTONUP:
            on_button_up(s, lparam);
            return true;
        case WM_POWERBROADCAST:
            on_power(s, wparam);
            return true;
        case MSG_DEACTIVATED:
            // The message was posted, so the foreground window is asked for now: the dock may have
            // become active again in the meantime.
            if (closes_on_deactivation(s.panel_open, s.settings.pinned, s.busy,
                                       s.press.kind != HitKind::nothing,
                                       GetForegroundWindow() == s.hwnd))
                set_panel_open(s, false);
            return true;
        case MSG_DRIVE_REPORT:
            if (take_drive_report(&s, lparam)) paint(s, false);
            return true;
        case MSG_SUMMON:
            summon(s);
            return true;
        default:
            return false;
    }
}

UINT taskbar_created() {
    // Explorer broadcasts this message when it creates the taskbar. Its number is assigned at run
    // time, so the window procedure compares it with an if and not a case label.
    thread_local const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

}  // namespace

std::unique_ptr<DockState> create_dock(HINSTANCE instance, Settings settings) {
    // The dock starts closed and so must not take activation; set_panel_open removes and restores
    // that style later. The tool window style keeps it off the taskbar and out of Alt+Tab.
    DWORD ex_style = WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE;
    if (settings.topmost) ex_style |= WS_EX_TOPMOST;
    const int x = settings.position_known ? settings.x : 0;
    const int y = settings.position_known ? settings.y : 0;
    // Created hidden and one pixel in size. Messages sent during this call reach dock_window_proc
    // before any state exists, which it must allow for.
    HWND hwnd =
        CreateWindowExW(ex_style, wide(window_class_name).c_str(), wide(window_title).c_str(),
                        WS_POPUP, x, y, 1, 1, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return nullptr;

    auto state = std::make_unique<DockState>();
    state->scale = scale_for_dpi(GetDpiForWindow(hwnd));
    state->paint = create_paint_resources(state->scale);
    open_metric_readers(state->metrics);
    // Moved only now, after the style and position above were read from it. The window handle and
    // settings must both be set before clamp_position and the first paint use the state.
    state->settings = std::move(settings);
    state->hwnd = hwnd;

    clamp_position(*state);
    prime_cpu_load(state->metrics);
    refresh(*state, GetTickCount64(), true);
    paint(*state, true);
    // The state is handed to the caller and is not in the slot yet; until it is put there,
    // messages that need it are treated as if it were in use.
    return state;
}

void destroy_dock(std::unique_ptr<DockState> state) {
    if (!state) return;
    save_settings(state->settings);
    close_metric_readers(state->metrics);
    release_paint_resources(state->paint);
}

// Messages are sorted by their need for the state. Those that run menus or draw their items come
// first and take the state themselves if at all; only then is it taken for the messages
// needs_state names. Anything left over goes to DefWindowProcW.
LRESULT CALLBACK dock_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            tray_icon(hwnd, false);
            PostQuitMessage(0);
            return 0;
        case WM_ACTIVATE:
            // Activation can change inside set_panel_open or summon while the state is held, so
            // the reaction is posted and runs after they have returned.
            if (LOWORD(wparam) == WA_INACTIVE) PostMessageW(hwnd, MSG_DEACTIVATED, 0, 0);
            return DefWindowProcW(hwnd, message, wparam, lparam);
        case WM_MOUSEACTIVATE:
            // Follows the style set_panel_open keeps: a click on the closed dock leaves the active
            // window alone, a click on the open one activates it.
            return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE) ? MA_NOACTIVATE
                                                                             : MA_ACTIVATE;
        case MSG_TRAY:
            if (lparam == WM_LBUTTONUP) {
                if (SlotUse<DockState> use{state_slot()}) summon(*use);
            } else if (lparam == WM_RBUTTONUP) {
                show_context_menu(hwnd);
            }
            return 0;
        default:
            break;
    }
    if (message == taskbar_created()) {
        tray_icon(hwnd, true);
        return 0;
    }
    switch (message) {
        case WM_RBUTTONUP:
        case MSG_SHOW_MENU:
            show_context_menu(hwnd);
            return 0;
        case MSG_BLUETOOTH_MENU:
            show_bluetooth_menu(hwnd, std::nullopt);
            return 0;
        case MSG_WIFI_MENU:
            show_wifi_menu(hwnd, std::nullopt);
            return 0;
        case MSG_WORKER_RESULT:
            take_worker_result(hwnd);
            return 0;
        case WM_MEASUREITEM: {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
            // Leaving the switch here passes the message on to DefWindowProcW, as needs_state does
            // not name it.
            if (!mi || mi->CtlType != ODT_MENU) break;
            const SIZE size = measure_menu_item(hwnd, quick_menu_item(mi->itemData));
            mi->itemWidth = static_cast<UINT>(size.cx);
            mi->itemHeight = static_cast<UINT>(size.cy);
            return 1;
        }
        case WM_DRAWITEM: {
            auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
            if (!di || di->CtlType != ODT_MENU) break;
            // Sent while a quick menu's modal loop runs, so it works from the item's own data and
            // does not ask for the state.
            draw_menu_item(hwnd, quick_menu_item(di->itemData), di->itemState, di->hDC, di->rcItem);
            return 1;
        }
        default:
            break;
    }
    if (needs_state(message)) {
        SlotUse<DockState> use(state_slot());
        if (!use) {
            // In use (a modal loop inside a handler) or no state yet or any more.
            if (message == WM_DPICHANGED) {
                // Tried again from the queue, or the dock would keep its old scale. relayout reads
                // the dpi from the window, so the message's parameters need not be kept.
                PostMessageW(hwnd, MSG_RELAYOUT, 0, 0);
                return 0;
            }
            // The report travels in lparam and is still handed over without a state to put it in.
            if (message == MSG_DRIVE_REPORT) take_drive_report(nullptr, lparam);
            return DefWindowProcW(hwnd, message, wparam, lparam);
        }
        if (handle_with_state(*use, message, wparam, lparam))
            return message == WM_POWERBROADCAST ? TRUE : 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace brim
