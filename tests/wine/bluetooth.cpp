// The Bluetooth menu, the scan and pairing workers and the handle's Bluetooth ring under Wine.
// The real dock runs in a folder of its own against the stand-in bthprops.cpl, which answers from a
// scenario this file writes and logs every call; the test reads back the log, the dock's windows
// and its pixels. The menu's own items are read in this process, where the menu handles can be
// seen, with Wine's own bthprops.cpl (which has no radio) and with a scanned list handed over as a
// worker would. Screenshots go to bluetooth-artefacts/.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <utility>

#include "png/png.hpp"
#include "dock/bluetooth.hpp"
#include "dock/bluetooth_calls.hpp"
#include "core/bluetooth.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/worker.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"
#include "support/pictures.hpp"
#include "support/menus.hpp"
#include "support/standin_dock.hpp"
#include "support/localdock.hpp"
#include "dock/mailbox.hpp"
#include "dock/quick_menu.hpp"
#include "dock/dock_state.hpp"

namespace brim::test {
namespace {

constexpr DWORD start_wait_ms = 10000;
constexpr std::uint32_t blue = 0x3B82F6, green = 0x22C55E, red = 0xEF4444;
const std::string artefacts = "bluetooth-artefacts/";

std::string service_text(std::uint16_t service_class) {
    char text[48];
    std::snprintf(text, sizeof text, "0000%04X-0000-1000-8000-00805F9B34FB", service_class);
    return text;
}

// Whether any pixel in the screen rectangle has about this colour.
bool any_pixel_near(const Rect& r, std::uint32_t rgb) {
    const Image image = capture_screen(r);
    const auto channel = [](std::uint32_t w, int shift) { return int((w >> shift) & 0xFF); };
    for (const std::uint32_t w : image.words) {
        if (std::abs(channel(w, 16) - channel(rgb, 16)) < 40 &&
            std::abs(channel(w, 8) - channel(rgb, 8)) < 40 &&
            std::abs(channel(w, 0) - channel(rgb, 0)) < 40)
            return true;
    }
    return false;
}

// The stand-in wizard in the prefix's system folder while a test needs it; removed again even
// when the test fails, since the prefix is shared.
struct WizardInSystemFolder {
    std::wstring path;
    WizardInSystemFolder() {
        wchar_t directory[MAX_PATH];
        const UINT n = GetSystemDirectoryW(directory, MAX_PATH);
        path = std::wstring(directory, n) + L"\\DevicePairingWizard.exe";
        CopyFileW(program_path(L"..\\standin\\DevicePairingWizard.exe").c_str(), path.c_str(),
                  FALSE);
    }
    ~WizardInSystemFolder() { DeleteFileW(path.c_str()); }
    WizardInSystemFolder(const WizardInSystemFolder&) = delete;
    WizardInSystemFolder& operator=(const WizardInSystemFolder&) = delete;
};

// Three devices in search order: a connected paired headset, a paired keyboard and an unpaired
// speaker that only an inquiry finds. Menu lines before a scan: 1 header, 2 Headset, 3 Keyboard,
// 4 scan, 5 wizard; after one: 1 header, 2 Headset, 3 Keyboard, 4 header, 5 Pair Speaker, 6 scan
// again, 7 wizard.
const std::string three_devices =
    "device=A1|240404|cr|Headset\n"
    "device=B2|2540|r|Keyboard\n"
    "device=C3|240414||Speaker\n";

// The real dock started from a folder of its own with the stand-in Bluetooth library in place,
// its handle at (900, 500) and pinned, so that Wine's focus changes never close its panel.
struct BluetoothDock : StandinDock {
    NativeBthprops native;

    explicit BluetoothDock(const std::string& scenario)
        : StandinDock(L"bluetooth", L"bthprops.cpl", L"bt.log", scenario) {
        launch({{L"BRIM_BT_SCENARIO", scenario_path()}, {L"BRIM_BT_LOG", log_path()}});
    }

    std::function<bool()> call_count_reaches(std::string name, std::size_t n) const {
        return [this, name, n] { return calls(name).size() >= n; };
    }
    bool open() const { return width() > 48; }

