// The CPU temperature service under Wine's service manager, for the Wine tests.
#include "support/service.hpp"

#include "core/names.hpp"
#include "support/processes.hpp"

namespace brim::test {

// Installs, starts, queries and removes one service under a fixed name, with a new handle for each
// step. install_service() first removes an earlier installation, then registers the service for
// start on demand, so it runs only after start_service(). That call does not wait until the
// service is running; wait_for_service_state() polls for this.
UniqueService open_service(DWORD access) {
    UniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return UniqueService();
    return UniqueService(OpenServiceW(manager.get(), wide(cpu_temp_service_name).c_str(), access));
}

std::optional<SERVICE_STATUS_PROCESS> service_status() {
    UniqueService service = open_service(SERVICE_QUERY_STATUS);
    if (!service) return std::nullopt;
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&status), sizeof status, &needed))
        return std::nullopt;
    return status;
}

// A service that is missing or cannot be queried is in no state, so this is false for
// SERVICE_STOPPED too.
bool service_in_state(DWORD state) {
    const auto status = service_status();
    return status && status->dwCurrentState == state;
}

bool wait_for_service_state(DWORD state, DWORD ms) {
    return eventually(ms, [state] { return service_in_state(state); });
}

DWORD install_service(const std::wstring& command_line) {
    // CreateServiceW fails while the name is still taken.
    remove_service();
    UniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) return GetLastError();
    UniqueService service(CreateServiceW(
        manager.get(), wide(cpu_temp_service_name).c_str(), nullptr, SERVICE_QUERY_STATUS,
        SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command_line.c_str(),
        nullptr, nullptr, nullptr, nullptr, nullptr));
    return service ? DWORD{ERROR_SUCCESS} : GetLastError();
}

DWORD start_service() {
    UniqueService service = open_service(SERVICE_START);
    if (!service) return GetLastError();
    return StartServiceW(service.get(), 0, nullptr) ? DWORD{ERROR_SUCCESS} : GetLastError();
}

void remove_service() {
    if (UniqueService service = open_service(SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE)) {
        SERVICE_STATUS status{};
        // The result is not needed: a service that is already stopped refuses the control, and the
        // poll below then finds it stopped.
        ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        const auto stopped = [] {
            const auto s = service_status();
            return !s || s->dwCurrentState == SERVICE_STOPPED;
        };
        if (!eventually(service_wait_ms, stopped)) {
            if (const auto s = service_status()) {
                // The service was installed with a process of its own, so ending that process
                // stops no other service.
                UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, s->dwProcessId));
                if (process) TerminateProcess(process.get(), 1);
            }
        }
        // This only marks the service for deletion. The handle closes at the end of this block,
        // before the wait for the name begins.
        DeleteService(service.get());
    }
    // The manager lets the name go once the last handle to the service is closed.
    eventually(service_wait_ms, [] { return !open_service(SERVICE_QUERY_STATUS); });
}

bool service_pipe_exists() {
    // A time-out means that the pipe exists but has no free instance within 1 ms; a missing pipe
    // fails with another error.
    return WaitNamedPipeW(wide(cpu_temp_pipe_name).c_str(), 1) ||
           GetLastError() == ERROR_SEM_TIMEOUT;
}

}  // namespace brim::test
