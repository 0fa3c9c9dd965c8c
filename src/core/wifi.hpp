// Wi-Fi as the dock sees it: the networks in range as merged, sorted records built from the raw
// entries of the system's list; what joining each one takes; the quick menu's lines and what each
// of its commands does; the WLAN profile written for a network that has no saved one; and how a
// connection attempt ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/quick_menu.hpp"
#include "core/secret.hpp"

namespace brim {

// The system's 802.11 numbers.
namespace dot11 {
inline constexpr std::uint32_t auth_open = 1;
inline constexpr std::uint32_t auth_shared_key = 2;
inline constexpr std::uint32_t auth_wpa = 3;
inline constexpr std::uint32_t auth_wpa_psk = 4;
inline constexpr std::uint32_t auth_wpa_none = 5;
inline constexpr std::uint32_t auth_rsna = 6;
inline constexpr std::uint32_t auth_rsna_psk = 7;
inline constexpr std::uint32_t auth_wpa3_enterprise_192 = 8;
inline constexpr std::uint32_t auth_wpa3_sae = 9;
inline constexpr std::uint32_t auth_owe = 10;
inline constexpr std::uint32_t auth_wpa3_enterprise = 11;

inline constexpr std::uint32_t cipher_none = 0;
inline constexpr std::uint32_t cipher_wep40 = 1;
inline constexpr std::uint32_t cipher_tkip = 2;
inline constexpr std::uint32_t cipher_ccmp = 4;
inline constexpr std::uint32_t cipher_wep104 = 5;

inline constexpr std::uint32_t bss_infrastructure = 1;
inline constexpr std::size_t max_ssid_octets = 32;
inline constexpr std::size_t max_profile_name_units = 256;
}  // namespace dot11

// Bits of an available network's flags.
inline constexpr std::uint32_t wifi_flag_connected = 1;
inline constexpr std::uint32_t wifi_flag_has_profile = 2;

// What joining a network without a saved profile takes.
enum class WifiAccess : std::uint8_t { open, password, unsupported };
WifiAccess wifi_access(std::uint32_t auth, std::uint32_t cipher);
std::string_view wifi_access_name(WifiAccess access);  // "Open", "Password", "Unsupported"

// One network in range, one record per distinct SSID (by octets).
struct WifiNetwork {
    std::string ssid;                      // display name, never empty
    std::vector<std::uint8_t> ssid_bytes;  // the octets as reported, at most 32
    std::optional<std::string> profile;    // the saved Windows profile's name
    std::uint32_t signal = 0;              // 0..100
    std::uint32_t auth = 0;
    std::uint32_t cipher = 0;
    bool connected = false;
    friend bool operator==(const WifiNetwork&, const WifiNetwork&) = default;
};

// Why there is no list.
enum class WifiListError : std::uint8_t {
    none,
    no_adapter,       // no WLAN service, no interface, or they could not be enumerated
    no_list,          // the network list call failed or gave nothing
    location_denied,  // the network list call was refused: location access is off
};
std::string_view wifi_error_text(WifiListError error);

// A listing: the networks (connected first, then by signal), or the reason there are none.
struct WifiList {
    std::vector<WifiNetwork> networks;
    WifiListError error = WifiListError::none;
    friend bool operator==(const WifiList&, const WifiList&) = default;
};

// The most entries a list from the WLAN library is believed to hold. Its lists carry a count and
// no size, so a count beyond what a buffer could sensibly hold is taken for a broken list rather
// than read past its end. A network list has one entry per network and profile in range: a
// crowded place shows a few dozen, and 1024 (640 KB of entries) is far beyond any real list. An
// interface list has one entry per wireless adapter: 64 is far beyond any PC.
// A profile list has one entry per saved network: 1024 is far beyond what anyone saves.
inline constexpr std::size_t max_wifi_networks = 1024;
inline constexpr std::size_t max_wifi_interfaces = 64;
inline constexpr std::size_t max_wifi_profiles = 1024;

// The entries of a list claiming `claimed` of them, when that is at most `most`; nothing when the
// list cannot be believed.
std::optional<std::size_t> wifi_list_count(std::uint32_t claimed, std::size_t most);

// The error for a failed network-list call: access denied is the location switch.
WifiListError network_list_error(std::uint32_t system_error);

bool any_network_connected(const WifiList& list);

// One entry of the system's network list, seen through views into it.
struct RawWifiEntry {
    std::span<const std::uint8_t> ssid;  // the whole octet array
    std::uint32_t ssid_length = 0;       // as reported; only the first 32 octets count
    std::uint32_t bss_type = 0;
    std::uint32_t flags = 0;
    std::uint32_t quality = 0;
    std::uint32_t auth = 0;
    std::uint32_t cipher = 0;
    std::u16string_view profile_name;  // the whole name array, NUL-terminated within
};

// The SSID octets as text: invalid UTF-8 becomes U+FFFD, NULs at the end are dropped.
std::string wifi_display_name(std::span<const std::uint8_t> octets);

// Adds one entry: skipped when hidden or not an infrastructure network, merged into the record
// with the same octets, or appended.
void add_wifi_entry(std::vector<WifiNetwork>& networks, const RawWifiEntry& entry);

// Connected first, then stronger signal first; equals keep their order.
void sort_wifi_networks(std::vector<WifiNetwork>& networks);

// The entries in the system's order, merged and sorted.
std::vector<WifiNetwork> wifi_networks(std::span<const RawWifiEntry> entries);

// ---- The Wi-Fi menu ----

namespace wifi_command {
inline constexpr std::uint32_t none = 0;  // headers and information lines
inline constexpr std::uint32_t network_list = 1;
inline constexpr std::uint32_t scan = 2;
inline constexpr std::uint32_t location_settings = 3;
inline constexpr std::uint32_t disconnect = 4;
inline constexpr std::uint32_t first_network = 100;
inline constexpr std::uint32_t first_forget = 200;          // + the network's index in the listing
inline constexpr std::uint32_t first_forget_profile = 300;  // + the profile's index in its list
}  // namespace wifi_command

// The menu shows at most this many networks; the rest cannot be chosen.
inline constexpr std::size_t wifi_menu_networks = 15;

// A network's line: name, signal and what it is ("connected", "saved", or its access).
std::string wifi_network_line(const WifiNetwork& network);

// A saved profile as the interface's profile list names it. A group-policy profile is the
// administrator's: Windows refuses to delete it.
struct WifiProfile {
    std::string name;
    bool group_policy = false;
    friend bool operator==(const WifiProfile&, const WifiProfile&) = default;
};
// WLAN_PROFILE_GROUP_POLICY, a bit of a profile's flags (MinGW's headers lack it).
inline constexpr std::uint32_t wifi_profile_group_policy = 1;

// The menu for a listing; after a scan its scan item reads "Scan again". Below the scan item:
// "Disconnect" while a network is connected, and a submenu "Forget a network" of the shown
// networks with a saved profile, then (by name) the saved profiles (`profiles`, the system's
// profile list) of no shown network, at most wifi_menu_networks of them, when there are any.
// A group-policy profile is offered neither way.
std::vector<QuickMenuItem> wifi_menu(const WifiList& list, bool after_scan,
                                     std::span<const WifiProfile> profiles = {});

// What a command chosen from the menu of this listing does.
struct WifiChoice {
    enum class Action {
        nothing,
        network_list,
        location_settings,
        scan,
        connect,
        ask_password,
        disconnect,
        forget,
        forget_profile
    };
    Action action = Action::nothing;
    // connect, ask_password, forget: the record's index in the listing; forget_profile: the
    // index of a saved profile of no shown network in the profile list
    std::size_t network = 0;
    friend bool operator==(const WifiChoice&, const WifiChoice&) = default;
};
WifiChoice wifi_choice(const WifiList& list, std::uint32_t id,
                       std::span<const WifiProfile> profiles = {});

// ---- Joining a network ----

inline constexpr std::uint32_t scan_wait_ms = 4000;
inline constexpr int connect_poll_rounds = 20;
inline constexpr std::uint32_t connect_poll_ms = 1000;
inline constexpr std::size_t passphrase_min_chars = 8;
inline constexpr std::size_t passphrase_max_chars = 63;
// Windows takes exactly this many hexadecimal digits as the raw 256-bit key instead.
inline constexpr std::size_t raw_key_digits = 64;

// The profile's security for a network without a saved profile; nothing when it needs more than
// a passphrase (enterprise sign-in, shared key, OWE and the like).
struct WifiSecurity {
    std::string_view authentication;
    std::string_view encryption;
    bool passphrase = false;
    friend bool operator==(const WifiSecurity&, const WifiSecurity&) = default;
};
std::optional<WifiSecurity> wifi_security(std::uint32_t auth, std::uint32_t cipher);

// The five XML entities, "&" first so that the later ones stay intact.
std::string xml_escape(std::string_view text);

// Two upper-case hexadecimal digits per octet, no separators.
std::string hex_ssid(std::span<const std::uint8_t> octets);

// The SSID's text as the profile's SSID element names it: each character that XML cannot carry
// (control characters, NUL among them, and U+FFFE, U+FFFF) as U+FFFD. The octets themselves
// travel in hex.
std::string wifi_ssid_name(const WifiNetwork& network);

// The name a new profile of the network is given before any other profile is looked at: the
// SSID's text when its octets are exactly that text in UTF-8 with no control character and no
// U+FFFD; otherwise the text with each such character as U+FFFD, then its octets in hex in
// brackets ("Caf\uFFFD (436166E9)"). A name of the second kind always holds a U+FFFD, which no
// name of the first kind does, and its hex tells the octets, so no two SSIDs get the same name.
std::string wifi_profile_name(const WifiNetwork& network);

// The first of `base`, `base` " 2", `base` " 3", ... that no profile in `taken` has: a new
// profile never takes the place of one the user had.
std::string unused_profile_name(std::string_view base, std::span<const std::string> taken);

// Unicode scalar values (an invalid UTF-8 sequence counts as the one U+FFFD it stands for).
std::size_t scalar_count(std::string_view utf8);

// Whether a key is the raw key (exactly 64 hexadecimal digits, either case) rather than a
// passphrase.
bool is_raw_wifi_key(std::string_view key);

// Whether the security takes a raw key as the network key: WPA-PSK and WPA2-PSK do; for WPA3-SAE
// every key is a passphrase.
bool takes_raw_key(const WifiSecurity& security);

// Why Windows would refuse the key for a security that takes one: a passphrase is 8 to 63
// characters, each printable ASCII (32 to 126); a raw key passes where the security takes one.
// Nothing when the key will do.
std::optional<std::string_view> wifi_key_problem(const WifiSecurity& security,
                                                 std::string_view key);

// The one-line profile XML for the network with that security and key (ignored unless the
// security takes one), named `name` (wifi_profile_name when empty): a raw key goes in as the
// network key where the security takes one, any other key as the passphrase.
SecretText wifi_profile_xml(const WifiNetwork& network, const WifiSecurity& security,
                            std::string_view passphrase, std::string_view name = {});

// What a connection does before it asks Windows to connect: use the saved profile, or store a
// new one under a name no profile in `taken` (the interface's profiles) has; or the message that
// ends the attempt there.
struct WifiConnectPlan {
    std::optional<std::string> failure;
    std::string profile_name;
    std::optional<SecretText> profile_xml;  // to be stored first, without overwriting
};
WifiConnectPlan plan_wifi_connect(const WifiNetwork& network, const SecretText* password,
                                  std::span<const std::string> taken = {});

std::string profile_refused_text(std::uint32_t code, std::uint32_t reason);
std::string connect_refused_text(std::uint32_t code);
// For a worker that the system would not start.
std::string scan_not_started_text(std::uint32_t code);
std::string connect_not_started_text(std::uint32_t code);

// ---- Leaving and forgetting a network ----

// The confirmation before a network's saved profile is deleted: its title and its question.
inline constexpr char forget_confirm_title[] = "Forget network";
std::string forget_confirm_text(std::string_view network);

std::string disconnect_refused_text(std::uint32_t code);
std::string forget_refused_text(std::uint32_t code);
std::string disconnect_not_started_text(std::uint32_t code);
std::string forget_not_started_text(std::uint32_t code);

// How an attempt ended: connected (text: the SSID) or not (text: the message).
struct WifiConnectEnd {
    bool connected = false;
    std::string text;
    friend bool operator==(const WifiConnectEnd&, const WifiConnectEnd&) = default;
};

// One poll of the listing after the connect call: nothing while still waiting.
std::optional<WifiConnectEnd> wifi_poll_round(const WifiList& listing, const WifiNetwork& target);

// The end after the last poll without a connection.
WifiConnectEnd wifi_connect_timeout(const WifiNetwork& target, bool password_supplied);

// The wait after Windows took the connect call: up to connect_poll_rounds rounds, each a pause of
// connect_poll_ms and then a listing without a scan (`pause` and `list_networks` do them). The
// first round whose listing ends the attempt ends it; after the last, wifi_connect_timeout.
WifiConnectEnd poll_wifi_connection(const std::function<WifiList()>& list_networks,
                                    const std::function<void(std::uint32_t ms)>& pause,
                                    const WifiNetwork& target, bool password_supplied);

}  // namespace brim
