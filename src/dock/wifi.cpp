// The Wi-Fi quick menu's choice: what the line the user picked means, the password prompt or the
// confirmation it needs, the Windows pages it opens itself, and the job it leaves for the runner.
#include "dock/wifi.hpp"

#include <shellapi.h>

#include <string>
#include <utility>
#include <vector>

#include "dock/nested_loop.hpp"
#include "dock/prompt.hpp"
#include "dock/quick_menu.hpp"
#include "dock/wifi_calls.hpp"
#include "win/win32.hpp"

namespace brim {

namespace {

// Whether the user confirms that the network's saved profile goes; the box is one of the dock's
// modal loops.
bool forget_confirmed(HWND window, const std::string& name) {
    const ModalLoop loop(window);
    return MessageBoxW(window, wide(forget_confirm_text(name)).c_str(),
                       wide(forget_confirm_title).c_str(),
                       MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) == IDOK;
}

}  // namespace

WifiJob choose_wifi_job(HWND window, const WifiList& list, bool after_scan, MenuAnchor anchor) {
    const std::vector<WifiProfile> profiles =
        list.error == WifiListError::none ? list_wifi_profiles() : std::vector<WifiProfile>();
    UniqueMenu menu = build_quick_menu(wifi_menu(list, after_scan, profiles));
    if (!menu) return {};
    const WifiChoice choice =
        wifi_choice(list, track_menu(window, std::move(menu), anchor), profiles);
    switch (choice.action) {
        case WifiChoice::Action::nothing:
            return {};
        case WifiChoice::Action::network_list:
            open_windows_network_list();
            return {};
        case WifiChoice::Action::location_settings:
            open_location_settings();
            return {};
        case WifiChoice::Action::scan:
            return {WifiJob::Kind::scan, {}, std::nullopt};
        case WifiChoice::Action::connect:
            return {WifiJob::Kind::connect, list.networks[choice.network], std::nullopt};
        case WifiChoice::Action::ask_password: {
            const WifiNetwork& network = list.networks[choice.network];
            std::optional<SecretText> password = prompt_wifi_password(window, network.ssid);
            if (!password) return {};
            return {WifiJob::Kind::connect, network, std::move(password)};
        }
        case WifiChoice::Action::disconnect:
            return {WifiJob::Kind::disconnect, {}, std::nullopt};
        case WifiChoice::Action::forget: {
            const WifiNetwork& network = list.networks[choice.network];
            if (!forget_confirmed(window, network.ssid)) return {};
            return {WifiJob::Kind::forget, network, std::nullopt};
        }
        case WifiChoice::Action::forget_profile: {
            const std::string& profile = profiles[choice.network].name;
            if (!forget_confirmed(window, profile)) return {};
            WifiNetwork network;
            network.profile = profile;
            return {WifiJob::Kind::forget, std::move(network), std::nullopt};
        }
    }
    return {};
}

void open_windows_network_list() {
    wchar_t directory[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(directory, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    launch(std::wstring(directory, n) + L"\\explorer.exe", L"ms-availablenetworks:");
}

void open_location_settings() {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = L"ms-settings:privacy-location";
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
}

}  // namespace brim
