// The service's settings beyond what its registration holds, written through
// ChangeServiceConfig2W on the registered service.
#include "service/win/configure.hpp"

#include <string>

#include "service/win/syscalls.hpp"
#include "core/names.hpp"
#include "win/win32.hpp"

namespace brim {
namespace {

constexpr DWORD restart_delay_ms = 5000;
// The third failure in a day and every one after it: later, in case what failed needs a while
// (a driver being installed, a program that took the pipe's name being ended).
constexpr DWORD last_restart_delay_ms = 60000;
constexpr DWORD old_service_poll_ms = 50;
constexpr DWORD failure_reset_s = 24 * 60 * 60;

// What the service uses: passing through folders it may not list on the way to its own (the
// traverse check), which the service manager keeps for every service anyway. Nothing else the
// service does asks for a privilege: the driver's device is opened under its access list, the
// pipe and the ISA bus mutex are made with access lists of our own (a mutex needs none to be
// made in the global namespace, unlike a file mapping or a symbolic link), the event log is
// written and the module files' access lists are read with the access the system account has.
// A list naming nothing would not do: the service manager then leaves every privilege of the
// account.
constexpr wchar_t required_privileges[] = L"SeChangeNotifyPrivilege\0";

// Writes one setting; a level the service manager does not know (Windows knows all of these
// since Vista, Wine's keeps some of them only) is passed over rather than failing the rest.
DWORD change(SC_HANDLE service, DWORD level, void* info) {
    if (service_syscalls().change_service_config(service, level, info)) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    return error == ERROR_INVALID_LEVEL ? DWORD{ERROR_SUCCESS} : error;
}

// The Application log's source of the service's entries, so that Event Viewer finds their texts
// in this program's message table: every kind of entry (errors, warnings and information).
constexpr wchar_t event_source_key[] =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\BrimlightCpuTemp";
constexpr DWORD event_types_supported =
    EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
static_assert(event_types_supported == 7);

DWORD register_event_source() {
    const auto program = program_file_path();
    if (!program) return GetLastError();
    HKEY key = nullptr;
    const LSTATUS opened = RegCreateKeyExW(HKEY_LOCAL_MACHINE, event_source_key, 0, nullptr, 0,
                                           KEY_SET_VALUE, nullptr, &key, nullptr);
    if (opened != ERROR_SUCCESS) return static_cast<DWORD>(opened);
    const UniqueKey owned(key);
    const auto bytes = static_cast<DWORD>((program->size() + 1) * sizeof(wchar_t));
    LSTATUS written = RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ,
                                     reinterpret_cast<const BYTE*>(program->c_str()), bytes);
    if (written == ERROR_SUCCESS) {
        const DWORD types = event_types_supported;
        written = RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&types), sizeof types);
    }
    return static_cast<DWORD>(written);
}

}  // namespace

DWORD configure_service() {
    const UniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return GetLastError();
    const std::wstring name = wide(cpu_temp_service_name);
    // Restart actions need the right to start the service.
    const UniqueService service(
        OpenServiceW(manager.get(), name.c_str(), SERVICE_CHANGE_CONFIG | SERVICE_START));
    if (!service) return GetLastError();

    SC_ACTION actions[] = {{SC_ACTION_RESTART, restart_delay_ms},
                           {SC_ACTION_RESTART, restart_delay_ms},
                           {SC_ACTION_RESTART, last_restart_delay_ms}};
    SERVICE_FAILURE_ACTIONSW failure{};
    failure.dwResetPeriod = failure_reset_s;
    failure.cActions = sizeof actions / sizeof actions[0];
    failure.lpsaActions = actions;
    DWORD first_error = change(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &failure);

    // A stop with an exit code of its own is a failure too.
    SERVICE_FAILURE_ACTIONS_FLAG on_error{TRUE};
    const DWORD flag_error = change(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &on_error);
    if (first_error == ERROR_SUCCESS) first_error = flag_error;

    std::wstring privileges(required_privileges, sizeof required_privileges / sizeof(wchar_t));
    SERVICE_REQUIRED_PRIVILEGES_INFOW required{privileges.data()};
    const DWORD privileges_error =
        change(service.get(), SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO, &required);
    if (first_error == ERROR_SUCCESS) first_error = privileges_error;

    SERVICE_SID_INFO sid{SERVICE_SID_TYPE_UNRESTRICTED};
    const DWORD sid_error = change(service.get(), SERVICE_CONFIG_SERVICE_SID_INFO, &sid);
    if (first_error == ERROR_SUCCESS) first_error = sid_error;

    const DWORD source_error = register_event_source();
    return first_error == ERROR_SUCCESS ? source_error : first_error;
}

DWORD await_old_service(DWORD limit_ms) {
    const UniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return GetLastError();
    const std::wstring name = wide(cpu_temp_service_name);
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        {
            // Our own handle would keep a deleted registration alive, so it is closed between
            // looks.
            const UniqueService service(OpenServiceW(manager.get(), name.c_str(),
                                                     SERVICE_CHANGE_CONFIG | SERVICE_QUERY_STATUS));
            if (!service) return ERROR_SUCCESS;
            SERVICE_STATUS status{};
            const bool stopping = QueryServiceStatus(service.get(), &status) &&
                                  status.dwCurrentState == SERVICE_STOP_PENDING;
            // A change of nothing is refused only while the service is marked for deletion.
            const bool deleted =
                !ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                      SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr) &&
                GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE;
            if (!stopping && !deleted) return ERROR_SUCCESS;
        }
        if (GetTickCount64() - start >= limit_ms) return ERROR_TIMEOUT;
        Sleep(old_service_poll_ms);
    }
}

}  // namespace brim
