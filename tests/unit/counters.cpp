// Folding performance-counter instances, sizing the value buffer, and the GPU and thermal-zone
// rules that turn the folded raw values into gauge values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/counters.hpp"

namespace brim {
namespace {

// NaN compares unequal to everything, itself included, so the tables use it only as an input and
// expect either a number or nothing.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Item {
    std::uint32_t status;
    double value;
};

// Feeds the items in the order given, starting from an empty result. The order matters to the
// not-a-number cases, and an empty return means that no item was counted.
std::optional<double> fold_items(Fold fold, const std::vector<Item>& items) {
    CounterFold f{fold, std::nullopt};
    for (const Item& i : items)
        add_counter_item(f, i.status, i.value);
    return f.result;
}

// Statuses 0 and 1 count and the others listed here are skipped: 10 with status 0, 50 with
// 0xC0000BC6 and 40 with 2 sum to 10. With every item skipped the result stays empty, which
// differs from a sum of 0.
TEST(Counters, FoldOverInstances) {
    const struct {
        const char* name;
        Fold fold;
        std::vector<Item> items;
        std::optional<double> expected;
    } cases[] = {
        {"no instances", Fold::sum, {}, std::nullopt},
        {"three engines at 60% sum to 180", Fold::sum, {{0, 60.0}, {0, 60.0}, {1, 60.0}}, 180.0},
        {"instances of an ended process are skipped",
         Fold::sum,
         {{0, 10.0}, {0xC0000BC6, 50.0}, {2, 40.0}},
         10.0},
        {"every instance skipped gives nothing",
         Fold::sum,
         {{0xC0000BC6, 5.0}, {3, 1.0}},
         std::nullopt},
        {"hottest of two zones", Fold::maximum, {{0, 310.0}, {0, 330.0}}, 330.0},
        {"a later smaller zone does not lower the maximum",
         Fold::maximum,
         {{0, 330.0}, {1, 310.0}},
         330.0},
        {"not a number never replaces a number", Fold::maximum, {{0, 300.0}, {0, nan}}, 300.0},
        {"a number replaces a leading not-a-number", Fold::maximum, {{0, nan}, {0, 300.0}}, 300.0},
        {"a skipped hotter zone does not count", Fold::maximum, {{0, 300.0}, {4, 3000.0}}, 300.0},
    };
    // Exact comparison works because the sums used, such as 60 + 60 + 60, have no rounding error
    // in double.
    for (const auto& c : cases) {
        EXPECT_EQ(fold_items(c.fold, c.items), c.expected) << c.name;
    }
}

// Bytes are rounded up to words of eight: 9 bytes need 2 words, 100 need 13 (104 bytes), and 0
// needs none.
TEST(Counters, BufferIsWholeEightByteWords) {
    const std::pair<std::uint64_t, std::size_t> cases[] = {
        {1, 1}, {8, 1}, {9, 2}, {24, 3}, {100, 13}, {0, 0},
    };
    for (const auto& [bytes, words] : cases)
        EXPECT_EQ(counter_buffer_words(bytes), words) << bytes;
}

// Both limits are exclusive: 200 K and 450 K give nothing, while 200.5 K gives -72.65 °C.
TEST(Counters, BoardTemperatureFromKelvin) {
    const struct {
        std::optional<double> kelvin;
        std::optional<double> celsius;
    } cases[] = {
        {300.15, 27.0},          {0.0, std::nullopt},   {3000.0, std::nullopt},
        {330.0, 56.85},          {200.0, std::nullopt}, {450.0, std::nullopt},
        {200.5, 200.5 - 273.15}, {nan, std::nullopt},   {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = board_temp_from_kelvin(c.kelvin);
        // Stops the test on a mismatch, so the expected value read below exists whenever the
        // result does. A missing input prints as -1.
        ASSERT_EQ(got.has_value(), c.celsius.has_value()) << c.kelvin.value_or(-1);
        if (got) {
            // 330 - 273.15 need not equal the double nearest 56.85, hence the tolerance.
            EXPECT_NEAR(*got, *c.celsius, 1e-9);
        }
    }
}

// Several engines can sum past 100, so the load is clamped to 0..100. NaN and a missing sum give
// nothing instead of a clamped number.
TEST(Counters, GpuLoadIsHeldToAHundredPercent) {
    EXPECT_EQ(gpu_load_from_sum(180.0), 100.0);
    EXPECT_EQ(gpu_load_from_sum(120.0), 100.0);
    EXPECT_EQ(gpu_load_from_sum(42.5), 42.5);
    EXPECT_EQ(gpu_load_from_sum(-3.0), 0.0);
    EXPECT_EQ(gpu_load_from_sum(std::nullopt), std::nullopt);
    EXPECT_EQ(gpu_load_from_sum(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

}  // namespace
}  // namespace brim
