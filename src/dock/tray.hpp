// The dock's icon in the notification area: added at start-up and again whenever Explorer
// restarts (its "TaskbarCreated" message), removed at the end. Its clicks come back as MSG_TRAY.
#pragma once

#include <windows.h>

namespace brim {

// Adds the icon for the window, or removes it. A failure is not reported: a later
// "TaskbarCreated" adds it again.
void tray_icon(HWND hwnd, bool add);

// The message Explorer broadcasts when its taskbar is made anew, registered on first use.
UINT taskbar_created_message();

}  // namespace brim
