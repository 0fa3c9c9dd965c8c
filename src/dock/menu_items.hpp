// The quick menus' owner-drawn items: measured and drawn at the window's DPI, in the dock's own
// colours or, in high contrast, the theme's.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

namespace brim {

// One owner-drawn quick-menu item as its menu hands it over; nothing for an item index outside
// the menu's entry list.
struct MenuItemLook {
    std::string_view text;  // UTF-8
    bool marked = false;    // shows the check glyph, in the accent colour
};

// For WM_MEASUREITEM: the item's width and height at the window's DPI (an empty text when there is
// no item).
SIZE measure_menu_item(HWND hwnd, std::optional<MenuItemLook> item);

// For WM_DRAWITEM: the item's background, check glyph and text (nothing when there is no item).
void draw_menu_item(HWND hwnd, std::optional<MenuItemLook> item, UINT item_state, HDC dc,
                    const RECT& rect);

}  // namespace brim
