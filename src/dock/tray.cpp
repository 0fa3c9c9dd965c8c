// The notification-area icon: its record for the shell, with the program's icon and title. The
// shell calls go through the replaceable system calls, so that the Wine tests can refuse them.
#include "dock/tray.hpp"

#include <shellapi.h>

#include <iterator>
#include <string>

#include "core/messages.hpp"
#include "core/names.hpp"
#include "dock/syscalls.hpp"
#include "win/win32.hpp"

namespace brim {

void tray_icon(HWND hwnd, bool add) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = hwnd;
    nid.uID = 1;
    if (!add) {
        syscalls().shell_notify_icon(NIM_DELETE, &nid);
        return;
    }
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = MSG_TRAY;
    const int side = GetSystemMetrics(SM_CXSMICON);
    // The shell keeps its own copy of the image.
    const UniqueIcon icon(static_cast<HICON>(LoadImageW(
        GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, LR_DEFAULTCOLOR)));
    nid.hIcon = icon.get();
    const std::wstring tip = wide(window_title);
    tip.copy(nid.szTip, std::size(nid.szTip) - 1);
    syscalls().shell_notify_icon(NIM_ADD, &nid);
}

UINT taskbar_created_message() {
    thread_local const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

}  // namespace brim
