// The Wi-Fi tests' dock beside the stand-in WLAN library: its start, its button's pixels, and
// the Wi-Fi menu, its submenu and the prompt driven as a user would under Wine.
#include "support/wifidock.hpp"

#include <vector>

#include "core/messages.hpp"
#include "support/pictures.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"

namespace brim::test {
namespace {

// An upper limit, not a fixed delay: the wait ends as soon as the panel's width shows it open.
constexpr DWORD start_wait_ms = 10000;

// Every visible menu window of the process, the topmost first.
std::vector<HWND> menus_of(DWORD pid) {
    // The callback captures nothing, so that it converts to the plain function pointer EnumWindows
    // takes; its state travels through the LPARAM instead. EnumWindows returns only after the last
    // callback, so a local can hold it.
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
            // Going on after a match matters: an open submenu is a second window beside its parent
            // menu.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

void mouse(POINT at, DWORD buttons) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute input runs from 0 to 65535 across the primary screen, whatever its size: on one
    // 1024 wide, x = 100 becomes 100 * 65535 / 1023 = 6406, and the last column, 1023, becomes
    // 65535.
    input.mi.dx = at.x * 65535 / (w - 1);
    input.mi.dy = at.y * 65535 / (h - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
    // Only zero or not counts here: a nonzero value gives a left click.
    if (!buttons) return;
    input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendInput(1, &input, sizeof input);
    input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &input, sizeof input);
}

WifiDock::WifiDock(std::wstring_view folder, const std::string& scenario)
    : StandinDock(folder, L"wlanapi.dll", L"wlan.log", scenario) {
    // Native only for this dock: it must load the stand-in, and fails to start without it.
    if (!launch({{L"BRIM_WLAN_SCENARIO", scenario_path()},
                 {L"BRIM_WLAN_LOG", log_path()},
                 {L"WINEDLLOVERRIDES", L"mscoree,mshtml=;winedbg.exe=d;wlanapi=n"}}))
        return;
    PostMessageW(hwnd, MSG_SUMMON, 0, 0);  // opens the panel
    eventually(start_wait_ms, [&] { return width() > 48; });
}

bool WifiDock::ring_shows(std::uint32_t rgb) const {
    const POINT c = wifi_button();
    // A patch across the ring's rightmost point, 14 to 19 pixels from the centre, so that radius
    // 16.5 falls inside it.
    return any_pixel_near({c.x + 14, c.y - 2, c.x + 19, c.y + 3}, rgb);
}

bool WifiDock::glyph_shows(std::uint32_t rgb) const {
    const POINT c = wifi_button();
    // The corners of this square lie about 11.3 pixels from the centre, inside the ring, so a busy
    // or flashing ring does not count as the glyph.
    return any_pixel_near({c.x - 8, c.y - 8, c.x + 8, c.y + 8}, rgb);
}

bool WifiDock::any_pixel_near(const Rect& r, std::uint32_t rgb) {
    return colour_near(r, rgb, 40);
}

bool WifiDock::menu_shown() const {
    const bool shown = eventually(5000, [&] { return menu() != nullptr; });
    if (shown) Sleep(200);  // the menu's loop is running once it is shown and drawn
    return shown;
}

bool WifiDock::menu_gone() const {
    return eventually(3000, [&] { return menu() == nullptr; });
}

bool WifiDock::open_menu(POINT pointer) const {
    for (int attempt = 0; attempt < 4; ++attempt) {
        // A menu already open, such as the one a finished scan brings back, is used as it is.
        if (menu_stays()) return true;
        mouse(pointer);
        PostMessageW(hwnd, MSG_WIFI_MENU, 0, 0);
        if (eventually(3000, [&] { return menu() != nullptr; }) && menu_stays()) return true;
        close_menus();
    }
    return false;
}

bool WifiDock::menu_stays() const {
    if (!menu()) return false;
    Sleep(300);  // a menu that Wine ends does so as it appears
    return menu() != nullptr;
}

void WifiDock::close_menus() const {
    for (int i = 0; i < 3 && menu(); ++i)
        key(VK_ESCAPE);
    menu_gone();
}

bool WifiDock::pick(int line, const std::function<bool()>& effect, POINT pointer) const {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!open_menu(pointer)) continue;
        choose(line);
        // The effect may be checked many times and the line chosen again after five seconds, so it
        // must be a condition that stays true once reached.
        if (eventually(5000, effect)) return true;
        close_menus();
    }
    return false;
}

bool WifiDock::pick_forget(int n, int count) const {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!open_menu()) continue;
        HWND main = menu();
        const RECT r = window_rect(main);
        const LONG x = (r.left + r.right) / 2;
        HWND submenu = nullptr;
        // Three pixels a step, so that no menu line is jumped over; the pointer rests up to 150 ms
        // on each for the submenu to open.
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
            // The middle of item n, counted from 0, with the height shared equally among count
            // items, which must not be 0: for a height of 40 and two items, 10 and 30 below the
            // top.
            const POINT item{(s.left + s.right) / 2, s.top + height * (2 * n + 1) / (2 * count)};
            mouse(item);
            mouse(item, MOUSEEVENTF_LEFTDOWN);
            if (eventually(3000, [&] { return message_box() != nullptr; })) return true;
        }
        close_menus();
    }
    return false;
}

bool WifiDock::answer_prompt(int line, std::wstring_view password) const {
    if (!pick(line, prompt_shows())) return false;
    HWND box = GetDlgItem(prompt(), 10);
    type(box, password);
    // Posted like the characters before it, so Enter is handled after them. True then means only
    // that the answer is on its way; the caller waits for what it causes.
    PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
    return true;
}

void WifiDock::type(HWND box, std::wstring_view text) const {
    for (wchar_t u : text)
        PostMessageW(box, WM_CHAR, u, 1);
}

void settle(const WifiDock& dock) {
    eventually(5000, [&] {
        // Also true at 0 and 0, before any handle is opened. Running out of time is not reported
        // here; the handle check in expect_balanced shows a handle left open.
        return dock.calls("WlanOpenHandle").size() == dock.calls("WlanCloseHandle").size();
    });
}

}  // namespace brim::test
