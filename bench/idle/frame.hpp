// A frame of the idle programs: a filled disc in premultiplied BGRA in a bitmap section of its own,
// kept for the program's life and pushed onto a layered window with UpdateLayeredWindow.
#pragma once

#include <windows.h>

class IdleFrame {
public:
    IdleFrame() = default;
    IdleFrame(const IdleFrame&) = delete;
    IdleFrame& operator=(const IdleFrame&) = delete;
    ~IdleFrame() { release(); }

    // A frame of the given size; the previous one is let go of.
    bool make(int width, int height) {
        release();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        memory_ = CreateCompatibleDC(screen);
        bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        ReleaseDC(nullptr, screen);
        if (!memory_ || !bitmap_ || !bits_) return false;
        old_ = SelectObject(memory_, bitmap_);
        width_ = width;
        height_ = height;
        auto* pixels = static_cast<DWORD*>(bits_);
        const int side = width < height ? width : height;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int dx = 2 * x + 1 - side;
                const int dy = 2 * y + 1 - side;
                pixels[y * width + x] = dx * dx + dy * dy <= side * side ? 0xFF25306Fu : 0u;
            }
        }
        return true;
    }

    // The frame pushed at (x, y); `changed` alters one pixel first, as a new reading would.
    void push(HWND hwnd, int x, int y, bool changed = false) {
        if (!bitmap_) return;
        if (changed) static_cast<DWORD*>(bits_)[width_ * (height_ / 2) + width_ / 2] ^= 0x00010101u;
        HDC screen = GetDC(nullptr);
        POINT origin{0, 0};
        POINT at{x, y};
        SIZE size{width_, height_};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UpdateLayeredWindow(hwnd, screen, &at, &size, memory_, &origin, 0, &blend, ULW_ALPHA);
        ReleaseDC(nullptr, screen);
    }

    // The same with only `dirty` handed over (the window keeps the rest of its image), one pixel
    // changed; `in_place`: without the position and size, which the window keeps.
    void push_part(HWND hwnd, int x, int y, const RECT& dirty, bool in_place = false) {
        if (!bitmap_) return;
        static_cast<DWORD*>(bits_)[width_ * (height_ / 2) + width_ / 2] ^= 0x00010101u;
        HDC screen = GetDC(nullptr);
        POINT origin{0, 0};
        POINT at{x, y};
        SIZE size{width_, height_};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UPDATELAYEREDWINDOWINFO info{};
        info.cbSize = sizeof info;
        info.hdcDst = screen;
        info.pptDst = in_place ? nullptr : &at;
        info.psize = in_place ? nullptr : &size;
        info.hdcSrc = memory_;
        info.pptSrc = &origin;
        info.pblend = &blend;
        info.dwFlags = ULW_ALPHA;
        info.prcDirty = &dirty;
        UpdateLayeredWindowIndirect(hwnd, &info);
        ReleaseDC(nullptr, screen);
    }

private:
    void release() {
        if (memory_ && old_) SelectObject(memory_, old_);
        if (bitmap_) DeleteObject(bitmap_);
        if (memory_) DeleteDC(memory_);
        memory_ = nullptr;
        bitmap_ = nullptr;
        old_ = nullptr;
        bits_ = nullptr;
    }

    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};