    void set_panel(bool shown) const {
        if (open() == shown) return;
        if (shown) {
            PostMessageW(hwnd, MSG_SUMMON, 0, 0);
        } else {
            // A click on the handle, which stays at its saved place.
            POINT c{924, 524};
            ScreenToClient(hwnd, &c);
            PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
            PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
        }
        eventually(start_wait_ms, [&] { return open() == shown; });
    }

    // The Bluetooth button's centre in screen coordinates, while the panel is open above or below
    // the handle, as wide as the window.
    POINT bluetooth_button() const { return button(DockButton::bluetooth); }
    // Whether pixels on the right of the Bluetooth button's ring (radius 16.5) have this colour.
    bool ring_shows(std::uint32_t rgb) const {
        const POINT c = bluetooth_button();
        return open() && any_pixel_near({c.x + 14, c.y - 2, c.x + 19, c.y + 3}, rgb);
    }
    // Whether the handle's outermost ring, right of its centre, has this colour.
    bool handle_rim_shows(std::uint32_t rgb) const {
        return any_pixel_near({924 + 21, 524 - 1, 924 + 24, 524 + 2}, rgb);
    }

    bool menu_stays() const {
        if (!menu()) return false;
        Sleep(300);  // the menu's loop is running once it is shown and drawn
        return menu() != nullptr;
    }
    bool menu_gone() const {
        return eventually(3000, [&] { return menu() == nullptr; });
    }
    // Opens the menu as the button does, with the pointer resting away from it. On a display
    // without a window manager, Wine now and then takes the foreground as a menu appears, which
    // ends the menu at once; then it is opened again.
    bool open_menu() const {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (menu_stays()) return true;
            SetCursorPos(100, 100);
            PostMessageW(hwnd, MSG_BLUETOOTH_MENU, 0, 0);
            if (eventually(5000, [&] { return menu() != nullptr; }) && menu_stays()) return true;
        }
        return false;
    }
    // Waits for a menu the dock opens by itself, such as the one a scan reopens.
    bool menu_shown(DWORD ms) const {
        return eventually(ms, [&] { return menu() != nullptr; }) && menu_stays();
    }
};

// Whether the named radio event is gone: every handle to it was closed.
bool radio_closed(const BluetoothDock& dock, const std::string& radio) {
    const std::wstring name = L"Local\\brim-bt-radio-" + std::to_wstring(dock.process.pid) + L"-" +
                              std::wstring(radio.begin() + 1, radio.end());
    const HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
    if (h) CloseHandle(h);
    return h == nullptr;
}

// The searches the log shows closed, sorted.
std::vector<std::string> closed_searches(const BluetoothDock& dock) {
    std::vector<std::string> closed;
    for (const std::string& line : dock.log()) {
        if (line.starts_with("BluetoothFindRadioClose ") ||
            line.starts_with("BluetoothFindDeviceClose "))
            closed.push_back(log_field(line, "search"));
    }
    std::sort(closed.begin(), closed.end());
    return closed;
}

// Every radio the dock was handed is closed in the end, every search it started is closed, and
// no call got a handle the library did not hand out. The window thread's own listing may be
// under way as the log is read: its search is closed a moment later.
void expect_handles_closed(const BluetoothDock& dock) {
    std::vector<std::string> radios, searches;
    for (const std::string& line : dock.log()) {
        EXPECT_EQ(line.find("foreign"), std::string::npos) << line;
        if (line.starts_with("BluetoothFindFirstRadio ") && !log_field(line, "radio").empty())
            radios.push_back(log_field(line, "radio"));
        if ((line.starts_with("BluetoothFindFirstRadio ") ||
             line.starts_with("BluetoothFindFirstDevice ")) &&
            !log_field(line, "search").empty())
            searches.push_back(log_field(line, "search"));
    }
    EXPECT_FALSE(radios.empty());
    for (const std::string& radio : radios) {
        EXPECT_TRUE(eventually(5000, [&] { return radio_closed(dock, radio); }))
            << radio << " is still open";
    }
    std::sort(searches.begin(), searches.end());
    EXPECT_TRUE(eventually(5000, [&] {
        const std::vector<std::string> closed = closed_searches(dock);
        return std::includes(closed.begin(), closed.end(), searches.begin(), searches.end());
    })) << dock.log_text();
}

TEST(BluetoothDock, WithoutAScanTheMenuListsPairedDevicesAndTheConnectedOneDoesNothing) {
    WizardInSystemFolder wizard;
    BluetoothDock dock(three_devices);
    ASSERT_NE(dock.hwnd, nullptr);
    ASSERT_TRUE(dock.open_menu());
    const RECT menu = window_rect(dock.menu());
    save_screenshot(artefacts, "menu_paired", menu);
    // The connected headset is drawn with the marker, in the accent colour.
    EXPECT_TRUE(any_pixel_near({menu.left, menu.top, menu.right, menu.bottom}, blue));
    const auto listings = dock.calls("BluetoothFindFirstDevice");
    ASSERT_FALSE(listings.empty());
    EXPECT_EQ(listings.back().substr(0, listings.back().find(" radio=")),
              "BluetoothFindFirstDevice size=40 authenticated=1 remembered=1 unknown=0 "
              "connected=1 inquiry=0 multiplier=0");
    EXPECT_EQ(log_field(listings.back(), "info_size"), "560");
    EXPECT_EQ(log_field(listings.back(), "zeroed"), "1");
    for (const std::string& next : dock.calls("BluetoothFindNextDevice"))
        EXPECT_EQ(log_field(next, "zeroed"), "1") << next;

    // The connected headset: no job starts, so the next menu finds nothing asked of the device.
    dock.choose(2);
    ASSERT_TRUE(dock.menu_gone());
    ASSERT_TRUE(dock.open_menu());
    EXPECT_TRUE(dock.calls("BluetoothGetDeviceInfo").empty());
    EXPECT_TRUE(dock.calls("BluetoothAuthenticateDeviceEx").empty());

    // Line 5 is the wizard (so the unpaired speaker is not listed), started from the system folder
    // with its path quoted and one space.
    dock.choose(5);
    ASSERT_TRUE(eventually(5000, dock.call_count_reaches("DevicePairingWizard", 1)));
    EXPECT_EQ(dock.calls("DevicePairingWizard").front(),
              "DevicePairingWizard command=[\"" + narrow(wizard.path) + "\" ]");
    expect_handles_closed(dock);
}

TEST(BluetoothDock, AScanShowsBusyThenReopensTheMenuAndAPairingEndsInItsColour) {
    const struct {
        const char* what;
        DWORD code;
        std::uint32_t colour;
        std::optional<std::wstring> message;
        const char* services = "";  // the services' answers
    } cases[] = {
        {"paired", 0, green, std::nullopt},
        {"cancelled", 1223, red, L"Pairing was cancelled."},
        // The fresh pairing stands; its services come on later.
        {"paired, its services refused", 0, green, std::nullopt, "enable=31\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BluetoothDock dock(three_devices + c.services +
                           "inquiry_ms=5000\nauthenticate=" + std::to_string(c.code) + "\n");
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(dock.open_menu());
        dock.choose(4);  // scan for new devices
        ASSERT_TRUE(dock.menu_gone());

        // While the inquiry runs, the Bluetooth button of the open panel shows busy.
        dock.set_panel(true);
        EXPECT_TRUE(eventually(3000, [&] { return dock.ring_shows(blue); }));
        if (c.code == 0) save_screenshot(artefacts, "scan_busy", dock.rect());
        dock.set_panel(false);  // a reopened menu stays open over the closed dock under Wine

        ASSERT_TRUE(dock.menu_shown(8000)) << "the scan's list reopens the menu";
        const auto inquiries = dock.calls("BluetoothFindFirstDevice");
        ASSERT_FALSE(inquiries.empty());
        const auto inquiry = std::find_if(inquiries.begin(), inquiries.end(), [](const auto& l) {
            return log_field(l, "inquiry") == "1";
        });
        ASSERT_NE(inquiry, inquiries.end());
        EXPECT_EQ(log_field(*inquiry, "unknown"), "1");
        EXPECT_EQ(log_field(*inquiry, "multiplier"), "6");
        if (c.code == 0) save_screenshot(artefacts, "menu_scanned", window_rect(dock.menu()));

        dock.choose(5);  // pair the speaker
        ASSERT_TRUE(eventually(5000, dock.call_count_reaches("BluetoothAuthenticateDeviceEx", 1)));
        const std::string pairing = dock.calls("BluetoothAuthenticateDeviceEx").front();
        char parent[24];
        std::snprintf(parent, sizeof parent, "%llX",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(dock.hwnd)));
        EXPECT_EQ(log_field(pairing, "parent"), parent) << "the dialogs belong to the dock";
        EXPECT_EQ(log_field(pairing, "address"), "C3");
        EXPECT_EQ(log_field(pairing, "oob"), "null");
        EXPECT_EQ(log_field(pairing, "requirement"), "4");

        if (c.message) {
            const std::optional<Box> box = take_message_box(dock, 5000);
            ASSERT_TRUE(box.has_value());
            EXPECT_EQ(box->caption, L"Bluetooth");
            EXPECT_EQ(box->text, *c.message);
        }
        dock.set_panel(true);
        EXPECT_TRUE(eventually(4000, [&] { return dock.ring_shows(c.colour); }));
        // The result was taken (its colour shows); a success explains nothing.
        EXPECT_EQ(dock.message_box(), nullptr);
        if (c.code == 0) {
            // A fresh pairing switches the speaker's audio services on, or tries to.
            EXPECT_TRUE(eventually(3000, dock.call_count_reaches("BluetoothSetServiceState", 8)));
            for (const std::string& line : dock.calls("BluetoothSetServiceState")) {
                if (log_field(line, "state") == "1") {
                    EXPECT_EQ(line.ends_with("-> 0"), *c.services == '\0') << line;
                }
            }
        } else {
            EXPECT_TRUE(dock.calls("BluetoothSetServiceState").empty());
        }
        expect_handles_closed(dock);
    }
}

