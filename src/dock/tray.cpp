// The notification-area icon: its record for the shell, with the program's icon and title, and the
// notifications it shows. The shell calls go through the replaceable system calls, so that the
// Wine tests can refuse them and set the user's notification state.
#include "dock/tray.hpp"

#include <shellapi.h>

#include <iterator>
#include <string>

#include "core/messages.hpp"
#include "core/names.hpp"
#include "dock/syscalls.hpp"
#include "win/win32.hpp"

namespace brim {

namespace {

// The record that names the window's icon, with nothing to change yet.
NOTIFYICONDATAW icon_record(HWND hwnd) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = hwnd;
    nid.uID = 1;
    return nid;
}

}  // namespace

void tray_icon(HWND hwnd, bool add) {
    NOTIFYICONDATAW nid = icon_record(hwnd);
    if (!add) {
        syscalls().shell_notify_icon(NIM_DELETE, &nid);
        return;
    }
    // NIF_SHOWTIP: under the fourth version (below) the shell shows the tip only when asked to.
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    nid.uCallbackMessage = MSG_TRAY;
    const int side = GetSystemMetrics(SM_CXSMICON);
    // The shell keeps its own copy of the image.
    const UniqueIcon icon(static_cast<HICON>(LoadImageW(
        GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, LR_DEFAULTCOLOR)));
    nid.hIcon = icon.get();
    const std::wstring tip = wide(window_title);
    tip.copy(nid.szTip, std::size(nid.szTip) - 1);
    // The fourth version reports a selection with the keyboard as NIN_KEYSELECT; clicks arrive as
    // before, in the low word of the callback's lParam.
    if (!syscalls().shell_notify_icon(NIM_ADD, &nid)) return;
    nid.uVersion = NOTIFYICON_VERSION_4;
    syscalls().shell_notify_icon(NIM_SETVERSION, &nid);
}

bool user_accepts_notifications() {
    QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
    if (FAILED(syscalls().query_notification_state(&state))) return true;
    return state == QUNS_ACCEPTS_NOTIFICATIONS;
}

bool show_notification(HWND hwnd, const Alert& alert) {
    if (!user_accepts_notifications()) return true;
    NOTIFYICONDATAW nid = icon_record(hwnd);
    nid.uFlags = NIF_INFO;
    wide(alert.title).copy(nid.szInfoTitle, std::size(nid.szInfoTitle) - 1);
    wide(alert.text).copy(nid.szInfo, std::size(nid.szInfo) - 1);
    nid.dwInfoFlags = NIIF_WARNING | NIIF_RESPECT_QUIET_TIME;
    if (syscalls().shell_notify_icon(NIM_MODIFY, &nid)) return true;
    // The icon is gone (Explorer restarted and its TaskbarCreated has not come, say): added
    // again, the notification is tried once more.
    tray_icon(hwnd, true);
    return syscalls().shell_notify_icon(NIM_MODIFY, &nid) != FALSE;
}

UINT taskbar_created_message() {
    thread_local const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

}  // namespace brim
