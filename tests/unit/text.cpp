// UTF-8 / UTF-16 conversion at the Windows boundary: every broken sequence becomes exactly the
// U+FFFD characters the maximal-subpart practice gives, and the white-space set of the settings
// reader is exactly the listed one.
#include <gtest/gtest.h>

#include <string>

#include "core/text.hpp"

namespace brim {
namespace {

// One replacement character, which the rows join with + to state how many are due. It must stay
// above utf8_cases: objects at namespace scope in one file are initialised in order of definition,
// and that table copies it while being built.
const std::u16string fffd = u"\uFFFD";

// The valid flag is stated separately because it cannot be told from the output: the bytes EF BF
// BD are a correct U+FFFD, while FF turns into the same character by replacement.
struct Utf8Case {
    const char* name;
    std::string bytes;
    std::u16string utf16;
    bool valid;
};

// A broken run counts once as far as it could still begin a character, and each byte that cannot
// continue it starts anew. E2 82 is one replacement, but ED A0 80 is three, since A0 may not
// follow ED. In the mixed row F1 80 80, E1 80 and C2 give one each before b, then 80 gives one
// before c, and 80 BF give two before d. The split literal keeps "A" from being read as another
// digit of the hex escape.
const Utf8Case utf8_cases[] = {
    {"empty", "", u"", true},
    {"ascii with an embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
    {"two-byte", "\xC3\xA9", u"\u00E9", true},
    {"three-byte", "\xE2\x82\xAC", u"\u20AC", true},
    {"a literal U+FFFD is valid", "\xEF\xBF\xBD", fffd, true},
    {"four-byte becomes a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", true},
    {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", true},
    {"last before the surrogates", "\xED\x9F\xBF", u"\uD7FF", true},
    {"stray continuation byte", "a\x80z", u"a\uFFFDz", false},
    {"bytes that never start a character", "\xFE\xFF", fffd + fffd, false},
    {"overlong two-byte slash", "\xC0\xAF", fffd + fffd, false},
    {"overlong C1 lead", "\xC1\xBF", fffd + fffd, false},
    {"overlong three-byte", "\xE0\x80\xAF", fffd + fffd + fffd, false},
    {"overlong four-byte", "\xF0\x80\x80\xAF", fffd + fffd + fffd + fffd, false},
    {"encoded high surrogate", "\xED\xA0\x80", fffd + fffd + fffd, false},
    {"encoded low surrogate", "\xED\xBF\xBF", fffd + fffd + fffd, false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, false},
    {"lead byte above F4", "\xF5\x80", fffd + fffd, false},
    {"truncated three-byte at the end", "x\xE2\x82", u"x\uFFFD", false},
    {"truncated three-byte before ASCII",
     "\xE2\x82"
     "A",
     u"\uFFFDA", false},
    {"truncated four-byte at the end", "\xF0\x9F\x98", fffd, false},
    {"truncated sequence before a valid one", "\xF0\x9F\xC3\xA9", u"\uFFFD\u00E9", false},
    {"mixed maximal subparts", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd", false},
};

TEST(Text, Utf8ToUtf16ReplacesEachMaximalSubpart) {
    for (const auto& c : utf8_cases) {
        EXPECT_EQ(to_utf16(c.bytes), c.utf16) << c.name;
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
        // Only valid input can make the round trip. A replaced byte is lost: FF becomes U+FFFD,
        // which is written back as EF BF BD.
        if (c.valid) {
            EXPECT_EQ(to_utf8(to_utf16(c.bytes)), c.bytes) << c.name << " round trip";
        }
    }
}

// The reverse direction: UTF-16 units, the UTF-8 expected from them, and whether every surrogate
// was paired.
struct Utf16Case {
    const char* name;
    std::u16string units;
    std::string utf8;
    bool valid;
};

// A surrogate is joined only with a low one directly after a high one. With two highs and a low,
// the first high is replaced by EF BF BD and the second still forms its pair; in the wrong order
// both are replaced.
const Utf16Case utf16_cases[] = {
    {"empty", u"", "", true},
    {"BMP text", u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC", true},
    {"surrogate pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80", true},
    {"lone high surrogate at the end", u"a\xD83D", "a\xEF\xBF\xBD", false},
    {"high surrogate before a letter",
     u"\xD83D"
     "A",
     "\xEF\xBF\xBD"
     "A",
     false},
    {"lone low surrogate", u"\xDE00", "\xEF\xBF\xBD", false},
    {"pair in the wrong order", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
    {"two highs then a low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80", false},
};

// Conversion and validity are checked on the same row, so the two functions cannot drift apart on
// what counts as unpaired.
TEST(Text, Utf16ToUtf8ReplacesUnpairedSurrogates) {
    for (const auto& c : utf16_cases) {
        EXPECT_EQ(to_utf8(c.units), c.utf8) << c.name;
        EXPECT_EQ(is_valid_utf16(c.units), c.valid) << c.name;
    }
}

TEST(Text, WhiteSpaceIsExactlyTheListedSet) {
    // U+2005 stands for the inside of the run from U+2000 to U+200A, whose two ends are listed as
    // well.
    const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                              0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    // Neighbours of the set, and characters often mistaken for white space.
    const char32_t not_white[] = {0x00,   0x08,   0x0E,   0x1F,    0x21,   0x84,   0x86,
                                  0x9F,   0xA1,   0x167F, 0x1681,  0x180E, 0x1FFF, 0x200B,
                                  0x2027, 0x202A, 0x202E, 0x2030,  0x205E, 0x2060, 0x2FFF,
                                  0x3001, 0xFEFF, 0xFFFD, 0x10FFFF};
    for (char32_t c : white)
        EXPECT_TRUE(is_white_space(c)) << std::hex << unsigned(c);
    // The code is printed as a hexadecimal number, because the characters themselves would be
    // invisible or unprintable in a failure message.
    for (char32_t c : not_white)
        EXPECT_FALSE(is_white_space(c)) << std::hex << unsigned(c);
}

TEST(Text, TrimStripsUnicodeWhiteSpaceAtBothEndsOnly) {
    // Trimming has to decode whole characters from both ends. Removing single bytes would damage
    // text: 85 and A0 are white space only as C2 85 and C2 A0, so a lone one stays. Inner spaces
    // stay too, as in "a  b".
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {" \t a  b \r\n", "a  b"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},              // U+00A0 and U+3000
        {"\xC2\x85x\xE2\x80\xAF\xE2\x80\xA9", "x"},  // U+0085, U+202F, U+2029
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},          // U+200B is not white space
        {"\xEF\xBB\xBFkey", "\xEF\xBB\xBFkey"},      // nor is the byte-order mark
        {"\x85x\xA0", "\x85x\xA0"},                  // lone bytes are not U+0085 / U+00A0
        {" x\xE2\x80", "x\xE2\x80"},                 // a cut-off sequence is kept
        {"\xE2\x80\x8A\xE1\x9A\x80", ""},            // U+200A and U+1680
    };
    for (const auto& c : cases)
        EXPECT_EQ(trim(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace brim
