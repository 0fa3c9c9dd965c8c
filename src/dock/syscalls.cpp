// The one table of replaceable system calls, and the notification state's lookup.
#include "dock/syscalls.hpp"

namespace brim {

HRESULT WINAPI query_user_notification_state(QUERY_USER_NOTIFICATION_STATE* state) {
    using Query = HRESULT(WINAPI*)(QUERY_USER_NOTIFICATION_STATE*);
    // The program links shell32 for the tray icon, so it is loaded; nothing is loaded by name.
    static const Query query = [] {
        const HMODULE shell = GetModuleHandleW(L"shell32.dll");
        if (!shell) return Query{};
        return reinterpret_cast<Query>(
            reinterpret_cast<void (*)()>(GetProcAddress(shell, "SHQueryUserNotificationState")));
    }();
    return query ? query(state) : E_NOTIMPL;
}

Syscalls& syscalls() {
    static Syscalls table;
    return table;
}

}  // namespace brim
