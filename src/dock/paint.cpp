// Painting the dock on Windows: fonts and icon per scale, composing each frame (system text and
// icon first, then the rasteriser's shapes) and handing it to the layered window; and the
// owner-drawn menu items.
#include "dock/paint.hpp"

#include <cstring>
#include <string>

#include "core/contrast.hpp"
#include "core/gauges.hpp"
#include "core/layout.hpp"
#include "core/number.hpp"
#include "core/text.hpp"
#include "dock/contrast.hpp"
#include "dock/syscalls.hpp"

namespace brim {
namespace {

// Colours of the owner-drawn menu items (0xRRGGBB).
constexpr std::uint32_t menu_selected_background = 0x111113;
constexpr std::uint32_t menu_selected_text = 0xFFFFFF;
constexpr std::uint32_t menu_marked_selected = 0x60A5FA;
constexpr std::uint32_t menu_marked = 0x3B82F6;
constexpr wchar_t check_glyph[] = L"\uE73E";
constexpr UINT menu_text_format = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;

// The system takes colours with red in the low byte.
COLORREF system_colour(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

RECT to_rect(const Rect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}
Rect from_rect(const RECT& r) {
    return Rect{r.left, r.top, r.right, r.bottom};
}

HFONT make_font(std::int32_t height, int weight, const wchar_t* face) {
    return syscalls().create_font(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                  DEFAULT_PITCH | FF_DONTCARE, face);
}

void fill(HDC dc, const RECT& rect, std::uint32_t rgb) {
    if (UniqueBrush brush{CreateSolidBrush(system_colour(rgb))}) FillRect(dc, &rect, brush.get());
}

HFONT font_for(const PaintResources& r, FontRole role) {
    switch (role) {
        case FontRole::value:
            return r.value_font.get();
        case FontRole::label:
            return r.label_font.get();
        case FontRole::detail:
            return r.detail_font.get();
        case FontRole::icon:
            return r.icon_font.get();
    }
    return nullptr;
}

// The system's part of a frame: the panel fill, the icon and every text. The device context is
// saved and restored around it, so the fonts selected here are not left in it.
// Texts are drawn after the fill and the icon (they never overlap the icon), grouped by font, so
// that each font is selected once per frame: selecting a font is not free, and under Wine it
// costs a round of X resource look-ups.
void system_phase(HDC dc, const Scene& scene, const PaintResources& resources,
                  std::u16string& text_buffer) {
    const int saved = SaveDC(dc);
    bool any = false;
    bool texts = false;
    for (const SceneStep& step : scene.steps) {
        if (const auto* f = std::get_if<FillStep>(&step)) {
            fill(dc, to_rect(f->rect), f->colour);
            SetBkMode(dc, TRANSPARENT);
            any = true;
        } else if (const auto* i = std::get_if<IconStep>(&step)) {
            if (resources.app_icon) {
                DrawIconEx(dc, i->left, i->top, resources.app_icon.get(), i->size, i->size, 0,
                           nullptr, DI_NORMAL);
            }
            any = true;
        } else if (std::holds_alternative<TextStep>(step)) {
            texts = true;
        }
    }
    if (texts) {
        for (const FontRole role :
             {FontRole::value, FontRole::label, FontRole::detail, FontRole::icon}) {
            bool selected = false;
            for (const SceneStep& step : scene.steps) {
                const auto* t = std::get_if<TextStep>(&step);
                if (!t || t->font != role) continue;
                if (!selected) {
                    if (HFONT font = font_for(resources, role)) SelectObject(dc, font);
                    selected = true;
                }
                SetTextColor(dc, system_colour(t->colour));
                to_utf16(t->text, text_buffer);
                RECT box = to_rect(t->box);
                DrawTextW(dc, reinterpret_cast<const wchar_t*>(text_buffer.data()),
                          static_cast<int>(text_buffer.size()), &box, t->flags);
            }
        }
        any = true;
    }
    // Everything the system queued must be in the pixels before the rasteriser reads them.
    if (any) GdiFlush();
    if (saved) RestoreDC(dc, saved);
}

bool compose_into(FrameSurface& frame, HDC screen, const Scene& scene,
                  const PaintResources& resources) {
    if (!frame.fit(screen, scene.width, scene.height)) return false;
    system_phase(frame.dc(), scene, resources, frame.text_buffer);
    Canvas canvas{
        frame.bits(), frame.width(), frame.height(),
        static_cast<std::size_t>(frame.width()) * static_cast<std::size_t>(frame.height())};
    draw_shapes(scene, canvas);
    return true;
}

std::uint32_t window_dpi(HWND hwnd) {
    return menu_dpi(hwnd ? GetDpiForWindow(hwnd) : 96);
}

}  // namespace

PaintResources create_paint_resources(float scale) {
    const PaintSizes sizes = paint_sizes(scale);
    PaintResources r;
    r.value_font.reset(make_font(-sizes.value_font, FW_SEMIBOLD, L"Segoe UI"));
    r.label_font.reset(make_font(-sizes.label_font, FW_NORMAL, L"Segoe UI"));
    r.detail_font.reset(make_font(-sizes.detail_font, FW_NORMAL, L"Segoe UI"));
    r.icon_font.reset(make_font(-sizes.icon_font, FW_NORMAL, L"Segoe MDL2 Assets"));
    r.app_icon.reset(
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                      sizes.icon, sizes.icon, LR_DEFAULTCOLOR)));
    r.icon_size = r.app_icon ? sizes.icon : 0;
    return r;
}

