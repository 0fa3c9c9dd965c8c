// Text helpers for the whole program: UTF-8 inside, UTF-16 only at the Windows boundary.
// Conversions never fail; each broken sequence becomes U+FFFD so nothing the system hands us is
// dropped silently, and the white-space set used when reading the settings file lives here too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brim {

inline constexpr char32_t replacement_character = U'\uFFFD';

// One step of UTF-8 decoding at `pos`. A well-formed character gives valid == true and its length;
// otherwise `length` covers the longest prefix of a well-formed sequence (at least one byte), which
// is the part that one U+FFFD replaces.
struct Utf8Step {
    char32_t code_point = 0;  // replacement_character when !valid
    std::size_t length = 1;
    bool valid = false;
};
Utf8Step decode_utf8_at(std::string_view bytes, std::size_t pos);

// Appends the UTF-8 form of a scalar value (surrogates and values above U+10FFFF give U+FFFD).
void append_utf8(std::string& out, char32_t c);

// Characters above U+FFFF become surrogate pairs; each invalid sequence (bad lead byte, truncated,
// overlong, encoded surrogate, beyond U+10FFFF) becomes one U+FFFD per maximal subpart.
std::u16string to_utf16(std::string_view utf8);
// The same into `out`, replacing what it held and keeping its capacity.
void to_utf16(std::string_view utf8, std::u16string& out);

// Pairs of surrogates are joined; each unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::u16string_view utf16);

bool is_valid_utf8(std::string_view bytes);
bool is_valid_utf16(std::u16string_view units);  // false when a surrogate is unpaired

// Tab, LF, VT, FF, CR, space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000.
bool is_white_space(char32_t c);

// The text without that white space at either end. Bytes that are not valid UTF-8 are not white.
std::string_view trim(std::string_view utf8);

}  // namespace brim
