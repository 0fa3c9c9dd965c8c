// "--configure": the service's own settings in the service manager, written by the installer
// once the service is registered.
#pragma once

#include <windows.h>

namespace brim {

inline constexpr char configure_switch[] = "--configure";

// Restarts after a failure (5 s, twice; the count forgotten after a day, and a stop with an
// error of its own counts too), only the privileges the service uses, and an unrestricted
// service SID of its own. 0, or the system error of the first step that failed.
DWORD configure_service();

}  // namespace brim
