// Painting the dock: the fonts and icon for one display scale, composing frames onto the layered
// window. Painting takes the scene it draws, not the dock.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry.hpp"
#include "core/redraw.hpp"
#include "core/scene.hpp"
#include "win/win32.hpp"

namespace brim {

// The dock's fonts and application icon for one display scale, owned: moving the record moves
// them, and they go when it does. Null handles are ones that could not be made: selecting a null
// font leaves the previous one, a null icon is not drawn.
struct PaintResources {
    UniqueFont value_font;       // "Segoe UI" 11 px, weight 600
    UniqueFont label_font;       // "Segoe UI" 10.5 px
    UniqueFont detail_font;      // "Segoe UI" 9.5 px
    UniqueFont icon_font;        // "Segoe MDL2 Assets" 15 px
    UniqueIcon app_icon;         // icon resource 1 at 30 px
    std::int32_t icon_size = 0;  // the icon's side in pixels; 0 without an icon
    // Tells one set from another (each set made has its own), for what was drawn with it.
    std::uint64_t generation = 0;
    float scale = 0.0f;
};

PaintResources create_paint_resources(float scale);

// Composes one frame of the scene in a 32-bit top-down section: the system draws the fill, icon
// and texts, then the rasteriser its shapes. Nothing when the section cannot be made.
std::optional<std::vector<std::uint32_t>> compose_pixels(const Scene& scene,
                                                         const PaintResources& resources);

// The texts the system drew lately, each as the pixels of its box over the panel's fill: a text
// drawn again in the same look (the same words, paint resources, font, colour, format, box size
// and background) is copied from here instead of being drawn by the system, which under Wine
// costs a round of glyph look-ups and rendering per text. A few dozen small boxes, kept in one
// block made for the resources' scale, so that using the cache allocates nothing.
class TextCache {
public:
    struct Look {
        std::uint64_t resources = 0;  // the paint resources' generation
        FontRole font = FontRole::value;
        std::uint32_t colour = 0;
        std::uint32_t flags = 0;
        std::uint32_t background = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        friend bool operator==(const Look&, const Look&) = default;
    };
    // The box's pixels for this look and text, or null.
    const std::uint32_t* find(const Look& look, std::string_view text);
    // Keeps the box's pixels (rows of `stride` words from `pixels`) in place of the entry least
    // lately used; nothing when the box or the text is larger than an entry holds.
    void keep(const Look& look, std::string_view text, const std::uint32_t* pixels,
              std::int32_t stride, float scale);
    // Whether a box of this size fits an entry made for the scale.
    static bool fits(std::int32_t width, std::int32_t height, float scale);
    void clear();

private:
    struct Entry {
        Look look;
        std::string text;
        std::uint64_t used = 0;  // 0: empty
        std::size_t at = 0;      // the first word in `pixels_`
    };
    static constexpr std::size_t entries = 16;
    static constexpr std::size_t text_room = 31;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> pixels_;
    std::size_t entry_words_ = 0;
    float scale_ = 0.0f;
    std::uint64_t clock_ = 0;
};

// How a text of a frame was drawn: not at all (its part was kept), by the system, by the system
// and then kept in the text cache, or copied from the cache.
enum TextMark : std::uint8_t { text_kept, text_drawn, text_drawn_kept, text_copied };

// The surface frames are composed in: a 32-bit top-down section selected into a memory context
// compatible with the screen. It is kept from frame to frame while the size stays, so that an
// open panel's repaint makes no new section; a new size makes a new one. It remembers the frame
// it holds, so that the next one draws only the parts that differ, and where that frame was last
// handed to a window.
class FrameSurface {
public:
    FrameSurface() = default;
    ~FrameSurface();
    FrameSurface(const FrameSurface&) = delete;
    FrameSurface& operator=(const FrameSurface&) = delete;

    // A section of this size, made anew (and then holding nothing known) only when the size
    // differs; its pixels are left as they are. False when it could not be made; the surface is
    // empty then.
    bool fit(HDC screen, std::int32_t width, std::int32_t height);
    // Gives the section back (a display scale change, the end).
    void release();
    // The next frame is drawn whole and handed over whole (the window may have lost its image).
    void forget();

    FrameMemory memory;   // the frame the section holds
    RedrawPlan plan;      // the last frame's plan, kept for its capacity
    bool handed = false;  // the section's frame is on a window, at `handed_at`
    Rect handed_at;
    TextCache texts;
    std::vector<std::uint8_t> text_marks;  // per step of the last frame, its TextMark

    HDC dc() const { return dc_.get(); }
    std::uint32_t* bits() const { return bits_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

    std::u16string text_buffer;  // reused for each text's conversion

private:
    UniqueDc dc_;
    UniqueBitmap bitmap_;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

// What a repaint whose frame equals the one on the window does: hands it over all the same (the
// dock's forced paints, which also bring the window back where it belongs), or nothing (the card,
// which repaints every tick).
enum class SameFrame : std::uint8_t { hand_over, skip };

// Composes the scene into the surface, drawing again only what differs from the frame it holds,
// and hands it to the window at `window` (screen pixels) with per-pixel alpha: whole when the
// window moves or sizes, else only the changed pixels. False when the frame could not be made
// (the window keeps its previous image).
bool compose_frame(HWND hwnd, const Rect& window, const Scene& scene,
                   const PaintResources& resources, FrameSurface& surface,
                   SameFrame same = SameFrame::hand_over);

// UTF-8 text in `font` and colour 0xRRGGBB, with the system's text format flags.
void draw_text(HDC dc, std::string_view utf8, const RECT& box, HFONT font, std::uint32_t colour,
               UINT flags);

// The small pieces of drawing with the system that the frames and the menu items share: a colour
// 0xRRGGBB as the system takes it, a rectangle as the system's, a font made through `syscalls()`
// (null when it could not be made), a rectangle filled with one colour.
COLORREF system_colour(std::uint32_t rgb);
RECT to_rect(const Rect& r);
HFONT make_font(std::int32_t height, int weight, const wchar_t* face);
void fill_solid(HDC dc, const RECT& rect, std::uint32_t rgb);

}  // namespace brim
