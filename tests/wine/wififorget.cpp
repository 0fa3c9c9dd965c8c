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
#include "support/wifidock.hpp"
#include "support/windows.hpp"

namespace brim::test {
namespace {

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
        WifiDock dock(L"wififorget", c.scenario + networks);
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
        WifiDock dock(L"wififorget", c.scenario + networks);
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
