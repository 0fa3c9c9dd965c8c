// The system calls of the dock's shell that can fail in ways the system rarely shows (no thread,
// no bitmap section, no font, no tray icon, no registry write), whose answers Wine cannot be made
// to give (the user busy, presenting or in quiet time; high contrast on), or that a test counts
// (the drive pass's volume-name look-up, the window-event hooks), called through one table so that
// the Wine tests can put versions of their own in its place. The table holds the real functions
// unless a test replaced one; the program never does.
#pragma once

#include <windows.h>
#include <shellapi.h>

namespace brim {

// shell32's SHQueryUserNotificationState, looked up in the shell32 the program has loaded;
// E_NOTIMPL where that has none.
HRESULT WINAPI query_user_notification_state(QUERY_USER_NOTIFICATION_STATE* state);

struct Syscalls {
    decltype(&::CreateThread) create_thread = ::CreateThread;
    decltype(&::CreateCompatibleDC) create_compatible_dc = ::CreateCompatibleDC;
    decltype(&::CreateDIBSection) create_dib_section = ::CreateDIBSection;
    decltype(&::CreateFontW) create_font = ::CreateFontW;
    decltype(&::Shell_NotifyIconW) shell_notify_icon = ::Shell_NotifyIconW;
    decltype(&::RegSetKeyValueW) reg_set_key_value = ::RegSetKeyValueW;
    decltype(&query_user_notification_state) query_notification_state =
        query_user_notification_state;
    decltype(&::GetVolumeNameForVolumeMountPointW) volume_name_for_mount_point =
        ::GetVolumeNameForVolumeMountPointW;
    decltype(&::SystemParametersInfoW) system_parameters_info = ::SystemParametersInfoW;
    // The window-event hooks of the full-screen watch: Wine delivers no such event, so a test
    // sees what the dock asks for and calls the handlers itself.
    decltype(&::SetWinEventHook) set_win_event_hook = ::SetWinEventHook;
    decltype(&::UnhookWinEvent) unhook_win_event = ::UnhookWinEvent;
};

// The table the shell calls through. Changed on the user-interface thread only; the drive worker
// reads its volume-name entry too.
Syscalls& syscalls();

}  // namespace brim