FrameSurface::~FrameSurface() {
    release();
}

void FrameSurface::release() {
    if (dc_ && previous_) SelectObject(dc_.get(), previous_);
    previous_ = nullptr;
    bitmap_.reset();
    dc_.reset();
    bits_ = nullptr;
    width_ = height_ = 0;
}

bool FrameSurface::fit(HDC screen, std::int32_t w, std::int32_t h) {
    if (w <= 0 || h <= 0) return false;
    if (!dc_ || w != width_ || h != height_) {
        release();
        dc_.reset(syscalls().create_compatible_dc(screen));
        if (!dc_) return false;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;  // rows top to bottom
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        bitmap_.reset(
            syscalls().create_dib_section(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
        if (!bitmap_ || !pixels) {
            release();
            return false;
        }
        bits_ = static_cast<std::uint32_t*>(pixels);
        width_ = w;
        height_ = h;
        previous_ = SelectObject(dc_.get(), bitmap_.get());
    }
    // Every frame starts transparent; the system must be done with the section first.
    GdiFlush();
    std::memset(bits_, 0, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    return true;
}

std::optional<std::vector<std::uint32_t>> compose_pixels(const Scene& scene,
                                                         const PaintResources& resources) {
    WindowDc screen(nullptr);
    FrameSurface frame;
    if (!screen || !compose_into(frame, screen.get(), scene, resources)) return std::nullopt;
    return std::vector<std::uint32_t>(
        frame.bits(), frame.bits() + static_cast<std::size_t>(frame.width()) * frame.height());
}

bool compose_frame(HWND hwnd, const Rect& window, const Scene& scene,
                   const PaintResources& resources, FrameSurface& frame) {
    WindowDc screen(nullptr);
    if (!screen || !compose_into(frame, screen.get(), scene, resources)) return false;
    POINT destination{window.left, window.top};
    SIZE size{frame.width(), frame.height()};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(hwnd, screen.get(), &destination, &size, frame.dc(), &source, 0, &blend,
                        ULW_ALPHA);
    return true;
}

void draw_text(HDC dc, std::string_view utf8, const RECT& box, HFONT font, std::uint32_t colour,
               UINT flags) {
    const std::u16string text = to_utf16(utf8);
    if (font) SelectObject(dc, font);
    SetTextColor(dc, system_colour(colour));
    RECT r = box;
    DrawTextW(dc, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()), &r,
              flags);
}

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
        fill(dc, rect, c.background);
        SetTextColor(dc, system_colour(c.text));
    } else if (selected) {
        fill(dc, rect, menu_selected_background);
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