// The i-th of the services a device reports in the tests: unlike the base UUID, with every part
// and every byte of the last eight telling its place, so that a mangled conversion shows.
std::string reported_service(unsigned i) {
    char text[48];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-D3%02X-E4050607%02X%02X", 0xA1000000 + i,
                  0xB200 + i, 0xC300 + i, i, 0x80 + i, 0xF0 - i);
    return text;
}
std::vector<std::string> reported_services(unsigned n) {
    std::vector<std::string> services;
    for (unsigned i = 0; i < n; ++i)
        services.push_back(reported_service(i));
    return services;
}
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ",") + part;
    return text;
}
std::vector<std::string> class_services(std::initializer_list<std::uint16_t> classes) {
    std::vector<std::string> services;
    for (const std::uint16_t c : classes)
        services.push_back(service_text(c));
    return services;
}

TEST(BluetoothDock, ReconnectingAPairedDeviceCyclesTheServicesOfItsClass) {
    const std::string hint =
        "Windows does not know which services this device offers. Use the Windows Add a device "
        "wizard.";
    const std::string refused =
        "The device did not accept the connection. Make sure it is on and nearby.";
    const std::string headset = "device=A1|240404|r|Headset\n";
    const std::vector<std::string> audio = class_services({0x110B, 0x110E, 0x111E, 0x1108});
    const std::vector<std::string> forty = reported_services(40);
    const std::vector<std::string> first_32(forty.begin(), forty.begin() + 32);
    const struct {
        const char* what;
        std::string scenario;
        std::vector<std::string> services;  // switched off and on, in this order
        std::optional<std::string> failure;
        std::vector<std::string> written = {};  // into the buffer by the stand-in
        const char* code = "0";                 // of the services' enumeration
    } cases[] = {
        {"a headset without installed services", headset + "installed=0|\n", audio, std::nullopt},
        {"a keyboard", "device=A1|2540|a|Keyboard\ninstalled=0|\n", class_services({0x1124}),
         std::nullopt},
        {"a phone", "device=A1|5A020C|r|Phone\ninstalled=0|\n", {}, hint},
        {"the services Windows reports, as reported",
         headset + "installed=0|" + reported_service(7) + "," + reported_service(2) + "\n",
         {reported_service(7), reported_service(2)},
         std::nullopt,
         {reported_service(7), reported_service(2)}},
        {"more than the buffer holds (234): the 32 it holds",
         headset + "installed=0|" + joined(forty) + "\n", first_32, std::nullopt, first_32, "234"},
        {"234 and no count: the class's services",
         headset + "installed=234|" + joined(reported_services(2)) + "|0\n", audio, std::nullopt,
         reported_services(2), "234"},
        {"one service back on is enough", headset + "installed=0|\nenable=31|111E\n", audio,
         std::nullopt},
        {"no service back on", headset + "installed=0|\nenable=31\n", audio, refused},
        {"no longer known to Windows",
         headset + "get_info=1168\n",
         {},
         "Windows no longer knows this device. Pair it again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BluetoothDock dock(c.scenario);
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(dock.open_menu());
        dock.choose(2);  // the paired device
        std::vector<std::string> expected;
        for (const std::string& service : c.services) {
            expected.push_back(service + " state=0");
            expected.push_back(service + " state=1");
        }
        ASSERT_TRUE(eventually(5000, dock.call_count_reaches("BluetoothGetDeviceInfo", 1)));
        const bool known = c.scenario.find("get_info=") == std::string::npos;
        if (known) {
            ASSERT_TRUE(eventually(
                5000, dock.call_count_reaches("BluetoothEnumerateInstalledServices", 1)));
            const std::string listing = dock.calls("BluetoothEnumerateInstalledServices").front();
            EXPECT_EQ(log_field(listing, "count"), "32");
            EXPECT_EQ(listing.substr(listing.find(" -> ") + 4, std::string(c.code).size() + 1),
                      std::string(c.code) + " ");
            EXPECT_EQ(log_field(listing, "services"), joined(c.written));
        }
        EXPECT_TRUE(eventually(3000, [&] {
            return dock.calls("BluetoothSetServiceState").size() >= expected.size();
        }));
        if (c.failure) {
            const std::optional<Box> box = take_message_box(dock, 8000);
            ASSERT_TRUE(box.has_value());
            EXPECT_EQ(box->caption, L"Bluetooth");
            EXPECT_EQ(narrow(box->text), *c.failure);
        } else {
            dock.set_panel(true);
            EXPECT_TRUE(eventually(4000, [&] { return dock.ring_shows(green); }));
            EXPECT_EQ(dock.message_box(), nullptr);
        }
        std::vector<std::string> cycled;
        for (const std::string& line : dock.calls("BluetoothSetServiceState")) {
            EXPECT_EQ(log_field(line, "address"), "A1");
            cycled.push_back(log_field(line, "service") + " state=" + log_field(line, "state"));
        }
        EXPECT_EQ(cycled, expected);
        if (!known) {
            EXPECT_TRUE(dock.calls("BluetoothEnumerateInstalledServices").empty());
        }
        EXPECT_TRUE(dock.calls("BluetoothAuthenticateDeviceEx").empty()) << "already paired";
        expect_handles_closed(dock);
    }
}

// Windows lists the devices in an order of its own; the menu sorts them, connected first, then
// by the lower-case names: zulu (connected), alpha, Beta. A line's device is the one a choice
// reconnects.
TEST(BluetoothDock, TheMenuSortsTheDevicesWindowsLists) {
    BluetoothDock dock(
        "device=A1|2540|r|alpha\ndevice=B2|2540|r|Beta\ndevice=C3|240404|cr|zulu\n"
        "installed=0|\n");
    ASSERT_NE(dock.hwnd, nullptr);
    const struct {
        int line;
        const char* address;
    } choices[] = {{3, "A1"}, {4, "B2"}};
    std::size_t asked = 0;
    for (const auto& c : choices) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(dock.open_menu());
        dock.choose(c.line);
        ++asked;
        ASSERT_TRUE(eventually(5000, dock.call_count_reaches("BluetoothGetDeviceInfo", asked)));
        EXPECT_EQ(log_field(dock.calls("BluetoothGetDeviceInfo").back(), "address"), c.address);
        ASSERT_TRUE(eventually(5000, [&] {
            return dock.calls("BluetoothSetServiceState").size() >= 2 * asked;
        })) << "the reconnection ends";
    }
}

