// The dock's icon in the notification area: added at start-up and again whenever Explorer
// restarts (its "TaskbarCreated" message), removed at the end. Its clicks come back as MSG_TRAY.
// It also shows the notifications of gauges that stay critical.
#pragma once

#include <windows.h>

#include "core/alerts.hpp"

namespace brim {

// Adds the icon for the window, or removes it. A failure is not reported: a later
// "TaskbarCreated" adds it again.
void tray_icon(HWND hwnd, bool add);

// Whether the shell says the user accepts notifications now. Full screen, presentation mode,
// quiet time, busy and the like say no. A query that fails says yes: the program cannot tell, and
// the shell still holds back a notification in the quiet states it knows of.
bool user_accepts_notifications();

// A notification from the tray icon with the alert's title and text, marked as a warning, when the
// user accepts notifications now; otherwise nothing, and nothing is kept for later. When the shell
// refuses it (the icon gone while Explorer restarts), the icon is added again and the notification
// tried once more; false when that fails too.
bool show_notification(HWND hwnd, const Alert& alert);

// The message Explorer broadcasts when its taskbar is made anew, registered on first use.
UINT taskbar_created_message();

}  // namespace brim
