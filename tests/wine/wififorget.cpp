// Leaving and forgetting networks from the Wi-Fi menu under Wine: the real dock beside the stand-in
// wlanapi.dll, whose log shows what the dock asked. Disconnect is chosen with the keys; the
// "Forget a network" submenu with the mouse, since under Wine a submenu opened from the keyboard
// ends the whole menu.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/messages.hpp"
#include "core/wifi.hpp"
#include "support/pictures.hpp"
#include "support/processes.hpp"
#include "support/standin_dock.hpp"
#include "support/windows.hpp"

namespace brim::test {
namespace {

constexpr DWORD start_wait_ms = 10000;
constexpr std::uint32_t blue = 0x3B82F6, red = 0xEF4444, green = 0x22C55E;

// Home is connected and saved, "A&B <x>" saved (a name with markup) under a profile named
// otherwise, as Windows names a profile made elsewhere; Cafe open; menu lines:
// 1 header, 2 Home, 3 A&B <x>, 4 Cafe, 5 scan, 6 Disconnect, 7 Forget a network, 8 network list.
// The submenu: Home, then A&B <x>.
const std::string markup_name = "A&B <x>";
const std::string markup_profile = "A&B <x> (upstairs)";
const std::string networks =
    network_line("Home", wifi_flag_connected | wifi_flag_has_profile, 88, dot11::auth_rsna_psk,
                 dot11::cipher_ccmp, "Home") +
    network_line(markup_name, wifi_flag_has_profile, 70, dot11::auth_rsna_psk, dot11::cipher_ccmp,
                 markup_profile) +
    network_line("Cafe", 0, 64, dot11::auth_open, dot11::cipher_none);
enum Line { header = 1, home, markup, cafe, scan, disconnect, forget };

// The interface the stand-in lists first, as its log writes it.
const std::string first_interface = "5CA1AB1E-0001-0002";

// Every visible menu window of the process, the topmost first.
std::vector<HWND> menus_of(DWORD pid) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{pid, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            wchar_t name[16] = {};
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s.pid && IsWindowVisible(hwnd) && GetClassNameW(hwnd, name, 16) &&
                std::wstring(name) == L"#32768")
                s.found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The pointer moved to a point of the screen, and a button pressed and let go there, as the
// hardware would.
void mouse(POINT at, DWORD buttons = 0) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = at.x * 65535 / (w - 1);
    input.mi.dy = at.y * 65535 / (h - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
    if (!buttons) return;
    input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendInput(1, &input, sizeof input);
    input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &input, sizeof input);
}

struct WifiDock : StandinDock {
    explicit WifiDock(const std::string& scenario)
        : StandinDock(L"wififorget", L"wlanapi.dll", L"wlan.log", scenario) {
        if (!launch({{L"BRIM_WLAN_SCENARIO", scenario_path()},
                     {L"BRIM_WLAN_LOG", log_path()},
                     {L"WINEDLLOVERRIDES", L"mscoree,mshtml=;winedbg.exe=d;wlanapi=n"}}))
            return;
        PostMessageW(hwnd, MSG_SUMMON, 0, 0);  // opens the panel
        eventually(start_wait_ms, [&] { return width() > 48; });
    }

    // The Wi-Fi glyph near the button's centre, and its ring (radius 16.5), in about this colour.
    bool glyph_shows(std::uint32_t rgb) const { return near_wifi_button({-8, -8, 8, 8}, rgb); }
    bool ring_shows(std::uint32_t rgb) const { return near_wifi_button({14, -2, 19, 3}, rgb); }
    bool near_wifi_button(const Rect& around, std::uint32_t rgb) const {
        const POINT c = button(DockButton::wifi);
        const Image image = capture_screen(
            {c.x + around.left, c.y + around.top, c.x + around.right, c.y + around.bottom});
        const auto channel = [](std::uint32_t w, int shift) { return int((w >> shift) & 0xFF); };
        for (std::uint32_t w : image.words)
            if (std::abs(channel(w, 16) - channel(rgb, 16)) < 40 &&
                std::abs(channel(w, 8) - channel(rgb, 8)) < 40 &&
                std::abs(channel(w, 0) - channel(rgb, 0)) < 40)
                return true;
        return false;
    }

