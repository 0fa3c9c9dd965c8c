// Wi-Fi on Windows: the WLAN client and the network list, joining a network, the Wi-Fi quick
// menu's choices and the Windows pages it opens. Every call opens its own client handle and
// closes it before it returns, so any thread may list at any time.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/quick_menu.hpp"
#include "core/owned.hpp"
#include "core/secret.hpp"
#include "core/wifi.hpp"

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

// The connect worker's body: joins the network (writing a profile for it when it has no saved
// one, and deleting that profile again when the attempt fails), waits for the connection and
// posts the one result to the window.
void connect_wifi(const WifiNetwork& network, const SecretText* password, HWND window);

// Deletes the profiles that attempts still running wrote (none has connected yet), for a dock
// that ends: on a thread of its own, waited for at most unfinished_profiles_wait_ms, so that a
// shutdown is held no longer.
inline constexpr DWORD unfinished_profiles_wait_ms = 1000;
void forget_unfinished_profiles();

// The disconnect worker's body: asks Windows to leave the interface's network and posts the one
// result to the window.
void disconnect_wifi(HWND window);

// The forget worker's body: deletes the saved profile of that name and posts the one result.
void forget_wifi(const std::string& profile, HWND window);

// A job picked from the Wi-Fi menu, for the quick menus' job runner (quick_jobs.hpp).
struct WifiJob {
    enum class Kind { none, scan, connect, disconnect, forget };
    Kind kind = Kind::none;
    WifiNetwork network;                 // connect, and forget (its profile)
    std::optional<SecretText> password;  // when the prompt asked for one
};

// Shows the Wi-Fi menu of the listing at the anchor and acts on the choice: opens the Windows
// pages itself, asks for a password when the network needs one or for confirmation before a
// network is forgotten, and returns the job to start.
// Runs the menu's and the prompt's modal loops.
WifiJob choose_wifi_job(HWND window, const WifiList& list, bool after_scan, MenuAnchor anchor);

// The Windows list of available networks, and the location page of the privacy settings.
void open_windows_network_list();
void open_location_settings();

}  // namespace brim
