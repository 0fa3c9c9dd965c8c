// Wi-Fi rules: the network list's merge and order, access and profile security, the menu model,
// the profile text and the end of a connection attempt.
#include "core/wifi.hpp"

#include <algorithm>
#include <array>

#include "core/number.hpp"
#include "core/text.hpp"

namespace brim {
namespace {

// Turns the system's raw Wi-Fi entries into merged, sorted records, builds the quick menu from
// them, reads a chosen command id back into an action, and prepares and follows a connection
// attempt. wifi_menu writes list and profile indices into its ids and wifi_choice decodes them, so
// both need the same list and profiles. For a join, plan_wifi_connect picks the saved profile or
// builds a new one, and once Windows has been asked to connect, poll_wifi_connection watches
// listings for the target. One security table decides both how the menu describes an unsaved
// network and what its profile contains. No state is kept between calls.
constexpr char no_adapter_text[] = "Wi-Fi is off or this PC has no Wi-Fi adapter.";
constexpr char no_list_text[] = "Windows did not return the Wi-Fi network list.";
constexpr char location_text[] =
    "Windows needs location access to list Wi-Fi networks. Allow it in Settings \u203A Privacy & "
    "security \u203A Location.";
constexpr char unsupported_text[] =
    "This network needs a user name or certificate. Use Windows' network list.";
constexpr char passphrase_length_text[] = "Wi-Fi passwords are 8 to 63 characters.";
constexpr char passphrase_characters_text[] =
    "Wi-Fi passwords can hold only unaccented letters, digits, spaces and the symbols of an "
    "English keyboard (ASCII 32 to 126).";
constexpr char wrong_password_text[] = "Could not connect. Check the password and try again.";
constexpr char out_of_range_text[] = "Could not connect. Make sure the network is in range.";

constexpr std::uint32_t access_denied_error = 5;

// Profile security by authentication and cipher; the first matching row counts, and a network
// that matches none needs more than a passphrase.
struct SecurityRow {
    std::uint32_t auth;
    std::optional<std::uint32_t> cipher;  // nothing: any cipher
    WifiSecurity security;
};
// Within one authentication the row with a fixed cipher must stand before the row that takes any
// cipher, or it would never be reached. WPA-PSK with CCMP (4, 4) stops at AES, while WPA-PSK with
// another cipher, say (4, 2), falls through to TKIP. Open has no such catch-all row, so open
// authentication with a WEP cipher (1, 1) matches nothing and counts as unsupported.
constexpr std::array security_rows{
    SecurityRow{dot11::auth_open, dot11::cipher_none, {"open", "none", false}},
    SecurityRow{dot11::auth_wpa_psk, dot11::cipher_ccmp, {"WPAPSK", "AES", true}},
    SecurityRow{dot11::auth_wpa_psk, std::nullopt, {"WPAPSK", "TKIP", true}},
    SecurityRow{dot11::auth_rsna_psk, dot11::cipher_tkip, {"WPA2PSK", "TKIP", true}},
    SecurityRow{dot11::auth_rsna_psk, std::nullopt, {"WPA2PSK", "AES", true}},
    SecurityRow{dot11::auth_wpa3_sae, std::nullopt, {"WPA3SAE", "AES", true}},
};

constexpr char profile_namespace[] = "http://www.microsoft.com/networking/WLAN/profile/v1";

// Appends text with the five XML entities, to any text that can append (plain or secret).
template <typename Out>
void append_escaped(Out& out, std::string_view text) {
    // Each input byte is looked at once and the output is never read again, so the "&" of an
    // entity just written cannot be escaped a second time. Bytes of multi-byte UTF-8 characters
    // are all 0x80 or above, match no case and pass through unchanged.
    for (const char c : text) {
        switch (c) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '"':
                out.append("&quot;");
                break;
            case '\'':
                out.append("&apos;");
                break;
            default:
                out.append(std::string_view(&c, 1));
        }
    }
}

std::optional<std::string> profile_name_of(const RawWifiEntry& entry) {
    if (!(entry.flags & wifi_flag_has_profile)) return std::nullopt;
    // The name array may be filled to its end without a NUL. find then returns npos and the second
    // substr keeps the whole view, already cut to 256 units here. A profile flag with an empty
    // name counts as no profile.
    std::u16string_view name = entry.profile_name.substr(0, dot11::max_profile_name_units);
    name = name.substr(0, name.find(u'\0'));
    if (name.empty()) return std::nullopt;
    return to_utf8(name);
}

bool same_octets(const WifiNetwork& a, std::span<const std::uint8_t> octets) {
    // The four-iterator form of equal compares lengths too, so an SSID that is a prefix of another
    // does not match it.
    return std::equal(a.ssid_bytes.begin(), a.ssid_bytes.end(), octets.begin(), octets.end());
}

std::string suffix_of(const WifiNetwork& network) {
    // A saved profile hides the access type, since joining then needs no password from the user.
    // wifi_choice tests the profile before the access in the same way, which keeps the line and
    // its action in step.
    if (network.profile) return " \u00B7 saved";
    switch (wifi_access(network.auth, network.cipher)) {
        case WifiAccess::open:
            return " \u00B7 open";
        case WifiAccess::password:
            return " \u00B7 password";
        case WifiAccess::unsupported:
            break;
    }
    return " \u00B7 Windows sign-in";
}

QuickMenuItem text_line(std::string text, std::uint32_t id, bool disabled = false) {
    return {QuickMenuItem::Kind::text, std::move(text), id, disabled, false};
}
const QuickMenuItem separator{QuickMenuItem::Kind::separator, {}, 0, false, false};

std::size_t shown_networks(const WifiList& list) {
    // The menu, the id decoding and the forget rules share this cap, so an index is accepted
    // exactly when its line was shown.
    return std::min(list.networks.size(), wifi_menu_networks);
}

std::uint32_t forget_id(std::size_t network) {
    // With at most 15 shown networks these ids run from 200 to 214 and stay clear of the profile
    // ids that start at 300. Raising the cap to 100 or beyond would make the ranges overlap.
    return wifi_command::first_forget + static_cast<std::uint32_t>(network);
}

// Whether a shown network of the listing has the saved profile of this name.
bool profile_shown(const WifiList& list, std::string_view profile) {
    // A network without a profile holds an empty optional, which equals no name, not even an empty
    // one. Networks past the menu's cap are left out on purpose of the rule: their profiles can
    // then still be offered by name.
    for (std::size_t i = 0; i < shown_networks(list); ++i)
        if (list.networks[i].profile == profile) return true;
    return false;
}

// Whether the profile list has the profile of this name as a group-policy profile.
bool policy_profile(std::span<const WifiProfile> profiles, std::string_view name) {
    return std::any_of(profiles.begin(), profiles.end(),
                       [&](const WifiProfile& p) { return p.group_policy && p.name == name; });
}

// A shown network's saved profile that the menu offers to forget.
bool forgettable_network(const WifiList& list, std::size_t i,
                         std::span<const WifiProfile> profiles) {
    const std::optional<std::string>& profile = list.networks[i].profile;
    // A profile name missing from the profile list counts as not group policy, so with the default
    // empty list each shown network with a saved profile can be forgotten.
    return profile && !policy_profile(profiles, *profile);
}

// A saved profile the menu lists after the shown networks: of no shown network, and one Windows
// will delete.
bool listed_after_networks(const WifiList& list, const WifiProfile& profile) {
    return !profile.group_policy && !profile_shown(list, profile.name);
}

std::string with_code(std::string_view text, std::uint32_t code) {
    // Adds the closing full stop itself, so the text passed in must come without one.
    return std::string(text) + " (error " + format_int(code) + ").";
}

}  // namespace

