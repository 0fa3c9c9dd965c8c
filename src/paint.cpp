// Painting the dock on Windows: fonts and icon per scale, the frame signature check, placing the
// window over the monitors' work areas, composing each frame (system text and icon first, then the
// rasteriser's shapes) and handing it to the layered window; and the owner-drawn menu items.
#include "paint.hpp"

#include <cstring>
#include <string>

#include "core/frame.hpp"
#include "core/gauges.hpp"
#include "core/number.hpp"
#include "core/text.hpp"
#include "ui.hpp"
#include "win.hpp"

namespace brim {
namespace {

// Colours of the owner-drawn menu items (0xRRGGBB).
constexpr std::uint32_t menu_selected_background = 0x111113;
constexpr std::uint32_t menu_selected_text = 0xFFFFFF;
constexpr std::uint32_t menu_marked_selected = 0x60A5FA;
constexpr std::uint32_t menu_marked = 0x3B82F6;
// A private-use code point that shows as a tick only in Segoe MDL2 Assets, so draw_menu_item
// selects that font before drawing it.
constexpr wchar_t check_glyph[] = L"\uE73E";
// DT_NOPREFIX keeps an ampersand in a label as a plain character, and a label too long for its box
// ends in an ellipsis instead of being cut off.
constexpr UINT menu_text_format = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;

// The system takes colours with red in the low byte.
COLORREF system_colour(std::uint32_t rgb) {
    // For example 0x60A5FA splits into red 0x60, green 0xA5 and blue 0xFA, and comes out as
    // 0x00FAA560.
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

RECT to_rect(const Rect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}
Rect from_rect(const RECT& r) {
    return Rect{r.left, r.top, r.right, r.bottom};
}

// A negative height asks for that character height, a positive one for a cell height that includes
// internal leading. The caller owns the returned font, which is null when it could not be made.
HFONT make_font(std::int32_t height, int weight, const wchar_t* face) {
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

void delete_font(HFONT font) {
    DeleteObject(font);
}
void delete_bitmap(HBITMAP bitmap) {
    DeleteObject(bitmap);
}
void delete_dc(HDC dc) {
    DeleteDC(dc);
}
using OwnedFont = Owned<HFONT, delete_font>;
using OwnedBitmap = Owned<HBITMAP, delete_bitmap>;
using OwnedDc = Owned<HDC, delete_dc>;

// The screen's device context (GetDC of no window), released at the end of its scope.
struct ScreenDc {
    // Null when the system gives no context, so users test dc before drawing with it.
    HDC dc = GetDC(nullptr);
    ScreenDc() = default;
    // A copy would release the same context twice.
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    ~ScreenDc() {
        if (dc) ReleaseDC(nullptr, dc);
    }
};

// The brush is made and deleted within the call; when it cannot be made, the rectangle keeps its
// old pixels.
void fill(HDC dc, const RECT& rect, std::uint32_t rgb) {
    if (HBRUSH brush = CreateSolidBrush(system_colour(rgb))) {
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    }
}

// The font returned still belongs to the resources, so the caller must not delete it.
HFONT font_for(const PaintResources& r, FontRole role) {
    switch (role) {
        case FontRole::value:
            return r.value_font;
        case FontRole::label:
            return r.label_font;
        case FontRole::detail:
            return r.detail_font;
        case FontRole::icon:
            return r.icon_font;
    }
    // Reached only for a value outside the enumerators; draw_text takes a null font as leave to
    // keep the one already selected.
    return nullptr;
}

// A 32-bit top-down section of the scene's size selected into a memory context compatible with the
// screen, cleared to transparent.
struct Frame {
    // Members are destroyed in reverse order, so the bitmap goes before the context. That works
    // because the destructor's body has by then taken the bitmap out of the context.
    OwnedDc dc;
    OwnedBitmap bitmap;
    HGDIOBJ previous = nullptr;
    // Points into the section's own memory, so it is valid only as long as the bitmap lives.
    std::uint32_t* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;

    Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    // A bitmap cannot be deleted while it is selected into a context, so the context's first
    // bitmap is put back before the members are released.
    ~Frame() {
        if (dc && previous) SelectObject(dc.get(), previous);
    }

    // Meant to be called once on an empty frame. After a failure the frame may hold a context or a
    // bitmap, which its members release, but bits stays null and the size stays 0.
    bool create(HDC screen, std::int32_t w, std::int32_t h) {
        if (w <= 0 || h <= 0) return false;
        dc.reset(CreateCompatibleDC(screen));
        if (!dc) return false;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);  // 40
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;  // rows top to bottom
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        // With no file mapping given, the system allocates the pixel memory itself and frees it
        // when the bitmap is deleted.
        bitmap.reset(CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
        if (!bitmap || !pixels) return false;
        bits = static_cast<std::uint32_t*>(pixels);
        width = w;
        height = h;
        previous = SelectObject(dc.get(), bitmap.get());
        // Four bytes a pixel: a 100 by 50 frame clears 20,000 bytes. Each factor is widened before
        // multiplying, so a large frame does not overflow 32-bit arithmetic.
        std::memset(bits, 0, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        return true;
    }
};

// The system's part of a frame: the panel fill, the icon and every text. The device context is
// saved and restored around it, so the fonts selected here are not left in it.
void system_phase(HDC dc, const Scene& scene, const PaintResources& resources) {
    // SaveDC gives 0 on failure, in which case there is nothing to restore at the end.
    const int saved = SaveDC(dc);
    bool any = false;
    // Steps run in the scene's order, so a later one draws over an earlier one. Kinds not named
    // here are passed over; draw_shapes gets the same scene afterwards.
    for (const SceneStep& step : scene.steps) {
        if (const auto* f = std::get_if<FillStep>(&step)) {
            fill(dc, to_rect(f->rect), f->colour);
            // Text drawn after the fill then leaves the panel colour between its strokes instead
            // of painting a background box.
            SetBkMode(dc, TRANSPARENT);
            any = true;
        } else if (const auto* i = std::get_if<IconStep>(&step)) {
            if (resources.app_icon) {
                DrawIconEx(dc, i->left, i->top, resources.app_icon, i->size, i->size, 0, nullptr,
                           DI_NORMAL);
            }
            any = true;
        } else if (const auto* t = std::get_if<TextStep>(&step)) {
            draw_text(dc, t->text, to_rect(t->box), font_for(resources, t->font), t->colour,
                      t->flags);
            any = true;
        }
    }
    // Everything the system queued must be in the pixels before the rasteriser reads them.
    if (any) GdiFlush();
    if (saved) RestoreDC(dc, saved);
}

// The frame must exist before the system draws into it, and system_phase must have finished and
// flushed before draw_shapes works on the same memory directly. False means that no frame was made
// and nothing was drawn.
bool compose_into(Frame& frame, HDC screen, const Scene& scene, const PaintResources& resources) {
    if (!frame.create(screen, scene.width, scene.height)) return false;
    system_phase(frame.dc.get(), scene, resources);
    // The canvas borrows the frame's memory. Its last value counts pixels, not bytes: 5,000 for a
    // frame of 100 by 50.
    Canvas canvas{frame.bits, frame.width, frame.height,
                  static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height)};
    draw_shapes(scene, canvas);
    return true;
}

// The data parameter carries the address of the vector that current_monitors is filling.
BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in first.
    info.cbSize = sizeof info;  // 40
    if (GetMonitorInfoW(monitor, &info)) {
        reinterpret_cast<std::vector<Monitor>*>(data)->push_back(
            {from_rect(info.rcMonitor), from_rect(info.rcWork)});
    }
    // Returning TRUE keeps the enumeration going, so a monitor that gave no information is left
    // out without losing those after it.
    return TRUE;
}

std::uint32_t window_dpi(HWND hwnd) {
    // Without a window the standard 96 dots per inch is used.
    return menu_dpi(hwnd ? GetDpiForWindow(hwnd) : 96);
}

}  // namespace

PaintResources create_paint_resources(float scale) {
    const PaintSizes sizes = paint_sizes(scale);
    PaintResources r;
    // The sizes are negated to ask for character height. A font that could not be made stays null,
    // and the text is then drawn in whatever font the context holds.
    r.value_font = make_font(-sizes.value_font, FW_SEMIBOLD, L"Segoe UI");
    r.label_font = make_font(-sizes.label_font, FW_NORMAL, L"Segoe UI");
    r.detail_font = make_font(-sizes.detail_font, FW_NORMAL, L"Segoe UI");
    r.icon_font = make_font(-sizes.icon_font, FW_NORMAL, L"Segoe MDL2 Assets");
    // Loaded from the program's own resource 1 without LR_SHARED, so this copy is ours to destroy
    // in release_paint_resources.
    r.app_icon =
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                      sizes.icon, sizes.icon, LR_DEFAULTCOLOR));
    // A size of 0 travels through describe_frame into the scene input when there is no icon to
    // draw.
    r.icon_size = r.app_icon ? sizes.icon : 0;
    return r;
}