    // Opens the Wi-Fi menu with the pointer away from it, until it stays open (on a display
    // without a window manager, Wine now and then ends a menu as it appears).
    bool open_menu() const {
        for (int attempt = 0; attempt < 4; ++attempt) {
            mouse({100, 100});
            PostMessageW(hwnd, MSG_WIFI_MENU, 0, 0);
            if (eventually(3000, [&] { return menu() != nullptr; }) && stays()) return true;
            close_menus();
        }
        return false;
    }
    bool stays() const {
        Sleep(300);  // a menu that Wine ends does so as it appears
        return menu() != nullptr;
    }
    void close_menus() const {
        for (int i = 0; i < 3 && menu(); ++i)
            key(VK_ESCAPE);
        eventually(3000, [&] { return menu() == nullptr; });
    }

    // Chooses a line of the menu with the keys, until the effect shows.
    bool pick(int line, const std::function<bool()>& effect) const {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!open_menu()) continue;
            choose(line);
            if (eventually(5000, effect)) return true;
            close_menus();
        }
        return false;
    }

    // Chooses the n-th of `count` networks in the "Forget a network" submenu with the mouse: the
    // pointer goes up the menu from its bottom until the submenu opens, then clicks the item.
    bool pick_forget(int n, int count) const {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!open_menu()) continue;
            HWND main = menu();
            const RECT r = window_rect(main);
            const LONG x = (r.left + r.right) / 2;
            HWND submenu = nullptr;
            for (LONG y = r.bottom - 4; y > r.top && !submenu; y -= 3) {
                mouse({x, y});
                eventually(150, [&] {
                    for (HWND shown : menus_of(process.pid))
                        if (shown != main) submenu = shown;
                    return submenu != nullptr;
                });
            }
            if (submenu) {
                const RECT s = window_rect(submenu);
                const LONG height = s.bottom - s.top;
                const POINT item{(s.left + s.right) / 2,
                                 s.top + height * (2 * n + 1) / (2 * count)};
                mouse(item);
                mouse(item, MOUSEEVENTF_LEFTDOWN);
                if (eventually(3000, [&] { return message_box() != nullptr; })) return true;
            }
            close_menus();
        }
        return false;
    }
};

// The box's text and caption, answered with the command (IDOK or IDCANCEL).
std::optional<Box> answer_box(const WifiDock& dock, DWORD ms, int command) {
    HWND box = nullptr;
    if (!eventually(ms, [&] { return (box = dock.message_box()) != nullptr; })) return std::nullopt;
    wchar_t buffer[512] = {};
    eventually(2000, [&] { return GetDlgItemTextW(box, 0xFFFF, buffer, 512) > 0; });
    Box found{{}, buffer};
    buffer[0] = 0;
    GetWindowTextW(box, buffer, 512);
    found.caption = buffer;
    PostMessageW(box, WM_COMMAND, command, 0);
    eventually(3000, [&] { return dock.message_box() == nullptr; });
    return found;
}

// The dock's WLAN calls all returned: every handle it opened is closed.
void settle(const WifiDock& dock) {
    eventually(5000, [&] {
        return dock.calls("WlanOpenHandle").size() == dock.calls("WlanCloseHandle").size();
    });
}