WifiAccess wifi_access(std::uint32_t auth, std::uint32_t cipher) {
    // Access is derived from the profile table rather than kept separately, so a network is
    // offered for joining without a saved profile exactly when a profile can be written for it.
    const std::optional<WifiSecurity> security = wifi_security(auth, cipher);
    if (!security) return WifiAccess::unsupported;
    return security->passphrase ? WifiAccess::password : WifiAccess::open;
}

std::string_view wifi_access_name(WifiAccess access) {
    switch (access) {
        case WifiAccess::open:
            return "Open";
        case WifiAccess::password:
            return "Password";
        case WifiAccess::unsupported:
            break;
    }
    return "Unsupported";
}

std::string_view wifi_error_text(WifiListError error) {
    switch (error) {
        case WifiListError::none:
            return {};
        case WifiListError::no_adapter:
            return no_adapter_text;
        case WifiListError::no_list:
            return no_list_text;
        case WifiListError::location_denied:
            return location_text;
    }
    // Reached only for a value outside the enumeration; a new enumerator without its own case
    // would get this text.
    return no_list_text;
}

WifiListError network_list_error(std::uint32_t system_error) {
    return system_error == access_denied_error ? WifiListError::location_denied
                                               : WifiListError::no_list;
}

std::optional<std::size_t> wifi_list_count(std::uint32_t claimed, std::size_t most) {
    // The limit itself is accepted: with a limit of 1024, a claim of 1024 passes and 1025 gives
    // nothing. The count is refused rather than clamped, because a count that large puts the whole
    // list in doubt.
    if (claimed > most) return std::nullopt;
    return static_cast<std::size_t>(claimed);
}

