// The quick menus' job runner. A job crosses from the menu to a worker thread and back as one
// record through the mailbox; Wi-Fi and Bluetooth differ only in their lists, their choices (in
// wifi.cpp and bluetooth.cpp) and what their workers run.
#include "dock/quick_jobs.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/interaction.hpp"
#include "core/quick_menu.hpp"
#include "core/refresh.hpp"
#include "core/worker.hpp"
#include "dock/dock_state.hpp"
#include "dock/mailbox.hpp"
#include "dock/refresh.hpp"
#include "dock/syscalls.hpp"
#include "dock/view.hpp"
#include "win/win32.hpp"

namespace brim {
namespace {

// ---- Workers ----

// A worker thread's entry: the thread owns the data from its first step and runs the body on it.
template <typename Data, void (*body)(Data&)>
DWORD WINAPI worker_entry(void* parameter) {
    const std::unique_ptr<Data> data(static_cast<Data*>(parameter));
    body(*data);
    return 0;
}

// Starts a detached thread that runs the body on the data. The data becomes the thread's once the
// thread runs; when no thread starts it is freed here, and the system's error is the result
// (nothing when the thread runs).
template <typename Data, void (*body)(Data&)>
std::optional<DWORD> start_worker(std::unique_ptr<Data> data) {
    const UniqueHandle thread(
        syscalls().create_thread(nullptr, 0, worker_entry<Data, body>, data.get(), 0, nullptr));
    if (!thread) return GetLastError();
    data.release();  // the thread's now
    return std::nullopt;
}

// A scan: the list it makes (with a scan, so it takes seconds) goes to the window, whose menu
// opens again with it.
struct Scan {
    HWND window = nullptr;
    WorkerResult (*scanned)() = nullptr;
};

void run_scan(Scan& scan) {
    post_worker_result(scan.window, std::make_unique<WorkerResult>(scan.scanned()));
}

WorkerResult scanned_networks() {
    WorkerResult result{result_kind::wifi_list, {}, result_source::wifi, {}, {}};
    result.wifi_list = list_wifi_networks(true);
    return result;
}

WorkerResult scanned_devices() {
    WorkerResult result{result_kind::bluetooth_list, {}, result_source::bluetooth, {}, {}};
    result.bluetooth_list = list_bluetooth_devices(true);
    return result;
}

struct Connection {
    HWND window = nullptr;
    WifiNetwork network;
    std::optional<SecretText> password;
};

void run_connection(Connection& job) {
    connect_wifi(job.network, job.password ? &*job.password : nullptr, job.window);
}

struct Disconnection {
    HWND window = nullptr;
};

void run_disconnection(Disconnection& job) {
    disconnect_wifi(job.window);
}

struct Forgetting {
    HWND window = nullptr;
    std::string profile;
};

void run_forgetting(Forgetting& job) {
    forget_wifi(job.profile, job.window);
}

struct Pairing {
    HWND window = nullptr;
    BluetoothDevice device;
};

void run_pairing(Pairing& job) {
    pair_bluetooth_device(job.device.name, job.device.address, job.device.paired, job.window);
}

// ---- Beginning and end ----

BusyJobs busy_jobs(const DockState& s) {
    return {s.busy, s.busy_button, s.wifi_busy, s.bluetooth_busy};
}

void set_busy_jobs(DockState& s, const BusyJobs& jobs) {
    s.busy = jobs.busy;
    s.busy_button = jobs.shown;
    s.wifi_busy = jobs.wifi;
    s.bluetooth_busy = jobs.bluetooth;
}

// Where a quick menu opens: over its button while the panel is shown, else over the handle.
MenuAnchor menu_anchor(const DockState& s, DockButton button) {
    return quick_menu_anchor(s.placement.window, s.placement.handle, s.placement.panel_valid,
                             s.placement.panel, s.settings.flow, s.scale, button);
}

// Starts the worker of a job of the button with the data; a thread that cannot start ends the
// job as a failed one with the text for the system's error.
template <typename Data, void (*body)(Data&)>
void start_job(HWND hwnd, DockButton button, Data data, std::string (*not_started)(std::uint32_t)) {
    if (const std::optional<DWORD> error =
            start_worker<Data, body>(std::make_unique<Data>(std::move(data))))
        post_job_end(hwnd, button, false, not_started(*error));
}

// A scan of the button's list: the networks in range for Wi-Fi, the devices nearby for Bluetooth.
void start_scan(HWND hwnd, DockButton button) {
    const bool wifi = button == DockButton::wifi;
    start_job<Scan, run_scan>(hwnd, button, {hwnd, wifi ? scanned_networks : scanned_devices},
                              wifi ? scan_not_started_text : bluetooth_scan_not_started_text);
}

// A job chosen from the button's menu begins: the button shows busy, then the job's worker
// starts. A choice of no job, or one that finds the state in use, begins nothing.
template <typename Job>
void begin_job(HWND hwnd, DockButton button, Job job) {
    if (job.kind == Job::Kind::none) return;
    {
        SlotUse<DockState> use{state_slot()};
        if (!use) return;
        set_busy_jobs(*use, job_begun(busy_jobs(*use), button));
        use->flash = false;
        use->last_interaction_ms = GetTickCount64();
        paint(*use, true);
    }
    start_quick_job(hwnd, std::move(job));
}

// The Wi-Fi choice: its menu and, for a network that needs one, the password prompt, the two as
// one of the dock's modal loops, so that no result opens a menu inside the prompt.
WifiJob chosen_wifi_job(HWND hwnd, const WifiList& list, bool after_scan, MenuAnchor anchor) {
    const ModalLoop loop(hwnd);
    return choose_wifi_job(hwnd, list, after_scan, anchor);
}

// The quick menu over its button, with the list a scan brought (in the record) or else the one
// the system has now, and the job chosen from it begun. The state is given back before the menu's
// loop runs.
void show_menu(HWND hwnd, DockButton menu, std::unique_ptr<WorkerResult> scanned) {
    MenuAnchor anchor;
    if (SlotUse<DockState> use{state_slot()}) {
        if (scanned) {
            set_busy_jobs(*use, job_ended(busy_jobs(*use), menu));
            paint(*use, true);
        }
        anchor = menu_anchor(*use, menu);
    }
    const bool after_scan = scanned != nullptr;
    if (menu == DockButton::wifi) {
        const WifiList list =
            after_scan ? std::move(scanned->wifi_list) : list_wifi_networks(false);
        begin_job(hwnd, menu, chosen_wifi_job(hwnd, list, after_scan, anchor));
    } else {
        const BluetoothList list =
            after_scan ? std::move(scanned->bluetooth_list) : list_bluetooth_devices(false);
        begin_job(hwnd, menu, choose_bluetooth_job(hwnd, list, after_scan, anchor));
    }
}

// The end of a job: busy cleared, the connection flags read again at once, the job's button
// flashing green or red. False when the state was not free.
bool end_job(const WorkerResult& result) {
    SlotUse<DockState> use{state_slot()};
    if (!use) return false;
    DockState& s = *use;
    const std::uint64_t now = GetTickCount64();
    set_busy_jobs(s, job_ended(busy_jobs(s), result.source));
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

void show_quick_menu(HWND hwnd, DockButton menu) {
    // One of the dock's menus, its prompt or a box is open (this request came through its loop):
    // that one comes to the front, and no second one opens inside it. A menu that is open is in
    // front already.
    if (modal_loop_runs()) {
        HWND open = GetLastActivePopup(hwnd);
        if (open && open != hwnd) SetForegroundWindow(open);
        return;
    }
    show_menu(hwnd, menu, nullptr);
}

void start_quick_job(HWND hwnd, WifiJob job) {
    if (job.kind == WifiJob::Kind::scan) {
        start_scan(hwnd, DockButton::wifi);
    } else if (job.kind == WifiJob::Kind::connect) {
        start_job<Connection, run_connection>(
            hwnd, DockButton::wifi, {hwnd, std::move(job.network), std::move(job.password)},
            connect_not_started_text);
    } else if (job.kind == WifiJob::Kind::disconnect) {
        start_job<Disconnection, run_disconnection>(hwnd, DockButton::wifi, {hwnd},
                                                    disconnect_not_started_text);
    } else if (job.kind == WifiJob::Kind::forget && job.network.profile) {
        start_job<Forgetting, run_forgetting>(hwnd, DockButton::wifi,
                                              {hwnd, std::move(*job.network.profile)},
                                              forget_not_started_text);
    }
}

void start_quick_job(HWND hwnd, BluetoothJob job) {
    if (job.kind == BluetoothJob::Kind::scan) {
        start_scan(hwnd, DockButton::bluetooth);
    } else if (job.kind == BluetoothJob::Kind::pair) {
        start_job<Pairing, run_pairing>(hwnd, DockButton::bluetooth, {hwnd, std::move(job.device)},
                                        bluetooth_pairing_not_started_text);
    }
}

void take_worker_results(HWND hwnd) {
    // Records wait while a menu, the prompt or a message box of the dock is open; the end of its
    // loop asks for them again.
    if (modal_loop_runs()) return;
    while (std::unique_ptr<WorkerResult> result = worker_results().take()) {
        if (result->kind == result_kind::wifi_list) {
            show_menu(hwnd, DockButton::wifi, std::move(result));
            continue;
        }
        if (result->kind == result_kind::bluetooth_list) {
            show_menu(hwnd, DockButton::bluetooth, std::move(result));
            continue;
        }
        if (!end_job(*result)) {
            worker_results().put_back(std::move(result));
            return;
        }
        if (result->kind == result_kind::failed) {
            const ModalLoop loop(hwnd);
            MessageBoxW(hwnd, wide(result->text).c_str(),
                        result->source == result_source::bluetooth ? L"Bluetooth" : L"Wi-Fi",
                        MB_ICONINFORMATION);
        }
    }
}

}  // namespace brim
