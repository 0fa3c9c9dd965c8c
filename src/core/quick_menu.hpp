// The quick menus (Wi-Fi and Bluetooth) as models: the lines the shell appends in order, the data
// behind an owner-drawn entry, and the point a quick menu opens at above its dock button.
#pragma once

#include <cstdint>
#include <string>

#include "core/button.hpp"
#include "core/geometry.hpp"
#include "core/settings.hpp"

namespace brim {

// One line of a quick menu. `text` lines are headers and information (disabled) or actions;
// `entry` lines are owner-drawn, one per network or device, `marked` for the connected one. A
// `submenu` line (its text the submenu's title) holds the lines after it up to the next
// `submenu_end`.
struct QuickMenuItem {
    enum class Kind { text, separator, entry, submenu, submenu_end };
    Kind kind = Kind::text;
    std::string text;
    std::uint32_t id = 0;
    bool disabled = false;  // shown but not selectable (not greyed)
    bool marked = false;
    friend bool operator==(const QuickMenuItem&, const QuickMenuItem&) = default;
};

// What an owner-drawn item shows; its item data is its index in the menu entry list.
struct MenuEntry {
    std::string text;
    bool marked = false;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

struct MenuAnchor {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const MenuAnchor&, const MenuAnchor&) = default;
};

// The screen point a quick menu's bottom edge is centred on: the centre of the dock button while
// the panel is shown, else the centre of the handle. `window` is in screen coordinates, `handle`
// and `panel` in window coordinates.
MenuAnchor quick_menu_anchor(const Rect& window, const Rect& handle, bool panel_valid,
                             const Rect& panel, Flow flow, float scale, DockButton button);

}  // namespace brim
