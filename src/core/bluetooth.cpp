// Bluetooth rules: the device list's de-duplication, names and order, the menu model, the service
// fallback by device class and the messages that end a pairing or a reconnection.
#include "core/bluetooth.hpp"

#include <algorithm>
#include <numeric>

#include "core/lowercase.hpp"
#include "core/number.hpp"
#include "core/text.hpp"

namespace brim {
namespace {

constexpr char no_radio_text[] = "Bluetooth is off or this PC has no Bluetooth adapter.";
constexpr char unnamed_text[] = "Unnamed device";
constexpr char no_answer_text[] =
    "The device did not answer. Put it in pairing mode and try again.";
constexpr char cancelled_text[] = "Pairing was cancelled.";
constexpr char unknown_device[] = "Windows no longer knows this device. Pair it again.";
constexpr char no_services_text[] =
    "Windows does not know which services this device offers. Use the Windows Add a device "
    "wizard.";
constexpr char not_accepted_text[] =
    "The device did not accept the connection. Make sure it is on and nearby.";

constexpr std::uint32_t timeout_error = 121;        // ERROR_SEM_TIMEOUT
constexpr std::uint32_t wait_timeout_error = 1460;  // ERROR_TIMEOUT
constexpr std::uint32_t cancelled_error = 1223;     // ERROR_CANCELLED

// The services a device of a major class usually offers, in the order they are tried.
constexpr std::uint32_t major_audio_video = 4;
constexpr std::uint32_t major_peripheral = 5;
// Kept at namespace scope with static lifetime because fallback_services hands out spans over
// these arrays rather than copies; arrays local to the function would leave its callers with
// dangling views.
constexpr std::array audio_services{bluetooth_service::audio_sink,
                                    bluetooth_service::av_remote_control,
                                    bluetooth_service::handsfree, bluetooth_service::headset};
constexpr std::array peripheral_services{bluetooth_service::human_interface_device};

// The id comes back to bluetooth_choice when the line is picked. Headers and hints pass
// bluetooth_command::none and are disabled, and bluetooth_choice ignores that id as well.
QuickMenuItem text_line(std::string text, std::uint32_t id, bool disabled = false) {
    return {QuickMenuItem::Kind::text, std::move(text), id, disabled, false};
}
const QuickMenuItem separator{QuickMenuItem::Kind::separator, {}, 0, false, false};

// `index` must be the device's position in the whole listing, not its place among the lines shown,
// since bluetooth_choice subtracts first_device and looks the result up in the same list. The
// device at index 3 gets id 103, even when it is the first line of its section.
QuickMenuItem device_entry(const BluetoothDevice& device, std::size_t index, std::string text) {
    return {QuickMenuItem::Kind::entry, std::move(text),
            bluetooth_command::first_device + static_cast<std::uint32_t>(index), false,
            device.connected};
}

// Whether the menu of this listing shows the device at all: paired ones always, the others only
// after a scan.
bool shown(const BluetoothDevice& device, bool after_scan) {
    // bluetooth_choice asks this before it acts, while bluetooth_menu spells the same rule out in
    // its two loops. A change to one has to be made in the other, or a visible line would do
    // nothing or a hidden device could be paired.
    return device.paired || after_scan;
}

}  // namespace

// no_radio leaves the switch by `break`, so the text after it also answers for a value outside the
// enumeration.
std::string_view bluetooth_error_text(BluetoothListError error) {
    switch (error) {
        case BluetoothListError::none:
            return {};
        case BluetoothListError::no_radio:
            break;
    }
    return no_radio_text;
}

// A listing with an error counts as having nothing connected, whatever its device vector holds.
bool any_device_connected(const BluetoothList& list) {
    return list.error == BluetoothListError::none &&
           std::any_of(list.devices.begin(), list.devices.end(),
                       [](const BluetoothDevice& d) { return d.connected; });
}

std::string bluetooth_device_name(std::u16string_view units) {
    // The cut to the maximum length comes first, so the search for the NUL stays within it. substr
    // clamps its count, so a shorter view passes unchanged, and without a NUL find gives npos,
    // which keeps the whole view.
    units = units.substr(0, bt::max_name_units);
    units = units.substr(0, units.find(u'\0'));
    const std::string name(trim(to_utf8(units)));
    // Tested after trimming, so a name made only of white space gets the placeholder too.
    return name.empty() ? std::string(unnamed_text) : name;
}

// A later record with the same address is dropped whole: its name and its connected or paired
// state are not merged into the entry already there.
void add_bluetooth_device(std::vector<BluetoothDevice>& devices, const RawBluetoothDevice& raw) {
    const bool known = std::any_of(devices.begin(), devices.end(), [&](const BluetoothDevice& d) {
        return d.address == raw.address;
    });
    if (known) return;
    devices.push_back({bluetooth_device_name(raw.name), raw.address, raw.class_of_device,
                       raw.connected, raw.remembered || raw.authenticated});
}

// The limit counts records, not distinct devices, so an endless run of repeats still ends. The
// 256th record is still added, but the answer is already false; a call after that adds nothing.
bool BluetoothRecords::take(const RawBluetoothDevice& raw) {
    if (taken >= bt::max_device_records) return false;
    ++taken;
    add_bluetooth_device(devices, raw);
    return taken < bt::max_device_records;
}

void sort_bluetooth_devices(std::vector<BluetoothDevice>& devices) {
    // Each name is lowered once; the order is sorted by index and applied afterwards.
    std::vector<std::string> keys;
    // keys[i] belongs to devices[i], and the comparison below reads both by original index, so the
    // devices must stay in place until the sort is over.
    keys.reserve(devices.size());
    for (const BluetoothDevice& d : devices)
        keys.push_back(lowercase(d.name));
    std::vector<std::size_t> order(devices.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // When exactly one of the two is connected, that one goes first; names are compared only
        // between devices in the same state.
        if (devices[a].connected != devices[b].connected) return devices[a].connected;
        return keys[a] < keys[b];  // char_traits<char> compares as unsigned bytes
    });
    // `order` holds each index once, so each record is moved from once and none is read after its
    // move.
    std::vector<BluetoothDevice> sorted;
    sorted.reserve(devices.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(devices[i]));
    devices = std::move(sorted);
}

