// The CPU temperature reply: what the service encodes is what the dock decodes, and the dock takes
// whatever complete fields a short or odd reply carries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/wire.hpp"

namespace brim {
namespace {

// Builds a reply whose count byte need not match the fan bytes behind it, which encode_reply would
// not produce. The encoder supplies the eight temperature bytes and a zero count; the count is
// then overwritten and fan_bytes filler bytes 1, 2, 3 and so on follow, so a decoded fan shows
// which bytes it came from.
std::vector<std::uint8_t> reply_bytes(double t, std::uint8_t count, std::size_t fan_bytes) {
    std::vector<FanReading> none;
    auto bytes = encode_reply(t, none);
    bytes[8] = count;
    for (std::size_t i = 0; i < fan_bytes; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i + 1));
    return bytes;
}

TEST(Wire, EncodesTheDocumentedLayout) {
    const FanReading fans[] = {{0x40, 1150}, {0x41, 870}};
    const auto bytes = encode_reply(52.125, fans);
    // Little-endian throughout: 52.125 is the double 0x404A100000000000, the count 2 follows at
    // index 8, then three bytes per fan, its number and a 16-bit speed: 1150 is 0x047E, sent as 7E
    // 04.
    const std::vector<std::uint8_t> expected = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x4A, 0x40,
                                                0x02, 0x40, 0x7E, 0x04, 0x41, 0x66, 0x03};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(decode_reply(bytes), (CpuTempReply{52.125, {fans[0], fans[1]}}));
}

TEST(Wire, NoReadingIsNineBytesOfNanAndZero) {
    const auto bytes = encode_reply(std::numeric_limits<double>::quiet_NaN(), {});
    // Fatal on a mismatch, because the next line indexes the ninth byte.
    ASSERT_EQ(bytes.size(), 9u);
    EXPECT_EQ(bytes[8], 0);
    EXPECT_EQ(decode_reply(bytes), CpuTempReply{});
}

TEST(Wire, SendsAtMostSixteenFans) {
    std::vector<FanReading> fans;
    for (int i = 0; i < 20; ++i)
        fans.push_back({static_cast<std::uint8_t>(i), 1000});
    const auto bytes = encode_reply(40.0, fans);
    EXPECT_EQ(bytes.size(), reply_max_bytes);
    EXPECT_EQ(bytes[8], 16);
    EXPECT_EQ(decode_reply(bytes).fans.size(), 16u);
}

TEST(Wire, DecodingTakesTheTemperatureOnlyInsideItsRange) {
    const double inf = std::numeric_limits<double>::infinity();
    // Both ends of the range are excluded: 0 and 150 are refused, while 1e-300 and 149.9 pass.
    // Negative zero compares equal to zero, so it is refused too.
    const struct {
        double t;
        bool present;
    } cases[] = {{149.9, true}, {150.0, false}, {0.0, false},
                 {-0.0, false}, {-5.0, false},  {1e-300, true},
                 {inf, false},  {-inf, false},  {std::numeric_limits<double>::quiet_NaN(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const auto reply = decode_reply(encode_reply(c.t, {}));
        EXPECT_EQ(reply.temperature_c.has_value(), c.present);
        if (c.present) {
            EXPECT_EQ(*reply.temperature_c, c.t);
        }
    }
}

TEST(Wire, DecodingShortAndOddReplies) {
    // Only whole three-byte fans count, up to the announced number and at most 16: 17 bytes leave
    // 8 after the header, so two fans and two spare bytes.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool temperature;
        std::size_t fans;
    } cases[] = {
        {"nothing", {}, false, 0},
        {"seven bytes", std::vector<std::uint8_t>(7, 0x40), false, 0},
        {"temperature only", {0, 0, 0, 0, 0, 0, 0x44, 0x40}, true, 0},
        {"three announced, cut after 17 bytes", reply_bytes(40.0, 3, 8), true, 2},
        {"count 20 with 57 bytes", reply_bytes(40.0, 20, 48), true, 16},
        {"count 0 ignores the bytes after it", reply_bytes(40.0, 0, 6), true, 0},
        {"one byte short of a fan", reply_bytes(40.0, 1, 2), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = decode_reply(c.bytes);
        EXPECT_EQ(reply.temperature_c.has_value(), c.temperature);
        EXPECT_EQ(reply.fans.size(), c.fans);
    }
    const auto cut = decode_reply(reply_bytes(40.0, 3, 8));
    // The second fan starts at the fourth filler byte: number 4, then 05 06, read low byte first
    // as 0x0605.
    EXPECT_EQ(cut.fans[1], (FanReading{4, 0x0605}));
}

}  // namespace
}  // namespace brim
