// The one way both programs open the CPU temperature pipe as a client: read-only, without sharing
// or waiting for a free instance, for overlapped reads (so that a wait for a reply can be cut
// short), and at identification level, so that whoever serves the pipe may learn who connected
// but can never act as them. The service's stop handler connects too, and it runs as the system
// account.
#pragma once

#include <windows.h>

#include "core/names.hpp"
#include "win/win32.hpp"

namespace brim {

inline constexpr DWORD pipe_client_security = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// The client end, or none with the system's error in GetLastError.
inline UniqueHandle open_cpu_temp_pipe() {
    return owned_file(CreateFileW(wide(cpu_temp_pipe_name).c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED | pipe_client_security,
                                  nullptr));
}

}  // namespace brim
