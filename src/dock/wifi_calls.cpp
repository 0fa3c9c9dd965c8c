// Wi-Fi on Windows: the WLAN API calls and their structures turned into core records: the
// listings, the connected flag, and the calls the Wi-Fi jobs make (joining, leaving, forgetting),
// each returning how it ended. Every client handle and every list the API hands out is owned and
// released on every path; the passphrase and the profile that carries it live only in secret
// buffers.
#include "dock/wifi_calls.hpp"

#include <wlanapi.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "dock/system_library.hpp"
#include "win/win32.hpp"

namespace brim {

static_assert(sizeof(WLAN_AVAILABLE_NETWORK) == 628);
static_assert(WLAN_PROFILE_USER == 2);
static_assert(dot11_BSS_type_infrastructure == dot11::bss_infrastructure);
static_assert(DOT11_SSID_MAX_LENGTH == dot11::max_ssid_octets);
static_assert(WLAN_MAX_NAME_LENGTH == dot11::max_profile_name_units);
static_assert(DOT11_AUTH_ALGO_RSNA_PSK == dot11::auth_rsna_psk &&
              DOT11_AUTH_ALGO_80211_OPEN == dot11::auth_open &&
              DOT11_CIPHER_ALGO_CCMP == dot11::cipher_ccmp);

namespace {

// wlanapi.dll from the system directory, and the entry points the dock calls.
struct WlanApi {
    SystemLibrary library{L"wlanapi.dll"};
    BRIM_ENTRY_POINT(library, open_handle, WlanOpenHandle);
    BRIM_ENTRY_POINT(library, close_handle, WlanCloseHandle);
    BRIM_ENTRY_POINT(library, enum_interfaces, WlanEnumInterfaces);
    BRIM_ENTRY_POINT(library, query_interface, WlanQueryInterface);
    BRIM_ENTRY_POINT(library, free_memory, WlanFreeMemory);
    BRIM_ENTRY_POINT(library, scan, WlanScan);
    BRIM_ENTRY_POINT(library, available_networks, WlanGetAvailableNetworkList);
    BRIM_ENTRY_POINT(library, set_profile, WlanSetProfile);
    BRIM_ENTRY_POINT(library, connect, WlanConnect);
    BRIM_ENTRY_POINT(library, delete_profile, WlanDeleteProfile);
    BRIM_ENTRY_POINT(library, disconnect, WlanDisconnect);
    BRIM_ENTRY_POINT(library, profile_list, WlanGetProfileList);
};

// Nothing when the library or one of its entry points is missing: then there is no adapter.
const WlanApi* wlan() {
    static const WlanApi api;
    return api.library.complete() ? &api : nullptr;
}

}  // namespace

// A client handle exists only where wlan() answered.
void close_wlan_client(HANDLE client) {
    wlan()->close_handle(client, nullptr);
}

namespace {

constexpr DWORD wlan_client_version = 2;

template <typename T>
void free_wlan_memory(T* memory) {
    wlan()->free_memory(memory);
}
template <typename T>
using WlanMemory = Owned<T*, free_wlan_memory<T>>;

std::u16string_view units_of(const WCHAR* text, std::size_t count) {
    return {reinterpret_cast<const char16_t*>(text), count};
}

RawWifiEntry raw_entry(const WLAN_AVAILABLE_NETWORK& n) {
    return RawWifiEntry{std::span<const std::uint8_t>(n.dot11Ssid.ucSSID),
                        n.dot11Ssid.uSSIDLength,
                        static_cast<std::uint32_t>(n.dot11BssType),
                        n.dwFlags,
                        n.wlanSignalQuality,
                        static_cast<std::uint32_t>(n.dot11DefaultAuthAlgorithm),
                        static_cast<std::uint32_t>(n.dot11DefaultCipherAlgorithm),
                        units_of(n.strProfileName, std::size(n.strProfileName))};
}

// The list's entries follow its header; the header declares only the first.
const WLAN_AVAILABLE_NETWORK* networks_of(const WLAN_AVAILABLE_NETWORK_LIST* list) {
    return reinterpret_cast<const WLAN_AVAILABLE_NETWORK*>(
        reinterpret_cast<const BYTE*>(list) + offsetof(WLAN_AVAILABLE_NETWORK_LIST, Network));
}

WifiConnectEnd failed(std::string text) {
    return {false, std::move(text)};
}

// Asks Windows to connect with the profile and waits until the listing shows the network
// connected, or ends the attempt.
WifiConnectEnd connect_with_profile(const WifiClient& client, const std::wstring& profile,
                                    const WifiNetwork& network, bool password_supplied) {
    WLAN_CONNECTION_PARAMETERS parameters{};
    parameters.wlanConnectionMode = wlan_connection_mode_profile;
    parameters.strProfile = profile.c_str();
    parameters.pDot11Ssid = nullptr;
    parameters.pDesiredBssidList = nullptr;
    parameters.dot11BssType = dot11_BSS_type_infrastructure;
    parameters.dwFlags = 0;
    const DWORD code =
        wlan()->connect(client.handle.get(), &client.interface_guid, &parameters, nullptr);
    if (code != ERROR_SUCCESS) return failed(connect_refused_text(code));

    // Windows connects in the background; the list shows when it is done.
    return poll_wifi_connection([] { return list_wifi_networks(false); },
                                [](std::uint32_t ms) { Sleep(ms); }, network, password_supplied);
}

// The interface's saved profiles, in the system's order; none without a list.
std::vector<WifiProfile> saved_profiles(const WifiClient& client) {
    WLAN_PROFILE_INFO_LIST* list_raw = nullptr;
    const DWORD code =
        wlan()->profile_list(client.handle.get(), &client.interface_guid, nullptr, &list_raw);
    const WlanMemory<WLAN_PROFILE_INFO_LIST> list(list_raw);
    if (code != ERROR_SUCCESS || !list) return {};
    // A count past any real list is a broken list, not one to read past its end.
    const std::optional<std::size_t> count =
        wifi_list_count(list.get()->dwNumberOfItems, max_wifi_profiles);
    if (!count) return {};
    const WLAN_PROFILE_INFO* profiles = reinterpret_cast<const WLAN_PROFILE_INFO*>(
        reinterpret_cast<const BYTE*>(list.get()) + offsetof(WLAN_PROFILE_INFO_LIST, ProfileInfo));
    std::vector<WifiProfile> saved;
    for (std::size_t i = 0; i < *count; ++i) {
        std::u16string_view name = units_of(profiles[i].strProfileName, WLAN_MAX_NAME_LENGTH);
        name = name.substr(0, name.find(u'\0'));
        if (!name.empty())
            saved.push_back(
                {to_utf8(name), (profiles[i].dwFlags & wifi_profile_group_policy) != 0});
    }
    return saved;
}

// The names of the interface's saved profiles, of every kind.
std::vector<std::string> profile_names(const WifiClient& client) {
    std::vector<std::string> names;
    for (WifiProfile& profile : saved_profiles(client))
        names.push_back(std::move(profile.name));
    return names;
}

// The profiles that running attempts wrote and that have not connected yet, with the interface
// each was written to: a worker is not joined, so a dock that ends meanwhile deletes them itself,
// or Windows would keep joining with a key that may be mistyped.
struct UnfinishedProfiles {
    std::mutex lock;
    std::vector<std::pair<std::wstring, GUID>> profiles;
};

UnfinishedProfiles& unfinished_profiles() {
    static UnfinishedProfiles unfinished;
    return unfinished;
}

// Holds a profile in the list of unfinished ones for an attempt's life; an empty name holds none.
class UnfinishedProfile {
public:
    UnfinishedProfile(std::wstring name, const GUID& interface_guid) : name_(std::move(name)) {
        if (name_.empty()) return;
        const std::lock_guard<std::mutex> locked(unfinished_profiles().lock);
        unfinished_profiles().profiles.emplace_back(name_, interface_guid);
    }
    ~UnfinishedProfile() {
        if (name_.empty()) return;
        UnfinishedProfiles& unfinished = unfinished_profiles();
        const std::lock_guard<std::mutex> locked(unfinished.lock);
        const auto found = std::find_if(unfinished.profiles.begin(), unfinished.profiles.end(),
                                        [&](const auto& p) { return p.first == name_; });
        if (found != unfinished.profiles.end()) unfinished.profiles.erase(found);
    }
    UnfinishedProfile(const UnfinishedProfile&) = delete;
    UnfinishedProfile& operator=(const UnfinishedProfile&) = delete;

private:
    std::wstring name_;
};

DWORD WINAPI delete_profiles(void* parameter) {
    const std::unique_ptr<std::vector<std::pair<std::wstring, GUID>>> profiles(
        static_cast<std::vector<std::pair<std::wstring, GUID>>*>(parameter));
    const std::optional<WifiClient> client = open_wifi_client();
    if (!client) return 0;
    for (const auto& [name, interface_guid] : *profiles)
        wlan()->delete_profile(client->handle.get(), &interface_guid, name.c_str(), nullptr);
    return 0;
}

// A profile name that was free when the list was read may be taken by the time the profile is
// stored (another program, another attempt): the next free name is tried, a few times at most.
constexpr int profile_name_tries = 4;

WifiConnectEnd join(const WifiNetwork& network, const SecretText* password) {
    std::optional<WifiClient> client = open_wifi_client();
    if (!client) return failed(std::string(wifi_error_text(WifiListError::no_adapter)));
    // The profiles there before the attempt: none of them is written over or deleted.
    std::vector<std::string> taken =
        network.profile ? std::vector<std::string>() : profile_names(*client);
    WifiConnectPlan plan = plan_wifi_connect(network, password, taken);
    if (plan.failure) return failed(std::move(*plan.failure));

    const bool writes_profile = plan.profile_xml.has_value();
    for (int attempt = 1; writes_profile; ++attempt) {
        const SecretUnits xml = secret_utf16(plan.profile_xml->view());
        plan.profile_xml.reset();
        DWORD reason = 0;
        const DWORD code = wlan()->set_profile(
            client->handle.get(), &client->interface_guid, WLAN_PROFILE_USER,
            reinterpret_cast<const wchar_t*>(xml.c_str()), nullptr, FALSE, nullptr, &reason);
        if (code == ERROR_SUCCESS) break;
        if (code != ERROR_ALREADY_EXISTS || attempt == profile_name_tries)
            return failed(profile_refused_text(code, reason));
        taken.push_back(plan.profile_name);
        plan = plan_wifi_connect(network, password, taken);
    }
    const std::wstring profile = wide(plan.profile_name);
    const UnfinishedProfile unfinished(writes_profile ? profile : std::wstring(),
                                       client->interface_guid);

    WifiConnectEnd end = connect_with_profile(*client, profile, network, password != nullptr);
    // A profile written for this attempt goes again when the attempt fails: Windows would
    // otherwise keep a mistyped key and join with it by itself, and the menu would offer the
    // network as saved. A profile that was there before is the user's and stays.
    if (writes_profile && !end.connected)
        wlan()->delete_profile(client->handle.get(), &client->interface_guid, profile.c_str(),
                               nullptr);
    return end;
}

}  // namespace

std::optional<WifiClient> open_wifi_client() {
    const WlanApi* api = wlan();
    if (!api) return std::nullopt;
    DWORD negotiated = 0;
    HANDLE raw = nullptr;
    if (api->open_handle(wlan_client_version, nullptr, &negotiated, &raw) != ERROR_SUCCESS)
        return std::nullopt;
    WifiClient client{WlanClientHandle(raw), {}};
    WLAN_INTERFACE_INFO_LIST* interfaces_raw = nullptr;
    const DWORD code = api->enum_interfaces(client.handle.get(), nullptr, &interfaces_raw);
    const WlanMemory<WLAN_INTERFACE_INFO_LIST> interfaces(interfaces_raw);
    if (code != ERROR_SUCCESS || !interfaces) return std::nullopt;
    // A count past any real list is a broken list: read no further than its first entry.
    const std::optional<std::size_t> count =
        wifi_list_count(interfaces.get()->dwNumberOfItems, max_wifi_interfaces);
    if (!count || *count == 0) return std::nullopt;
    // The first interface, whatever its state; further ones are not used.
    client.interface_guid = interfaces.get()->InterfaceInfo[0].InterfaceGuid;
    return client;
}

WifiList list_wifi_networks(bool scan) {
    const std::optional<WifiClient> client = open_wifi_client();
    if (!client) return {{}, WifiListError::no_adapter};
    if (scan) {
        // A failed scan (radio off, busy) still leaves the cached list to read.
        wlan()->scan(client->handle.get(), &client->interface_guid, nullptr, nullptr, nullptr);
        Sleep(scan_wait_ms);
    }
    WLAN_AVAILABLE_NETWORK_LIST* list_raw = nullptr;
    const DWORD code = wlan()->available_networks(client->handle.get(), &client->interface_guid, 0,
                                                  nullptr, &list_raw);
    const WlanMemory<WLAN_AVAILABLE_NETWORK_LIST> list(list_raw);
    if (code != ERROR_SUCCESS || !list) return {{}, network_list_error(code)};

    // A count past any real list is a broken list, not one to read past its end.
    const std::optional<std::size_t> count =
        wifi_list_count(list.get()->dwNumberOfItems, max_wifi_networks);
    if (!count) return {{}, WifiListError::no_list};
    std::vector<RawWifiEntry> entries;
    const WLAN_AVAILABLE_NETWORK* networks = networks_of(list.get());
    entries.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i)
        entries.push_back(raw_entry(networks[i]));
    return {wifi_networks(entries), WifiListError::none};
}

