// Bluetooth on Windows, the calls alone: the first local radio, the device list with or without an
// inquiry, pairing, and reconnecting a paired device by cycling its services. Plain calls that
// take and return records and post nothing, so the job runner's workers and the refresh's readers
// call them alike. Every call opens the radio itself and closes it before it returns, so any
// thread may list at any time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/bluetooth.hpp"
#include "core/worker.hpp"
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

// Pairs an unpaired device through the system's dialogs, which `owner` owns (the call blocks
// while they are shown), or reconnects a paired one: paired with the device's name, or the
// message for the user.
JobEnd pair_bluetooth_device(const BluetoothDevice& device, HWND owner);

}  // namespace brim