bool any_network_connected(const WifiList& list) {
    return list.error == WifiListError::none &&
           std::any_of(list.networks.begin(), list.networks.end(),
                       [](const WifiNetwork& n) { return n.connected; });
}

std::string wifi_display_name(std::span<const std::uint8_t> octets) {
    const std::string_view bytes(reinterpret_cast<const char*>(octets.data()), octets.size());
    std::string name;
    for (std::size_t pos = 0; pos < bytes.size();) {
        // An invalid step already carries U+FFFD as its code point, so both outcomes are appended
        // alike. The length is at least one byte, so the loop always moves on.
        const Utf8Step step = decode_utf8_at(bytes, pos);
        append_utf8(name, step.code_point);
        pos += step.length;
    }
    // Only NULs at the end go; one between other characters stays. An SSID made up of NULs alone
    // ends as an empty name, which add_wifi_entry skips just as it does one of length zero.
    while (!name.empty() && name.back() == '\0')
        name.pop_back();
    return name;
}

void add_wifi_entry(std::vector<WifiNetwork>& networks, const RawWifiEntry& entry) {
    // The reported length is not taken at its word: first() requires a count within the span. A
    // reported 40 with a 32-octet array gives 32, and a shorter array lowers it further.
    const std::size_t length = std::min(
        {static_cast<std::size_t>(entry.ssid_length), entry.ssid.size(), dot11::max_ssid_octets});
    const std::span<const std::uint8_t> octets = entry.ssid.first(length);
    std::string name = wifi_display_name(octets);
    if (name.empty() || entry.bss_type != dot11::bss_infrastructure) return;

    std::optional<std::string> profile = profile_name_of(entry);
    const bool connected = (entry.flags & wifi_flag_connected) != 0;
    const std::uint32_t signal = std::min<std::uint32_t>(entry.quality, 100);

    // Records are matched by octets and not by name, since different broken octets can display as
    // the same U+FFFD text. Merging those would send a connection to the wrong network.
    const auto kept = std::find_if(networks.begin(), networks.end(),
                                   [&](const WifiNetwork& n) { return same_octets(n, octets); });
    if (kept == networks.end()) {
        // The first entry of an SSID settles the record's authentication and cipher; later entries
        // with the same octets leave both as they are.
        networks.push_back(WifiNetwork{std::move(name),
                                       {octets.begin(), octets.end()},
                                       std::move(profile),
                                       signal,
                                       entry.auth,
                                       entry.cipher,
                                       connected});
        return;
    }
    kept->connected = kept->connected || connected;
    // The strongest signal wins: entries of 40 and 70 give 70 in either order.
    kept->signal = std::max(kept->signal, signal);
    // The first profile found is kept unless a later entry is the connected one. After "Home", a
    // connected entry with "Home 2" changes the record to "Home 2", while an unconnected one
    // leaves "Home". An entry without a profile never clears the one already there.
    if (profile && (!kept->profile || connected)) kept->profile = std::move(profile);
}

void sort_wifi_networks(std::vector<WifiNetwork>& networks) {
    std::stable_sort(networks.begin(), networks.end(),
                     [](const WifiNetwork& a, const WifiNetwork& b) {
                         // Equal records compare false both ways, as the sort requires, and the
                         // stable sort then leaves them in the order they were first met.
                         if (a.connected != b.connected) return a.connected;
                         return a.signal > b.signal;
                     });
}

std::vector<WifiNetwork> wifi_networks(std::span<const RawWifiEntry> entries) {
    std::vector<WifiNetwork> networks;
    for (const RawWifiEntry& entry : entries)
        add_wifi_entry(networks, entry);
    // Sorting waits until all entries are merged, because a later entry can still raise a record's
    // signal or mark it connected.
    sort_wifi_networks(networks);
    return networks;
}