TEST(BluetoothDock, TheHandleWearsABlueRingWhileADeviceIsConnected) {
    BluetoothDock dock(three_devices);
    ASSERT_NE(dock.hwnd, nullptr);
    EXPECT_FALSE(dock.open());
    EXPECT_TRUE(eventually(8000, [&] { return dock.handle_rim_shows(blue); }));
    save_screenshot(artefacts, "handle_connected", {900 - 8, 500 - 8, 948 + 8, 548 + 8});
    // The headset goes away: the ring follows at a later slow refresh.
    dock.write_scenario("device=A1|240404|r|Headset\n");
    EXPECT_TRUE(eventually(15000, [&] { return !dock.handle_rim_shows(blue); }));
    save_screenshot(artefacts, "handle_not_connected", {900 - 8, 500 - 8, 948 + 8, 548 + 8});
}

TEST(BluetoothDock, ARadioFromAFailedRadioSearchIsClosedAndTheMenuExplains) {
    WizardInSystemFolder wizard;
    BluetoothDock dock("radio=broken\n" + three_devices);
    ASSERT_NE(dock.hwnd, nullptr);
    ASSERT_TRUE(eventually(5000, dock.call_count_reaches("BluetoothFindFirstRadio", 1)));
    EXPECT_EQ(log_field(dock.calls("BluetoothFindFirstRadio").front(), "size"), "4");
    ASSERT_TRUE(dock.open_menu());
    save_screenshot(artefacts, "menu_no_radio", window_rect(dock.menu()));
    dock.choose(2);  // the error line, then the wizard
    EXPECT_TRUE(eventually(5000, dock.call_count_reaches("DevicePairingWizard", 1)));
    EXPECT_TRUE(dock.calls("BluetoothFindFirstDevice").empty()) << "no radio, no search";
    expect_handles_closed(dock);
}

