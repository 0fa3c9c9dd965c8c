// Conversions of secret text between UTF-8 and UTF-16 that write straight into secret buffers.
#include "core/secret.hpp"

#include "core/text.hpp"

namespace brim {
namespace {

// Converts secrets between UTF-8 and UTF-16 without passing the text through an ordinary string.
// One direction decodes a step at a time and splits large code points into surrogate pairs; the
// other joins pairs and encodes each scalar through a small stack array that is zeroed afterwards.
// Both reserve the worst case first, so the result does not move while it is filled.
bool is_high_surrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Encodes like append_utf8, but into a SecretText. The bytes are gathered first so that one append
// takes the whole character.
void append_scalar(SecretText& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacement_character;
    char bytes[4];
    std::size_t n = 0;
    if (c < 0x80) {
        bytes[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.append(std::string_view(bytes, n));
    // The array held a piece of the secret. Plain stores just before it goes out of scope could be
    // dropped as dead writes, hence the volatile pointer.
    volatile char* p = bytes;
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        p[i] = 0;
}

}  // namespace

SecretUnits secret_utf16(std::string_view utf8) {
    SecretUnits out;
    out.reserve(utf8.size());  // never more units than bytes
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Utf8Step step = decode_utf8_at(utf8, pos);
        pos += step.length;
        const char32_t c = step.code_point;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // U+1F600 gives v = 0xF600, so the pair is 0xD83D, 0xDE00.
            const char32_t v = c - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

SecretText secret_utf8(std::u16string_view utf16) {
    SecretText out;
    out.reserve(utf16.size() * 3);  // never more than three bytes per unit
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        // A high surrogate at the end, or without a low one after it, goes to the other branch and
        // becomes U+FFFD.
        if (is_high_surrogate(u) && i + 1 < utf16.size() && is_low_surrogate(utf16[i + 1])) {
            const char16_t low = utf16[++i];
            append_scalar(out,
                          0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        } else {
            append_scalar(out, u);
        }
    }
    return out;
}

}  // namespace brim
