// Service glue for "BrimlightCpuTemp": the dispatcher entry, the control handler and the status
// reports. The handler shares only the stop flag and the status handle with the serve thread.
#include "service/win/host.hpp"

#include <windows.h>

#include <atomic>

#include "service/win/pipe.hpp"
#include "service/serve.hpp"
#include "core/names.hpp"
#include "win/win32.hpp"

namespace brim {
namespace {

std::atomic<bool> stop_requested{false};
std::atomic<SERVICE_STATUS_HANDLE> status_slot{nullptr};

constexpr DWORD stop_wait_hint_ms = 3000;

void report(DWORD state, DWORD controls, DWORD wait_hint) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = controls;
    status.dwWin32ExitCode = NO_ERROR;
    status.dwServiceSpecificExitCode = 0;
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

void WINAPI service_main(DWORD, LPWSTR*) {
    const std::wstring name = wide(cpu_temp_service_name);
    const SERVICE_STATUS_HANDLE handle =
        RegisterServiceCtrlHandlerExW(name.c_str(), control_handler, nullptr);
    if (!handle) return;
    status_slot.store(handle);
    // Running before any hardware is touched: opening the driver can take a while.
    report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN, 0);
    {
        Hardware hardware = open_hardware();
        if (auto pipe = create_service_pipe()) serve(*pipe, hardware, stop_requested);
        // The pipe closes first, then the fan source and the CPU sensor.
    }
    report(SERVICE_STOPPED, 0, 0);
}

}  // namespace

void run_service_dispatcher() {
    std::wstring name = wide(cpu_temp_service_name);
    SERVICE_TABLE_ENTRYW table[] = {{name.data(), service_main}, {nullptr, nullptr}};
    StartServiceCtrlDispatcherW(table);
}

}  // namespace brim