// Every device search in the log read at most 256 records (its first and 255 more), and
// there was at least one.
void expect_searches_bounded(const BluetoothDock& dock) {
    std::map<std::string, std::size_t> records;
    for (const std::string& line : dock.calls("BluetoothFindFirstDevice"))
        if (!log_field(line, "search").empty()) records[log_field(line, "search")] = 1;
    for (const std::string& line : dock.calls("BluetoothFindNextDevice"))
        if (log_field(line, "search") != "" && line.ends_with("-> 1"))
            ++records[log_field(line, "search")];
    EXPECT_FALSE(records.empty());
    for (const auto& [search, n] : records)
        EXPECT_LE(n, bt::max_device_records) << search;
}

TEST(BluetoothDock, ASearchThatNeverEndsIsCutOffAndTheDockStaysResponsive) {
    BluetoothDock dock("endless=yes\n");
    ASSERT_NE(dock.hwnd, nullptr);
    ASSERT_TRUE(dock.open_menu()) << "the menu's listing ends";
    const std::string search = log_field(dock.calls("BluetoothFindFirstDevice").back(), "search");
    ASSERT_FALSE(search.empty());
    std::size_t more = 0;
    for (const std::string& line : dock.calls("BluetoothFindNextDevice"))
        if (log_field(line, "search") == search) ++more;
    EXPECT_EQ(more, bt::max_device_records - 1) << "the first record and 255 more";
    dock.key(VK_ESCAPE);
    ASSERT_TRUE(dock.menu_gone());

    // The window thread's own listing while the panel is closed ends too, and the window answers.
    const std::size_t listings = dock.calls("BluetoothFindFirstDevice").size();
    ASSERT_TRUE(
        eventually(15000, dock.call_count_reaches("BluetoothFindFirstDevice", listings + 1)));
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(dock.hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0);
    expect_searches_bounded(dock);
    expect_handles_closed(dock);
}

