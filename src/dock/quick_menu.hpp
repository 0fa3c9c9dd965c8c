// The quick menus on Windows (Wi-Fi now, Bluetooth beside it): appending their lines and
// owner-drawn entries, the entry list that the owner-draw messages read, showing a menu over its
// dock button, and starting a program from a menu command.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/quick_menu.hpp"
#include "dock/menu_items.hpp"
#include "win/win32.hpp"

namespace brim {

// AppendMenuW with the text as UTF-16, shown as it is ("&" marks no shortcut); flags 0 (an item),
// MF_DISABLED (a header or information line that cannot be chosen but is not greyed) or
// MF_SEPARATOR (with an empty text), or MF_POPUP (the id a submenu's handle). False when the system
// would not append it.
bool append_menu_text(HMENU menu, UINT flags, UINT_PTR id, std::string_view text);

// An owner-drawn item: its entry goes to the end of the menu entry list, and the entry's index is
// the item's data.
void append_menu_entry(HMENU menu, UINT_PTR id, std::string_view text, bool marked);

// The user-interface thread's menu entry list. Emptied only when the next quick menu is built, so
// that the entries of a menu on screen stay valid while it is tracked.
std::vector<MenuEntry>& menu_entries();

// A new popup menu of the model's lines; the entry list is emptied first. Null when the system
// would not make a menu.
UniqueMenu build_quick_menu(std::span<const QuickMenuItem> items);

// For WM_MEASUREITEM and WM_DRAWITEM: the entry behind an owner-drawn item's data; nothing for
// data beyond the entry list.
std::optional<MenuItemLook> quick_menu_item(ULONG_PTR item_data);

// Shows the menu with its bottom edge centred on the anchor, returns the chosen command id (0 when
// dismissed) and destroys the menu.
UINT track_menu(HWND window, UniqueMenu menu, MenuAnchor anchor);

// Starts the program with the argument ("path" argument); a failure is not reported.
void launch(const std::wstring& path, std::wstring_view argument);

}  // namespace brim