TEST(WifiLeave, DisconnectAsksWindowsAndShowsHowItEnded) {
    const struct {
        std::string scenario;
        std::string code;
        std::wstring failure;  // empty: none
    } cases[] = {
        {"", "0", L""},
        {"disconnect=1168\n", "1168",
         L"Windows could not disconnect from the network (error 1168)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        WifiDock dock(c.scenario + networks);
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(eventually(8000, [&] { return dock.glyph_shows(blue); })) << "connected";
        ASSERT_TRUE(dock.pick(disconnect, [&] { return !dock.calls("WlanDisconnect").empty(); }))
            << dock.log_text();
        const std::string call = dock.calls("WlanDisconnect").front();
        EXPECT_EQ(log_field(call, "interface"), first_interface);
        EXPECT_NE(call.find("-> " + c.code), std::string::npos) << call;
        if (c.failure.empty()) {
            EXPECT_TRUE(eventually(5000, [&] { return dock.ring_shows(green); })) << "green flash";
            EXPECT_FALSE(answer_box(dock, 1000, IDOK).has_value());
            // The connection flags are read again at the job's end: the glyph is no longer blue.
            EXPECT_TRUE(eventually(8000, [&] { return !dock.glyph_shows(blue); }));
            EXPECT_EQ(dock.calls("WlanQueryInterface").back().find("state=1"), std::string::npos);
        } else {
            const auto box = answer_box(dock, 10000, IDOK);
            ASSERT_TRUE(box.has_value()) << dock.log_text();
            EXPECT_EQ(box->caption, L"Wi-Fi");
            EXPECT_EQ(box->text, c.failure);
            EXPECT_TRUE(dock.glyph_shows(blue)) << "still connected";
        }
        settle(dock);
    }
}

TEST(WifiLeave, ForgettingANetworkAsksFirstThenDeletesItsProfile) {
    const auto question = [](std::wstring_view name) {
        return L"Forget \u201C" + std::wstring(name) +
               L"\u201D? Windows will no longer join it on its own.";
    };
    // A saved profile of no network in range follows the networks in the submenu.
    const std::string away = "Hotel & <Spa>";
    const struct {
        std::string scenario;
        int answer;
        std::wstring failure;  // empty: none
        bool in_range = true;  // else the profile of no network in range, the submenu's third
    } cases[] = {
        {"", IDOK, L""},
        {"", IDCANCEL, L""},
        {"delete_profile=5\n", IDOK, L"Windows could not forget the network (error 5)."},
        {"saved=" + away + "\n", IDOK, L"", false},
        // A group-policy profile, which Windows will not delete, is not in the submenu: its
        // second and last line is still A&B <x>.
        {"policy=Corp Guest\n", IDOK, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario + (c.answer == IDOK ? "confirmed" : "cancelled"));
        WifiDock dock(c.scenario + networks);
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(c.in_range ? dock.pick_forget(1, 2) : dock.pick_forget(2, 3))
            << dock.log_text();
        const auto asked = answer_box(dock, 5000, c.answer);
        ASSERT_TRUE(asked.has_value());
        EXPECT_EQ(asked->caption, L"Forget network");
        EXPECT_EQ(asked->text, question(c.in_range ? L"A&B <x>" : L"Hotel & <Spa>"));
        if (c.answer == IDCANCEL) {
            // Nothing is deleted, and no job runs: by the time the next menu opens, a job begun
            // after the box would have started.
            EXPECT_TRUE(dock.open_menu());
            dock.close_menus();
            settle(dock);
            EXPECT_TRUE(dock.calls("WlanDeleteProfile").empty()) << dock.log_text();
            EXPECT_FALSE(answer_box(dock, 1000, IDOK).has_value());
            continue;
        }
        ASSERT_TRUE(eventually(5000, [&] { return !dock.calls("WlanDeleteProfile").empty(); }));
        const std::vector<std::string> deletes = dock.calls("WlanDeleteProfile");
        ASSERT_EQ(deletes.size(), 1u);
        EXPECT_EQ(log_field(deletes[0], "interface"), first_interface);
        const std::size_t name_at = deletes[0].find(" name=");
        ASSERT_NE(name_at, std::string::npos);
        EXPECT_EQ(deletes[0].substr(name_at + 6), c.in_range ? markup_profile : away)
            << "the exact profile name, not the network's";
        EXPECT_NE(deletes[0].find("-> " + std::string(c.failure.empty() ? "0" : "5")),
                  std::string::npos);
        if (!c.failure.empty()) {
            const auto box = answer_box(dock, 10000, IDOK);
            ASSERT_TRUE(box.has_value()) << dock.log_text();
            EXPECT_EQ(box->caption, L"Wi-Fi");
            EXPECT_EQ(box->text, c.failure);
            settle(dock);
            continue;
        }
        EXPECT_TRUE(eventually(5000, [&] { return dock.ring_shows(green); })) << "green flash";
        EXPECT_FALSE(answer_box(dock, 1000, IDOK).has_value());
        if (!c.in_range) {
            settle(dock);
            continue;
        }
        // The network is no longer saved: choosing it asks for a password.
        EXPECT_TRUE(dock.pick(markup, [&] {
            return dock.window_of(L"QuorrelDockPrompt") != nullptr;
        })) << dock.log_text();
        EXPECT_TRUE(dock.calls("WlanConnect").empty());
        if (HWND prompt = dock.window_of(L"QuorrelDockPrompt"))
            PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
        eventually(3000, [&] { return dock.window_of(L"QuorrelDockPrompt") == nullptr; });
        settle(dock);
    }
}

}  // namespace
}  // namespace brim::test
