// Painting the dock on Windows: fonts and icon per scale, composing each frame (system text and
// icon first, then the rasteriser's shapes) and handing it to the layered window.
#include "dock/paint.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/gauges.hpp"
#include "core/layout.hpp"
#include "core/number.hpp"
#include "core/text.hpp"
#include "dock/syscalls.hpp"

namespace brim {
namespace {

// The handle is borrowed from the resources and may be null, so callers test it before selecting.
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

// Whether a text's box holds nothing but the text over one fill, inside the frame: it meets no
// other text's box or the icon's. Such a box's pixels are decided by its look and words alone,
// wherever it lies (the system places a text from its box's edges and clips it to the box).
std::optional<TextCache::Look> cacheable(const Scene& scene, std::size_t index,
                                         const PaintResources& resources) {
    const auto& t = std::get<TextStep>(scene.steps[index]);
    const Rect& b = t.box;
    const std::int32_t w = b.right - b.left;
    const std::int32_t h = b.bottom - b.top;
    if (w <= 0 || h <= 0 || b.left < 0 || b.top < 0 || b.right > scene.width ||
        b.bottom > scene.height || !TextCache::fits(w, h, resources.scale)) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> background;
    auto meets = [&](const Rect& r) {
        return r.left < b.right && b.left < r.right && r.top < b.bottom && b.top < r.bottom;
    };
    for (std::size_t i = 0; i < scene.steps.size(); ++i) {
        const SceneStep& step = scene.steps[i];
        if (const auto* f = std::get_if<FillStep>(&step)) {
            if (b.left >= f->rect.left && b.top >= f->rect.top && b.right <= f->rect.right &&
                b.bottom <= f->rect.bottom) {
                background = f->colour;
            } else if (meets(f->rect)) {
                return std::nullopt;
            }
        } else if (const auto* icon = std::get_if<IconStep>(&step)) {
            if (meets({icon->left, icon->top, icon->left + icon->size, icon->top + icon->size})) {
                return std::nullopt;
            }
        } else if (const auto* other = std::get_if<TextStep>(&step); other && i != index) {
            if (meets(other->box)) return std::nullopt;
        }
    }
    if (!background) return std::nullopt;
    return TextCache::Look{resources.generation, t.font, t.colour, t.flags, *background, w, h};
}

// The system's part of a frame: the panel fill, the icon and every text; with a plan that is not
// whole only the fill inside its regions and the regions' icon and texts. Texts drawn lately in
// the same look are copied from the surface's text cache instead. The device context is saved and
// restored around it, so the fonts selected here are not left in it.
// Texts are drawn after the fill and the icon (they never overlap the icon), grouped by font, so
// that each font is selected once per frame: selecting a font is not free, and under Wine it
// costs a round of X resource look-ups.
void system_phase(FrameSurface& frame, const Scene& scene, const RedrawPlan& plan,
                  const PaintResources& resources) {
    const HDC dc = frame.dc();
    const int saved = SaveDC(dc);
    bool any = false;
    auto drawn = [&](std::size_t i) { return plan.whole || plan.region_of[i] >= 0; };
    std::vector<std::uint8_t>& marks = frame.text_marks;
    if (marks.capacity() < scene.steps.size()) marks.reserve(2 * scene.steps.size());
    marks.assign(scene.steps.size(), text_kept);
    for (std::size_t i = 0; i < scene.steps.size(); ++i) {
        const SceneStep& step = scene.steps[i];
        if (const auto* f = std::get_if<FillStep>(&step)) {
            if (plan.whole) {
                fill_solid(dc, to_rect(f->rect), f->colour);
            } else {
                for (const Rect& region : plan.regions) {
                    RECT part{};
                    const RECT a = to_rect(f->rect);
                    const RECT b = to_rect(region);
                    if (IntersectRect(&part, &a, &b)) fill_solid(dc, part, f->colour);
                }
            }
            SetBkMode(dc, TRANSPARENT);
            any = true;
        } else if (const auto* icon = std::get_if<IconStep>(&step)) {
            if (resources.app_icon && drawn(i)) {
                DrawIconEx(dc, icon->left, icon->top, resources.app_icon.get(), icon->size,
                           icon->size, 0, nullptr, DI_NORMAL);
                any = true;
            }
        } else if (std::holds_alternative<TextStep>(step) && drawn(i)) {
            marks[i] = text_drawn;
        }
    }
    // The fills must be in the pixels before a cached text is copied over them.
    if (any) GdiFlush();
    const std::int32_t stride = frame.width();
    auto box_start = [&](const Rect& box) {
        return frame.bits() + static_cast<std::size_t>(box.top) * stride + box.left;
    };
    bool texts = false;
    for (std::size_t i = 0; i < scene.steps.size(); ++i) {
        if (marks[i] != text_drawn) continue;
        const auto& t = std::get<TextStep>(scene.steps[i]);
        const auto look = cacheable(scene, i, resources);
        if (!look) {
            texts = true;
            continue;
        }
        if (const std::uint32_t* cached = frame.texts.find(*look, t.text)) {
            std::uint32_t* row = box_start(t.box);
            for (std::int32_t y = 0; y < look->height; ++y, row += stride, cached += look->width)
                std::memcpy(row, cached, static_cast<std::size_t>(look->width) * 4);
            marks[i] = text_copied;
        } else {
            marks[i] = text_drawn_kept;
            texts = true;
        }
    }
    if (texts) {
        for (const FontRole role :
             {FontRole::value, FontRole::label, FontRole::detail, FontRole::icon}) {
            bool selected = false;
            for (std::size_t i = 0; i < scene.steps.size(); ++i) {
                const auto* t = std::get_if<TextStep>(&scene.steps[i]);
                if (!t || t->font != role ||
                    (marks[i] != text_drawn && marks[i] != text_drawn_kept))
                    continue;
                if (!selected) {
                    if (HFONT font = font_for(resources, role)) SelectObject(dc, font);
                    selected = true;
                }
                SetTextColor(dc, system_colour(t->colour));
                to_utf16(t->text, frame.text_buffer);
                RECT box = to_rect(t->box);
                DrawTextW(dc, reinterpret_cast<const wchar_t*>(frame.text_buffer.data()),
                          static_cast<int>(frame.text_buffer.size()), &box, t->flags);
            }
        }
        // Everything the system queued must be in the pixels before the rasteriser reads them.
        GdiFlush();
        for (std::size_t i = 0; i < scene.steps.size(); ++i) {
            if (marks[i] != text_drawn_kept) continue;
            const auto& t = std::get<TextStep>(scene.steps[i]);
            if (const auto look = cacheable(scene, i, resources)) {
                frame.texts.keep(*look, t.text, box_start(t.box), stride, resources.scale);
            }
        }
    }
    if (saved) RestoreDC(dc, saved);
}

// Draws the scene over the frame the surface holds: whole from a cleared section when the plan
// says so, else each changed region from its background up. Nothing when nothing changed.
bool compose_into(FrameSurface& frame, HDC screen, const Scene& scene,
                  const PaintResources& resources) {
    if (!frame.fit(screen, scene.width, scene.height)) return false;
    RedrawPlan& plan = frame.plan;
    plan_redraw(frame.memory, scene, plan);
    if (nothing_to_redraw(plan)) return true;
    Canvas canvas{
        frame.bits(), frame.width(), frame.height(),
        static_cast<std::size_t>(frame.width()) * static_cast<std::size_t>(frame.height())};
    // The system must be done with the section before its words are cleared.
    GdiFlush();
    if (plan.whole) {
        std::memset(canvas.pixels, 0, canvas.length * sizeof(std::uint32_t));
    } else {
        for (const Rect& region : plan.regions)
            clear_region(canvas, region);
    }
    system_phase(frame, scene, plan, resources);
    if (plan.whole) {
        draw_shapes(scene, canvas);
    } else {
        for (std::size_t k = 0; k < plan.regions.size(); ++k)
            draw_region_shapes(scene, plan, k, canvas);
    }
    remember_frame(scene, frame.memory);
    return true;
}

}  // namespace

// The system takes colours with red in the low byte.
COLORREF system_colour(std::uint32_t rgb) {
    // The system takes colours with red in the low byte.
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

RECT to_rect(const Rect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}

// The caller owns the font. A negative height asks for that character height, a positive one for
// the height of the whole cell. The result is null when the system cannot make the font.
HFONT make_font(std::int32_t height, int weight, const wchar_t* face) {
    return syscalls().create_font(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                  DEFAULT_PITCH | FF_DONTCARE, face);
}

void fill_solid(HDC dc, const RECT& rect, std::uint32_t rgb) {
    if (UniqueBrush brush{CreateSolidBrush(system_colour(rgb))}) FillRect(dc, &rect, brush.get());
}

PaintResources create_paint_resources(float scale) {
    static std::uint64_t made = 0;  // the user-interface thread's alone
    const PaintSizes sizes = paint_sizes(scale);
    PaintResources r;
    r.generation = ++made;
    r.scale = scale;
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

bool TextCache::fits(std::int32_t width, std::int32_t height, float scale) {
    const double side = std::ceil(40.0 * std::max(1.0f, scale));
    return static_cast<double>(width) * height <= side * side;
}

void TextCache::clear() {
    for (Entry& e : entries_)
        e.used = 0;
}

const std::uint32_t* TextCache::find(const Look& look, std::string_view text) {
    for (Entry& e : entries_) {
        if (e.used && e.look == look && e.text == text) {
            e.used = ++clock_;
            return pixels_.data() + e.at;
        }
    }
    return nullptr;
}

void TextCache::keep(const Look& look, std::string_view text, const std::uint32_t* pixels,
                     std::int32_t stride, float scale) {
    if (text.size() > text_room || !fits(look.width, look.height, scale)) return;
    if (entries_.empty() || scale != scale_) {
        // One block for every entry, made when the cache is first used at a scale.
        scale_ = scale;
        const double side = std::ceil(40.0 * std::max(1.0f, scale));
        entry_words_ = static_cast<std::size_t>(side * side);
        entries_.assign(entries, Entry{});
        pixels_.assign(entries * entry_words_, 0);
        for (std::size_t k = 0; k < entries; ++k) {
            entries_[k].text.reserve(text_room);
            entries_[k].at = k * entry_words_;
        }
    }
    Entry* slot = &entries_.front();
    for (Entry& e : entries_) {
        if (e.used < slot->used) slot = &e;
    }
    slot->look = look;
    slot->text.assign(text);
    slot->used = ++clock_;
    std::uint32_t* out = pixels_.data() + slot->at;
    for (std::int32_t y = 0; y < look.height; ++y, pixels += stride, out += look.width)
        std::memcpy(out, pixels, static_cast<std::size_t>(look.width) * 4);
}

FrameSurface::~FrameSurface() {
    // The members' own destructors would delete the bitmap while it is still selected into the
    // context, which GDI refuses; release deselects it first.
    release();
}

void FrameSurface::forget() {
    memory.valid = false;
    handed = false;
}

void FrameSurface::release() {
    forget();
    texts.clear();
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
    return true;
}

std::optional<std::vector<std::uint32_t>> compose_pixels(const Scene& scene,
                                                         const PaintResources& resources) {
    WindowDc screen(nullptr);
    FrameSurface frame;
    if (!screen || !compose_into(frame, screen.get(), scene, resources)) return std::nullopt;
    // The pixels are copied out before the local surface is destroyed and its section with them.
    return std::vector<std::uint32_t>(
        frame.bits(), frame.bits() + static_cast<std::size_t>(frame.width()) * frame.height());
}

bool compose_frame(HWND hwnd, const Rect& window, const Scene& scene,
                   const PaintResources& resources, FrameSurface& frame, SameFrame same) {
    WindowDc screen(nullptr);
    if (!screen || !compose_into(frame, screen.get(), scene, resources)) return false;
    const RedrawPlan& plan = frame.plan;
    const bool in_place = frame.handed && frame.handed_at == window && !plan.whole;
    if (in_place && nothing_to_redraw(plan) && same == SameFrame::skip) return true;
    POINT destination{window.left, window.top};
    SIZE size{frame.width(), frame.height()};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // A window that stays where it is takes only the changed pixels: the system copies the dirty
    // rectangle alone from the section, and keeps the rest of the image it has.
    RECT dirty = to_rect(plan.dirty);
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof info;
    info.hdcDst = screen.get();
    info.pptDst = &destination;
    info.psize = &size;
    info.hdcSrc = frame.dc();
    info.pptSrc = &source;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = in_place && !nothing_to_redraw(plan) ? &dirty : nullptr;
    UpdateLayeredWindowIndirect(hwnd, &info);
    frame.handed = true;
    frame.handed_at = window;
    return true;
}

// The font and text colour stay set in the context afterwards, so the caller restores them where
// that matters and must not delete the font while it is selected.
void draw_text(HDC dc, std::string_view utf8, const RECT& box, HFONT font, std::uint32_t colour,
               UINT flags) {
    const std::u16string text = to_utf16(utf8);
    if (font) SelectObject(dc, font);
    SetTextColor(dc, system_colour(colour));
    RECT r = box;
    DrawTextW(dc, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()), &r,
              flags);
}

}  // namespace brim
