// Wi-Fi on Windows, the calls alone: the WLAN client and the network list, the saved profiles, the
// connected flag, and joining, leaving and forgetting a network. Plain calls that take and return
// records: none shows a window or posts a message, so the job runner's workers and the refresh's
// readers call them alike. Every call opens its own client handle and closes it before it
// returns, so any thread may list at any time.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/owned.hpp"
#include "core/secret.hpp"
#include "core/wifi.hpp"
#include "core/worker.hpp"

namespace brim {

void close_wlan_client(HANDLE client);
using WlanClientHandle = Owned<HANDLE, close_wlan_client>;

// A WLAN client handle and the interface it talks to (the first one Windows enumerates).
struct WifiClient {
    WlanClientHandle handle;
    GUID interface_guid{};
};

// Nothing when the WLAN service is not there or there is no wireless interface.
std::optional<WifiClient> open_wifi_client();

// The networks in range, merged and sorted, or why there are none. With `scan`, a scan is asked
// for first and the calling thread waits four seconds for it.
WifiList list_wifi_networks(bool scan);

// The interface's saved profiles, in the system's order; none when there is no adapter or no
// list.
std::vector<WifiProfile> list_wifi_profiles();

// Whether the interface is connected, from its state alone: for the refresh's connection flags.
// It names no network, so it needs none of the location consent the network list needs.
bool wifi_network_connected();

// Joins the network (writing a profile for it when it has no saved one, and deleting that profile
// again when the attempt fails) and waits for the connection: connected with the SSID, or the
// message for the user.
JobEnd connect_wifi(const WifiNetwork& network, const SecretText* password);

// Deletes the profiles that attempts still running wrote (none has connected yet), for a dock
// that ends: on a thread of its own, waited for at most unfinished_profiles_wait_ms, so that a
// shutdown is held no longer.
inline constexpr DWORD unfinished_profiles_wait_ms = 1000;
void forget_unfinished_profiles();

// Asks Windows to leave the interface's network: done, or the message for the user.
JobEnd disconnect_wifi();

// Deletes the saved profile of that name: done, or the message for the user.
JobEnd forget_wifi(const std::string& profile);

}  // namespace brim
