// The CPU temperature service under Wine's service manager, for the Wine tests: registered under
// the real service's name, started, watched, stopped and removed again, and its pipe looked for.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "win/win32.hpp"

namespace brim::test {

// How long the service manager may take to start, stop or delete a service under a slow Wine.
inline constexpr DWORD service_wait_ms = 15000;

// The service registered under the real service's name, opened with the access asked for.
UniqueService open_service(DWORD access);
std::optional<SERVICE_STATUS_PROCESS> service_status();
bool service_in_state(DWORD state);
bool wait_for_service_state(DWORD state, DWORD ms = service_wait_ms);

// Registers command_line under the real service's name as "sc create NAME binpath= ..." does (own
// process, started on demand), after removing whatever was registered there; ERROR_SUCCESS or
// the service manager's error.
DWORD install_service(const std::wstring& command_line);

// Asks the service manager to start it, as "sc start NAME" does; ERROR_SUCCESS or the error.
DWORD start_service();

// Stops and deletes whatever is registered under the service's name, ours or another test's, and
// waits until the name is free; ends a service process that does not stop (one left by an earlier,
// broken run).
void remove_service();

// Whether the service's pipe has an instance, listening or busy.
bool service_pipe_exists();

}  // namespace brim::test
