// Pictures for the Wine tests.
#include "support/pictures.hpp"

#include <cstddef>
#include <cstdlib>
#include <filesystem>

namespace brim::test {

BITMAPINFO top_down_32bit(std::int32_t width, std::int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height is what makes the rows run from the top.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

DibCanvas::DibCanvas(std::int32_t w, std::int32_t h)
    : width(w), height(h), dc_(CreateCompatibleDC(nullptr)) {
    const BITMAPINFO info = top_down_32bit(w, h);
    void* pixels = nullptr;
    section_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    // bits stays null, which makes the canvas test false, and previous_ stays null, so the
    // destructor restores nothing.
    if (!section_) return;
    bits = static_cast<std::uint32_t*>(pixels);
    previous_ = SelectObject(dc_.get(), section_.get());
}

DibCanvas::~DibCanvas() {
    if (previous_) SelectObject(dc_.get(), previous_);
}

Image capture_screen(const Rect& r) {
    Image image;
    image.width = r.right - r.left;
    image.height = r.bottom - r.top;
    DibCanvas canvas(image.width, image.height);
    // On failure the image keeps its width and height but has no words, so colour_near finds
    // nothing in it.
    if (!canvas) return image;
    const WindowDc screen(nullptr);
    // CAPTUREBLT brings in layered windows too, which a plain copy may leave out.
    BitBlt(canvas.dc(), 0, 0, image.width, image.height, screen.get(), r.left, r.top,
           SRCCOPY | CAPTUREBLT);
    // GDI may batch drawing calls; without the flush the words could be read before the copy has
    // reached them.
    GdiFlush();
    image.words.assign(canvas.bits,
                       canvas.bits + static_cast<std::size_t>(image.width) * image.height);
    // The top byte of a 32-bit BI_RGB pixel carries no colour, so it is replaced with full
    // opacity: 0x00123456 becomes 0xFF123456.
    for (std::uint32_t& w : image.words)
        w = 0xFF000000u | (w & 0xFFFFFFu);
    return image;
}

bool colour_near(const Rect& r, std::uint32_t rgb, int tolerance) {
    const Image image = capture_screen(r);
    const auto channel = [](std::uint32_t w, int shift) { return int((w >> shift) & 0xFF); };
    for (std::uint32_t w : image.words) {
        // All three channels must match in the same pixel, and the limit is strict: with tolerance
        // 8, red 0x20 accepts 0x27 but not 0x28, and tolerance 0 matches nothing.
        if (std::abs(channel(w, 16) - channel(rgb, 16)) < tolerance &&
            std::abs(channel(w, 8) - channel(rgb, 8)) < tolerance &&
            std::abs(channel(w, 0) - channel(rgb, 0)) < tolerance)
            return true;
    }
    return false;
}

void save_screenshot(const std::string& folder, const std::string& name, RECT r) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    std::filesystem::create_directories(folder);
    // The names are simply joined, so folder must end with a separator: "shots" and "menu" would
    // give "shotsmenu.png" beside the folder.
    write_png(folder + name + ".png", capture_screen({r.left, r.top, r.right, r.bottom}));
}

}  // namespace brim::test