std::vector<BluetoothDevice> bluetooth_devices(std::span<const RawBluetoothDevice> records) {
    BluetoothRecords taken;
    for (const RawBluetoothDevice& raw : records)
        if (!taken.take(raw)) break;
    sort_bluetooth_devices(taken.devices);
    // The move is written out because a member of a local object is not moved implicitly on
    // return; without it the vector would be copied.
    return std::move(taken.devices);
}

// ---- The Bluetooth menu ----

std::vector<QuickMenuItem> bluetooth_menu(const BluetoothList& list, bool after_scan) {
    const QuickMenuItem wizard =
        text_line("Windows Add a device wizard\u2026", bluetooth_command::wizard);
    // Without a usable listing the menu is the reason, a separator and the wizard. There is no
    // scan line, and bluetooth_choice refuses the scan command in this state too.
    if (list.error != BluetoothListError::none) {
        return {
            text_line(std::string(bluetooth_error_text(list.error)), bluetooth_command::none, true),
            separator, wizard};
    }
    std::vector<QuickMenuItem> items{text_line("Paired devices", bluetooth_command::none, true)};
    bool any_paired = false;
    // Both device loops walk the full list and skip what does not belong, instead of filtering
    // first, so that `i` stays the index the command id is built from.
    for (std::size_t i = 0; i < list.devices.size(); ++i) {
        const BluetoothDevice& d = list.devices[i];
        if (!d.paired) continue;
        any_paired = true;
        items.push_back(device_entry(d, i, d.connected ? d.name + " \u00B7 connected" : d.name));
    }
    if (!any_paired) items.push_back(text_line("    None yet", bluetooth_command::none, true));
    items.push_back(separator);
    if (!after_scan) {
        items.push_back(text_line("Scan for new devices", bluetooth_command::scan));
    } else {
        items.push_back(text_line("Nearby devices", bluetooth_command::none, true));
        bool any_nearby = false;
        for (std::size_t i = 0; i < list.devices.size(); ++i) {
            const BluetoothDevice& d = list.devices[i];
            if (d.paired) continue;
            any_nearby = true;
            items.push_back(device_entry(d, i, "Pair " + d.name));
        }
        if (!any_nearby) {
            items.push_back(text_line("    None found. Put the device in pairing mode.",
                                      bluetooth_command::none, true));
        }
        items.push_back(separator);
        items.push_back(text_line("Scan again", bluetooth_command::scan));
    }
    items.push_back(separator);
    items.push_back(wizard);
    return items;
}

