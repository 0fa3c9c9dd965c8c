// The Bluetooth quick menu's choice: the line the user picked made a job for the runner
// (quick_jobs.hpp), and the Add a device wizard the menu opens itself. The calls into the
// Bluetooth library are in bluetooth_calls.hpp.
#pragma once

#include <windows.h>

#include "core/bluetooth.hpp"
#include "core/quick_menu.hpp"

namespace brim {

// A job picked from the Bluetooth menu, for the quick menus' job runner (quick_jobs.hpp).
struct BluetoothJob {
    enum class Kind { none, scan, pair };
    Kind kind = Kind::none;
    BluetoothDevice device;  // pair
};

// Shows the Bluetooth menu of the listing at the anchor and acts on the choice: opens the Add a
// device wizard itself, and returns the job to start. Runs the menu's modal loop.
BluetoothJob choose_bluetooth_job(HWND window, const BluetoothList& list, bool after_scan,
                                  MenuAnchor anchor);

// The Windows Add a device wizard, DevicePairingWizard.exe from the system folder.
void open_add_device_wizard();

}  // namespace brim
