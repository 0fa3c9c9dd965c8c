// A tiny PNG writer and reader for the tests' frames: 8-bit RGBA, unfiltered rows, deflate's fixed
// codes with matches against the previous pixel or row; the reader takes what the writer makes.
// Each word 0xAARRGGBB is kept byte for byte, so a golden file holds the premultiplied words.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace brim::test {

// Turns a frame of 32-bit pixel words into PNG bytes and back, so that two frames can be compared
// word for word. Encoding lays the rows out as bytes, packs them through BitWriter into one zlib
// stream and wraps that in checksummed chunks. Decoding runs the other way: it checks each chunk,
// joins the image data, unpacks it through BitReader and rebuilds the words. Both directions share
// the same length and distance tables and checksum functions, so a change to the format on one
// side has to be matched on the other. Decoding failures come back as an empty optional.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Holds width * height entries, with pixel (x, y) at y * width + x; encode_png indexes it
    // without checking the size.
    std::vector<std::uint32_t> words;  // 0xAARRGGBB, rows top to bottom
    friend bool operator==(const Image&, const Image&) = default;
};

namespace png_detail {

// Table-driven, least significant bit first. The inversions on entry and exit cancel between
// calls, so passing an earlier result as crc continues that checksum over further bytes.
inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Both sums are reduced at each byte, so they stay below 65521 and cannot overflow. Empty data
// gives 1; the single byte 1 gives a = 2, b = 2 and so 0x00020002.
inline std::uint32_t adler32(const std::vector<std::uint8_t>& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Deflate's length and distance codes: base values and extra bits.
inline constexpr std::uint16_t length_base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
// Parallel to length_base: entry i serves symbol 257 + i. Length 258 has its own last entry with
// no extra bits.
inline constexpr std::uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::uint16_t distance_base[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::uint8_t distance_extra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Collects bits in buffer and appends each full byte to out, which must outlive the writer. Fewer
// than eight bits are pending between calls, so the last ones reach out only through a final
// flush.
struct BitWriter {
    std::vector<std::uint8_t>& out;
    std::uint32_t buffer = 0;
    int count = 0;
    void bits(std::uint32_t value, int n) {  // least significant bit first
        for (int i = 0; i < n; ++i) {
            buffer |= ((value >> i) & 1u) << count;
            if (++count == 8) flush();
        }
    }
    void code(std::uint32_t value, int n) {  // Huffman codes go most significant bit first
        for (int i = n - 1; i >= 0; --i)
            bits((value >> i) & 1u, 1);
    }
    // Pads a partial byte with zero bits in its high end; does nothing on a byte boundary.
    void flush() {
        if (count == 0) return;
        out.push_back(static_cast<std::uint8_t>(buffer));
        buffer = 0;
        count = 0;
    }
    // The four ranges have code lengths of 8, 9, 7 and 8 bits, and no code is the beginning of
    // another, which is what lets BitReader::symbol tell them apart. Symbol 256, for example, is
    // seven zero bits.
    void symbol(std::uint32_t s) {  // the fixed literal/length code
        if (s < 144) {
            code(0x30 + s, 8);
        } else if (s < 256) {
            code(0x190 + (s - 144), 9);
        } else if (s < 280) {
            code(s - 256, 7);
        } else {
            code(0xC0 + (s - 280), 8);
        }
    }
    // Takes lengths 3 to 258 and distances 1 to 32768; a smaller value would walk the searches
    // below index 0. Each search finds the largest base not above the value and sends the
    // remainder as extra bits. Length 20 picks base 19 at index 12, so symbol 269 and remainder 1
    // in two bits; distance 41 picks base 33 at index 10 and remainder 8 in four bits.
    void match(std::size_t length, std::size_t distance) {
        int i = 28;
        while (length_base[i] > length)
            --i;
        symbol(257 + static_cast<std::uint32_t>(i));
        bits(static_cast<std::uint32_t>(length - length_base[i]), length_extra[i]);
        int d = 29;
        while (distance_base[d] > distance)
            --d;
        code(static_cast<std::uint32_t>(d), 5);
        bits(static_cast<std::uint32_t>(distance - distance_base[d]), distance_extra[d]);
    }
};

// One final fixed-code block; matches only at the distances given (the previous pixel and the
// previous row), longest first.
inline void deflate_fixed(const std::vector<std::uint8_t>& raw, std::size_t row_bytes,
                          std::vector<std::uint8_t>& out) {
    BitWriter w{out};
    w.bits(1, 1);  // final block
    w.bits(1, 2);  // fixed codes
    // Four bytes back is the same channel of the previous pixel; row_bytes back is the same column
    // of the row above, filter byte included.
    const std::size_t distances[] = {4, row_bytes};
    for (std::size_t pos = 0; pos < raw.size();) {
        std::size_t best = 0, best_distance = 0;
        for (std::size_t d : distances) {
            // Deflate reaches back at most 32768 bytes, so rows wider than 8191 pixels are matched
            // against the previous pixel only.
            if (d == 0 || d > pos || d > 32768) continue;
            std::size_t n = 0;
            // The match may run past pos into the bytes it is itself producing: a run of one
            // colour becomes long matches at distance 4. 258 is the longest length a symbol can
            // carry.
            while (n < 258 && pos + n < raw.size() && raw[pos + n] == raw[pos + n - d])
                ++n;
            // On a tie the first distance, the previous pixel, is kept.
            if (n > best) {
                best = n;
                best_distance = d;
            }
        }
        // Deflate has no code for matches shorter than 3, so those bytes go out as literals.
        if (best >= 3) {
            w.match(best, best_distance);
            pos += best;
        } else {
            w.symbol(raw[pos++]);
        }
    }
    // The end-of-block symbol is what stops the reader's loop; the flush then leaves out on a byte
    // boundary for the checksum that follows.
    w.symbol(256);
    w.flush();
}

// Mirrors BitWriter. Running past the end sets failed, which stays set, and yields 0, so callers
// must test failed before relying on a value.
struct BitReader {
    const std::vector<std::uint8_t>& in;
    std::size_t pos;
    int bit = 0;
    bool failed = false;
    std::uint32_t bits(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (pos >= in.size()) {
                failed = true;
                return 0;
            }
            v |= static_cast<std::uint32_t>((in[pos] >> bit) & 1) << i;
            if (++bit == 8) {
                bit = 0;
                ++pos;
            }
        }
        return v;
    }
    // Reads seven bits and lengthens the code only while it fits no shorter range. Up to 0x17 it
    // is 256 to 279; at eight bits, 0x30 to 0xBF are literals and 0xC0 to 0xC7 are 280 to 287;
    // what remains starts at 0x190 with nine bits and gives 144 to 255.
    std::uint32_t symbol() {
        std::uint32_t c = 0;
        for (int i = 0; i < 7; ++i)
            c = (c << 1) | bits(1);
        if (c <= 0x17) return 256 + c;
        c = (c << 1) | bits(1);
        if (c >= 0x30 && c <= 0xBF) return c - 0x30;
        if (c >= 0xC0 && c <= 0xC7) return 280 + (c - 0xC0);
        c = (c << 1) | bits(1);
        return 144 + (c - 0x190);
    }
    void align() {
        if (bit != 0) {
            bit = 0;
            ++pos;
        }
    }
};

// Stored and fixed-code blocks; nothing for anything else or for broken data.
inline std::optional<std::vector<std::uint8_t>> inflate(const std::vector<std::uint8_t>& z,
                                                        std::size_t start, std::size_t& end) {
    std::vector<std::uint8_t> out;
    BitReader r{z, start};
    for (bool last = false; !last;) {
        last = r.bits(1) != 0;
        const std::uint32_t type = r.bits(2);
        if (type == 0) {
            // A stored block's length starts on the next byte boundary, whatever bits remain after
            // the block header.
            r.align();
            if (r.pos + 4 > z.size()) return std::nullopt;
            const std::size_t n = z[r.pos] | (std::size_t{z[r.pos + 1]} << 8);
            const std::size_t check = z[r.pos + 2] | (std::size_t{z[r.pos + 3]} << 8);
            // The second field must be the complement of the first: a length of 5 is stored as 05
            // 00 FA FF. The bounds test comes before the copy.
            if ((n ^ 0xFFFF) != check || r.pos + 4 + n > z.size()) return std::nullopt;
            out.insert(out.end(), z.begin() + static_cast<std::ptrdiff_t>(r.pos + 4),
                       z.begin() + static_cast<std::ptrdiff_t>(r.pos + 4 + n));
            r.pos += 4 + n;
        } else if (type == 1) {
            for (;;) {
                const std::uint32_t s = r.symbol();
                // Test failed first, since exhausted input supplies zero bits that can look like
                // the end-of-block symbol. Symbols 286 and 287 can be decoded but have no table
                // entry.
                if (r.failed || s > 285) return std::nullopt;
                if (s < 256) {
                    out.push_back(static_cast<std::uint8_t>(s));
                    continue;
                }
                if (s == 256) break;
                const std::size_t length = length_base[s - 257] + r.bits(length_extra[s - 257]);
                std::uint32_t d = 0;
                // Distance codes are sent most significant bit first, unlike the extra bits, so
                // they are assembled one bit at a time.
                for (int i = 0; i < 5; ++i)
                    d = (d << 1) | r.bits(1);
                if (d > 29) return std::nullopt;
                const std::size_t distance = distance_base[d] + r.bits(distance_extra[d]);
                // A distance beyond the output so far would read before its start.
                if (r.failed || distance > out.size()) return std::nullopt;
                // Copying byte by byte lets a match overlap its own output: distance 4 with length
                // 12 repeats the last pixel three times.
                for (std::size_t i = 0; i < length; ++i)
                    out.push_back(out[out.size() - distance]);
            }
        } else {
            return std::nullopt;
        }
        if (r.failed) return std::nullopt;
    }
    r.align();
    // Set only on success, to the first whole byte after the last block, where decode_png looks
    // for the checksum.
    end = r.pos;
    return out;
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline std::uint32_t get32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The length counts the body alone, while the checksum covers type and body, so start is taken
// after the length is written.
inline void chunk(std::vector<std::uint8_t>& out, const char type[4],
                  const std::vector<std::uint8_t>& body) {
    put32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

inline constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace png_detail

inline std::vector<std::uint8_t> encode_png(const Image& image) {
    using namespace png_detail;
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(image.height) *
                (1 + 4 * static_cast<std::size_t>(image.width)));
    for (std::int32_t y = 0; y < image.height; ++y) {
        raw.push_back(0);  // no filter
        for (std::int32_t x = 0; x < image.width; ++x) {
            const std::uint32_t w = image.words[static_cast<std::size_t>(y) * image.width + x];
            // PNG wants R, G, B, A, so the word 0x80FF4020 is written as FF 40 20 80.
            raw.push_back(static_cast<std::uint8_t>(w >> 16));
            raw.push_back(static_cast<std::uint8_t>(w >> 8));
            raw.push_back(static_cast<std::uint8_t>(w));
            raw.push_back(static_cast<std::uint8_t>(w >> 24));
        }
    }
    // The two-byte zlib header; read as one big-endian number it must be a multiple of 31, and
    // 0x7801 is 31 * 991.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    deflate_fixed(raw, 1 + 4 * static_cast<std::size_t>(image.width), z);
    // The checksum covers the uncompressed rows, not the deflate output.
    put32(z, adler32(raw));

    std::vector<std::uint8_t> out(std::begin(signature), std::end(signature));
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(image.width));
    put32(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

// Nothing for anything this writer would not have made.
inline std::optional<Image> decode_png(const std::vector<std::uint8_t>& file) {
    using namespace png_detail;
    if (file.size() < 8 || !std::equal(std::begin(signature), std::end(signature), file.begin())) {
        return std::nullopt;
    }
    Image image;
    std::vector<std::uint8_t> z;
    bool have_header = false;
    bool ended = false;
    for (std::size_t pos = 8; pos + 12 <= file.size() && !ended;) {
        const std::uint32_t size = get32(&file[pos]);
        // The loop condition guarantees 12 bytes for length, type and checksum, so this
        // subtraction cannot wrap, and body and its checksum lie inside the file.
        if (size > file.size() - pos - 12) return std::nullopt;
        const std::string type(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        const std::uint8_t* body = &file[pos + 8];
        if (crc32(&file[pos + 4], size + 4) != get32(body + size)) return std::nullopt;
        if (type == "IHDR") {
            // The size test comes first so that the indexed bytes exist: 8 is the bit depth, 9 the
            // colour type and 12 the interlace method.
            if (size != 13 || body[8] != 8 || body[9] != 6 || body[12] != 0) return std::nullopt;
            image.width = static_cast<std::int32_t>(get32(body));
            image.height = static_cast<std::int32_t>(get32(body + 4));
            if (image.width < 0 || image.height < 0) return std::nullopt;
            have_header = true;
        } else if (type == "IDAT") {
            // Image data may be split over several chunks; the pieces form one stream and are
            // unpacked only once joined. Chunks of other types are skipped after their checksum
            // passes.
            z.insert(z.end(), body, body + size);
        } else if (type == "IEND") {
            ended = true;
        }
        pos += 12 + size;
    }
    // Six bytes are the two of the zlib header plus the four of the checksum.
    if (!have_header || !ended || z.size() < 6 || z[0] != 0x78) return std::nullopt;
    std::size_t pos = 0;
    const auto inflated = inflate(z, 2, pos);
    if (!inflated) return std::nullopt;
    const std::vector<std::uint8_t>& raw = *inflated;
    if (pos + 4 > z.size() || get32(&z[pos]) != adler32(raw)) return std::nullopt;
    const std::size_t row = 1 + 4 * static_cast<std::size_t>(image.width);
    // The exact size match keeps the row and pixel reads below within raw.
    if (raw.size() != row * static_cast<std::size_t>(image.height)) return std::nullopt;
    image.words.reserve(static_cast<std::size_t>(image.width) * image.height);
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* r = &raw[y * row];
        if (r[0] != 0) return std::nullopt;
        for (std::int32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = r + 1 + 4 * x;
            image.words.push_back((std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) |
                                  (std::uint32_t{p[1]} << 8) | std::uint32_t{p[2]});
        }
    }
    return image;
}

inline std::optional<Image> read_png(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    return decode_png(bytes);
}

// Replaces an existing file; a path that cannot be opened gives false, because the write then
// fails.
inline bool write_png(const std::string& path, const Image& image) {
    const std::vector<std::uint8_t> bytes = encode_png(image);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace brim::test
