// Starting with Windows: reads, writes and deletes the Run value. The write goes through the
// replaceable system calls, so that the Wine tests can refuse it.
#include "dock/autostart.hpp"

#include <windows.h>

#include <string>

#include "core/context_menu.hpp"
#include "dock/syscalls.hpp"
#include "win/win32.hpp"

namespace brim {

bool autostart_enabled() {
    return RegGetValueW(HKEY_CURRENT_USER, autostart_run_key, autostart_run_value, RRF_RT_REG_SZ,
                        nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void set_autostart(bool enable) {
    if (!enable) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, autostart_run_key, autostart_run_value);
        return;
    }
    const auto path = program_file_path();
    if (!path) return;
    const std::wstring data = wide(autostart_command(narrow(*path)));
    syscalls().reg_set_key_value(HKEY_CURRENT_USER, autostart_run_key, autostart_run_value, REG_SZ,
                                 data.c_str(),
                                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

}  // namespace brim
