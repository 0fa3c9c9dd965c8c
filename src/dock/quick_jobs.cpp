// The quick menus' job runner: the one owner of the jobs' threads, their posting and their rows. A
// job crosses from the menu's choice (wifi.cpp, bluetooth.cpp) to a worker thread, which makes a
// call (wifi_calls.cpp, bluetooth_calls.cpp), and back as one record through the mailbox; Wi-Fi
// and Bluetooth differ only in their lists, their choices and their rows.
#include "dock/quick_jobs.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/interaction.hpp"
#include "core/quick_menu.hpp"
#include "core/refresh.hpp"
#include "core/worker.hpp"
#include "dock/bluetooth_calls.hpp"
#include "dock/dock_state.hpp"
#include "dock/mailbox.hpp"
#include "dock/nested_loop.hpp"
#include "dock/refresh.hpp"
#include "dock/syscalls.hpp"
#include "dock/view.hpp"
#include "dock/wifi_calls.hpp"
#include "win/win32.hpp"

namespace brim {
namespace {

// ---- Workers ----

// One kind of job the runner knows: the button it shows on, what its worker calls (a listing, or a
// call into the system library whose end the runner posts), and the text for a thread that cannot
// start. A new quick action is a row here, a call in wifi_calls or bluetooth_calls, and its line
// in the core's menu model.
template <typename Job>
struct JobRow {
    typename Job::Kind kind;
    DockButton button;
    WorkerResult (*run)(Job& job, HWND window);  // on the worker thread
    std::string (*not_started)(std::uint32_t error);
};

// What a worker thread owns from its first step: the window its one record goes to, its row and
// the job.
template <typename Job>
struct Work {
    HWND window = nullptr;
    const JobRow<Job>* row = nullptr;
    Job job;
};

// A worker thread's entry: the thread owns the work, runs the row's call on it and posts the one
// record it makes.
template <typename Job>
DWORD WINAPI worker_entry(void* parameter) {
    const std::unique_ptr<Work<Job>> work(static_cast<Work<Job>*>(parameter));
    post_worker_result(work->window,
                       std::make_unique<WorkerResult>(work->row->run(work->job, work->window)));
    return 0;
}

// Starts a detached thread that runs the work. The work becomes the thread's once the thread runs;
// when no thread starts it is freed here, and the system's error is the result (nothing when the
// thread runs).
template <typename Job>
std::optional<DWORD> start_worker(std::unique_ptr<Work<Job>> work) {
    const UniqueHandle thread(
        syscalls().create_thread(nullptr, 0, worker_entry<Job>, work.get(), 0, nullptr));
    if (!thread) return GetLastError();
    work.release();  // the thread's now
    return std::nullopt;
}

// A scan's list (with a scan, so it takes seconds) goes to the window, whose menu opens again
// with it.
WorkerResult scanned_networks(WifiJob&, HWND) {
    WorkerResult result{result_kind::wifi_list, {}, result_source::wifi, {}, {}};
    result.wifi_list = list_wifi_networks(true);
    return result;
}

WorkerResult scanned_devices(BluetoothJob&, HWND) {
    WorkerResult result{result_kind::bluetooth_list, {}, result_source::bluetooth, {}, {}};
    result.bluetooth_list = list_bluetooth_devices(true);
    return result;
}

// The end of a job of the button, as its call returned it.
template <DockButton button>
WorkerResult ended(JobEnd end) {
    return job_result(end.succeeded, std::move(end.text), button);
}

WorkerResult connection(WifiJob& job, HWND) {
    return ended<result_source::wifi>(
        connect_wifi(job.network, job.password ? &*job.password : nullptr));
}

WorkerResult disconnection(WifiJob&, HWND) {
    return ended<result_source::wifi>(disconnect_wifi());
}

WorkerResult forgetting(WifiJob& job, HWND) {
    return ended<result_source::wifi>(forget_wifi(*job.network.profile));
}

// The system's pairing dialogs are owned by the dock's window.
WorkerResult pairing(BluetoothJob& job, HWND window) {
    return ended<result_source::bluetooth>(pair_bluetooth_device(job.device, window));
}

constexpr JobRow<WifiJob> wifi_jobs[] = {
    {WifiJob::Kind::scan, DockButton::wifi, scanned_networks, scan_not_started_text},
    {WifiJob::Kind::connect, DockButton::wifi, connection, connect_not_started_text},
    {WifiJob::Kind::disconnect, DockButton::wifi, disconnection, disconnect_not_started_text},
    {WifiJob::Kind::forget, DockButton::wifi, forgetting, forget_not_started_text},
};

constexpr JobRow<BluetoothJob> bluetooth_jobs[] = {
    {BluetoothJob::Kind::scan, DockButton::bluetooth, scanned_devices,
     bluetooth_scan_not_started_text},
    {BluetoothJob::Kind::pair, DockButton::bluetooth, pairing, bluetooth_pairing_not_started_text},
};

// Starts the worker of the job's row; a thread that cannot start ends the job as a failed one
// with the text for the system's error. A job of no row starts nothing.
template <typename Job, std::size_t rows>
void start_row(HWND hwnd, const JobRow<Job> (&table)[rows], Job job) {
    for (const JobRow<Job>& row : table) {
        if (row.kind != job.kind) continue;
        if (const std::optional<DWORD> error =
                start_worker(std::make_unique<Work<Job>>(Work<Job>{hwnd, &row, std::move(job)})))
            post_job_end(hwnd, row.button, false, row.not_started(*error));
        return;
    }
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
    // A forget names the profile it deletes.
    if (job.kind == WifiJob::Kind::forget && !job.network.profile) return;
    start_row(hwnd, wifi_jobs, std::move(job));
}

void start_quick_job(HWND hwnd, BluetoothJob job) {
    start_row(hwnd, bluetooth_jobs, std::move(job));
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
