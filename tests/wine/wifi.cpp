// The Wi-Fi menu, the password prompt and the connect and scan workers under Wine. The real dock
// runs in a folder of its own against the stand-in wlanapi.dll, which answers from a scenario this
// file writes and logs every call; the test reads back the log, the dock's windows and its pixels.
// The menu's own items are read in this process, where the menu handles can be seen, with Wine's
// own wlanapi (which has no interface) and with a scanned list handed over as a worker would.
// Screenshots go to wifi-artefacts/.
#include <gtest/gtest.h>

#include <windows.h>
#include <wlanapi.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <thread>

#include "png/png.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/wifi.hpp"
#include "core/worker.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"
#include "support/dock.hpp"
#include "support/pictures.hpp"
#include "support/menus.hpp"
#include "support/standin_dock.hpp"
#include "support/wifidock.hpp"
#include "support/localdock.hpp"
#include "dock/mailbox.hpp"
#include "dock/quick_menu.hpp"
#include "dock/prompt.hpp"
#include "dock/dock_state.hpp"

namespace brim::test {
namespace {

const std::string artefacts = "wifi-artefacts/";

RECT bounding(RECT a, RECT b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The value of "key=" in a log line, up to the next space (the xml and a deleted profile's name
// run to the end).
std::string field(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size() + 2;
    if (key == "xml" || key == "name") return line.substr(start);
    return line.substr(start, line.find(' ', start) - start);
}

// Five networks in list order, shown connected, saved (under a profile named otherwise), open,
// password and sign-in:
// menu lines 1 header, 2 Home, 3 Neighbour, 4 Cafe, 5 Flat 3, 6 Office, 7 scan, 8 network list.
const std::string five_networks =
    network_line("Flat 3", 0, 52, dot11::auth_rsna_psk, dot11::cipher_ccmp) +
    network_line("Office", 0, 40, dot11::auth_wpa3_enterprise, dot11::cipher_ccmp) +
    network_line("Home", wifi_flag_connected | wifi_flag_has_profile, 88, dot11::auth_rsna_psk,
                 dot11::cipher_ccmp, "Home") +
    network_line("Neighbour", wifi_flag_has_profile, 71, dot11::auth_rsna, dot11::cipher_ccmp,
                 "Next door") +
    network_line("Cafe", 0, 64, dot11::auth_open, dot11::cipher_none);
enum Line { header = 1, home, neighbour, cafe, flat, office, scan, network_list };

// Every client handle the dock opened was closed, every list the library handed out was freed,
// and nothing was used after its end.
void expect_balanced(const WifiDock& dock) {
    std::vector<std::string> handles, closed, lists, freed;
    for (const std::string& line : dock.log()) {
        EXPECT_EQ(line.find("-> 6"), std::string::npos) << "a closed or unknown handle: " << line;
        EXPECT_EQ(line.find("unknown"), std::string::npos) << line;
        if (line.starts_with("WlanOpenHandle ") && !field(line, "handle").empty())
            handles.push_back(field(line, "handle"));
        if (line.starts_with("WlanCloseHandle ")) closed.push_back(field(line, "handle"));
        if (!field(line, "list").empty()) lists.push_back(field(line, "list"));
        if (!field(line, "data").empty()) lists.push_back(field(line, "data"));
        if (line.starts_with("WlanFreeMemory ")) freed.push_back(line.substr(15));
    }
    EXPECT_FALSE(handles.empty());
    std::sort(handles.begin(), handles.end());
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(handles, closed);
    std::sort(lists.begin(), lists.end());
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(lists, freed);
}

TEST(WifiDock, TheMenuOpensFromItsButtonAndFromTheContextMenu) {
    WifiDock dock(L"wifi", five_networks);
    ASSERT_NE(dock.hwnd, nullptr);
    // The refresh of the open panel reads the interface's state: Home is connected, so the glyph
    // is blue.
    EXPECT_TRUE(eventually(8000, [&] { return dock.glyph_shows(0x3B82F6); }));

    // The button's place is read at each try: the panel grows when the drive report arrives.
    POINT button{};
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        button = dock.wifi_button();
        POINT client = button;
        ScreenToClient(dock.hwnd, &client);
        SetCursorPos(button.x, button.y);
        PostMessageW(dock.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
        PostMessageW(dock.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
        opened = eventually(3000, [&] { return dock.menu() != nullptr; }) && dock.menu_stays();
    }
    ASSERT_TRUE(opened) << "a click on the Wi-Fi button opens the menu";
    const RECT menu = window_rect(dock.menu());
    EXPECT_NEAR(menu.bottom, button.y, 2) << "the menu's bottom edge is at the button";
    EXPECT_NEAR((menu.left + menu.right) / 2, button.x, 2) << "centred on it";
    save_screenshot(artefacts, "menu", bounding(menu, dock.rect()));
    dock.key(VK_ESCAPE);
    ASSERT_TRUE(dock.menu_gone());

    opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        SetCursorPos(300, 300);
        PostMessageW(dock.hwnd, WM_RBUTTONUP, 0, 0);
        if (!eventually(3000, [&] { return dock.menu() != nullptr; }) || !dock.menu_stays())
            continue;
        const std::size_t lists = dock.calls("WlanGetAvailableNetworkList").size();
        // "Wi-Fi networks…", found in the dock's own menu model (choose counts lines from 1).
        const std::optional<int> steps = menu_steps_to(command::wifi);
        ASSERT_TRUE(steps);
        dock.choose(*steps + 1);
        // The context menu closes and the Wi-Fi menu, with the cached list, opens over the Wi-Fi
        // button (the Bluetooth menu would stand over its own).
        const auto over_wifi_button = [&] {
            const RECT menu = window_rect(dock.menu());
            return std::abs((menu.left + menu.right) / 2 - dock.wifi_button().x) <= 2;
        };
        opened = eventually(3000,
                            [&] {
                                return dock.menu() &&
                                       dock.calls("WlanGetAvailableNetworkList").size() > lists &&
                                       over_wifi_button();
                            }) &&
                 dock.menu_stays();
        if (!opened && dock.menu()) dock.key(VK_ESCAPE);
        dock.menu_gone();
    }
    EXPECT_TRUE(opened) << "the context menu's Wi-Fi line opens the Wi-Fi menu";
    EXPECT_TRUE(dock.calls("WlanScan").empty()) << "opening the menu does not scan";
    dock.key(VK_ESCAPE);
    ASSERT_TRUE(dock.menu_gone());
    settle(dock);
    expect_balanced(dock);
}

TEST(WifiDock, WithoutAWirelessInterfaceNothingIsListed) {
    WifiDock dock(L"wifi", "interfaces=0\n");
    ASSERT_NE(dock.hwnd, nullptr);
    ASSERT_TRUE(dock.open_menu());
    save_screenshot(artefacts, "menu_no_adapter", bounding(window_rect(dock.menu()), dock.rect()));
    dock.key(VK_ESCAPE);
    ASSERT_TRUE(dock.menu_gone());
    settle(dock);
    ASSERT_FALSE(dock.calls("WlanEnumInterfaces").empty());
    EXPECT_EQ(field(dock.calls("WlanEnumInterfaces").back(), "items"), "0");
    EXPECT_TRUE(dock.calls("WlanGetAvailableNetworkList").empty());
    EXPECT_FALSE(dock.glyph_shows(0x3B82F6));
    expect_balanced(dock);
}

TEST(WifiDock, OnlyTheFirstOfSeveralInterfacesIsListed) {
    WifiDock dock(L"wifi", "interfaces=3\n" + five_networks);
    ASSERT_NE(dock.hwnd, nullptr);
    ASSERT_TRUE(eventually(8000, [&] { return dock.logged("WlanQueryInterface"); }));
    ASSERT_TRUE(dock.open_menu());
    dock.key(VK_ESCAPE);
    ASSERT_TRUE(dock.menu_gone());
    ASSERT_TRUE(dock.logged("WlanGetAvailableNetworkList"));
    for (const std::string& line : dock.calls("WlanGetAvailableNetworkList")) {
        EXPECT_EQ(field(line, "interface"), "5CA1AB1E-0001-0002") << line;
        EXPECT_EQ(field(line, "flags"), "0");
    }
    for (const std::string& line : dock.calls("WlanQueryInterface"))
        EXPECT_EQ(field(line, "interface"), "5CA1AB1E-0001-0002") << line;
    settle(dock);
    expect_balanced(dock);
}

TEST(WifiDock, AScanShowsBusyAndReopensTheMenuByItself) {
    WifiDock dock(L"wifi", five_networks);
    ASSERT_NE(dock.hwnd, nullptr);
    ASSERT_TRUE(dock.pick(scan, dock.call_count_reaches("WlanScan", 1)));
    EXPECT_TRUE(eventually(2000, [&] { return dock.ring_shows(0x3B82F6); })) << "busy ring";
    const std::string scan_call = dock.calls("WlanScan").front();
    EXPECT_EQ(field(scan_call, "ssid"), "null");
    EXPECT_EQ(field(scan_call, "ie"), "null");

    // The worker waits four seconds for the scan, then the menu comes back with the fresh list.
    const ULONGLONG scanned = GetTickCount64();
    ASSERT_TRUE(eventually(10000, [&] { return dock.menu() != nullptr; }));
    EXPECT_GE(GetTickCount64() - scanned, 3500u);
    EXPECT_TRUE(eventually(2000, [&] { return !dock.ring_shows(0x3B82F6); })) << "busy ends";
    // The reopened menu's scan line ("Scan again") scans once more.
    EXPECT_TRUE(dock.pick(scan, dock.call_count_reaches("WlanScan", 2)));
    ASSERT_TRUE(eventually(10000, [&] { return dock.menu() != nullptr; }));
    Sleep(200);
    dock.key(VK_ESCAPE);
    ASSERT_TRUE(dock.menu_gone());
    settle(dock);
    expect_balanced(dock);
}

constexpr char profile_head[] =
    "<?xml version=\"1.0\"?><WLANProfile "
    "xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\"><name>";

TEST(WifiDock, APasswordNetworkAsksThenWritesItsProfileAndConnects) {
    WifiDock dock(L"wifi", "connect_after=2\n" + five_networks);
    ASSERT_NE(dock.hwnd, nullptr);
    // The pointer in the screen's bottom-right corner, where the dock starts out.
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    ASSERT_TRUE(dock.pick(flat, dock.prompt_shows(), {screen.right - 8, screen.bottom - 8}));
    HWND prompt = dock.prompt();
    wchar_t title[64] = {};
    GetWindowTextW(prompt, title, 64);
    EXPECT_STREQ(title, L"Join Wi-Fi network");
    const RECT r = window_rect(prompt);
    EXPECT_EQ(r.right - r.left, 340);
    EXPECT_EQ(r.bottom - r.top, 150);
    EXPECT_TRUE(r.left >= screen.left && r.top >= screen.top && r.right <= screen.right &&
                r.bottom <= screen.bottom)
        << "the whole prompt is on the screen";
    EXPECT_EQ(r.right, screen.right) << "as near the pointer as it can be";
    EXPECT_FALSE(IsWindowEnabled(dock.hwnd)) << "the dock waits for the prompt";

    HWND box = GetDlgItem(prompt, 10);
    ASSERT_NE(box, nullptr);
    // Markup characters, which the profile carries escaped.
    dock.type(box, L"Tr0ub&dor<3'\"x");
    // "Show password" shows the text and, ticked again, masks it again.
    HWND show = GetDlgItem(prompt, 11);
    EXPECT_EQ(SendMessageW(box, EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
    SendMessageW(show, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(box, EM_GETPASSWORDCHAR, 0, 0), 0);
    SendMessageW(show, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(box, EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
    Sleep(300);
    save_screenshot(artefacts, "prompt", r);
    PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(eventually(3000, [&] { return dock.prompt() == nullptr; }));
    EXPECT_TRUE(eventually(3000, [&] { return IsWindowEnabled(dock.hwnd) != FALSE; }));

    ASSERT_TRUE(eventually(5000, [&] { return dock.logged("WlanConnect"); }));
    const auto set = dock.calls("WlanSetProfile");
    ASSERT_EQ(set.size(), 1u) << dock.log_text();
    EXPECT_EQ(field(set[0], "flags"), "2");
    EXPECT_EQ(field(set[0], "overwrite"), "0") << "no profile there before is written over";
    EXPECT_EQ(field(set[0], "security"), "null");
    EXPECT_EQ(field(set[0], "reason_in"), "0");
    EXPECT_EQ(field(set[0], "xml"),
              std::string(profile_head) +
                  "Flat 3</name><SSIDConfig><SSID><hex>466C61742033</hex><name>Flat 3</name>"
                  "</SSID></SSIDConfig><connectionType>ESS</connectionType><connectionMode>auto"
                  "</connectionMode><MSM><security><authEncryption><authentication>WPA2PSK"
                  "</authentication><encryption>AES</encryption><useOneX>false</useOneX>"
                  "</authEncryption><sharedKey><keyType>passPhrase</keyType><protected>false"
                  "</protected><keyMaterial>Tr0ub&amp;dor&lt;3&apos;&quot;x</keyMaterial>"
                  "</sharedKey></security></MSM></WLANProfile>");
    const std::string connect = dock.calls("WlanConnect").front();
    EXPECT_EQ(connect.substr(connect.find(" mode=")),
              " mode=0 profile=Flat 3 ssid=null bssids=null bss=1 flags=0 reserved=null -> 0");

    // Connected after two polls: a green flash and no message box.
    EXPECT_TRUE(eventually(8000, [&] { return dock.ring_shows(0x22C55E); })) << "green flash";
    EXPECT_FALSE(take_message_box(dock, 1000).has_value());
    settle(dock);
    EXPECT_TRUE(dock.calls("WlanDeleteProfile").empty()) << "the profile that worked stays";
    expect_balanced(dock);
}

// The one profile the failed attempt wrote was deleted before its result came (the box is up),
// on the interface it was written to; with the failure gone from the scenario, the network asks
// for its password again instead of joining with the stored one.
void expect_profile_forgotten(const WifiDock& dock) {
    const auto set = dock.calls("WlanSetProfile");
    const auto deleted = dock.calls("WlanDeleteProfile");
    ASSERT_EQ(set.size(), 1u) << dock.log_text();
    ASSERT_EQ(deleted.size(), 1u) << dock.log_text();
    EXPECT_EQ(field(deleted[0], "name"), "Flat 3");
    EXPECT_EQ(field(deleted[0], "handle"), field(set[0], "handle"));
    EXPECT_EQ(field(deleted[0], "interface"), field(set[0], "interface"));
    EXPECT_NE(deleted[0].find("-> 0 "), std::string::npos) << deleted[0];
    // (Never joined, so that an earlier connect call does not show Flat 3 as connected.)
    dock.write_scenario("connect_after=-1\n" + five_networks);
    ASSERT_TRUE(dock.pick(flat, dock.prompt_shows())) << "the next menu offers it as a password "
                                                         "network, not as saved";
    PostMessageW(dock.prompt(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(eventually(3000, [&] { return dock.prompt() == nullptr; }));
}

TEST(WifiDock, AFailedAttemptDeletesOnlyTheProfileItWrote) {
    const struct {
        std::string scenario;
        Line line;
        bool wrote;  // no saved profile: the prompt asks and the profile is written
        std::wstring text;
    } cases[] = {
        {"connect=87\n", flat, true, L"Windows could not start the connection (error 87)."},
        {"list_after_connect=1168\n", flat, true,
         L"Windows did not return the Wi-Fi network list."},
        {"connect=87\n", neighbour, false, L"Windows could not start the connection (error 87)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario + (c.wrote ? "new profile" : "saved profile"));
        WifiDock dock(L"wifi", c.scenario + five_networks);
        ASSERT_NE(dock.hwnd, nullptr);
        if (c.wrote) {
            ASSERT_TRUE(dock.answer_prompt(c.line, L"mistyped key"));
        } else {
            ASSERT_TRUE(dock.pick(c.line, dock.call_count_reaches("WlanConnect", 1)));
        }
        const auto shown = take_message_box(dock, 10000);
        ASSERT_TRUE(shown.has_value()) << dock.log_text();
        EXPECT_EQ(shown->text, c.text);
        if (c.wrote) {
            expect_profile_forgotten(dock);
        } else {
            EXPECT_TRUE(dock.calls("WlanSetProfile").empty());
            EXPECT_TRUE(dock.calls("WlanDeleteProfile").empty()) << "a saved profile stays";
        }
        settle(dock);
        expect_balanced(dock);
    }
}

// A profile of the network's name that is not attached to it (the router moved from WPA2 to
// WPA3, or another network shows the same name) is the user's: the attempt writes its own under a
// free name, joins with that, and on failure deletes that one alone.
TEST(WifiDock, AJoinNeverWritesOverNorDeletesAProfileThereBefore) {
    const struct {
        std::string scenario;
        bool connects;
    } cases[] = {{"connect=87\n", false}, {"connect_after=2\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        WifiDock dock(L"wifi", c.scenario + "saved=Flat 3\nsaved=Flat 3 2\n" + five_networks);
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(dock.answer_prompt(flat, L"correct horse"));
        if (c.connects) {
            EXPECT_TRUE(eventually(10000, [&] { return dock.ring_shows(0x22C55E); }));
        } else {
            const auto shown = take_message_box(dock, 10000);
            ASSERT_TRUE(shown.has_value()) << dock.log_text();
        }
        settle(dock);
        const auto set = dock.calls("WlanSetProfile");
        ASSERT_EQ(set.size(), 1u) << dock.log_text();
        EXPECT_EQ(field(set[0], "overwrite"), "0");
        EXPECT_NE(set[0].find(" -> 0 "), std::string::npos) << set[0];
        EXPECT_NE(field(set[0], "xml")
                      .find("<name>Flat 3 3</name><SSIDConfig><SSID><hex>"
                            "466C61742033</hex><name>Flat 3</name>"),
                  std::string::npos)
            << set[0];
        const auto connect = dock.calls("WlanConnect");
        ASSERT_EQ(connect.size(), 1u);
        EXPECT_NE(connect[0].find(" profile=Flat 3 3 ssid="), std::string::npos) << connect[0];
        const auto deleted = dock.calls("WlanDeleteProfile");
        if (c.connects) {
            EXPECT_TRUE(deleted.empty()) << dock.log_text();
        } else {
            ASSERT_EQ(deleted.size(), 1u) << dock.log_text();
            EXPECT_EQ(field(deleted[0], "name"), "Flat 3 3");
        }
        expect_balanced(dock);
    }
}

// A dock that ends while an attempt waits for its connection deletes the profile the attempt
// wrote before the end returns: the worker would never get to it.
TEST(WifiDock, AnAttemptCutShortByTheDocksEndLeavesNoProfile) {
    const struct {
        const char* name;
        UINT message;
    } endings[] = {{"close", WM_CLOSE}, {"session end", WM_ENDSESSION}};
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        WifiDock dock(L"wifi", "connect_after=-1\nsaved=Flat 3\n" + five_networks);
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(dock.answer_prompt(flat, L"correct horse"));
        ASSERT_TRUE(eventually(5000, [&] { return dock.logged("WlanConnect"); }));
        DWORD_PTR answer = 0;
        const WPARAM ending = e.message == WM_ENDSESSION ? TRUE : 0;
        const LPARAM why = e.message == WM_ENDSESSION ? ENDSESSION_LOGOFF : 0;
        ASSERT_TRUE(
            SendMessageTimeoutW(dock.hwnd, e.message, ending, why, SMTO_NORMAL, 10000, &answer));
        // Deleted by the time the message returned: Windows may end the process right then.
        const auto deleted = dock.calls("WlanDeleteProfile");
        ASSERT_EQ(deleted.size(), 1u) << dock.log_text();
        EXPECT_EQ(field(deleted[0], "name"), "Flat 3 2");
        EXPECT_NE(deleted[0].find("-> 0 "), std::string::npos) << deleted[0];
        EXPECT_TRUE(dock.process.wait(10000).has_value()) << "the dock ends";
    }
}

TEST(WifiDock, ANetworkThatNeverConnectsTurnsRedAndSaysWhy) {
    WifiDock dock(L"wifi", "connect_after=-1\n" + five_networks);
    ASSERT_NE(dock.hwnd, nullptr);
    ASSERT_TRUE(dock.answer_prompt(flat, L"correct horse"));
    ASSERT_TRUE(eventually(5000, [&] { return dock.logged("WlanConnect"); }));
    // Twenty polls a second apart, then the verdict.
    const auto box_shown = take_message_box(dock, 30000);
    ASSERT_TRUE(box_shown.has_value());
    EXPECT_EQ(box_shown->caption, L"Wi-Fi");
    EXPECT_EQ(box_shown->text, L"Could not connect. Check the password and try again.");
    EXPECT_TRUE(eventually(2000, [&] { return dock.ring_shows(0xEF4444); })) << "red flash";
    expect_profile_forgotten(dock);
    settle(dock);
    expect_balanced(dock);
}

TEST(WifiDock, CancellingThePromptLeavesTheDockIdle) {
    WifiDock dock(L"wifi", five_networks);
    ASSERT_NE(dock.hwnd, nullptr);
    const std::function<void(HWND)> cancels[] = {
        [](HWND prompt) { PostMessageW(GetDlgItem(prompt, 10), WM_KEYDOWN, VK_ESCAPE, 0); },
        [](HWND prompt) { PostMessageW(prompt, WM_SYSCOMMAND, SC_CLOSE, 0); },
        [](HWND prompt) { PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0); },
    };
    for (const auto& cancel : cancels) {
        ASSERT_TRUE(dock.pick(flat, dock.prompt_shows()));
        HWND prompt = dock.prompt();
        EXPECT_FALSE(IsWindowEnabled(dock.hwnd));
        dock.type(GetDlgItem(prompt, 10), L"not to be used");
        cancel(prompt);
        ASSERT_TRUE(eventually(3000, [&] { return dock.prompt() == nullptr; }));
        EXPECT_TRUE(eventually(3000, [&] { return IsWindowEnabled(dock.hwnd) != FALSE; }));
        EXPECT_FALSE(dock.ring_shows(0x3B82F6)) << "no busy ring";
    }
    EXPECT_TRUE(dock.calls("WlanSetProfile").empty());
    EXPECT_TRUE(dock.calls("WlanConnect").empty());
    settle(dock);
    expect_balanced(dock);
}

TEST(WifiDock, ASavedNetworkConnectsWithItsProfileAndNoPrompt) {
    WifiDock dock(L"wifi", "connect_after=1\n" + five_networks);
    ASSERT_NE(dock.hwnd, nullptr);
    // Saved, and enterprise: the saved profile is used as it is.
    ASSERT_TRUE(dock.pick(neighbour, dock.call_count_reaches("WlanConnect", 1)));
    EXPECT_EQ(dock.prompt(), nullptr);
    // By the profile's name, which is not the network's.
    EXPECT_NE(dock.calls("WlanConnect").front().find(" profile=Next door ssid="), std::string::npos)
        << dock.calls("WlanConnect").front();
    EXPECT_TRUE(dock.calls("WlanSetProfile").empty());
    EXPECT_TRUE(eventually(8000, [&] { return dock.ring_shows(0x22C55E); })) << "green flash";
    EXPECT_FALSE(take_message_box(dock, 1000).has_value());
    settle(dock);
    expect_balanced(dock);
}

TEST(WifiDock, ARefusedListingAsksForLocationAccess) {
    const std::wstring location =
        L"Windows needs location access to list Wi-Fi networks. Allow it in Settings \u203A "
        L"Privacy & security \u203A Location.";
    {
        // The listing is refused while the dock waits for an open network to connect.
        WifiDock dock(L"wifi", "list_after_connect=5\n" + five_networks);
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(dock.pick(cafe, dock.call_count_reaches("WlanConnect", 1)));
        const auto set = dock.calls("WlanSetProfile");
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(field(set[0], "xml").find("sharedKey"), std::string::npos)
            << "an open network's profile has no key";
        const auto shown = take_message_box(dock, 10000);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->caption, L"Wi-Fi");
        EXPECT_EQ(shown->text, location);
        const auto deleted = dock.calls("WlanDeleteProfile");
        ASSERT_EQ(deleted.size(), 1u) << "the profile written for the attempt goes again";
        EXPECT_EQ(field(deleted[0], "name"), "Cafe");
        settle(dock);
        expect_balanced(dock);
    }
    {
        WifiDock dock(L"wifi", "list=5\n" + five_networks);
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(dock.open_menu());
        save_screenshot(artefacts, "menu_location",
                        bounding(window_rect(dock.menu()), dock.rect()));
        dock.key(VK_ESCAPE);
        ASSERT_TRUE(dock.menu_gone());
        settle(dock);
        expect_balanced(dock);
    }
}

// A name with markup characters travels escaped in the profile text and plain in the connect
// call; a key of 64 hexadecimal digits goes in as the raw network key, and 64 characters that are
// not all hexadecimal digits are too long for a passphrase.
TEST(WifiDock, AMarkupNameAndASixtyFourCharacterKey) {
    const std::string ssid = "A&B <\"x\">'";
    const std::string escaped = "A&amp;B &lt;&quot;x&quot;&gt;&apos;";
    const std::wstring raw_key =
        L"0123456789abcdefABCDEF0123456789abcdef0123456789ABCDEF0123456789";
    ASSERT_EQ(raw_key.size(), 64u);
    const struct {
        std::wstring key;
        bool raw;
        std::wstring refusal;
    } cases[] = {
        {raw_key, true, {}},
        {std::wstring(63, L'0') + L"g", false, L"Wi-Fi passwords are 8 to 63 characters."},
        {L"K\u00E4se und Br\u00F6tchen", false,
         L"Wi-Fi passwords can hold only unaccented letters, digits, spaces and the symbols of an "
         L"English keyboard (ASCII 32 to 126)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw ? "raw key" : "refused");
        WifiDock dock(L"wifi", "connect_after=1\n" + network_line(ssid, 0, 60, dot11::auth_rsna_psk,
                                                                  dot11::cipher_ccmp));
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(dock.answer_prompt(2, c.key));  // after the header
        if (!c.raw) {
            const auto shown = take_message_box(dock, 10000);
            ASSERT_TRUE(shown.has_value());
            EXPECT_EQ(shown->text, c.refusal);
            EXPECT_TRUE(dock.calls("WlanSetProfile").empty());
            EXPECT_TRUE(dock.calls("WlanConnect").empty());
            settle(dock);
            expect_balanced(dock);
            continue;
        }
        ASSERT_TRUE(eventually(5000, [&] { return dock.logged("WlanConnect"); }));
        const auto set = dock.calls("WlanSetProfile");
        ASSERT_EQ(set.size(), 1u);
        const std::string xml = field(set[0], "xml");
        EXPECT_NE(xml.find("<name>" + escaped + "</name><SSIDConfig>"), std::string::npos) << xml;
        EXPECT_NE(xml.find("<keyType>networkKey</keyType>"), std::string::npos) << xml;
        EXPECT_NE(xml.find("<keyMaterial>0123456789abcdefABCDEF0123456789abcdef0123456789ABCDEF"
                           "0123456789</keyMaterial>"),
                  std::string::npos)
            << xml;
        // The connect call names the profile by its name itself, not by its XML text.
        const std::string connect = dock.calls("WlanConnect").front();
        const std::size_t from = connect.find(" profile=") + 9;
        EXPECT_EQ(connect.substr(from, connect.find(" ssid=") - from), ssid) << connect;
        EXPECT_TRUE(eventually(8000, [&] { return dock.ring_shows(0x22C55E); })) << "green flash";
        settle(dock);
        expect_balanced(dock);
    }
}

// A list from the WLAN library that claims more entries than any real list holds (more than it
// filled) is a broken list: the dock neither reads past it nor tries to make room for it.
TEST(WifiDock, AListClaimingAbsurdlyManyEntriesIsAListingError) {
    const struct {
        std::string claim;
        std::wstring text;
    } cases[] = {
        {"items_after_connect=2000\n", L"Windows did not return the Wi-Fi network list."},
        {"items_after_connect=4000000000\n", L"Windows did not return the Wi-Fi network list."},
        {"interface_items_after_connect=2000\n", L"Wi-Fi is off or this PC has no Wi-Fi adapter."},
        {"interface_items_after_connect=4000000000\n",
         L"Wi-Fi is off or this PC has no Wi-Fi adapter."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claim);
        // The menu lists the true count; the wait after connecting an open network gets the claim.
        WifiDock dock(L"wifi", c.claim + five_networks);
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(dock.pick(cafe, dock.call_count_reaches("WlanConnect", 1)));
        const auto shown = take_message_box(dock, 10000);
        ASSERT_TRUE(shown.has_value()) << dock.log_text();
        EXPECT_EQ(shown->text, c.text);
        settle(dock);
        EXPECT_TRUE(IsWindow(dock.hwnd)) << "the dock still runs";
        expect_balanced(dock);
    }
    // From the start: the menu reads the broken list and the dock carries on. The connected state
    // comes from the interface, which a broken list no longer hides.
    WifiDock dock(L"wifi", "items=4000000000\ninterfaces=1\n" + five_networks);
    ASSERT_NE(dock.hwnd, nullptr);
    ASSERT_TRUE(dock.open_menu());
    dock.key(VK_ESCAPE);
    ASSERT_TRUE(dock.menu_gone());
    ASSERT_TRUE(dock.logged("WlanGetAvailableNetworkList"));
    settle(dock);
    EXPECT_TRUE(IsWindow(dock.hwnd));
    EXPECT_TRUE(eventually(8000, [&] { return dock.glyph_shows(0x3B82F6); }));
    expect_balanced(dock);
}

// While the panel merely sits open, the refresh asks the interface whether it is connected and
// never reads the network list (which on Windows needs location consent); the button still
// follows the connection both ways.
TEST(WifiDock, TheOpenPanelReadsTheInterfaceStateAndNeverTheNetworkList) {
    const std::string nothing_connected =
        network_line("Home", wifi_flag_has_profile, 88, dot11::auth_rsna_psk, dot11::cipher_ccmp,
                     "Home") +
        network_line("Cafe", 0, 64, dot11::auth_open, dot11::cipher_none);
    WifiDock dock(L"wifi", five_networks);
    ASSERT_NE(dock.hwnd, nullptr);
    const struct {
        std::string scenario;
        bool connected;
    } steps[] = {{five_networks, true}, {nothing_connected, false}, {five_networks, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.connected ? "connected" : "not connected");
        dock.write_scenario(step.scenario);
        const std::size_t asked = dock.calls("WlanQueryInterface").size();
        // A slow group after the change has read the new state, and the button shows it.
        ASSERT_TRUE(eventually(15000, [&] {
            return dock.calls("WlanQueryInterface").size() > asked + 1 &&
                   dock.glyph_shows(0x3B82F6) == step.connected;
        })) << dock.log_text();
        const std::string last = dock.calls("WlanQueryInterface").back();
        EXPECT_EQ(field(last, "opcode"), std::to_string(wlan_intf_opcode_interface_state)) << last;
    }
    settle(dock);
    EXPECT_TRUE(dock.calls("WlanGetAvailableNetworkList").empty()) << dock.log_text();
    expect_balanced(dock);
}

// ---- The passphrase leaves no copy ----

// The check program types a passphrase into the real prompt and joins through the real connect
// worker, searching every block it frees for the passphrase and, at the end, all of its private
// memory (see tests/wipecheck).
TEST(WifiSecrets, NoFreedBlockNorAnyMemoryHoldsThePassphrase) {
    const std::wstring folder = fresh_folder(L"wipe");
    const std::wstring exe = folder + L"\\wifi_wipe_check.exe";
    ASSERT_TRUE(
        CopyFileW(program_path(L"..\\standin\\wifi_wipe_check.exe").c_str(), exe.c_str(), FALSE));
    const SystemStandin standin(L"wlanapi.dll");
    ASSERT_TRUE(standin.placed());
    const std::wstring output = folder + L"\\output.txt";
    auto check = start(exe, L"",
                       {{L"BRIM_WLAN_SCENARIO", folder + L"\\scenario.txt"},
                        {L"BRIM_WLAN_LOG", folder + L"\\wlan.log"},
                        {L"WINEDLLOVERRIDES", L"mscoree,mshtml=;winedbg.exe=d;wlanapi=n"}},
                       output);
    ASSERT_TRUE(check.has_value());
    const std::optional<DWORD> code = check->wait(90000);
    const std::string said = read_file(output).value_or("");
    EXPECT_EQ(code, std::optional<DWORD>(0)) << said;
    EXPECT_NE(said.find("result: kind 1, Windows did not accept the network settings (error 1206, "
                        "reason 7)."),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("result: kind 0, Flat 3"), std::string::npos) << said;
    EXPECT_NE(said.find("freed blocks holding the passphrase: 0"), std::string::npos) << said;
    // Nor anywhere in the process's private memory once the worker ended: not in the dock's
    // buffers nor in what Wine's edit control keeps (its buffer held no copy when this was
    // written; the stand-in wipes its own).
    EXPECT_NE(said.find("copies in private memory: 0"), std::string::npos) << said;
    // Both joins wrote the profile, so its buffers were freed along with the passphrase's.
    const auto log = lines_of(read_file(folder + L"\\wlan.log").value_or(""));
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.starts_with("WlanSetProfile "); }),
              2);
}

// ---- The menu's items, in this process ----

TEST(WifiMenuItems, WithoutAnAdapterOnlyTheNetworkListIsOffered) {
    LocalDock dock(pinned_at(900, 500), L"wifi-local");  // Wine's own WLAN library has no interface
    ASSERT_NE(dock.hwnd, nullptr);
    MenuReader reader(dock.hwnd);
    SendMessageW(dock.hwnd, MSG_WIFI_MENU, 0, 0);
    const ShownMenu shown = reader.take();
    ASSERT_EQ(shown.items.size(), 3u);
    EXPECT_EQ(shown.items[0].text, L"Wi-Fi is off or this PC has no Wi-Fi adapter.");
    EXPECT_TRUE(shown.items[0].state & MFS_DISABLED);
    EXPECT_TRUE(shown.items[1].type & MFT_SEPARATOR);
    EXPECT_EQ(shown.items[2].text, L"Windows network list\u2026");
    EXPECT_EQ(shown.items[2].id, wifi_command::network_list);
    EXPECT_FALSE(shown.items[2].state & MFS_DISABLED);
}

TEST(WifiMenuItems, AScannedListShowsFifteenNetworksAndScanAgain) {
    LocalDock dock(pinned_at(900, 500), L"wifi-local");
    ASSERT_NE(dock.hwnd, nullptr);
    // The panel stays closed: in this process the open, activatable dock would lose the
    // foreground to Wine's focus handling and end the menu at once. The menu then opens over the
    // handle.
    dock.state().busy = true;
    dock.state().busy_button = result_source::wifi;
    WorkerResult scanned{result_kind::wifi_list, {}, result_source::wifi, {}};
    for (int i = 0; i < 16; ++i) {
        const std::string ssid = "net" + std::to_string(i);
        scanned.wifi_list.networks.push_back({ssid,
                                              {ssid.begin(), ssid.end()},
                                              std::nullopt,
                                              static_cast<std::uint32_t>(90 - i),
                                              dot11::auth_rsna_psk,
                                              dot11::cipher_ccmp,
                                              i == 0});
    }
    const DockState& s = dock.state();
    const MenuAnchor anchor =
        quick_menu_anchor(s.placement.window, s.placement.handle, s.placement.panel_valid,
                          s.placement.panel, s.settings.flow, s.scale, DockButton::wifi);
    MenuReader reader(dock.hwnd);
    worker_results().put(std::make_unique<WorkerResult>(std::move(scanned)));
    SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, 0);
    const ShownMenu shown = reader.take();
    EXPECT_FALSE(dock.state().busy) << "the scan's busy ring ends when its list arrives";
    // header, 15 networks, separator, scan, disconnect (net0 is connected), separator, list
    ASSERT_EQ(shown.items.size(), 21u);
    EXPECT_EQ(shown.items[0].text, L"Wi-Fi networks");
    for (int i = 0; i < 15; ++i) {
        const ShownItem& item = shown.items[1 + i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(item.type & MFT_OWNERDRAW);
        EXPECT_EQ(item.id, 100u + i);
        const auto look = quick_menu_item(item.data);
        ASSERT_TRUE(look.has_value());
        const std::string ssid = "net" + std::to_string(i);
        EXPECT_EQ(look->text, ssid + "  " + std::to_string(90 - i) +
                                  (i == 0 ? "% \u00B7 connected" : "% \u00B7 password"));
        EXPECT_EQ(look->marked, i == 0);
    }
    EXPECT_FALSE(quick_menu_item(15).has_value()) << "no entry past the list";
    EXPECT_EQ(shown.items[17].text, L"Scan again");
    EXPECT_EQ(shown.items[17].id, wifi_command::scan);
    EXPECT_EQ(shown.items[18].text, L"Disconnect");
    EXPECT_EQ(shown.items[18].id, wifi_command::disconnect);
    EXPECT_EQ(shown.items[20].text, L"Windows network list\u2026");
    EXPECT_NEAR(shown.rect.bottom, anchor.y, 2) << "above the handle's centre";
    EXPECT_NEAR((shown.rect.left + shown.rect.right) / 2, anchor.x, 2);
}

TEST(WifiMenuItems, ARefusedListingOffersTheLocationSettings) {
    LocalDock dock(pinned_at(900, 500), L"wifi-local");
    ASSERT_NE(dock.hwnd, nullptr);
    MenuReader reader(dock.hwnd);
    worker_results().put(
        std::make_unique<WorkerResult>(WorkerResult{result_kind::wifi_list,
                                                    {},
                                                    result_source::wifi,
                                                    {},
                                                    {{}, WifiListError::location_denied}}));
    SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, 0);
    const ShownMenu shown = reader.take();
    ASSERT_EQ(shown.items.size(), 4u);
    // The menu's own text doubles the ampersand, so that it shows as one.
    EXPECT_EQ(shown.items[0].text,
              L"Windows needs location access to list Wi-Fi networks. Allow it in Settings \u203A "
              L"Privacy && security \u203A Location.");
    EXPECT_TRUE(shown.items[1].type & MFT_SEPARATOR);
    EXPECT_EQ(shown.items[2].text, L"Location settings\u2026");
    EXPECT_EQ(shown.items[2].id, wifi_command::location_settings);
    EXPECT_EQ(shown.items[3].text, L"Windows network list\u2026");
}

TEST(WifiPrompt, AQuitWhileItIsOpenEndsItAndReachesTheCallersLoop) {
    LocalDock dock(pinned_at(900, 500), L"wifi-local");
    ASSERT_NE(dock.hwnd, nullptr);
    const DWORD ui_thread = GetCurrentThreadId();
    std::thread quitter([&] {
        eventually(5000, [] { return !windows_of_class(L"QuorrelDockPrompt").empty(); });
        PostThreadMessageW(ui_thread, WM_QUIT, 7, 0);
    });
    const std::optional<SecretText> typed = prompt_wifi_password(dock.hwnd, "Flat 3");
    quitter.join();
    EXPECT_FALSE(typed.has_value());
    EXPECT_TRUE(IsWindowEnabled(dock.hwnd)) << "the owner is enabled again";
    EXPECT_TRUE(windows_of_class(L"QuorrelDockPrompt").empty()) << "the prompt is gone";
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the quit is posted again for the caller's loop";
    EXPECT_EQ(msg.wParam, 7u);
}

// The prompt as the dock runs it, on this thread, while `meanwhile` works on it from another
// thread once it shows (and ends it). A hook on the prompt's destruction reads what its box still
// held as it went.
struct PromptRun {
    std::optional<SecretText> answer;
    std::optional<std::wstring> box_at_end;  // nothing when the prompt was never destroyed
};

thread_local std::optional<std::wstring>* box_text_at_end = nullptr;

LRESULT CALLBACK read_box_on_destroy(int code, WPARAM wparam, LPARAM lparam) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lparam);
    wchar_t name[64] = {};
    if (code == HC_ACTION && m->message == WM_DESTROY && box_text_at_end &&
        GetClassNameW(m->hwnd, name, 64) && std::wstring_view(name) == L"QuorrelDockPrompt") {
        wchar_t text[256] = {};
        GetWindowTextW(GetDlgItem(m->hwnd, 10), text, 256);
        *box_text_at_end = text;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

PromptRun run_prompt(HWND owner, std::string_view network_name,
                     const std::function<void(HWND prompt)>& meanwhile) {
    std::optional<std::wstring> at_end;
    box_text_at_end = &at_end;
    HHOOK hook =
        SetWindowsHookExW(WH_CALLWNDPROC, read_box_on_destroy, nullptr, GetCurrentThreadId());
    std::thread helper([&] {
        HWND prompt = nullptr;
        // Shown only once its controls are made.
        eventually(5000, [&] {
            const auto made = windows_of_class(L"QuorrelDockPrompt");
            prompt = made.empty() ? nullptr : made.front();
            return prompt != nullptr && IsWindowVisible(prompt);
        });
        if (prompt) meanwhile(prompt);
    });
    PromptRun run{prompt_wifi_password(owner, network_name), std::nullopt};
    helper.join();
    UnhookWindowsHookEx(hook);
    box_text_at_end = nullptr;
    run.box_at_end = at_end;
    return run;
}

// Characters sent to the box one by one; each is in the box when the call returns.
void type_now(HWND box, std::wstring_view text) {
    for (wchar_t u : text)
        SendMessageW(box, WM_CHAR, u, 1);
}

void press(HWND prompt, int id) {
    PostMessageW(prompt, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(prompt, id)));
}

TEST(WifiPrompt, AnAmpersandInTheNetworksNameShowsAsItself) {
    LocalDock dock(pinned_at(900, 500), L"wifi-local");
    ASSERT_NE(dock.hwnd, nullptr);
    std::wstring text;
    LONG_PTR style = 0;
    run_prompt(dock.hwnd, "Tom & Jerry", [&](HWND prompt) {
        HWND label = FindWindowExW(prompt, nullptr, L"Static", nullptr);
        wchar_t read[128] = {};
        GetWindowTextW(label, read, 128);
        text = read;
        style = GetWindowLongPtrW(label, GWL_STYLE);
        press(prompt, IDCANCEL);
    });
    EXPECT_EQ(text, L"Password for \u201CTom & Jerry\u201D");
    // The text is the same either way: only the style keeps the label from taking "&" for the
    // mark of a mnemonic and hiding it.
    EXPECT_TRUE(style & SS_NOPREFIX) << std::hex << style;
}

TEST(WifiPrompt, ConnectTakesAtMost64UnitsAndEmptiesTheBox) {
    LocalDock dock(pinned_at(900, 500), L"wifi-local");
    ASSERT_NE(dock.hwnd, nullptr);
    LRESULT limit = 0;
    const PromptRun run = run_prompt(dock.hwnd, "Flat 3", [&](HWND prompt) {
        HWND box = GetDlgItem(prompt, 10);
        limit = SendMessageW(box, EM_GETLIMITTEXT, 0, 0);
        // 64 hexadecimal digits (a raw key) fit; the 65th is refused.
        type_now(box, std::wstring(64, L'a') + L"b");
        press(prompt, IDOK);
    });
    EXPECT_EQ(limit, 64);
    ASSERT_TRUE(run.answer.has_value());
    EXPECT_EQ(run.answer->view(), std::string(64, 'a'));
    ASSERT_TRUE(run.box_at_end.has_value()) << "the prompt was destroyed";
    EXPECT_EQ(*run.box_at_end, L"") << "the box is emptied as soon as it is read";
}

// The prompt whose label names the network, among those shown now.
HWND prompt_for(std::wstring_view network) {
    for (HWND prompt : windows_of_class(L"QuorrelDockPrompt")) {
        wchar_t text[128] = {};
        GetWindowTextW(FindWindowExW(prompt, nullptr, L"Static", nullptr), text, 128);
        if (IsWindowVisible(prompt) &&
            std::wstring_view(text) == L"Password for \u201C" + std::wstring(network) + L"\u201D")
            return prompt;
    }
    return nullptr;
}

std::optional<SecretText> inner_answer;
std::atomic<bool> inner_done{false};

void CALLBACK open_inner_prompt(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    inner_answer = prompt_wifi_password(nullptr, "Inner");
    inner_done = true;
}

// A prompt opened from inside another's loop (a timer of the thread here) keeps its own answer:
// the outer one answered first is not the inner one's, and the outer call still ends with its own
// once the inner one is answered.
TEST(WifiPrompt, APromptInsideAnotherKeepsItsOwnAnswer) {
    LocalDock dock(pinned_at(900, 500), L"wifi-local");
    ASSERT_NE(dock.hwnd, nullptr);
    inner_answer.reset();
    inner_done = false;
    std::atomic<bool> outer_done{false};
    bool both_shown = false, inner_stayed = false;
    const DWORD ui_thread = GetCurrentThreadId();
    std::thread helper([&] {
        both_shown = eventually(5000, [] { return prompt_for(L"Outer") && prompt_for(L"Inner"); });
        if (both_shown) {
            type_now(GetDlgItem(prompt_for(L"Outer"), 10), L"outer password");
            press(prompt_for(L"Outer"), IDOK);
            eventually(3000, [] { return prompt_for(L"Outer") == nullptr; });
            inner_stayed = prompt_for(L"Inner") != nullptr && !inner_done;
            if (HWND inner = prompt_for(L"Inner")) {
                type_now(GetDlgItem(inner, 10), L"inner password");
                press(inner, IDOK);
            }
        }
        // A loop left waiting on a window that is gone is ended, so that the test ends.
        if (!eventually(5000, [&] { return outer_done.load(); }))
            PostThreadMessageW(ui_thread, WM_QUIT, 0, 0);
    });
    SetTimer(nullptr, 0, 10, open_inner_prompt);
    const std::optional<SecretText> outer = prompt_wifi_password(dock.hwnd, "Outer");
    outer_done = true;
    helper.join();
    MSG quit{};
    const bool quit_left = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    EXPECT_FALSE(quit_left) << "the outer loop ended by itself";
    ASSERT_TRUE(both_shown);
    EXPECT_TRUE(inner_stayed) << "the outer answer did not end the inner prompt";
    EXPECT_TRUE(inner_done);
    ASSERT_TRUE(inner_answer.has_value());
    EXPECT_EQ(inner_answer->view(), "inner password");
    ASSERT_TRUE(outer.has_value());
    EXPECT_EQ(outer->view(), "outer password");
    EXPECT_TRUE(IsWindowEnabled(dock.hwnd));
}

// While the prompt is open, a request for a quick menu (the tray's "Wi-Fi networks…", a button)
// opens no menu inside it: the prompt stays the one open.
TEST(WifiPrompt, AQuickMenuAskedForWhileThePromptIsOpenOpensNoSecondOne) {
    LocalDock dock(pinned_at(900, 500), L"wifi-local");
    ASSERT_NE(dock.hwnd, nullptr);
    bool menu_opened = true, prompt_stayed = false;
    const PromptRun run = run_prompt(dock.hwnd, "Flat 3", [&](HWND prompt) {
        PostMessageW(dock.hwnd, MSG_WIFI_MENU, 0, 0);
        PostMessageW(dock.hwnd, MSG_BLUETOOTH_MENU, 0, 0);
        menu_opened = eventually(2000, [] {
            const auto menus = windows_of_class(L"#32768");
            return std::any_of(menus.begin(), menus.end(), IsWindowVisible);
        });
        if (menu_opened) PostMessageW(dock.hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
        prompt_stayed = IsWindow(prompt) && IsWindowVisible(prompt);
        press(prompt, IDCANCEL);
    });
    EXPECT_FALSE(menu_opened);
    EXPECT_TRUE(prompt_stayed);
    EXPECT_FALSE(run.answer.has_value());
}

}  // namespace
}  // namespace brim::test