// Ends with every handle null, so a second call does nothing. To change scale, release the old
// resources before overwriting them, or their handles are lost.
void release_paint_resources(PaintResources& r) {
    for (HFONT font : {r.value_font, r.label_font, r.detail_font, r.icon_font}) {
        if (font) DeleteObject(font);
    }
    if (r.app_icon) DestroyIcon(r.app_icon);
    r = PaintResources{};
}

std::vector<Monitor> current_monitors() {
    std::vector<Monitor> monitors;
    // The callback runs before this call returns, so handing it the address of a local vector is
    // sound.
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

void clamp_position(DockState& state) {
    Settings& s = state.settings;
    // The argument types select the overload that works on a plain position, not this function
    // again. Only the settings in memory change.
    const HandlePosition p =
        brim::clamp_position({s.position_known, s.x, s.y}, state.scale, current_monitors());
    s.position_known = p.known;
    s.x = p.x;
    s.y = p.y;
}

// A closed panel leaves the gauge list empty, so changed readings then cause a new frame only
// through the worst level.
void paint(DockState& state, bool force) {
    std::vector<Gauge> gauges;
    if (state.panel_open) {
        gauges = build_gauges(state.metrics);
        remove_hidden(gauges, state.settings);
    }
    // The handle's position, the flow and the busy and flash states are not handed to the
    // signature, so a change in those alone needs force to reach the screen. The gauges are moved
    // in here; later steps must read them from the signature.
    FrameCache signature{scale_percent(state.scale), state.panel_open, state.settings.pinned,
                         worst_level(state.metrics, state.settings, state.panel_open),
                         std::move(gauges)};
    if (!force && state.frame_cache && same_frame(*state.frame_cache, signature)) return;

    // The pitch comes first because place_window needs it to size the panel.
    state.row_pitch = row_pitch_for(signature.gauges);
    const Placement placement = place_window(
        {state.settings.flow, state.scale, state.panel_open, state.settings.x, state.settings.y,
         static_cast<std::int32_t>(signature.gauges.size()), state.row_pitch},
        current_monitors());
    // The placement must be in the state before describe_frame runs, since that reads the
    // rectangles and the grid from there.
    state.window_rect = placement.window;
    state.handle_rect = placement.handle;
    state.panel_valid = placement.panel_valid;
    state.panel_rect = placement.panel_valid ? placement.panel : Rect{};
    state.grid_rows = placement.rows;
    state.grid_cols = placement.cols;

    compose_frame(state.hwnd, placement.window,
                  describe_frame(state, signature.gauges, signature.worst_level), state.paint);
    // Kept even when the frame could not be made, so an unchanged paint does not try again.
    state.frame_cache = std::move(signature);
}

// Changes nothing: it gathers the state, including the placement paint stored just before, into
// the input of build_scene. Called on its own, it describes whatever placement the state last
// held.
Scene describe_frame(const DockState& state, std::span<const Gauge> gauges, Level worst) {
    SceneInput in;
    in.scale = state.scale;
    in.flow = state.settings.flow;
    in.panel_open = state.panel_open;
    in.placement = {state.window_rect, state.handle_rect, state.panel_valid,
                    state.panel_rect,  state.grid_rows,   state.grid_cols};
    in.row_pitch = state.row_pitch;
    in.gauges = gauges;
    in.icon_size = state.paint.icon_size;
    in.bluetooth_connected = state.metrics.bluetooth_connected;
    in.wifi_connected = state.metrics.wifi_connected;
    in.busy = state.busy;
    in.busy_button = state.busy_button;
    in.flash = state.flash;
    in.flash_button = state.flash_button;
    in.flash_color = state.flash_color;
    in.worst_level = worst;
    return build_scene(in);
}

std::optional<std::vector<std::uint32_t>> compose_pixels(const Scene& scene,
                                                         const PaintResources& resources) {
    ScreenDc screen;
    Frame frame;
    if (!screen.dc || !compose_into(frame, screen.dc, scene, resources)) return std::nullopt;
    // The pixels are copied out because the frame's memory is freed on return.
    return std::vector<std::uint32_t>(
        frame.bits, frame.bits + static_cast<std::size_t>(frame.width) * frame.height);
}

bool compose_frame(HWND hwnd, const Rect& window, const Scene& scene,
                   const PaintResources& resources) {
    ScreenDc screen;
    Frame frame;
    if (!screen.dc || !compose_into(frame, screen.dc, scene, resources)) return false;
    // The update also moves and resizes the window, so position, size and content change together.
    POINT destination{window.left, window.top};
    SIZE size{frame.width, frame.height};
    POINT source{0, 0};
    // AC_SRC_ALPHA takes each pixel's own alpha and expects colours already multiplied by it; the
    // constant 255 adds no further fading.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(hwnd, screen.dc, &destination, &size, frame.dc.get(), &source, 0, &blend,
                        ULW_ALPHA);
    return true;
}

