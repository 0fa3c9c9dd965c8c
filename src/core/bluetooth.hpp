// Bluetooth as the dock sees it: the devices Windows knows (or found nearby) as de-duplicated,
// sorted records built from the system's raw device records; the quick menu's lines and what each
// of its commands does; which services a paired device gets switched off and on to reconnect it;
// and the messages that end a pairing or a reconnection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/quick_menu.hpp"

namespace brim {

// Sizes and numbers of the system's Bluetooth interface.
namespace bt {
inline constexpr std::uint32_t radio_params_size = 4;
inline constexpr std::uint32_t search_params_size = 40;
inline constexpr std::uint32_t device_info_size = 560;
inline constexpr std::size_t max_name_units = 248;
// 6 × 1.28 s of inquiry.
inline constexpr std::uint8_t inquiry_timeout_multiplier = 6;
// MITMProtectionNotRequiredGeneralBonding.
inline constexpr std::uint32_t general_bonding = 4;
inline constexpr std::size_t max_services = 32;
// ERROR_MORE_DATA: the device has more installed services than the buffer holds; the buffer is
// filled all the same, and the count is raised to the number needed.
inline constexpr std::uint32_t more_data_error = 234;
inline constexpr std::uint32_t service_disable = 0;
inline constexpr std::uint32_t service_enable = 1;
// The most device records one listing reads. A radio remembers a few dozen devices and an inquiry
// in a crowded room finds a few dozen more, so 256 is far past any real answer, while a stack that
// hands out records without end is cut off after a bounded, tiny cost: 256 records and, for their
// de-duplication, at most 256 × 255 / 2 address comparisons, on the window thread's timer too.
inline constexpr std::size_t max_device_records = 256;
}  // namespace bt

// One device, one record per address.
struct BluetoothDevice {
    std::string name;  // never empty
    std::uint64_t address = 0;
    std::uint32_t class_of_device = 0;
    bool connected = false;
    bool paired = false;  // remembered or authenticated
    friend bool operator==(const BluetoothDevice&, const BluetoothDevice&) = default;
};

// Why there is no list.
enum class BluetoothListError : std::uint8_t {
    none,
    no_radio,  // Bluetooth is off or there is no adapter
};
std::string_view bluetooth_error_text(BluetoothListError error);

// A listing: the devices (connected first, then by name), or the reason there are none.
struct BluetoothList {
    std::vector<BluetoothDevice> devices;
    BluetoothListError error = BluetoothListError::none;
    friend bool operator==(const BluetoothList&, const BluetoothList&) = default;
};

bool any_device_connected(const BluetoothList& list);

// One device record of the system's search, with a view of its whole name array.
struct RawBluetoothDevice {
    std::uint64_t address = 0;
    std::uint32_t class_of_device = 0;
    bool connected = false;
    bool remembered = false;
    bool authenticated = false;
    std::u16string_view name;  // NUL-terminated within, at most 248 units count
};

// The name up to its first NUL (at most 248 units), white space trimmed at both ends; unpaired
// surrogates become U+FFFD; "Unnamed device" when nothing is left.
std::string bluetooth_device_name(std::u16string_view units);

// Adds one record, unless a device with its address is listed already (the first sighting wins).
void add_bluetooth_device(std::vector<BluetoothDevice>& devices, const RawBluetoothDevice& raw);

// The records of one device search as they come, de-duplicated: `take` adds one record and says
// whether the search may go on, which it may not once `bt::max_device_records` records (sightings,
// repeated ones included) were taken.
struct BluetoothRecords {
    std::vector<BluetoothDevice> devices;
    std::size_t taken = 0;
    bool take(const RawBluetoothDevice& raw);
};

// Connected first, then by the lower-case forms of the names compared as UTF-8 bytes; equals keep
// their order.
void sort_bluetooth_devices(std::vector<BluetoothDevice>& devices);

// The records in the system's order, at most `bt::max_device_records` of them, de-duplicated and
// sorted.
std::vector<BluetoothDevice> bluetooth_devices(std::span<const RawBluetoothDevice> records);

// ---- The Bluetooth menu ----

namespace bluetooth_command {
inline constexpr std::uint32_t none = 0;  // headers and information lines
inline constexpr std::uint32_t wizard = 1;
inline constexpr std::uint32_t scan = 2;
inline constexpr std::uint32_t first_device = 100;  // + the device's index in the whole list
}  // namespace bluetooth_command

// The menu for a listing. Before a scan it shows the paired devices only; after one, the nearby
// unpaired devices too, and its scan item reads "Scan again".
std::vector<QuickMenuItem> bluetooth_menu(const BluetoothList& list, bool after_scan);

// What a command chosen from the menu of this listing does. Only the commands that menu shows
// do anything; a connected device does nothing.
struct BluetoothChoice {
    enum class Action { nothing, wizard, scan, pair };
    Action action = Action::nothing;
    std::size_t device = 0;  // pair: the record's index in the listing
    friend bool operator==(const BluetoothChoice&, const BluetoothChoice&) = default;
};
BluetoothChoice bluetooth_choice(const BluetoothList& list, bool after_scan, std::uint32_t id);

// ---- Pairing and reconnecting ----

// A 128-bit service class id in the system's GUID layout.
struct ServiceUuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
    friend bool operator==(const ServiceUuid&, const ServiceUuid&) = default;
};

// The 16-bit service class number on the Bluetooth base UUID.
ServiceUuid bluetooth_service_uuid(std::uint16_t service_class);

namespace bluetooth_service {
inline constexpr std::uint16_t headset = 0x1108;
inline constexpr std::uint16_t audio_sink = 0x110B;
inline constexpr std::uint16_t av_remote_control = 0x110E;
inline constexpr std::uint16_t handsfree = 0x111E;
inline constexpr std::uint16_t human_interface_device = 0x1124;
}  // namespace bluetooth_service

// Bits 8 to 12 of the class of device.
std::uint32_t major_device_class(std::uint32_t class_of_device);

// The services to cycle when Windows reports none installed, by major class; empty when the class
// has none.
std::span<const std::uint16_t> fallback_services(std::uint32_t class_of_device);

// The services a reconnection switches off and on: those Windows reported (the call's code, its
// buffer and the count it gave back, never more than the buffer holds, also when the code says
// the buffer was too small), else the fallback of the device's class; or the message that ends
// the reconnection when there are none.
struct ServicePlan {
    std::vector<ServiceUuid> services;
    std::optional<std::string> failure;
};
ServicePlan services_to_cycle(std::uint32_t enumerate_code, std::span<const ServiceUuid> buffer,
                              std::uint32_t count, std::uint32_t class_of_device);

// The end of a reconnection after cycling: nothing when at least one service came back on.
std::optional<std::string> services_failure(std::size_t enabled);

// The failure message for a pairing call's return code; nothing when it paired.
std::optional<std::string> pairing_failure(std::uint32_t code);

// Messages of the reconnection that are not about a code.
std::string_view unknown_device_text();

// For a worker that the system would not start.
std::string bluetooth_scan_not_started_text(std::uint32_t code);
std::string bluetooth_pairing_not_started_text(std::uint32_t code);

}  // namespace brim
