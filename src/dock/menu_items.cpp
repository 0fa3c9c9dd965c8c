// The owner-drawn quick-menu items: the core's menu sizes and boxes at the window's DPI, the
// dock's colours (the accent for a marked item) or the theme's in high contrast, and the check
// glyph in the dock's icon face.
#include "dock/menu_items.hpp"

#include <cstdint>
#include <string>

#include "core/contrast.hpp"
#include "core/geometry.hpp"
#include "core/layout.hpp"
#include "core/text.hpp"
#include "dock/contrast.hpp"
#include "dock/paint.hpp"
#include "win/win32.hpp"

namespace brim {
namespace {

// Colours of the owner-drawn menu items (0xRRGGBB).
constexpr std::uint32_t menu_selected_background = 0x111113;
constexpr std::uint32_t menu_selected_text = 0xFFFFFF;
constexpr std::uint32_t menu_marked_selected = 0x60A5FA;
constexpr std::uint32_t menu_marked = 0x3B82F6;
constexpr wchar_t check_glyph[] = L"\uE73E";
constexpr UINT menu_text_format = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;

Rect from_rect(const RECT& r) {
    return Rect{r.left, r.top, r.right, r.bottom};
}

std::uint32_t window_dpi(HWND hwnd) {
    return menu_dpi(hwnd ? GetDpiForWindow(hwnd) : 96);
}

}  // namespace

SIZE measure_menu_item(HWND hwnd, std::optional<MenuItemLook> item) {
    const std::uint32_t dpi = window_dpi(hwnd);
    const std::u16string text = item ? to_utf16(item->text) : std::u16string();
    UniqueFont font(make_font(menu_font_height(dpi), FW_NORMAL, L"Segoe UI"));
    SIZE extent{0, 0};
    if (WindowDc dc{hwnd}) {
        const HGDIOBJ previous = font ? SelectObject(dc.get(), font.get()) : nullptr;
        GetTextExtentPoint32W(dc.get(), reinterpret_cast<const wchar_t*>(text.data()),
                              static_cast<int>(text.size()), &extent);
        if (previous) SelectObject(dc.get(), previous);
    }
    const ItemSize size = menu_item_size(dpi, extent.cx, extent.cy);
    return SIZE{size.width, size.height};
}

void draw_menu_item(HWND hwnd, std::optional<MenuItemLook> item, UINT item_state, HDC dc,
                    const RECT& rect) {
    if (!item || !dc) return;
    const std::uint32_t dpi = window_dpi(hwnd);
    UniqueFont text_font(make_font(menu_font_height(dpi), FW_NORMAL, L"Segoe UI"));
    UniqueFont glyph_font(make_font(menu_font_height(dpi), FW_NORMAL, L"Segoe MDL2 Assets"));
    const int saved = SaveDC(dc);

    const bool selected = (item_state & ODS_SELECTED) != 0;
    // In high contrast the theme's colours, and the check glyph alone marks an item.
    const std::optional<SystemColours> contrast = high_contrast_colours();
    if (contrast) {
        const MenuColours c = high_contrast_menu_colours(selected, *contrast);
        fill_solid(dc, rect, c.background);
        SetTextColor(dc, system_colour(c.text));
    } else if (selected) {
        fill_solid(dc, rect, menu_selected_background);
        SetTextColor(dc, system_colour(menu_selected_text));
    } else {
        FillRect(dc, &rect, GetSysColorBrush(COLOR_MENU));
        SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    }
    SetBkMode(dc, TRANSPARENT);
    const Rect item_rect = from_rect(rect);
    if (item->marked) {
        // The accent colour stays set, so the label of a marked item is drawn in it too.
        if (!contrast)
            SetTextColor(dc, system_colour(selected ? menu_marked_selected : menu_marked));
        RECT glyph = to_rect(menu_glyph_box(dpi, item_rect));
        if (glyph_font) SelectObject(dc, glyph_font.get());
        DrawTextW(dc, check_glyph, 1, &glyph, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    const std::u16string text = to_utf16(item->text);
    RECT text_box = to_rect(menu_text_box(dpi, item_rect));
    if (text_font) SelectObject(dc, text_font.get());
    DrawTextW(dc, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()),
              &text_box, menu_text_format);
    // Restoring the context also deselects our fonts before they are deleted.
    if (saved) RestoreDC(dc, saved);
}

}  // namespace brim
