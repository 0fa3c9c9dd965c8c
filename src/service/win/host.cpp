// Service glue for "BrimlightCpuTemp": the dispatcher entry, the control handler, the status
// reports, the wait for the pipe's name and its event-log entry, and the loops that serve the
// pipe's instances. The handler shares only the stop flag, the stop event and the status handle
// with the service's main thread.
#include "service/win/host.hpp"

#include <windows.h>

// The event ids of the message table, generated from messages.mc.
#include <messages.h>

#include <atomic>
#include <string>
#include <thread>

#include "service/win/syscalls.hpp"
#include "service/serve.hpp"
#include "core/names.hpp"
#include "win/win32.hpp"

namespace brim {
namespace {

std::atomic<bool> stop_requested{false};
std::atomic<HANDLE> stop_event_slot{nullptr};
std::atomic<SERVICE_STATUS_HANDLE> status_slot{nullptr};

constexpr DWORD stop_wait_hint_ms = 3000;
// How long the main thread waits for an instance to listen before it tries to wake another loop.
constexpr DWORD wake_wait_ms = 100;

// Writes an entry about the pipe and a system error to the Application log under the service's
// name: the text is the message table's (messages.mc), with the pipe's name and the error put in.
void write_pipe_event(WORD type, DWORD id, DWORD error) {
    const std::wstring source = wide(cpu_temp_service_name);
    const HANDLE log = RegisterEventSourceW(nullptr, source.c_str());
    if (!log) return;
    const std::wstring pipe = wide(cpu_temp_pipe_name);
    const std::wstring number = std::to_wstring(error);
    const wchar_t* strings[] = {pipe.c_str(), number.c_str()};
    service_syscalls().report_event(log, type, 0, id, nullptr, 2, 0, strings, nullptr);
    DeregisterEventSource(log);
}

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
            SetEvent(stop_event_slot.load());
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// Writes why the service stops without serving to the Application event log.
void log_pipe_failure(DWORD error) {
    write_pipe_event(EVENTLOG_ERROR_TYPE, MSG_PIPE_FAILED, error);
}

// Serves every instance, each on a thread of its own, until a stop is asked for; then wakes the
// loops that wait for a client, one connection each, and waits until every loop has ended.
void serve_instances(std::vector<ServicePipe>& pipes, Hardware& hardware) {
    SharedReadings readings(hardware);
    std::atomic<std::size_t> serving{pipes.size()};
    std::vector<std::thread> loops;
    for (ServicePipe& pipe : pipes) {
        loops.emplace_back([&pipe, &readings, &serving] {
            serve(pipe, readings, stop_requested);
            --serving;
        });
    }
    WaitForSingleObject(stop_event_slot.load(), INFINITE);
    const std::wstring name = wide(cpu_temp_pipe_name);
    // A loop that is answering a client ends by itself within its bounded wait; the others
    // wait in ConnectNamedPipe until one of these connections reaches them.
    while (serving.load() > 0) {
        if (!wake_one_instance()) WaitNamedPipeW(name.c_str(), wake_wait_ms);
    }
    for (std::thread& loop : loops)
        loop.join();
}

void WINAPI service_main(DWORD, LPWSTR*) {
    // Made before the handler can be called; a stop sets it.
    stop_event_slot.store(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const DWORD event_error = GetLastError();
    const std::wstring name = wide(cpu_temp_service_name);
    const SERVICE_STATUS_HANDLE handle =
        RegisterServiceCtrlHandlerExW(name.c_str(), control_handler, nullptr);
    if (!handle) return;
    status_slot.store(handle);
    if (!stop_event_slot.load()) {
        // Without the event no stop could end the wait for the name or wake the loops.
        log_pipe_failure(event_error);
        report(SERVICE_STOPPED, 0, 0, exit_pipe_failed);
        return;
    }
    // Running before any hardware is touched: opening the driver can take a while.
    report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN, 0);
    DWORD specific_exit = 0;
    {
        // The name first, so that it is ours as early as can be; the hardware after it.
        DWORD error = 0;
        std::vector<ServicePipe> pipes = wait_for_service_pipes(stop_event_slot.load(), &error);
        if (!pipes.empty()) {
            Hardware hardware = open_hardware();
            serve_instances(pipes, hardware);
            // The pipe closes first, then the fan source and the CPU sensor.
        } else if (!stop_requested.load()) {
            specific_exit = exit_pipe_failed;
            log_pipe_failure(error);
        }
    }
    report(SERVICE_STOPPED, 0, 0, specific_exit);
}

}  // namespace

std::vector<ServicePipe> wait_for_service_pipes(HANDLE stop_event, DWORD* error) {
    std::vector<ServicePipe> pipes;
    bool logged = false;
    std::uint32_t pause_ms = 0;
    for (;;) {
        DWORD failure = 0;
        if (auto first = create_service_pipe(&failure)) {
            pipes.push_back(std::move(*first));
            break;
        }
        if (!pipe_name_taken(failure)) {
            if (error) *error = failure;
            return pipes;
        }
        if (!logged) {
            write_pipe_event(EVENTLOG_WARNING_TYPE, MSG_PIPE_NAME_TAKEN, failure);
            logged = true;
        }
        pause_ms = next_pipe_retry_ms(pause_ms);
        if (WaitForSingleObject(stop_event, pause_ms) != WAIT_TIMEOUT) return pipes;
    }
    while (pipes.size() < pipe_instances) {
        auto more = add_service_pipe_instance();
        if (!more) break;  // fewer instances serve too
        pipes.push_back(std::move(*more));
    }
    return pipes;
}

void run_service_dispatcher() {
    std::wstring name = wide(cpu_temp_service_name);
    SERVICE_TABLE_ENTRYW table[] = {{name.data(), service_main}, {nullptr, nullptr}};
    StartServiceCtrlDispatcherW(table);
}

}  // namespace brim