// ---- The Wi-Fi menu ----

std::string wifi_network_line(const WifiNetwork& network) {
    std::string line = network.ssid + "  " + format_int(network.signal) + "%";
    if (network.connected) return line + " \u00B7 connected";
    return line + suffix_of(network);
}

std::vector<QuickMenuItem> wifi_menu(const WifiList& list, bool after_scan,
                                     std::span<const WifiProfile> profiles) {
    const QuickMenuItem network_list =
        text_line("Windows network list\u2026", wifi_command::network_list);
    // The error menu has its own short form: the reason as a disabled line, then what can still be
    // done about it. Networks and saved profiles are not offered, and wifi_choice refuses their
    // ids in this state.
    if (list.error != WifiListError::none) {
        std::vector<QuickMenuItem> items{
            text_line(std::string(wifi_error_text(list.error)), wifi_command::none, true),
            separator};
        if (list.error == WifiListError::location_denied)
            items.push_back(text_line("Location settings\u2026", wifi_command::location_settings));
        items.push_back(network_list);
        return items;
    }
    std::vector<QuickMenuItem> items{text_line("Wi-Fi networks", wifi_command::none, true)};
    if (list.networks.empty())
        items.push_back(text_line("    None in range", wifi_command::none, true));
    for (std::size_t i = 0; i < shown_networks(list); ++i) {
        const WifiNetwork& n = list.networks[i];
        // The id holds the index in the sorted listing: the first line is 100 and the fifteenth
        // 114. Sorting or replacing the listing while the menu is open would make an id point at
        // another network.
        items.push_back({QuickMenuItem::Kind::entry, wifi_network_line(n),
                         wifi_command::first_network + static_cast<std::uint32_t>(i), false,
                         n.connected});
    }
    items.push_back(separator);
    items.push_back(text_line(after_scan ? "Scan again" : "Scan for networks", wifi_command::scan));
    if (any_network_connected(list))
        items.push_back(text_line("Disconnect", wifi_command::disconnect));
    // The forget lines are gathered apart from the menu so that the submenu can be left out when
    // there are none.
    std::vector<QuickMenuItem> saved;
    for (std::size_t i = 0; i < shown_networks(list); ++i)
        if (forgettable_network(list, i, profiles))
            saved.push_back(text_line(list.networks[i].ssid, forget_id(i)));
    std::size_t others = 0;
    // The cap counts the profiles listed, not those passed over, while the id keeps the profile's
    // index in the full list. If profile 0 belongs to a shown network and profiles 1 and 2 do not,
    // the lines get ids 301 and 302.
    for (std::size_t j = 0; j < profiles.size() && others < wifi_menu_networks; ++j) {
        if (!listed_after_networks(list, profiles[j])) continue;
        saved.push_back(text_line(
            profiles[j].name, wifi_command::first_forget_profile + static_cast<std::uint32_t>(j)));
        ++others;
    }
    if (!saved.empty()) {
        // The submenu is stored flat: the entries between this item and submenu_end belong to it,
        // so the two must stay paired.
        items.push_back({QuickMenuItem::Kind::submenu, "Forget a network", 0, false, false});
        items.insert(items.end(), saved.begin(), saved.end());
        items.push_back({QuickMenuItem::Kind::submenu_end, {}, 0, false, false});
    }
    items.push_back(separator);
    items.push_back(network_list);
    return items;
}

