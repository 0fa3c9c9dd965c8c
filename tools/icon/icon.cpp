// Draws the dock's application icon - the handle's dark disc, its coloured ring and a plus sign -
// afresh at every size of the icon group and writes the group as one .ico file.
// Integer arithmetic only and no time stamps, so every build writes the same bytes. The largest
// image is stored as PNG, written by tools/png.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "png/png.hpp"

namespace brim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The sizes of the group, smallest first; from png_size up an image is stored as PNG, below as a
// 32-bit DIB with its AND mask (what every reader of icons understands).
constexpr std::array<int, 15> icon_sizes{16, 20, 24, 30, 32, 36,  40, 45,
                                         48, 60, 64, 72, 96, 128, 256};
constexpr int png_size = 256;

struct Rgb {
    std::uint32_t r, g, b;
};

// The handle's own colours: its disc, the ring in the normal level's green, the sign.
constexpr Rgb disc_colour{0x23, 0x23, 0x26};
constexpr Rgb ring_colour{0x22, 0xC5, 0x5E};
constexpr Rgb sign_colour{0xE4, 0xE4, 0xE7};

// Straight (not premultiplied) RGBA, rows top to bottom.
struct Image {
    int size = 0;
    Bytes rgba;
};

// Each pixel is split into sub x sub samples; a pixel's coverage is the share of its samples
// inside a shape, which gives 256 steps of anti-aliasing.
constexpr std::int64_t sub = 16;

// Nearest whole number to num / den (both positive) that has the parity of `parity`, at least 1.
std::int64_t snap(std::int64_t num, std::int64_t den, std::int64_t parity) {
    std::int64_t k = (num - parity * den + den) / (2 * den) * 2 + parity;
    if (k < 1) k += 2;
    return k;
}

std::uint32_t divide_rounded(std::uint32_t num, std::uint32_t den) {
    return (2 * num + den) / (2 * den);
}

// The artwork at one size. Lengths are in half-sample units (a pixel is 2 * sub of them), so the
// centre of every sample sits at an odd coordinate and every edge below at an even one.
Image draw(int size) {
    const std::int64_t n = size;
    const std::int64_t centre = n * sub;  // in half-sample units, from the top left corner
    // Disc: like the handle, half the width less half a pixel.
    const std::int64_t disc_r = sub * (n - 1);
    // Ring: a sixteenth of the width, but never thinner than 2 pixels so that it reads at 16 px.
    const std::int64_t ring_w = std::max<std::int64_t>(sub * n / 8, 4 * sub);
    const std::int64_t inner_r = disc_r - ring_w;
    // Plus sign: a third of the width long and 2.5/48 of it thick, both snapped to whole pixels
    // of the size's parity so that the bars' edges fall on pixel edges and stay crisp.
    const std::int64_t half_long = sub * snap(n, 3, n % 2);
    const std::int64_t half_thick = sub * snap(5 * n, 96, n % 2);

    Image image{size, Bytes(static_cast<std::size_t>(size * size * 4))};
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            std::uint32_t counts[3] = {0, 0, 0};  // samples in disc, ring, sign
            for (std::int64_t sy = 0; sy < sub; ++sy) {
                const std::int64_t dy = 2 * (py * sub + sy) + 1 - centre;
                const std::int64_t ay = dy < 0 ? -dy : dy;
                for (std::int64_t sx = 0; sx < sub; ++sx) {
                    const std::int64_t dx = 2 * (px * sub + sx) + 1 - centre;
                    const std::int64_t ax = dx < 0 ? -dx : dx;
                    const bool in_sign =
                        (ax < half_long && ay < half_thick) || (ay < half_long && ax < half_thick);
                    const std::int64_t d2 = dx * dx + dy * dy;
                    if (in_sign) {
                        ++counts[2];
                    } else if (d2 <= disc_r * disc_r) {
                        ++counts[d2 > inner_r * inner_r ? 1 : 0];
                    }
                }
            }
            const std::uint32_t covered = counts[0] + counts[1] + counts[2];
            std::uint8_t* out = &image.rgba[static_cast<std::size_t>((py * size + px) * 4)];
            if (covered == 0) continue;  // transparent black
            const Rgb colours[3] = {disc_colour, ring_colour, sign_colour};
            std::uint32_t r = 0, g = 0, b = 0;
            for (int k = 0; k < 3; ++k) {
                r += counts[k] * colours[k].r;
                g += counts[k] * colours[k].g;
                b += counts[k] * colours[k].b;
            }
            out[0] = static_cast<std::uint8_t>(divide_rounded(r, covered));
            out[1] = static_cast<std::uint8_t>(divide_rounded(g, covered));
            out[2] = static_cast<std::uint8_t>(divide_rounded(b, covered));
            out[3] = static_cast<std::uint8_t>(
                divide_rounded(255 * covered, static_cast<std::uint32_t>(sub * sub)));
        }
    }
    return image;
}

void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// An icon image as a DIB: the header claims twice the height (colour rows, then the AND mask),
// rows run bottom to top, pixels are BGRA, and the mask marks the fully transparent pixels.
Bytes dib_entry(const Image& image) {
    const std::uint32_t n = static_cast<std::uint32_t>(image.size);
    const std::uint32_t mask_stride = (n + 31) / 32 * 4;
    Bytes out;
    put32(out, 40);
    put32(out, n);
    put32(out, 2 * n);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, 0);   // uncompressed
    put32(out, n * n * 4 + mask_stride * n);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (std::uint32_t row = n; row-- > 0;) {
        for (std::uint32_t x = 0; x < n; ++x) {
            const std::uint8_t* p = &image.rgba[(row * n + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    for (std::uint32_t row = n; row-- > 0;) {
        Bytes mask(mask_stride, 0);
        for (std::uint32_t x = 0; x < n; ++x) {
            if (image.rgba[(row * n + x) * 4 + 3] == 0) {
                mask[x / 8] = static_cast<std::uint8_t>(mask[x / 8] | (0x80 >> (x % 8)));
            }
        }
        out.insert(out.end(), mask.begin(), mask.end());
    }
    return out;
}

// An icon image as a PNG: 8-bit RGBA, no filtering, one zlib stream.
Bytes png_entry(const Image& image) {
    const auto n = static_cast<std::uint32_t>(image.size);
    return png::encode({n, n, image.rgba});
}

// The .ico file: the directory of all images, then the images in the same order.
Bytes icon_file() {
    std::vector<Bytes> entries;
    for (const int size : icon_sizes) {
        const Image image = draw(size);
        entries.push_back(size >= png_size ? png_entry(image) : dib_entry(image));
    }
    Bytes out;
    put16(out, 0);  // reserved
    put16(out, 1);  // icon, not cursor
    put16(out, static_cast<std::uint32_t>(entries.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint32_t size = static_cast<std::uint32_t>(icon_sizes[i]);
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));  // 0 stands for 256
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 1);   // planes
        put16(out, 32);  // bits per pixel
        put32(out, static_cast<std::uint32_t>(entries[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(entries[i].size());
    }
    for (const Bytes& entry : entries)
        out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

// Writes beside the target first and then replaces it, so a failed run never leaves half an icon.
bool write_replacing(const std::filesystem::path& target, const Bytes& bytes) {
    std::filesystem::path temporary = target;
    temporary += ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace
}  // namespace brim

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs("usage: brim_icon OUTPUT.ico\n", stderr);
        return 2;
    }
    if (!brim::write_replacing(argv[1], brim::icon_file())) {
        std::fputs("brim_icon: cannot write ", stderr);
        std::fputs(argv[1], stderr);
        std::fputs("\n", stderr);
        return 1;
    }
    return 0;
}
