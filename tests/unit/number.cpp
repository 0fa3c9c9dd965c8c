// Saturating float-to-integer conversions, tick differences that never wrap, and decimal
// formatting: fixed with exact ties to even, shortest round trip with its exponent rules, and the
// strict signed 32-bit parser used by the settings file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/number.hpp"

namespace brim {
namespace {

// Checks the number helpers with tables of inputs and exact expected results, one table per group
// of functions. The tests share nothing but these four constants and can run in any order. Most
// rows sit at a border: a tie, the last value in range, the first one past it, or a value with no
// finite meaning. Text is compared character by character, so a changed digit, sign or exponent
// form counts as a failure.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();

// The rows near the limits tell the two conversions apart from their clamping. 2147483647.5 would
// round to 2147483648, one past the maximum, and is held at i32_max. -2147483648.9 truncates to a
// value still in range, but rounds to -2147483649 and has to be clamped. Not-a-number has no
// nearest integer and gives 0.
TEST(Number, FloatToIntegerRoundsOrTruncatesAndSaturates) {
    const struct {
        double v;
        std::int32_t rounded;
        std::int32_t truncated;
    } cases[] = {
        {0.0, 0, 0},
        {-0.0, 0, 0},
        {0.5, 1, 0},
        {-0.5, -1, 0},
        {1.5, 2, 1},
        {2.5, 3, 2},  // halves go away from zero, not to even
        {-2.5, -3, -2},
        {1.9, 2, 1},
        {-1.9, -2, -1},
        {0.49999999999999994, 0, 0},  // adding 0.5 and flooring would give 1
        {2147483647.4, i32_max, i32_max},
        {2147483647.5, i32_max, i32_max},
        {2147483648.0, i32_max, i32_max},
        {1e300, i32_max, i32_max},
        {-2147483648.4, i32_min, i32_min},
        {-2147483648.9, i32_min, i32_min},
        {-2147483649.0, i32_min, i32_min},
        {-1e300, i32_min, i32_min},
        {inf, i32_max, i32_max},
        {-inf, i32_min, i32_min},
        {nan, 0, 0},
        {-nan, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(round_i32(c.v), c.rounded) << c.v;
        EXPECT_EQ(trunc_i32(c.v), c.truncated) << c.v;
    }
}

TEST(Number, TicksBeforeTheStampCountAsNoTime) {
    // The largest tick count catches a check written as stamp + ms <= now: with this stamp and ms
    // = 1 the sum wraps to 0, and the answer for now = 0 would be true instead of false.
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    const struct {
        std::uint64_t now, stamp, ms;
        std::uint64_t since;
        bool elapsed;
    } cases[] = {
        {100, 40, 60, 60, true}, {100, 40, 61, 60, false}, {40, 100, 0, 0, true},
        {40, 100, 1, 0, false},  // a stamp in the future never wraps into a huge interval
        {7, 7, 0, 0, true},      {top, 0, top, top, true}, {0, top, 1, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ticks_since(c.now, c.stamp), c.since) << c.now << " " << c.stamp;
        // The limit is inclusive: 100 - 40 = 60 satisfies 60 but not 61. A wait of 0 has elapsed
        // even when the stamp lies ahead of now.
        EXPECT_EQ(elapsed_at_least(c.now, c.stamp, c.ms), c.elapsed) << c.now << " " << c.stamp;
    }
}

// A tie goes to the even last digit, so 0.125 becomes 0.12 while 0.375 becomes 0.38. A minus sign
// survives rounding to zero, as -0.04 gives -0.0, but not-a-number loses its sign. A negative
// count of decimals acts like 0: 123.456 with -3 gives 123.
TEST(Number, FixedRoundsTheExactBinaryValueWithTiesToEven) {
    const struct {
        double v;
        int decimals;
        const char* text;
    } cases[] = {
        {0.125, 2, "0.12"},  // exact ties
        {0.375, 2, "0.38"},   {2.5, 0, "2"},      {1.5, 0, "2"},
        {0.5, 0, "0"},        {0.25, 1, "0.2"},   {-37.25, 1, "-37.2"},
        {1.05, 1, "1.1"},  // 1.05000000000000004440... lies above the tie
        {0.15, 1, "0.1"},  // 0.14999999999999999444... lies below it
        {0.35, 1, "0.3"},     {2.675, 2, "2.67"}, {99.95, 1, "100.0"},
        {1.0, 1, "1.0"},      {41.0, 0, "41"},    {-0.04, 1, "-0.0"},
        {-0.0, 1, "-0.0"},    {5e-324, 1, "0.0"}, {1e21, 0, "1000000000000000000000"},
        {123.456, -3, "123"}, {nan, 1, "NaN"},    {-nan, 1, "NaN"},
        {inf, 1, "inf"},      {-inf, 0, "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_fixed(c.v, c.decimals), c.text) << c.v;

    const std::string largest = format_fixed(-std::numeric_limits<double>::max(), 2);
    // The longest text for two decimals is one sign, 309 integer digits and the three characters
    // of ".00", 313 in all. A fixed buffer sized for ordinary readings would not hold it.
    EXPECT_EQ(largest.size(), 1u + 309u + 3u);
    // 18 characters are the sign and the 17 significant digits.
    EXPECT_EQ(largest.substr(0, 18), "-17976931348623157");
    EXPECT_EQ(largest.substr(largest.size() - 3), ".00");
}

// Plain notation runs from 1e-4 up to just below 1e16, and whole numbers in it get ".0". Outside
// that range the exponent form is used, where a single digit stands without a fraction, as in 1e16
// and 1e-5.
TEST(Number, ShortestAlwaysHasAFractionOrAnExponent) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {38.0, "38.0"},
        {12.345, "12.345"},
        {0.1, "0.1"},
        {0.30000000000000004, "0.30000000000000004"},
        {100.0, "100.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-273.15, "-273.15"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {-1e16, "-1e16"},
        {1.2345e20, "1.2345e20"},
        {1.5e300, "1.5e300"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {1e-4, "0.0001"},
        {9.9e-5, "9.9e-5"},
        {2.5e-5, "2.5e-5"},
        {1e-5, "1e-5"},
        {-1.5e-300, "-1.5e-300"},
        {5e-324, "5e-324"},
        {nan, "NaN"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_shortest(c.v), c.text) << c.text;

    // The field has to be a float, because the shortest digits depend on the type. 1e16f really
    // holds 10000000272564224, yet 1e16 is enough to find that float again.
    const struct {
        float v;
        const char* text;
    } float_cases[] = {
        {0.1f, "0.1"},  // the float's own shortest form, not 0.10000000149011612
        {38.5f, "38.5"}, {-0.0f, "-0.0"},
        {1e16f, "1e16"}, {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : float_cases)
        EXPECT_EQ(format_shortest_f32(c.v), c.text) << c.text;
}

TEST(Number, IntegersInDecimal) {
    // Standard streams print the 8-bit types as characters, so these two rows make sure they come
    // out as numbers.
    EXPECT_EQ(format_int(std::int8_t{-128}), "-128");
    EXPECT_EQ(format_int(std::uint8_t{255}), "255");
    EXPECT_EQ(format_int(0), "0");
    EXPECT_EQ(format_int(i32_min), "-2147483648");
    // The smallest value has no positive counterpart in its own type, so negating it first and
    // then printing the digits would overflow.
    EXPECT_EQ(format_int(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(format_int(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

// The range applies to the value and not to the length: 24 digits with leading zeros still give
// 12. -2147483648 is accepted although its digits alone exceed i32_max, so the sign has to count
// before the range check. Nothing is skipped or cut off, which is why a space, a unit or a second
// sign refuses the whole text.
TEST(Number, ParseI32AcceptsOnlyASignAndDigitsInRange) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"12", 12},
        {"+12", 12},
        {"-12", -12},
        {"-0", 0},
        {"+0", 0},
        {"000000000000000000000012", 12},
        {"2147483647", i32_max},
        {"-2147483648", i32_min},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"12px", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"1_000", std::nullopt},
        {"0x10", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"\xD9\xA1\xD9\xA2", std::nullopt},  // Arabic-Indic digits are not ASCII digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_i32(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace brim