std::vector<WifiProfile> list_wifi_profiles() {
    const std::optional<WifiClient> client = open_wifi_client();
    if (!client) return {};
    return saved_profiles(*client);
}

void forget_unfinished_profiles() {
    auto profiles = std::make_unique<std::vector<std::pair<std::wstring, GUID>>>();
    {
        UnfinishedProfiles& unfinished = unfinished_profiles();
        const std::lock_guard<std::mutex> locked(unfinished.lock);
        *profiles = unfinished.profiles;
    }
    if (profiles->empty()) return;
    // On a thread of its own, so that a WLAN service that does not answer holds the end of the
    // session no longer than the wait; the thread owns its list.
    UniqueHandle thread(CreateThread(nullptr, 0, delete_profiles, profiles.get(), 0, nullptr));
    if (!thread) return;
    profiles.release();
    WaitForSingleObject(thread.get(), unfinished_profiles_wait_ms);
}

bool wifi_network_connected() {
    const std::optional<WifiClient> client = open_wifi_client();
    if (!client) return false;
    DWORD size = 0;
    void* data = nullptr;
    WLAN_OPCODE_VALUE_TYPE type{};
    const DWORD code =
        wlan()->query_interface(client->handle.get(), &client->interface_guid,
                                wlan_intf_opcode_interface_state, nullptr, &size, &data, &type);
    const WlanMemory<void> state(data);
    return code == ERROR_SUCCESS && state && size >= sizeof(WLAN_INTERFACE_STATE) &&
           *static_cast<const WLAN_INTERFACE_STATE*>(state.get()) == wlan_interface_state_connected;
}

JobEnd connect_wifi(const WifiNetwork& network, const SecretText* password) {
    WifiConnectEnd end = join(network, password);
    return {end.connected, std::move(end.text)};
}

JobEnd disconnect_wifi() {
    const std::optional<WifiClient> client = open_wifi_client();
    if (!client) return {false, std::string(wifi_error_text(WifiListError::no_adapter))};
    const DWORD code = wlan()->disconnect(client->handle.get(), &client->interface_guid, nullptr);
    return {code == ERROR_SUCCESS,
            code == ERROR_SUCCESS ? std::string() : disconnect_refused_text(code)};
}

JobEnd forget_wifi(const std::string& profile) {
    const std::optional<WifiClient> client = open_wifi_client();
    if (!client) return {false, std::string(wifi_error_text(WifiListError::no_adapter))};
    const DWORD code = wlan()->delete_profile(client->handle.get(), &client->interface_guid,
                                              wide(profile).c_str(), nullptr);
    return {code == ERROR_SUCCESS,
            code == ERROR_SUCCESS ? std::string() : forget_refused_text(code)};
}

}  // namespace brim