// Leaves the font and colour set in the context, so the caller has to restore it, as system_phase
// does. The length is passed explicitly, so the text needs no terminator.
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
    OwnedFont font(make_font(menu_font_height(dpi), FW_NORMAL, L"Segoe UI"));
    // Stays zero when no context is available, and menu_item_size then works from an empty extent.
    SIZE extent{0, 0};
    if (HDC dc = GetDC(hwnd)) {
        const HGDIOBJ previous = font ? SelectObject(dc, font.get()) : nullptr;
        GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.data()),
                              static_cast<int>(text.size()), &extent);
        // The font has to leave the context before OwnedFont deletes it at the end of the
        // function.
        if (previous) SelectObject(dc, previous);
        ReleaseDC(hwnd, dc);
    }
    const ItemSize size = menu_item_size(dpi, extent.cx, extent.cy);
    return SIZE{size.width, size.height};
}

void draw_menu_item(HWND hwnd, std::optional<MenuItemLook> item, UINT item_state, HDC dc,
                    const RECT& rect) {
    if (!item || !dc) return;
    const std::uint32_t dpi = window_dpi(hwnd);
    // Both fonts are declared ahead of SaveDC and live to the end of the function, so they outlast
    // their use in the context.
    OwnedFont text_font(make_font(menu_font_height(dpi), FW_NORMAL, L"Segoe UI"));
    OwnedFont glyph_font(make_font(menu_font_height(dpi), FW_NORMAL, L"Segoe MDL2 Assets"));
    const int saved = SaveDC(dc);

    const bool selected = (item_state & ODS_SELECTED) != 0;
    if (selected) {
        fill(dc, rect, menu_selected_background);
        SetTextColor(dc, system_colour(menu_selected_text));
    } else {
        // The system owns this brush, so it is not deleted, and GetSysColor already returns red in
        // the low byte, so system_colour is not applied.
        FillRect(dc, &rect, GetSysColorBrush(COLOR_MENU));
        SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    }
    SetBkMode(dc, TRANSPARENT);
    const Rect item_rect = from_rect(rect);
    if (item->marked) {
        // The accent colour stays set, so the label of a marked item is drawn in it too.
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