WifiChoice wifi_choice(const WifiList& list, std::uint32_t id,
                       std::span<const WifiProfile> profiles) {
    using Action = WifiChoice::Action;
    // Tested before the error state because both forms of the menu offer this line.
    if (id == wifi_command::network_list) return {Action::network_list, 0};
    if (list.error != WifiListError::none) {
        // The error menu offers the network list and, for location access, its settings.
        if (id == wifi_command::location_settings && list.error == WifiListError::location_denied)
            return {Action::location_settings, 0};
        return {};
    }
    if (id == wifi_command::scan) return {Action::scan, 0};
    if (id == wifi_command::disconnect)
        return any_network_connected(list) ? WifiChoice{Action::disconnect, 0} : WifiChoice{};
    // The id ranges have a lower bound each and no upper one, so they must be tested from the
    // highest down. Tested in the other order, 302 would be taken for network 202 instead of
    // profile 2.
    if (id >= wifi_command::first_forget_profile) {
        // One of the profiles the menu lists after the shown networks.
        const std::size_t j = id - wifi_command::first_forget_profile;
        // The bounds check comes first because the second test reads profiles[j].
        if (j >= profiles.size() || !listed_after_networks(list, profiles[j])) return {};
        // Repeats the menu's cap: a profile was on the menu only if fewer than 15 listed ones
        // stand before it. With 15 before it, the id is refused although the index itself is
        // valid.
        std::size_t before = 0;
        for (std::size_t k = 0; k < j; ++k)
            before += listed_after_networks(list, profiles[k]) ? 1 : 0;
        if (before >= wifi_menu_networks) return {};
        return {Action::forget_profile, j};
    }
    if (id >= wifi_command::first_forget) {
        const std::size_t i = id - wifi_command::first_forget;
        // Turns down ids in the gaps between ranges as well: 215 gives index 15, which is never a
        // shown network.
        if (i >= shown_networks(list) || !forgettable_network(list, i, profiles)) return {};
        return {Action::forget, i};
    }
    // Keeps the subtraction below from wrapping around. It also catches the header id 0 and
    // location_settings, which this form of the menu does not offer.
    if (id < wifi_command::first_network) return {};
    const std::size_t i = id - wifi_command::first_network;
    if (i >= shown_networks(list)) return {};
    const WifiNetwork& n = list.networks[i];
    if (n.connected) return {};
    // Comes before the access test so that a network Windows already has a profile for, such as an
    // enterprise one, can be joined although no profile could be written for it here.
    if (n.profile) return {Action::connect, i};
    switch (wifi_access(n.auth, n.cipher)) {
        case WifiAccess::open:
            return {Action::connect, i};
        case WifiAccess::password:
            return {Action::ask_password, i};
        case WifiAccess::unsupported:
            break;
    }
    return {Action::network_list, i};
}

// ---- Joining a network ----

std::optional<WifiSecurity> wifi_security(std::uint32_t auth, std::uint32_t cipher) {
    // An empty cipher in a row matches every cipher, and the first match ends the search, so the
    // order of the table decides.
    for (const SecurityRow& row : security_rows)
        if (row.auth == auth && (!row.cipher || *row.cipher == cipher)) return row.security;
    return std::nullopt;
}

std::string xml_escape(std::string_view text) {
    std::string out;
    append_escaped(out, text);
    return out;
}

std::string hex_ssid(std::span<const std::uint8_t> octets) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(octets.size() * 2);
    for (const std::uint8_t b : octets) {
        // The high half of the octet goes first: 0xE9 becomes "E9" and 0x0A becomes "0A", always
        // two digits.
        hex += digits[b >> 4];
        hex += digits[b & 0xF];
    }
    return hex;
}

namespace {

bool xml_char(char32_t c) {
    // These are the characters XML 1.0 allows. The gaps leave out the surrogates, U+FFFE and
    // U+FFFF, and the control characters below 0x20 other than tab, LF and CR.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool control_char(char32_t c) {
    // Wider than what XML forbids: tab, LF, CR and U+007F to U+009F are valid XML characters but
    // still count as control characters in a profile name.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string wifi_ssid_name(const WifiNetwork& network) {
    std::string name;
    for (std::size_t pos = 0; pos < network.ssid.size();) {
        const Utf8Step step = decode_utf8_at(network.ssid, pos);
        append_utf8(name, xml_char(step.code_point) ? step.code_point : replacement_character);
        pos += step.length;
    }
    return name;
}

std::string wifi_profile_name(const WifiNetwork& network) {
    const std::string_view octets(reinterpret_cast<const char*>(network.ssid_bytes.data()),
                                  network.ssid_bytes.size());
    std::string text;
    bool clean = true;
    for (std::size_t pos = 0; pos < octets.size();) {
        const Utf8Step step = decode_utf8_at(octets, pos);
        const bool plain = step.code_point != replacement_character &&
                           !control_char(step.code_point) && xml_char(step.code_point);
        clean = clean && plain;
        append_utf8(text, plain ? step.code_point : replacement_character);
        pos += step.length;
    }
    // A sequence that decoded to U+FFFD stands for broken bytes or for U+FFFD itself; either way
    // the name cannot be the octets' text.
    if (clean) return text;
    return text + " (" + hex_ssid(network.ssid_bytes) + ")";
}

std::string unused_profile_name(std::string_view base, std::span<const std::string> taken) {
    const auto free = [&](const std::string& name) {
        return std::find(taken.begin(), taken.end(), name) == taken.end();
    };
    std::string name(base);
    // Each candidate is built from the base again, so with "Cafe" and "Cafe 2" taken the result is
    // "Cafe 3", not "Cafe 2 3". The list of taken names is finite, so a free number is always
    // found. Names are compared exactly, including case.
    for (std::uint64_t n = 2; !free(name); ++n)
        name = std::string(base) + " " + format_int(n);
    return name;
}

std::size_t scalar_count(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++count)
        pos += decode_utf8_at(utf8, pos).length;
    return count;
}

