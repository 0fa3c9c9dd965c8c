// Device records come from the Bluetooth stack and names from the devices themselves: any records
// give one entry per address among the first bt::max_device_records, with its first sighting's
// values, a name that is valid, trimmed UTF-8 and never empty, connected devices first, and names
// in lower-case order with ties in the order they were first seen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/bluetooth.hpp"
#include "core/lowercase.hpp"
#include "core/text.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// Each record: an address byte (few addresses, so repeats are common), a flags byte (connected,
// remembered, authenticated, and three bits of class), a name length in units and the units.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::u16string> names;
    std::vector<brim::RawBluetoothDevice> records;
    for (std::size_t pos = 0; pos + 3 <= size;) {
        const std::uint8_t address = data[pos], flags = data[pos + 1];
        const std::size_t units = std::min<std::size_t>(data[pos + 2], (size - pos - 3) / 2);
        pos += 3;
        std::u16string name;
        for (std::size_t i = 0; i < units; ++i, pos += 2)
            name.push_back(static_cast<char16_t>(data[pos] | data[pos + 1] << 8));
        names.push_back(std::move(name));
        records.push_back({address,
                           static_cast<std::uint32_t>(flags >> 3) << 8,
                           (flags & 1) != 0,
                           (flags & 2) != 0,
                           (flags & 4) != 0,
                           {}});
    }
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].name = names[i];
    const std::vector<brim::RawBluetoothDevice> all = records;
    // A listing reads no more records than this, however many the stack would hand out.
    if (records.size() > brim::bt::max_device_records) records.resize(brim::bt::max_device_records);

    const std::vector<brim::BluetoothDevice> devices = brim::bluetooth_devices(all);

    std::map<std::uint64_t, std::size_t> first_seen;
    for (std::size_t i = 0; i < records.size(); ++i)
        first_seen.emplace(records[i].address, i);
    check(devices.size() == first_seen.size());

    for (std::size_t i = 0; i < devices.size(); ++i) {
        const brim::BluetoothDevice& d = devices[i];
        const auto seen = first_seen.find(d.address);
        check(seen != first_seen.end());
        const brim::RawBluetoothDevice& raw = records[seen->second];
        check(d.name == brim::bluetooth_device_name(raw.name));
        check(d.connected == raw.connected);
        check(d.paired == (raw.remembered || raw.authenticated));
        check(d.class_of_device == raw.class_of_device);
        check(!d.name.empty() && brim::is_valid_utf8(d.name) && brim::trim(d.name) == d.name);
        if (i == 0) continue;
        const brim::BluetoothDevice& before = devices[i - 1];
        check(before.connected || !d.connected);
        if (before.connected != d.connected) continue;
        const std::string a = brim::lowercase(before.name), b = brim::lowercase(d.name);
        check(a <= b);
        if (a == b) check(first_seen[before.address] < seen->second);
    }
    return 0;
}
