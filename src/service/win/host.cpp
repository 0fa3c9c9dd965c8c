// Service glue for "BrimlightCpuTemp": the dispatcher entry, the control handler, the status
// reports and the event-log entry of a failed start. The handler shares only the stop flag and
// the status handle with the serve thread.
#include "service/win/host.hpp"

#include <windows.h>

#include <atomic>
#include <string>

#include "service/win/pipe.hpp"
#include "service/serve.hpp"
#include "core/names.hpp"
#include "win/win32.hpp"

namespace brim {
namespace {

std::atomic<bool> stop_requested{false};
std::atomic<SERVICE_STATUS_HANDLE> status_slot{nullptr};

constexpr DWORD stop_wait_hint_ms = 3000;

// The event of a start that could not serve, in the Application log under the service's name.
constexpr DWORD start_failed_event = 1;

// A specific exit code of 0 is a clean stop; any other is reported as the service's own error.
void report(DWORD state, DWORD controls, DWORD wait_hint, DWORD specific_exit = 0) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = controls;
    status.dwWin32ExitCode = specific_exit == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    status.dwServiceSpecificExitCode = specific_exit;
    status.dwCheckPoint = 0;
    status.dwWaitHint = wait_hint;
    SetServiceStatus(status_slot.load(), &status);
}

DWORD WINAPI control_handler(DWORD control, DWORD, LPVOID, LPVOID) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            stop_requested.store(true);
            report(SERVICE_STOP_PENDING, 0, stop_wait_hint_ms);
            wake_service_pipe();
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// Writes why the service stops without serving to the Application event log.
void log_start_failure(DWORD specific_exit, DWORD error) {
    const std::wstring source = wide(cpu_temp_service_name);
    const HANDLE log = RegisterEventSourceW(nullptr, source.c_str());
    if (!log) return;
    const std::wstring pipe = wide(cpu_temp_pipe_name);
    const std::wstring text =
        specific_exit == exit_pipe_name_taken
            ? L"Brimlight CPU temperature: another program already owns the pipe name " + pipe +
                  L" (error " + std::to_wstring(error) +
                  L"), so the service stops without serving it. Find and end that program; the "
                  L"service manager starts the service again."
            : L"Brimlight CPU temperature: the pipe " + pipe + L" could not be created (error " +
                  std::to_wstring(error) + L"), so the service stops without serving it.";
    const wchar_t* strings[] = {text.c_str()};
    ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, start_failed_event, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(log);
}

void WINAPI service_main(DWORD, LPWSTR*) {
    const std::wstring name = wide(cpu_temp_service_name);
    const SERVICE_STATUS_HANDLE handle =
        RegisterServiceCtrlHandlerExW(name.c_str(), control_handler, nullptr);
    if (!handle) return;
    status_slot.store(handle);
    // Running before any hardware is touched: opening the driver can take a while.
    report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN, 0);
    DWORD specific_exit = 0;
    {
        Hardware hardware = open_hardware();
        DWORD error = 0;
        if (auto pipe = create_service_pipe(&error)) {
            serve(*pipe, hardware, stop_requested);
        } else {
            specific_exit = pipe_name_taken(error) ? exit_pipe_name_taken : exit_pipe_failed;
            log_start_failure(specific_exit, error);
        }
        // The pipe closes first, then the fan source and the CPU sensor.
    }
    report(SERVICE_STOPPED, 0, 0, specific_exit);
}

}  // namespace

void run_service_dispatcher() {
    std::wstring name = wide(cpu_temp_service_name);
    SERVICE_TABLE_ENTRYW table[] = {{name.data(), service_main}, {nullptr, nullptr}};
    StartServiceCtrlDispatcherW(table);
}

}  // namespace brim