bool is_raw_wifi_key(std::string_view key) {
    const auto hex_digit = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    return key.size() == raw_key_digits && std::all_of(key.begin(), key.end(), hex_digit);
}

bool takes_raw_key(const WifiSecurity& security) {
    // Compares with the authentication strings of security_rows; a changed spelling there must be
    // changed here too, or raw keys would be treated as passphrases.
    return security.authentication == "WPAPSK" || security.authentication == "WPA2PSK";
}

std::optional<std::string_view> wifi_key_problem(const WifiSecurity& security,
                                                 std::string_view key) {
    // An open network passes whatever the key is, which lets plan_wifi_connect call this without a
    // password.
    if (!security.passphrase) return std::nullopt;
    if (takes_raw_key(security) && is_raw_wifi_key(key)) return std::nullopt;
    // A 64-digit hexadecimal key for WPA3-SAE is a passphrase of 64 characters: Windows takes it.
    const std::size_t n = scalar_count(key);
    // Length is counted in characters and tested before the character set, so the message fits the
    // mistake: eight characters with one "é" are nine bytes but pass here and get the message
    // about characters. An empty key counts as 0 and gets the length message.
    if (!is_raw_wifi_key(key) && (n < passphrase_min_chars || n > passphrase_max_chars))
        return passphrase_length_text;
    // Windows stores the passphrase as bytes and refuses (or maps to other bytes) anything
    // beyond printable ASCII; the router's key is of those characters too.
    const auto printable = [](char c) { return c >= 0x20 && c <= 0x7E; };
    // Tests bytes, which is enough: each byte of a character beyond ASCII falls outside the range
    // whether char is signed or not.
    if (!std::all_of(key.begin(), key.end(), printable)) return passphrase_characters_text;
    return std::nullopt;
}

SecretText wifi_profile_xml(const WifiNetwork& network, const WifiSecurity& security,
                            std::string_view passphrase, std::string_view profile_name) {
    const std::string name =
        xml_escape(profile_name.empty() ? wifi_profile_name(network) : std::string(profile_name));
    const std::string ssid_name = xml_escape(wifi_ssid_name(network));
    SecretText xml;
    // Room for the whole text at once: the buffer need not move once the key is in it.
    xml.reserve(1024 + name.size() + ssid_name.size() + 6 * passphrase.size());
    xml.append("<?xml version=\"1.0\"?><WLANProfile xmlns=\"");
    xml.append(profile_namespace);
    xml.append("\"><name>");
    xml.append(name);
    xml.append("</name><SSIDConfig><SSID><hex>");
    xml.append(hex_ssid(network.ssid_bytes));
    xml.append("</hex><name>");
    xml.append(ssid_name);
    xml.append(
        "</name></SSID></SSIDConfig><connectionType>ESS</connectionType><connectionMode>auto"
        "</connectionMode><MSM><security><authEncryption><authentication>");
    xml.append(security.authentication);
    xml.append("</authentication><encryption>");
    xml.append(security.encryption);
    xml.append("</encryption><useOneX>false</useOneX></authEncryption>");
    // An open network gets no sharedKey element, and a passphrase passed along with it is not
    // written.
    if (security.passphrase) {
        xml.append("<sharedKey><keyType>");
        // Both tests are needed: 64 hexadecimal digits are written as networkKey for WPA2PSK but
        // as passPhrase for WPA3SAE.
        xml.append(takes_raw_key(security) && is_raw_wifi_key(passphrase) ? "networkKey"
                                                                          : "passPhrase");
        xml.append("</keyType><protected>false</protected><keyMaterial>");
        // Escapes straight into the secret text. Going through xml_escape would leave another copy
        // of the key in an ordinary string.
        append_escaped(xml, passphrase);
        xml.append("</keyMaterial></sharedKey>");
    }
    xml.append("</security></MSM></WLANProfile>");
    return xml;
}

