// The Wi-Fi quick menu's choice: the line the user picked made a job for the runner
// (quick_jobs.hpp), with the password prompt or the confirmation the line needs, and the Windows
// pages the menu opens itself. The calls into the WLAN library are in wifi_calls.hpp.
#pragma once

#include <windows.h>

#include <optional>

#include "core/quick_menu.hpp"
#include "core/secret.hpp"
#include "core/wifi.hpp"

namespace brim {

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
