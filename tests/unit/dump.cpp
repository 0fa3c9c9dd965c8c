// The dump notation of the diagnostic report: leaves (text escapes, booleans, integers, doubles,
// the hex form) and how optionals, pairs, lists and results nest.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dump.hpp"

namespace brim {
namespace {

TEST(Dump, TextIsQuotedWithBackslashEscapes) {
    // The expected texts include the outer quotes. C1 controls are escaped up to U+009F, while
    // U+00A0 passes unchanged. The cut sequence E2 82 gives one replacement character, not one for
    // each byte. The literal with \xFF is split because the hex escape would otherwise take in the
    // following b as a digit.
    const struct {
        // A std::string, not a character pointer, so that the row with a single NUL byte keeps its
        // length of 1.
        std::string in;
        std::string out;
    } cases[] = {
        {"", R"("")"},
        {"Samsung SSD 980", R"("Samsung SSD 980")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dir\\", R"("C:\\dir\\")"},
        {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
        {std::string("\0", 1), R"("\u{0}")"},
        {"\x01\x1b\x1f", R"("\u{1}\u{1b}\u{1f}")"},
        {"\x7f", R"("\u{7f}")"},
        {"\xC2\x85\xC2\x9F", R"("\u{85}\u{9f}")"},  // C1 controls
        {"it's", R"("it's")"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xA0",
         "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xA0\""},
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},  // a byte that is not UTF-8 shows as U+FFFD
        {"\xE2\x82", "\"\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dump(c.in), c.out) << c.out;
    EXPECT_EQ(dump(std::string_view("x")), R"("x")");
    // Without an overload of its own, a literal would pick the boolean one, because pointer to
    // bool is a standard conversion and ranks above building a string.
    EXPECT_EQ(dump("literal"), R"("literal")") << "a string literal is text, not a boolean";
}

TEST(Dump, ValuesAndTheirNesting) {
    using Fans = std::vector<std::pair<std::uint8_t, std::uint16_t>>;
    // Each text is made while the table is built, and the loop only compares. A std::uint8_t must
    // print as the number 200, not as a character, and 0.1f as its short float form, since
    // widening it to double would show extra digits. dump_ok and dump_err wrap text that is
    // already dumped.
    const struct {
        std::string got;
        const char* want;
    } cases[] = {
        {dump(true), "true"},
        {dump(false), "false"},
        {dump(-5), "-5"},
        {dump(std::uint8_t{200}), "200"},
        {dump(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {dump(38.0), "38.0"},
        {dump(2.5e-5), "2.5e-5"},
        {dump(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {dump(0.1f), "0.1"},
        {dump(std::optional<double>{}), "None"},
        {dump(std::optional<double>{41.0}), "Some(41.0)"},
        {dump(std::optional<std::string>{"Wine Adapter"}), R"(Some("Wine Adapter"))"},
        {dump(std::optional<std::pair<std::uint64_t, std::uint64_t>>{{8589934592u, 17179869184u}}),
         "Some((8589934592, 17179869184))"},
        {dump(std::vector<std::pair<std::uint32_t, double>>{}), "[]"},
        {dump(std::vector<std::pair<std::uint32_t, double>>{{0, 41.0}, {1, 38.5}}),
         "[(0, 41.0), (1, 38.5)]"},
        {dump(std::vector<std::string>{"a", "b\"c"}), R"(["a", "b\"c"])"},
        {dump(std::optional<std::optional<int>>{std::optional<int>{}}), "Some(None)"},
        {dump_ok(dump(std::pair<std::optional<double>, Fans>{52.5, {{64, 1150}, {65, 870}}})),
         "Ok((Some(52.5), [(64, 1150), (65, 870)]))"},
        {dump_ok(dump(std::pair<std::optional<double>, Fans>{std::nullopt, {}})), "Ok((None, []))"},
        {dump_err(dump(2u)), "Err(2)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// The eight characters include the "0x", which leaves six digits: 0x1F00 becomes 0x001f00. The
// width is a minimum, so 0x1000000 prints seven digits and nothing is cut off.
TEST(Dump, Hex8PadsPrefixAndDigitsToEightCharacters) {
    const struct {
        std::uint32_t v;
        const char* text;
    } cases[] = {
        {0, "0x000000"},        {0x1F00, "0x001f00"},     {0x5A020C, "0x5a020c"},
        {0xABCDEF, "0xabcdef"}, {0x1000000, "0x1000000"}, {0xFFFFFFFF, "0xffffffff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dump_hex8(c.v), c.text);
}

}  // namespace
}  // namespace brim
