// The network list comes from the WLAN service and its SSIDs from any access point in range: any
// entries give one record per distinct SSID octets among the visible infrastructure entries, each
// with a non-empty valid UTF-8 name read from at most 32 octets, the strongest signal (at most
// 100), its first entry's security, connected when any entry was, and the saved profile of the
// last connected entry that names one, else of the first that does; connected records first, then
// by signal, equals in the order first seen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "core/wifi.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct Entry {
    std::vector<std::uint8_t> ssid;
    std::u16string profile;
    brim::RawWifiEntry raw;
};

// What the entries should merge into, worked out per distinct octets in the order first seen.
struct Expected {
    std::size_t first = 0;  // index of the first entry
    std::uint32_t signal = 0;
    bool connected = false;
    std::optional<std::string> first_profile, connected_profile;
};

std::optional<std::string> profile_of(const brim::RawWifiEntry& raw) {
    if (!(raw.flags & brim::wifi_flag_has_profile)) return std::nullopt;
    std::u16string_view name = raw.profile_name.substr(0, brim::dot11::max_profile_name_units);
    name = name.substr(0, name.find(u'\0'));
    if (name.empty()) return std::nullopt;
    return brim::to_utf8(name);
}

}  // namespace

// Each entry: a flags byte (bit 0 infrastructure, bit 1 connected, bit 2 has a profile, bit 3 the
// previous entry's SSID array again, bit 4 a signal beyond any sane quality), the reported SSID
// length, the array's length, a quality byte, a security byte, a profile length in units, then the
// array's octets and the profile's units.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<Entry> entries;
    for (std::size_t pos = 0; pos + 6 <= size;) {
        const std::uint8_t flags = data[pos], reported = data[pos + 1], quality = data[pos + 4],
                           security = data[pos + 5];
        std::size_t array = data[pos + 2] % 40, units = data[pos + 3];
        pos += 6;
        Entry e;
        if ((flags & 8) && !entries.empty()) {
            e.ssid = entries.back().ssid;
        } else {
            array = std::min(array, size - pos);
            e.ssid.assign(data + pos, data + pos + array);
            pos += array;
        }
        units = std::min(units, (size - pos) / 2);
        for (std::size_t i = 0; i < units; ++i, pos += 2)
            e.profile.push_back(static_cast<char16_t>(data[pos] | data[pos + 1] << 8));
        e.raw.ssid_length = reported;
        e.raw.bss_type = (flags & 1) ? brim::dot11::bss_infrastructure : flags >> 5;
        e.raw.flags = ((flags & 2) ? brim::wifi_flag_connected : 0) |
                      ((flags & 4) ? brim::wifi_flag_has_profile : 0);
        e.raw.quality = (flags & 16) ? 0xFFFFFFFFu - quality : quality;
        e.raw.auth = security >> 4;
        e.raw.cipher = security & 15;
        entries.push_back(std::move(e));
    }
    std::vector<brim::RawWifiEntry> raws;
    for (Entry& e : entries) {
        e.raw.ssid = e.ssid;
        e.raw.profile_name = e.profile;
        raws.push_back(e.raw);
    }

    const std::vector<brim::WifiNetwork> networks = brim::wifi_networks(raws);

    std::map<std::vector<std::uint8_t>, Expected> expected;
    for (std::size_t i = 0; i < raws.size(); ++i) {
        const brim::RawWifiEntry& raw = raws[i];
        const std::size_t length =
            std::min<std::size_t>({raw.ssid_length, raw.ssid.size(), brim::dot11::max_ssid_octets});
        const std::vector<std::uint8_t> octets(raw.ssid.begin(), raw.ssid.begin() + length);
        if (raw.bss_type != brim::dot11::bss_infrastructure ||
            brim::wifi_display_name(octets).empty())
            continue;
        const bool connected = (raw.flags & brim::wifi_flag_connected) != 0;
        const std::optional<std::string> profile = profile_of(raw);
        const auto [it, added] = expected.try_emplace(octets, Expected{i, 0, false, {}, {}});
        Expected& e = it->second;
        e.signal = std::max(e.signal, std::min<std::uint32_t>(raw.quality, 100));
        e.connected = e.connected || connected;
        if (profile && !e.first_profile) e.first_profile = profile;
        if (profile && connected) e.connected_profile = profile;
    }
    check(networks.size() == expected.size());

    for (std::size_t i = 0; i < networks.size(); ++i) {
        const brim::WifiNetwork& n = networks[i];
        const auto found = expected.find(n.ssid_bytes);
        check(found != expected.end());
        const Expected& e = found->second;
        check(n.ssid_bytes.size() <= brim::dot11::max_ssid_octets);
        check(!n.ssid.empty() && brim::is_valid_utf8(n.ssid));
        check(n.ssid == brim::wifi_display_name(n.ssid_bytes));
        check(n.signal == e.signal && n.connected == e.connected);
        check(n.auth == raws[e.first].auth && n.cipher == raws[e.first].cipher);
        check(n.profile == (e.connected_profile ? e.connected_profile : e.first_profile));
        if (n.profile) check(!n.profile->empty() && brim::is_valid_utf8(*n.profile));
        if (i == 0) continue;
        const brim::WifiNetwork& before = networks[i - 1];
        check(before.connected || !n.connected);
        if (before.connected != n.connected) continue;
        check(before.signal >= n.signal);
        if (before.signal == n.signal) check(expected[before.ssid_bytes].first < e.first);
    }
    return 0;
}