WifiConnectPlan plan_wifi_connect(const WifiNetwork& network, const SecretText* password,
                                  std::span<const std::string> taken) {
    WifiConnectPlan plan;
    // An empty profile_xml in the result means there is nothing to store. This test comes before
    // the security lookup, so a saved profile works for types the table does not know.
    if (network.profile) {
        plan.profile_name = *network.profile;  // used as saved; no password needed
        return plan;
    }
    const std::optional<WifiSecurity> security = wifi_security(network.auth, network.cipher);
    if (!security) {
        plan.failure = unsupported_text;
        return plan;
    }
    // A null password becomes an empty key: fine for an open network, while one that takes a
    // passphrase ends with the length message.
    const std::string_view passphrase = password ? password->view() : std::string_view();
    if (const std::optional<std::string_view> problem = wifi_key_problem(*security, passphrase)) {
        plan.failure = std::string(*problem);
        return plan;
    }
    // The final name must be settled before the XML is written, because the XML carries it and the
    // plan hands the same name on for the connect call.
    plan.profile_name = unused_profile_name(wifi_profile_name(network), taken);
    plan.profile_xml = wifi_profile_xml(network, *security, passphrase, plan.profile_name);
    return plan;
}

std::string profile_refused_text(std::uint32_t code, std::uint32_t reason) {
    return "Windows did not accept the network settings (error " + format_int(code) + ", reason " +
           format_int(reason) + ").";
}

std::string connect_refused_text(std::uint32_t code) {
    return "Windows could not start the connection (error " + format_int(code) + ").";
}

std::string scan_not_started_text(std::uint32_t code) {
    return "Windows could not start the Wi-Fi scan (error " + format_int(code) + ").";
}

std::string connect_not_started_text(std::uint32_t code) {
    return "Windows could not start the Wi-Fi connection (error " + format_int(code) + ").";
}

std::string forget_confirm_text(std::string_view network) {
    return "Forget \u201C" + std::string(network) +
           "\u201D? Windows will no longer join it on its own.";
}

std::string disconnect_refused_text(std::uint32_t code) {
    return with_code("Windows could not disconnect from the network", code);
}

std::string forget_refused_text(std::uint32_t code) {
    return with_code("Windows could not forget the network", code);
}

std::string disconnect_not_started_text(std::uint32_t code) {
    return with_code("Windows could not start leaving the network", code);
}

std::string forget_not_started_text(std::uint32_t code) {
    return with_code("Windows could not start forgetting the network", code);
}

std::optional<WifiConnectEnd> wifi_poll_round(const WifiList& listing, const WifiNetwork& target) {
    // A listing error ends the attempt at once, even in the first round; it is not retried.
    if (listing.error != WifiListError::none)
        return WifiConnectEnd{false, std::string(wifi_error_text(listing.error))};
    // The target is looked up by octets because each listing is sorted afresh, so its index may
    // have changed. Being connected to another network counts as still waiting.
    for (const WifiNetwork& n : listing.networks)
        if (n.connected && n.ssid_bytes == target.ssid_bytes)
            return WifiConnectEnd{true, target.ssid};
    return std::nullopt;
}

WifiConnectEnd wifi_connect_timeout(const WifiNetwork& target, bool password_supplied) {
    // The password is blamed only when one was supplied for a network without a saved profile.
    // With a saved profile a supplied password was not used, and an open network had none, so both
    // get the range message.
    const bool new_profile_with_password = !target.profile && password_supplied;
    return {false, new_profile_with_password ? wrong_password_text : out_of_range_text};
}

WifiConnectEnd poll_wifi_connection(const std::function<WifiList()>& list_networks,
                                    const std::function<void(std::uint32_t ms)>& pause,
                                    const WifiNetwork& target, bool password_supplied) {
    for (int round = 0; round < connect_poll_rounds; ++round) {
        // The pause comes before the listing, which gives Windows time to act on the connect call.
        // Twenty rounds of 1000 ms make up to 20 seconds of pauses plus the time of the listings,
        // and the calling thread is held for as long as the callbacks take.
        pause(connect_poll_ms);
        if (std::optional<WifiConnectEnd> end = wifi_poll_round(list_networks(), target))
            return std::move(*end);
    }
    return wifi_connect_timeout(target, password_supplied);
}

}  // namespace brim
