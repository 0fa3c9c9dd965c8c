// The one PNG writer and reader of the repository, for the icon tool (tools/icon) and the tests'
// frames (tests/golden): 8-bit RGBA, unfiltered rows, one final block of deflate's fixed codes.
// The writer is a pure function of the pixels, so a file drawn twice is the same bytes; the reader
// takes stored and fixed-code blocks, which covers everything the writer makes.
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

namespace brim::png {

using Bytes = std::vector<std::uint8_t>;

// Straight (not premultiplied) RGBA bytes, rows top to bottom.
struct Pixels {
    // The largest value decode accepts is 0x7FFFFFFF for each side, which lets decode_png cast
    // both to signed 32-bit numbers.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Holds 4 * width * height bytes: encode cuts its rows out by offset and relies on it, and
    // decode returns nothing unless the data has that size.
    Bytes rgba;
    friend bool operator==(const Pixels&, const Pixels&) = default;
};

namespace detail {

// Table-driven CRC-32, one byte per step with the lowest bit first. Each table entry is the effect
// of eight single-bit steps on that byte value. The register starts as all ones and is inverted at
// the end, so empty input gives 0.
inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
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
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Both sums are reduced after every byte, so each stays below 65536 and they pack into one word, b
// in the upper half. Empty input gives 1; the single byte 97 makes a = 98 and b = 98, so
// 0x00620062.
inline std::uint32_t adler32(const Bytes& data) {
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Deflate's length and distance codes: base values and extra bits.
inline constexpr std::array<int, 29> length_base{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                 15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Entry i belongs to symbol 257 + i. Length 258 has an entry of its own with no extra bits,
// although 227 plus five extra bits would reach it too.
inline constexpr std::array<int, 29> length_extra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The last code covers 24577 up to 24577 + 8191 = 32768, exactly the window that deflate searches.
inline constexpr std::array<int, 30> distance_base{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<int, 30> distance_extra{0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Gathers bits in pending and hands each full byte to out, so between calls count is 0 to 7. It
// only refers to out, which must outlive it, and the last partial byte is missing from out until
// flush is called.
struct BitWriter {
    Bytes& out;
    std::uint32_t pending = 0;
    int count = 0;

    // Plain values go into the stream lowest bit first.
    void bits(std::uint32_t value, int n) {
        for (int i = 0; i < n; ++i) {
            pending |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                out.push_back(static_cast<std::uint8_t>(pending));
                pending = 0;
                count = 0;
            }
        }
    }
    // Huffman codes go in highest bit first.
    void code(std::uint32_t value, int n) {
        // Sending the code one bit at a time from the top reverses it against the order bits would
        // use: code 0b110 enters the stream as 1, 1, 0.
        for (int i = n - 1; i >= 0; --i)
            bits((value >> i) & 1u, 1);
    }
    void flush() {
        // Fills the open byte with zero bits; on a byte boundary it adds nothing, so a second call
        // is harmless.
        if (count > 0) bits(0, 8 - count);
    }
    // The fixed literal/length code.
    void symbol(int s) {
        // Four ranges, each counting up from its own first code. Literal 65 becomes 0x71 in 8
        // bits, literal 200 becomes 0x190 + 56 = 0x1C8 in 9, and the end mark 256 becomes 0 in 7.
        // BitReader::symbol undoes this and must change together with it.
        if (s < 144) {
            code(static_cast<std::uint32_t>(0x30 + s), 8);
        } else if (s < 256) {
            code(static_cast<std::uint32_t>(0x190 + (s - 144)), 9);
        } else if (s < 280) {
            code(static_cast<std::uint32_t>(s - 256), 7);
        } else {
            code(static_cast<std::uint32_t>(0xC0 + (s - 280)), 8);
        }
    }
    // Needs length 3 to 258 and distance 1 to 32768; anything smaller would run the searches below
    // past the start of the tables.
    void match(int length, int distance) {
        // Searched from the top for the largest base that fits, which also gives 258 its own
        // symbol. Length 14 stops at base 13, index 9: symbol 266, then the remainder 1 in one
        // extra bit.
        int li = static_cast<int>(length_base.size()) - 1;
        while (length_base[static_cast<std::size_t>(li)] > length)
            --li;
        const auto l = static_cast<std::size_t>(li);
        symbol(257 + li);
        bits(static_cast<std::uint32_t>(length - length_base[l]), length_extra[l]);
        // Same search for the distance: 100 stops at base 97, index 13, and the remainder 3 goes
        // out in five extra bits. The index itself is a five-bit code, highest bit first, while
        // the remainder is a plain value.
        int di = static_cast<int>(distance_base.size()) - 1;
        while (distance_base[static_cast<std::size_t>(di)] > distance)
            --di;
        const auto d = static_cast<std::size_t>(di);
        code(static_cast<std::uint32_t>(di), 5);
        bits(static_cast<std::uint32_t>(distance - distance_base[d]), distance_extra[d]);
    }
};

// One final block of fixed codes. Matches are searched along hash chains of three-byte prefixes;
// the chain walk is bounded, which keeps the output a pure function of the input.
inline Bytes deflate(const Bytes& data) {
    // Lengths 3 to 258 and distances to 32768 are all the format can express. The chain limit is a
    // choice: it caps the time on repetitive data, at the price of sometimes missing a longer
    // match further back.
    constexpr int window = 32768, max_match = 258, min_match = 3, max_chain = 256;
    constexpr std::uint32_t hash_size = 1u << 15;
    const int n = static_cast<int>(data.size());
    // head holds the newest position for each hash and prev, indexed by position modulo the
    // window, the one before it; -1 ends a chain. Positions are int, so the input's size must fit
    // in one.
    std::vector<int> head(hash_size, -1), prev(window, -1);
    auto hash_at = [&](int i) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) |
                                std::uint32_t{data[i + 2]};
        // The shift by 17 keeps the top 15 bits of the 32-bit product, which is just the range of
        // head; changing hash_size means changing the shift.
        return (v * 2654435761u) >> 17;
    };
    auto insert = [&](int i) {
        // The last two positions have no three-byte prefix, and hashing them would read past the
        // end.
        if (i + min_match > n) return;
        const std::uint32_t h = hash_at(i);
        prev[i % window] = head[h];
        head[h] = i;
    };

    Bytes out;
    BitWriter w{out};
    w.bits(1, 1);  // final block
    w.bits(1, 2);  // fixed Huffman codes
    int i = 0;
    while (i < n) {
        int best_length = 0, best_distance = 0;
        if (i + min_match <= n) {
            // Stops the comparison below at the end of the data as well as at the longest length.
            const int limit = std::min(max_match, n - i);
            int candidate = head[hash_at(i)];
            for (int chain = 0; candidate >= 0 && i - candidate <= window && chain < max_chain;
                 ++chain) {
                int length = 0;
                // Compared from the first byte, because different prefixes can share a hash. The
                // earlier copy may run on past i: in a row of equal bytes, distance 1 matches up
                // to the limit, and inflate copies such overlaps correctly.
                while (length < limit && data[candidate + length] == data[i + length])
                    ++length;
                // Only a strictly longer match replaces the best, so among equals the nearest
                // stays, which needs no more distance bits.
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
            w.match(best_length, best_distance);
            // Positions inside the match are entered too, so that later matches can start there.
            // Rising order keeps each chain newest first.
            for (int k = 0; k < best_length; ++k)
                insert(i + k);
            i += best_length;
        } else {
            w.symbol(data[i]);
            // Entered only after the search; earlier, the position would find itself at distance
            // 0.
            insert(i);
            ++i;
        }
    }
    w.symbol(256);  // end of block
    w.flush();
    return out;
}

// Counterpart of BitWriter: pos is the byte and bit the next bit within it, lowest first. Running
// out of input sets failed, which is never reset, and yields zeros, so callers can read several
// values and test failed once before using them.
struct BitReader {
    const Bytes& in;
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
    std::uint32_t symbol() {
        // Reads as few bits as can decide. Seven-bit codes end at 0x17, so anything above needs an
        // eighth bit and is then at least 0x30; what lies beyond 0xC7 needs a ninth and is then at
        // least 0x190. The result is therefore always 0 to 287.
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
        // Skips the rest of a byte already begun, as before a stored block's lengths and before
        // the checksum after the last block.
        if (bit != 0) {
            bit = 0;
            ++pos;
        }
    }
};

// Stored and fixed-code blocks; nothing for anything else or for broken data.
inline std::optional<Bytes> inflate(const Bytes& z, std::size_t start, std::size_t& end) {
    // start is the offset of the first block's header. end receives the offset just after the last
    // block and is left alone on failure.
    Bytes out;
    BitReader r{z, start};
    for (bool last = false; !last;) {
        last = r.bits(1) != 0;
        const std::uint32_t type = r.bits(2);
        if (type == 0) {
            r.align();
            if (r.pos + 4 > z.size()) return std::nullopt;
            // A stored block carries its length twice, low byte first, the second time with all
            // bits inverted. Both the match and the remaining input are checked before anything is
            // copied.
            const std::size_t n = z[r.pos] | (std::size_t{z[r.pos + 1]} << 8);
            const std::size_t check = z[r.pos + 2] | (std::size_t{z[r.pos + 3]} << 8);
            if ((n ^ 0xFFFF) != check || r.pos + 4 + n > z.size()) return std::nullopt;
            out.insert(out.end(), z.begin() + static_cast<std::ptrdiff_t>(r.pos + 4),
                       z.begin() + static_cast<std::ptrdiff_t>(r.pos + 4 + n));
            r.pos += 4 + n;
        } else if (type == 1) {
            for (;;) {
                const std::uint32_t s = r.symbol();
                // Symbols 286 and 287 have codes but no meaning; refusing them also keeps s - 257
                // within the 29 table entries.
                if (r.failed || s > 285) return std::nullopt;
                if (s < 256) {
                    out.push_back(static_cast<std::uint8_t>(s));
                    continue;
                }
                if (s == 256) break;
                const std::size_t length =
                    static_cast<std::size_t>(length_base[s - 257]) + r.bits(length_extra[s - 257]);
                // Distance codes arrive highest bit first, so they are put together bit by bit;
                // bits(5) would return them reversed.
                std::uint32_t d = 0;
                for (int i = 0; i < 5; ++i)
                    d = (d << 1) | r.bits(1);
                // Five bits can hold 30 and 31, for which the tables have no entry.
                if (d > 29) return std::nullopt;
                const std::size_t distance =
                    static_cast<std::size_t>(distance_base[d]) + r.bits(distance_extra[d]);
                // Catches input that ended within the length or distance, and a distance reaching
                // back before the first output byte. A distance is at least 1, so a match with no
                // output yet is refused as well.
                if (r.failed || distance > out.size()) return std::nullopt;
                // Byte by byte, because source and target may overlap: distance 1 with length 5
                // repeats the last byte five times, each copy reading the one just written.
                for (std::size_t i = 0; i < length; ++i)
                    out.push_back(out[out.size() - distance]);
            }
        } else {
            return std::nullopt;
        }
        if (r.failed) return std::nullopt;
    }
    r.align();
    end = r.pos;
    return out;
}

inline void put32(Bytes& out, std::uint32_t v) {  // big-endian, as PNG stores numbers
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline std::uint32_t get32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

inline void chunk(Bytes& out, const char type[4], const Bytes& body) {
    // The length counts the body alone, while the CRC covers type and body, hence start is taken
    // after the length is written. An empty body still makes a chunk of 12 bytes.
    put32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

inline constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace detail

inline Bytes encode(const Pixels& pixels) {
    using namespace detail;
    // Widened before multiplying, so the product is not cut to 32 bits where size_t is larger.
    // Each row gains one filter byte: a 2 x 2 image has rows of 8 bytes and 18 bytes in raw.
    const std::size_t row = 4 * std::size_t{pixels.width};
    Bytes raw;
    raw.reserve((row + 1) * pixels.height);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        raw.push_back(0);  // filter: none
        const auto first = pixels.rgba.begin() + static_cast<std::ptrdiff_t>(y * row);
        raw.insert(raw.end(), first, first + static_cast<std::ptrdiff_t>(row));
    }
    Bytes z{0x78, 0x01};  // deflate, 32 KiB window, no dictionary
    const Bytes compressed = deflate(raw);
    z.insert(z.end(), compressed.begin(), compressed.end());
    // The checksum is taken over the rows before compression, filter bytes included, and stored
    // highest byte first.
    put32(z, adler32(raw));

    Bytes header;
    put32(header, pixels.width);
    put32(header, pixels.height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter, no interlace

    Bytes out(std::begin(signature), std::end(signature));
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

// Nothing for a file this writer would not have made, or a broken one.
inline std::optional<Pixels> decode(const Bytes& file) {
    using namespace detail;
    if (file.size() < 8 || !std::equal(std::begin(signature), std::end(signature), file.begin())) {
        return std::nullopt;
    }
    Pixels pixels;
    Bytes z;
    bool have_header = false;
    bool ended = false;
    // Twelve bytes are the smallest chunk: length, type and CRC around an empty body. The loop
    // stops at IEND, so bytes after it are ignored.
    for (std::size_t pos = 8; pos + 12 <= file.size() && !ended;) {
        const std::uint32_t size = get32(&file[pos]);
        // Written as a subtraction, which the loop condition keeps from going below zero; adding a
        // huge size to pos could wrap. It also guarantees that the body and its CRC lie inside the
        // file.
        if (size > file.size() - pos - 12) return std::nullopt;
        const std::string type(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        const std::uint8_t* body = &file[pos + 8];
        if (crc32(&file[pos + 4], size + 4) != get32(body + size)) return std::nullopt;
        if (type == "IHDR") {
            if (size != 13 || body[8] != 8 || body[9] != 6 || body[12] != 0) return std::nullopt;
            pixels.width = get32(body);
            pixels.height = get32(body + 4);
            if (pixels.width > 0x7FFFFFFF || pixels.height > 0x7FFFFFFF) return std::nullopt;
            have_header = true;
        } else if (type == "IDAT") {
            // Image data may be split over several chunks; their bodies join in file order to form
            // one zlib stream.
            z.insert(z.end(), body, body + size);
        } else if (type == "IEND") {
            ended = true;
        }
        // Chunks of other types get this far too: their CRC must be right, but their content is
        // skipped.
        pos += 12 + size;
    }
    // Six bytes are the two of the zlib header and the four of the checksum.
    if (!have_header || !ended || z.size() < 6 || z[0] != 0x78) return std::nullopt;
    std::size_t pos = 0;
    const auto inflated = inflate(z, 2, pos);
    if (!inflated) return std::nullopt;
    const Bytes& raw = *inflated;
    // pos is now where the last block ended, so the checksum is read there and compared with one
    // computed from the unpacked rows.
    if (pos + 4 > z.size() || get32(&z[pos]) != adler32(raw)) return std::nullopt;
    const std::size_t row = 1 + 4 * std::size_t{pixels.width};
    // Tested before the reserve below, so that a header claiming a huge image with little data is
    // refused without asking for that memory.
    if (raw.size() != row * pixels.height) return std::nullopt;
    pixels.rgba.reserve(4 * std::size_t{pixels.width} * pixels.height);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        const std::uint8_t* r = &raw[y * row];
        if (r[0] != 0) return std::nullopt;
        pixels.rgba.insert(pixels.rgba.end(), r + 1, r + row);
    }
    return pixels;
}

}  // namespace brim::png

namespace brim::test {

// A test frame: each word 0xAARRGGBB is kept byte for byte, so a golden file holds the
// premultiplied words.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Expected to hold width * height words; encode_png passes the sizes and the words on as they
    // are.
    std::vector<std::uint32_t> words;  // 0xAARRGGBB, rows top to bottom
    friend bool operator==(const Image&, const Image&) = default;
};

inline std::vector<std::uint8_t> encode_png(const Image& image) {
    png::Pixels pixels{
        static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height), {}};
    pixels.rgba.reserve(4 * image.words.size());
    for (const std::uint32_t w : image.words) {
        // Alpha moves from the top of the word to the last byte: 0x80402010 is stored as 40 20 10
        // 80. decode_png puts it back, and neither divides by alpha, so the words survive the
        // round trip exactly.
        pixels.rgba.insert(pixels.rgba.end(),
                           {static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
                            static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 24)});
    }
    return png::encode(pixels);
}

inline std::optional<Image> decode_png(const std::vector<std::uint8_t>& file) {
    const auto pixels = png::decode(file);
    if (!pixels) return std::nullopt;
    Image image{
        static_cast<std::int32_t>(pixels->width), static_cast<std::int32_t>(pixels->height), {}};
    image.words.reserve(pixels->rgba.size() / 4);
    for (std::size_t i = 0; i + 4 <= pixels->rgba.size(); i += 4) {
        const std::uint8_t* p = &pixels->rgba[i];
        image.words.push_back((std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) |
                              (std::uint32_t{p[1]} << 8) | std::uint32_t{p[2]});
    }
    return image;
}

inline std::optional<Image> read_png(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened and one that decode refuses look the same to the caller:
    // nothing.
    if (!in) return std::nullopt;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    return decode_png(bytes);
}

inline bool write_png(const std::string& path, const Image& image) {
    const std::vector<std::uint8_t> bytes = encode_png(image);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its failed state and the write does nothing, so that case
    // too is reported as false here.
    return static_cast<bool>(out);
}

}  // namespace brim::test
