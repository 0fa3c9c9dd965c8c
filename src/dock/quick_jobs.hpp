// The quick menus' jobs, from the menu to the result: the Wi-Fi or Bluetooth menu shown over its
// button, the job chosen from it begun, and the worker's records taken from the mailbox (the next
// menu after a scan, else the end of the job).
#pragma once

#include <windows.h>

namespace brim {

// MSG_WIFI_MENU, MSG_BLUETOOTH_MENU: the menu with the list the system has now (no scan).
void show_wifi_menu(HWND hwnd);
void show_bluetooth_menu(HWND hwnd);

// MSG_WORKER_RESULT: every record the mailbox holds. A record that finds the state held stays in
// the mailbox until the state is free again; a message with an empty mailbox does nothing.
void take_worker_results(HWND hwnd);

}  // namespace brim
