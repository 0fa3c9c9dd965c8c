// The real dock beside the stand-in wlanapi.dll, for the Wine tests of the Wi-Fi menu: started from
// a folder of its own with its panel open, its Wi-Fi button's pixels, the menu opened and its lines
// chosen until their effect shows (also in the "Forget a network" submenu, with the mouse), and the
// password prompt answered.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/geometry.hpp"
#include "support/standin_dock.hpp"

namespace brim::test {

// The pointer moved to a point of the screen, and the buttons given (MOUSEEVENTF_LEFTDOWN) pressed
// and let go there, as the hardware would: Wine hands such input to the other process's menu.
void mouse(POINT at, DWORD buttons = 0);

// The real dock started from the folder named (under the tests' own) with the stand-in WLAN
// library in place, its panel open (pinned, so that Wine's focus changes do not close it).
struct WifiDock : StandinDock {
    WifiDock(std::wstring_view folder, const std::string& scenario);

    bool logged(std::string_view name, std::size_t at_least = 1) const {
        return calls(name).size() >= at_least;
    }

    // The Wi-Fi button's centre in screen coordinates. The handle stays at its saved place while
    // the panel opens above or below it, as wide as the window.
    POINT wifi_button() const { return button(DockButton::wifi); }
    // Whether a pixel near the Wi-Fi button's ring (radius 16.5), or of the Wi-Fi glyph near the
    // button's centre, has about this colour.
    bool ring_shows(std::uint32_t rgb) const;
    bool glyph_shows(std::uint32_t rgb) const;
    // Whether a pixel of the screen rectangle has about this colour.
    static bool any_pixel_near(const Rect& r, std::uint32_t rgb);

    HWND prompt() const { return window_of(L"QuorrelDockPrompt"); }

    // A menu shown within five seconds (and given the time to draw), or gone within three.
    bool menu_shown() const;
    bool menu_gone() const;

    // On a display without a window manager, Wine now and then takes the foreground from the open
    // (activatable) dock as a menu appears, which ends the menu at once; Windows does not. So a
    // menu is opened again when it did not stay, and a choice is made again when it had no effect.
    // The pointer rests away from the menu, so that no item is under it.
    bool open_menu(POINT pointer = {100, 100}) const;
    bool menu_stays() const;
    // Escape until no menu of the dock shows (a submenu takes one more).
    void close_menus() const;
    // Chooses a line of the Wi-Fi menu with the keys (the one shown, else a new one) until the
    // effect shows.
    bool pick(int line, const std::function<bool()>& effect, POINT pointer = {100, 100}) const;
    // Chooses the n-th of `count` networks in the "Forget a network" submenu with the mouse, until
    // the confirmation box shows: the pointer goes up the menu from its bottom until the submenu
    // opens, then clicks the item.
    bool pick_forget(int n, int count) const;

    std::function<bool()> prompt_shows() const {
        return [this] { return prompt() != nullptr; };
    }
    std::function<bool()> call_count_reaches(std::string name, std::size_t n) const {
        return [this, name, n] { return calls(name).size() >= n; };
    }

    // Chooses a line whose network asks for a password, and answers the prompt with it (Enter).
    bool answer_prompt(int line, std::wstring_view password) const;
    // The typed text goes to the prompt's box as characters, one UTF-16 unit each.
    void type(HWND box, std::wstring_view text) const;
};

// Waits until the dock has handled every WLAN call it started: every handle it opened is closed
// (a worker's last close).
void settle(const WifiDock& dock);

}  // namespace brim::test
