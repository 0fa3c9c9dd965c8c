// The quick menus' jobs on the window's side: the menu over its button with the state given back
// before its modal loop, busy while a job runs, and the end of a job (the connection flags read
// again, a green or red flash, a failure's message box).
#include "dock/quick_jobs.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "core/menu.hpp"
#include "core/refresh.hpp"
#include "core/worker.hpp"
#include "dock/bluetooth.hpp"
#include "dock/dock_state.hpp"
#include "dock/mailbox.hpp"
#include "dock/view.hpp"
#include "dock/wifi.hpp"
#include "win/win32.hpp"

namespace brim {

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

}  // namespace

void show_wifi_menu(HWND hwnd) {
    show_wifi_menu(hwnd, std::nullopt);
}

void show_bluetooth_menu(HWND hwnd) {
    show_bluetooth_menu(hwnd, std::nullopt);
}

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

}  // namespace brim