// ---- The menu's items, in this process ----

TEST(BluetoothMenuItems, WithoutARadioOnlyTheWizardIsOffered) {
    LocalDock dock(pinned_at(900, 500),
                   L"bluetooth-local");  // Wine's own bthprops.cpl has no radio
    ASSERT_NE(dock.hwnd, nullptr);
    MenuReader reader(dock.hwnd);
    SendMessageW(dock.hwnd, MSG_BLUETOOTH_MENU, 0, 0);
    const std::vector<ShownItem> shown = reader.take().items;
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, L"Bluetooth is off or this PC has no Bluetooth adapter.");
    EXPECT_TRUE(shown[0].state & MFS_DISABLED);
    EXPECT_TRUE(shown[1].type & MFT_SEPARATOR);
    EXPECT_EQ(shown[2].text, L"Windows Add a device wizard\u2026");
    EXPECT_EQ(shown[2].id, bluetooth_command::wizard);
    EXPECT_FALSE(shown[2].state & MFS_DISABLED);
}

TEST(BluetoothMenuItems, AScannedListShowsBothSectionsWithIdsOverTheWholeList) {
    LocalDock dock(pinned_at(900, 500), L"bluetooth-local");
    ASSERT_NE(dock.hwnd, nullptr);
    // The panel stays closed: in this process the open, activatable dock would lose the
    // foreground to Wine's focus handling and end the menu at once.
    dock.state().busy = true;
    dock.state().busy_button = result_source::bluetooth;
    WorkerResult scanned{result_kind::bluetooth_list, {}, result_source::bluetooth, {}};
    scanned.bluetooth_list.devices = {{"Headset", 0xA1, 0x240404, true, true},
                                      {"Speaker", 0xC3, 0x240414, false, false},
                                      {"Keyboard", 0xB2, 0x2540, false, true}};
    MenuReader reader(dock.hwnd);
    worker_results().put(std::make_unique<WorkerResult>(std::move(scanned)));
    SendMessageW(dock.hwnd, MSG_WORKER_RESULT, 0, 0);
    const std::vector<ShownItem> shown = reader.take().items;
    EXPECT_FALSE(dock.state().busy) << "the scan's busy ring ends when its list arrives";

    const struct {
        std::wstring text;  // of a plain line
        std::string entry;  // of an owner-drawn line
        UINT id;
        bool disabled, marked;
    } expected[] = {
        {L"Paired devices", {}, 0, true, false},
        {{}, "Headset \u00B7 connected", 100, false, true},
        {{}, "Keyboard", 102, false, false},
        {{}, {}, 0, false, false},  // separator
        {L"Nearby devices", {}, 0, true, false},
        {{}, "Pair Speaker", 101, false, false},
        {{}, {}, 0, false, false},
        {L"Scan again", {}, 2, false, false},
        {{}, {}, 0, false, false},
        {L"Windows Add a device wizard\u2026", {}, 1, false, false},
    };
    ASSERT_EQ(shown.size(), std::size(expected));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& e = expected[i];
        if (!e.entry.empty()) {
            EXPECT_TRUE(shown[i].type & MFT_OWNERDRAW);
            const auto look = quick_menu_item(shown[i].data);
            ASSERT_TRUE(look.has_value());
            EXPECT_EQ(look->text, e.entry);
            EXPECT_EQ(look->marked, e.marked);
        } else if (e.text.empty()) {
            EXPECT_TRUE(shown[i].type & MFT_SEPARATOR);
            continue;
        } else {
            EXPECT_EQ(shown[i].text, e.text);
            EXPECT_EQ((shown[i].state & MFS_DISABLED) != 0, e.disabled);
        }
        EXPECT_EQ(shown[i].id, e.id);
    }
}

TEST(BluetoothWorker, AResultForAWindowThatIsGoneIsFreedByTheWorker) {
    worker_results().clear();
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    // A paired device with Wine's own library: no radio, a failed job, and no window to take it
    // when the worker posts the end as the runner's workers do.
    BluetoothDevice device;
    device.name = "Headset";
    device.address = 0xA1;
    device.paired = true;
    JobEnd end = pair_bluetooth_device(device, gone);
    EXPECT_FALSE(end.succeeded);
    EXPECT_FALSE(post_job_end(gone, result_source::bluetooth, end.succeeded, std::move(end.text)));
    EXPECT_TRUE(worker_results().empty());
}

}  // namespace
}  // namespace brim::test
