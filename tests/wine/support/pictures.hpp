// Pictures for the Wine tests: 32-bit bitmaps to draw into and read back, the screen's pixels, and
// screenshots kept as PNG files to look at.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "png/png.hpp"
#include "core/geometry.hpp"
#include "win/win32.hpp"

namespace brim::test {

// The header of a 32-bit top-down bitmap: rows from the top, one 0x00RRGGBB word a pixel.
BITMAPINFO top_down_32bit(std::int32_t width, std::int32_t height);

// A memory device context that draws into a 32-bit top-down DIB section of its own.
struct DibCanvas {
    std::uint32_t* bits = nullptr;  // width * height words; read them after GdiFlush
    std::int32_t width = 0, height = 0;

    DibCanvas(std::int32_t w, std::int32_t h);
    // Puts the context's first bitmap back, so that the section is deleted unselected.
    ~DibCanvas();
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;
    explicit operator bool() const { return bits != nullptr; }
    HDC dc() const { return dc_.get(); }

private:
    UniqueDc dc_;
    UniqueBitmap section_;  // after dc_: deleted before it
    HGDIOBJ previous_ = nullptr;
};

// The screen's pixels in a rectangle (screen coordinates), as opaque 0xFFRRGGBB words.
Image capture_screen(const Rect& r);

// Whether a pixel of the screen inside the rectangle has about the colour 0xRRGGBB: each channel
// less than `tolerance` away.
bool colour_near(const Rect& r, std::uint32_t rgb, int tolerance);

// The screen's pixels in a rectangle, saved as folder + name + ".png" to look at (the folder made
// when it is missing); nothing for an empty rectangle.
void save_screenshot(const std::string& folder, const std::string& name, RECT r);

}  // namespace brim::test
