// "--configure": the service's own settings in the service manager and its event-log source,
// written by the installer once the service is registered.
#pragma once

#include <windows.h>

namespace brim {

inline constexpr char configure_switch[] = "--configure";
inline constexpr char await_old_service_switch[] = "--await-old-service";

// Restarts after a failure (5 s, twice, then a minute after each further one; the count
// forgotten after a day, and a stop with an error of its own counts too), only the privilege
// the service uses, an unrestricted service SID of its own, and the event log's source of its
// entries (the message table in this program). 0, or the system error of the first step that
// failed.
DWORD configure_service();

// Waits, for at most limit_ms, while the registered service is still stopping or, deleted, still
// there because its process has not ended: it cannot be started again, nor a new one of the same
// name registered, until then. 0 once there is none, or one that is neither; ERROR_TIMEOUT when
// the limit passed first, and then the installer's start reports the failure as before.
DWORD await_old_service(DWORD limit_ms);

}  // namespace brim