// The wizard is tested before the error because the error menu offers it as well; the scan comes
// after, as that menu lacks it.
BluetoothChoice bluetooth_choice(const BluetoothList& list, bool after_scan, std::uint32_t id) {
    using Action = BluetoothChoice::Action;
    if (id == bluetooth_command::wizard) return {Action::wizard, 0};
    if (list.error != BluetoothListError::none) return {};
    if (id == bluetooth_command::scan) return {Action::scan, 0};
    // Must come before the subtraction, which is unsigned: an id of 50 would otherwise wrap round
    // to a huge index.
    if (id < bluetooth_command::first_device) return {};
    const std::size_t i = id - bluetooth_command::first_device;
    if (i >= list.devices.size()) return {};
    const BluetoothDevice& d = list.devices[i];
    if (!shown(d, after_scan) || d.connected) return {};
    return {Action::pair, i};
}

// ---- Pairing and reconnecting ----

ServiceUuid bluetooth_service_uuid(std::uint16_t service_class) {
    // 0000xxxx-0000-1000-8000-00805F9B34FB
    return {service_class, 0x0000, 0x1000, {0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};
}

// The mask drops the service bits above the major class, and the shift the minor class below it.
// For 0x240404 the shift leaves 0x2404 and the mask 4, which is audio and video.
std::uint32_t major_device_class(std::uint32_t class_of_device) {
    return (class_of_device >> 8) & 0x1F;
}

std::span<const std::uint16_t> fallback_services(std::uint32_t class_of_device) {
    switch (major_device_class(class_of_device)) {
        case major_audio_video:
            return audio_services;
        case major_peripheral:
            return peripheral_services;
        default:
            return {};
    }
}

ServicePlan services_to_cycle(std::uint32_t enumerate_code, std::span<const ServiceUuid> buffer,
                              std::uint32_t count, std::uint32_t class_of_device) {
    ServicePlan plan;
    // A reported count of zero is no answer to work with, so it falls through to the class
    // fallback just as a failed call does.
    const bool reported = enumerate_code == 0 || enumerate_code == bt::more_data_error;
    if (reported && count > 0) {
        // After more_data_error the count can exceed what the buffer holds, so it cannot be used
        // alone as a length: a count of 40 with a buffer of 32 copies 32.
        const std::size_t n =
            std::min({static_cast<std::size_t>(count), buffer.size(), bt::max_services});
        plan.services.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        return plan;
    }
    for (const std::uint16_t service : fallback_services(class_of_device))
        plan.services.push_back(bluetooth_service_uuid(service));
    // Reached by classes without a fallback: 0x20C has major class 2, gets an empty span, and the
    // plan carries the message instead of services.
    if (plan.services.empty()) plan.failure = no_services_text;
    return plan;
}

// One service back on is enough: an audio device that accepts one of its four counts as
// reconnected.
std::optional<std::string> services_failure(std::size_t enabled) {
    if (enabled > 0) return std::nullopt;
    return not_accepted_text;
}

// Both time-out codes end in the same advice. A code not listed here is shown as a number, so 5
// gives "Pairing failed (Windows error 5)."
std::optional<std::string> pairing_failure(std::uint32_t code) {
    switch (code) {
        case 0:
            return std::nullopt;
        case timeout_error:
        case wait_timeout_error:
            return no_answer_text;
        case cancelled_error:
            return cancelled_text;
        default:
            return "Pairing failed (Windows error " + format_int(code) + ").";
    }
}

std::string_view unknown_device_text() {
    return unknown_device;
}

std::string bluetooth_scan_not_started_text(std::uint32_t code) {
    return "Windows could not start the Bluetooth scan (error " + format_int(code) + ").";
}

std::string bluetooth_pairing_not_started_text(std::uint32_t code) {
    return "Windows could not start connecting the device (error " + format_int(code) + ").";
}

}  // namespace brim
