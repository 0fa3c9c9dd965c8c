// UTF-8 / UTF-16 conversion with U+FFFD replacement, and Unicode white-space trimming.
// Decoding follows the well-formed byte ranges of UTF-8, so overlong forms, encoded surrogates
// and values past U+10FFFF are rejected at the first byte that cannot continue them.
#include "core/text.hpp"

#include <cstdint>

namespace brim {
namespace {

// Allowed range of the second byte for each lead byte; later bytes are always 0x80..0xBF.
struct LeadRule {
    int continuation_bytes;  // -1: the byte cannot start a character
    unsigned char second_low;
    unsigned char second_high;
};

LeadRule lead_rule(unsigned char b) {
    if (b < 0x80) return {0, 0, 0};
    if (b < 0xC2) return {-1, 0, 0};  // stray continuation byte or overlong two-byte lead
    if (b < 0xE0) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};  // below 0xA0 would be overlong
    if (b == 0xED) return {2, 0x80, 0x9F};  // above 0x9F would encode a surrogate
    if (b < 0xF0) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};  // below 0x90 would be overlong
    if (b < 0xF4) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};  // above 0x8F would pass U+10FFFF
    return {-1, 0, 0};
}

bool is_high_surrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

Utf8Step decode_utf8_at(std::string_view bytes, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(pos);
    const LeadRule rule = lead_rule(lead);
    if (rule.continuation_bytes == 0) return {lead, 1, true};
    if (rule.continuation_bytes < 0) return {replacement_character, 1, false};

    static constexpr unsigned char lead_mask[] = {0, 0x1F, 0x0F, 0x07};
    char32_t c = lead & lead_mask[rule.continuation_bytes];
    std::size_t length = 1;
    for (int k = 0; k < rule.continuation_bytes; ++k) {
        const std::size_t i = pos + length;
        if (i >= bytes.size()) return {replacement_character, length, false};
        const unsigned char low = k == 0 ? rule.second_low : 0x80;
        const unsigned char high = k == 0 ? rule.second_high : 0xBF;
        if (byte(i) < low || byte(i) > high) return {replacement_character, length, false};
        c = (c << 6) | (byte(i) & 0x3F);
        ++length;
    }
    return {c, length, true};
}

void append_utf8(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacement_character;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u16string to_utf16(std::string_view utf8) {
    std::u16string out;
    to_utf16(utf8, out);
    return out;
}

void to_utf16(std::string_view utf8, std::u16string& out) {
    out.clear();
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Utf8Step step = decode_utf8_at(utf8, pos);
        pos += step.length;
        const char32_t c = step.code_point;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            const char32_t v = c - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
    }
}

std::string to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (is_high_surrogate(u) && i + 1 < utf16.size() && is_low_surrogate(utf16[i + 1])) {
            const char16_t low = utf16[++i];
            append_utf8(out,
                        0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        } else {
            append_utf8(out, u);  // a lone surrogate turns into U+FFFD there
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8Step step = decode_utf8_at(bytes, pos);
        if (!step.valid) return false;
        pos += step.length;
    }
    return true;
}

bool is_valid_utf16(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (is_high_surrogate(units[i])) {
            if (i + 1 >= units.size() || !is_low_surrogate(units[i + 1])) return false;
            ++i;
        } else if (is_low_surrogate(units[i])) {
            return false;
        }
    }
    return true;
}

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim(std::string_view utf8) {
    // One forward pass: the first and the last character that is not white space bound the result.
    std::size_t first = utf8.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Utf8Step step = decode_utf8_at(utf8, pos);
        if (!step.valid || !is_white_space(step.code_point)) {
            if (first == utf8.size()) first = pos;
            end = pos + step.length;
        }
        pos += step.length;
    }
    if (first == utf8.size()) return utf8.substr(0, 0);
    return utf8.substr(first, end - first);
}

}  // namespace brim
