// The quick menus' jobs, from the menu to the result, for both quick menus: the Wi-Fi or
// Bluetooth menu shown over its button, the job chosen from it begun (busy on, its worker
// started), and the worker's records taken from the mailbox (the next menu after a scan, else the
// end of the job).
#pragma once

#include <windows.h>

#include "core/button.hpp"
#include "dock/bluetooth.hpp"
#include "dock/wifi.hpp"

namespace brim {

// MSG_WIFI_MENU, MSG_BLUETOOTH_MENU: the quick menu of the button (DockButton::wifi or
// DockButton::bluetooth) with the list the system has now (no scan), and the job chosen from it
// begun. The state is given back before the menu's modal loop runs.
void show_quick_menu(HWND hwnd, DockButton menu);

// Starts the job's worker on a thread of its own, which posts exactly one record to the window.
// A thread that cannot start ends the job at once as a failed one, posted in the same way, that
// says why. Nothing for no job. The menus begin their jobs with their button busy first.
void start_quick_job(HWND hwnd, WifiJob job);
void start_quick_job(HWND hwnd, BluetoothJob job);

// MSG_WORKER_RESULT: every record the mailbox holds. A scan's list opens its menu again; the end
// of a job clears busy, reads the connection flags again, flashes the job's button green or red
// and explains a failure in a message box. A record that finds the state held stays in the
// mailbox until the state is free again; a message with an empty mailbox does nothing.
void take_worker_results(HWND hwnd);

}  // namespace brim
