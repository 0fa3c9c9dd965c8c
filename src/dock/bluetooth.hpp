// Bluetooth on Windows: the first local radio, the device list with or without an inquiry,
// pairing, reconnecting a paired device by cycling its services, and the Bluetooth quick menu's
// choices. Every call opens the radio itself and closes it before it returns, so any thread may
// list at any time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/bluetooth.hpp"
#include "core/quick_menu.hpp"
#include "win/win32.hpp"

namespace brim {

// The first local radio (further ones are not looked at); none when Bluetooth is off or there is
// no adapter.
UniqueHandle first_bluetooth_radio();

// The devices the radio knows, de-duplicated and sorted, or why there are none. With `inquiry`,
// devices nearby are searched for too, which blocks the calling thread for about 7.7 seconds.
BluetoothList list_bluetooth_devices(bool inquiry);

// Whether a known device is connected now (no inquiry): for the refresh's connection flags.
bool bluetooth_device_connected();

// Makes Windows reconnect a paired device by switching its services off and on; nothing on
// success, else the message for the user.
std::optional<std::string> enable_bluetooth_services(std::uint64_t address);

// The pairing worker's body: pairs an unpaired device through the system's dialogs (owned by the
// window) or reconnects a paired one, and posts the one result to the window.
void pair_bluetooth_device(const std::string& name, std::uint64_t address, bool paired,
                           HWND window);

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
