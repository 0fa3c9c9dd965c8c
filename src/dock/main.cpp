// Entry of brimlight.exe: the probe report or the dock. Makes sure one dock runs per logon, sets
// the process up for a quiet background life, creates the dock window and runs its message loop.
#include <windows.h>

#include <memory>

#include "dock/settings_file.hpp"
#include "core/cmdline.hpp"
#include "core/messages.hpp"
#include "core/names.hpp"
#include "dock/card.hpp"
#include "dock/drives.hpp"
#include "dock/fullscreen.hpp"
#include "dock/metrics.hpp"
#include "dock/probe.hpp"
#include "dock/tray.hpp"
#include "dock/panel.hpp"
#include "dock/window.hpp"
#include "win/win32.hpp"

namespace brim {
namespace {

// How long a second start waits for the first one's window: the first may hold the mutex but still
// be starting up (reading its settings, opening its readers), which on a busy machine, as at logon,
// takes seconds. The wait ends at once when the window shows or the first start has ended.
constexpr ULONGLONG summon_wait_ms = 10000;
constexpr DWORD summon_retry_ms = 50;

// Whether a dock still holds the single-instance mutex (this process holds no handle of it).
bool first_start_runs() {
    const UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, wide(single_instance_mutex).c_str()));
    return static_cast<bool>(mutex);
}

// A second start brings the running dock to the cursor's monitor and ends. With first_known, the
// mutex was seen and the wait ends as soon as no dock holds it any more.
void summon_running_dock(bool first_known) {
    const std::wstring class_name = wide(window_class_name);
    const ULONGLONG until = GetTickCount64() + summon_wait_ms;
    for (;;) {
        if (HWND running = FindWindowW(class_name.c_str(), nullptr)) {
            // Only the running dock may take the foreground from this start, no other program.
            DWORD running_process = 0;
            if (GetWindowThreadProcessId(running, &running_process) && running_process)
                AllowSetForegroundWindow(running_process);
            PostMessageW(running, MSG_SUMMON, 0, 0);
            return;
        }
        if (GetTickCount64() >= until || (first_known && !first_start_runs())) return;
        Sleep(summon_retry_ms);
    }
}

void ask_for_power_throttling() {
    PROCESS_POWER_THROTTLING_STATE throttling{};
    throttling.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    throttling.ControlMask = PROCESS_POWER_THROTTLING_EXECUTION_SPEED;
    throttling.StateMask = PROCESS_POWER_THROTTLING_EXECUTION_SPEED;
    SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &throttling,
                          sizeof throttling);
}

void run_message_loop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void run_dock(HINSTANCE instance, bool show_card) {
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, wide(single_instance_mutex).c_str()));
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
        const bool first_known = static_cast<bool>(mutex);
        mutex.reset();  // so that the mutex goes when the first start ends
        summon_running_dock(first_known);
        return;
    }

    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    ask_for_power_throttling();
    register_dock_class(instance);

    std::unique_ptr<DockState> state = create_dock(instance, load_settings());
    if (!state) return;
    state->card.held = show_card;
    HWND hwnd = state->hwnd;

    set_refresh_timer(hwnd, false);  // the dock starts closed
    install_dock(std::move(state));
    start_drive_worker(hwnd);  // without it the dock simply has no drive readings
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    tray_icon(hwnd, true);
    trim_working_set();

    {
        const FullscreenWatch fullscreen(hwnd);
        run_message_loop();
    }

    destroy_dock(take_out(state_slot()));
}

}  // namespace
}  // namespace brim

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Whatever loads a library later (a system component, a vendor library's own imports) looks
    // in the system directory only, never beside the program.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto args = brim::split_command_line(brim::as_u16(GetCommandLineW()));
    if (brim::has_exact_argument(args, brim::probe_switch)) {
        brim::run_probe_report();
        return 0;
    }
    brim::run_dock(instance, brim::has_exact_argument(args, brim::show_card_switch));
    return 0;
}
