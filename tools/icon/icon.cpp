// Draws the dock's application icon - the handle's dark disc, its coloured ring and a plus sign -
// afresh at every size of the icon group and writes the group as one .ico file.
// Integer arithmetic only and no time stamps, so every build writes the same bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

void put32_big(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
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

// --- deflate with the fixed Huffman codes and greedy LZ77 matching -------------------------------

struct BitWriter {
    Bytes& out;
    std::uint32_t pending = 0;
    int count = 0;
};

// Plain values go into the stream lowest bit first.
void put_bits(BitWriter& w, std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
        w.pending |= ((value >> i) & 1u) << w.count;
        if (++w.count == 8) {
            w.out.push_back(static_cast<std::uint8_t>(w.pending));
            w.pending = 0;
            w.count = 0;
        }
    }
}

// Huffman codes go in highest bit first.
void put_code(BitWriter& w, std::uint32_t code, int bits) {
    for (int i = bits - 1; i >= 0; --i)
        put_bits(w, (code >> i) & 1u, 1);
}

void flush_bits(BitWriter& w) {
    if (w.count > 0) put_bits(w, 0, 8 - w.count);
}

void put_symbol(BitWriter& w, int symbol) {
    if (symbol < 144) {
        put_code(w, 0x30 + symbol, 8);
    } else if (symbol < 256) {
        put_code(w, 0x190 + (symbol - 144), 9);
    } else if (symbol < 280) {
        put_code(w, symbol - 256, 7);
    } else {
        put_code(w, 0xC0 + (symbol - 280), 8);
    }
}

constexpr std::array<int, 29> length_base{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                          15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                          67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> length_extra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> distance_base{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> distance_extra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

template <std::size_t N>
int table_index(const std::array<int, N>& base, int value) {
    int i = static_cast<int>(N) - 1;
    while (base[static_cast<std::size_t>(i)] > value)
        --i;
    return i;
}

void put_match(BitWriter& w, int length, int distance) {
    const int li = table_index(length_base, length);
    put_symbol(w, 257 + li);
    put_bits(w, static_cast<std::uint32_t>(length - length_base[li]), length_extra[li]);
    const int di = table_index(distance_base, distance);
    put_code(w, static_cast<std::uint32_t>(di), 5);
    put_bits(w, static_cast<std::uint32_t>(distance - distance_base[di]), distance_extra[di]);
}

// One final block of fixed codes. Matches are searched along hash chains of three-byte prefixes;
// the chain walk is bounded, which keeps the output a pure function of the input.
Bytes deflate(const Bytes& data) {
    constexpr int window = 32768, max_match = 258, min_match = 3, max_chain = 256;
    constexpr std::uint32_t hash_size = 1u << 15;
    const int n = static_cast<int>(data.size());
    std::vector<int> head(hash_size, -1), prev(window, -1);
    auto hash_at = [&](int i) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) |
                                std::uint32_t{data[i + 2]};
        return (v * 2654435761u) >> 17;
    };
    auto insert = [&](int i) {
        if (i + min_match > n) return;
        const std::uint32_t h = hash_at(i);
        prev[i % window] = head[h];
        head[h] = i;
    };

    Bytes out;
    BitWriter w{out};
    put_bits(w, 1, 1);  // final block
    put_bits(w, 1, 2);  // fixed Huffman codes
    int i = 0;
    while (i < n) {
        int best_length = 0, best_distance = 0;
        if (i + min_match <= n) {
            const int limit = std::min(max_match, n - i);
            int candidate = head[hash_at(i)];
            for (int chain = 0; candidate >= 0 && i - candidate <= window && chain < max_chain;
                 ++chain) {
                int length = 0;
                while (length < limit && data[candidate + length] == data[i + length])
                    ++length;
                if (length > best_length) {
                    best_length = length;
                    best_distance = i - candidate;
                    if (length == limit) break;
                }
                const int next = prev[candidate % window];
                if (next >= candidate) break;  // the slot was reused by a newer position
                candidate = next;
            }
        }
        if (best_length >= min_match) {
            put_match(w, best_length, best_distance);
            for (int k = 0; k < best_length; ++k)
                insert(i + k);
            i += best_length;
        } else {
            put_symbol(w, data[i]);
            insert(i);
            ++i;
        }
    }
    put_symbol(w, 256);  // end of block
    flush_bits(w);
    return out;
}

std::uint32_t adler32(const Bytes& data) {
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void put_chunk(Bytes& out, std::string_view type, const Bytes& data) {
    put32_big(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put32_big(out, crc32(&out[start], out.size() - start));
}

// An icon image as a PNG: 8-bit RGBA, no filtering, one zlib stream.
Bytes png_entry(const Image& image) {
    const std::uint32_t n = static_cast<std::uint32_t>(image.size);
    Bytes raw;
    raw.reserve((n * 4 + 1) * n);
    for (std::uint32_t row = 0; row < n; ++row) {
        raw.push_back(0);  // filter: none
        const auto first = image.rgba.begin() + static_cast<std::ptrdiff_t>(row * n * 4);
        raw.insert(raw.end(), first, first + static_cast<std::ptrdiff_t>(n * 4));
    }
    Bytes zlib{0x78, 0x01};  // deflate, 32 KiB window, no dictionary
    const Bytes compressed = deflate(raw);
    zlib.insert(zlib.end(), compressed.begin(), compressed.end());
    put32_big(zlib, adler32(raw));

    Bytes header;
    put32_big(header, n);
    put32_big(header, n);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace

    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", zlib);
    put_chunk(out, "IEND", {});
    return out;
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
