// The delta samplers (CPU load, network rate) and the memory and battery rules, fed with the raw
// numbers the system hands over.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/samplers.hpp"

namespace brim {
namespace {

struct CpuStep {
    SystemTimes times;
    std::optional<double> expected;
};

TEST(CpuLoad, SequencesOfSystemTimes) {
    const struct {
        const char* name;
        std::vector<CpuStep> steps;
    } cases[] = {
        {"the first sample only primes, the second measures",
         {{{100, 200, 100}, std::nullopt}, {{175, 300, 200}, 62.5}}},
        {"no time passed gives nothing but still replaces the sample",
         {{{100, 200, 100}, std::nullopt},
          {{100, 200, 100}, std::nullopt},
          {{150, 250, 150}, 50.0}}},
        {"idle time going back gives nothing",
         {{{500, 1000, 0}, std::nullopt}, {{400, 1100, 0}, std::nullopt}, {{500, 1200, 0}, 0.0}}},
        {"an idle delta above the total delta is 0, not negative",
         {{{0, 100, 0}, std::nullopt}, {{300, 200, 0}, 0.0}}},
        {"a fully busy interval is 100", {{{0, 100, 0}, std::nullopt}, {{0, 150, 50}, 100.0}}},
        {"totals below the previous ones give nothing",
         {{{0, 1000, 1000}, std::nullopt}, {{0, 500, 500}, std::nullopt}, {{10, 510, 510}, 50.0}}},
        {"a total that wrapped around gives nothing for that interval",
         {{{0, ~std::uint64_t{0} - 99, 0}, std::nullopt},
          {{50, ~std::uint64_t{0} - 99, 200}, std::nullopt},
          {{75, ~std::uint64_t{0} - 99, 300}, 75.0}}},
    };
    for (const auto& c : cases) {
        CpuSampler sampler;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(cpu_load_step(sampler, c.steps[i].times), c.steps[i].expected)
                << c.name << ", step " << i;
            EXPECT_TRUE(sampler.has_previous);
            EXPECT_EQ(sampler.previous_idle, c.steps[i].times.idle);
            EXPECT_EQ(sampler.previous_total, c.steps[i].times.kernel + c.steps[i].times.user);
        }
    }
}

TEST(Memory, StatusGivesUsedAndTotal) {
    const struct {
        std::uint64_t total, available;
        std::optional<MemoryUse> expected;
    } cases[] = {
        {16'000'000'000, 6'000'000'000, MemoryUse{10'000'000'000, 16'000'000'000}},
        {0, 0, std::nullopt},
        {8192, 8192, MemoryUse{0, 8192}},
        {8192, 9000, MemoryUse{0, 8192}},  // available above installed: none in use, not 2^64
    };
    for (const auto& c : cases) {
        EXPECT_EQ(memory_from_status(c.total, c.available), c.expected)
            << c.total << " " << c.available;
    }
}

TEST(Battery, PowerStatusBytes) {
    const struct {
        std::uint8_t ac, flag, percent;
        std::optional<Battery> expected;
    } cases[] = {
        {1, 128, 100, std::nullopt},      // no system battery
        {1, 255, 100, std::nullopt},      // unknown flag has bit 7 set too
        {0, 0, 255, std::nullopt},        // no charge figure
        {1, 8, 100, Battery{100, true}},  // laptop full on mains
        {0, 2, 15, Battery{15, false}},
        {255, 1, 60, Battery{60, false}},  // AC status unknown counts as not on AC
        {0, 0, 0, Battery{0, false}},      // what Wine reports
        {1, 0, 101, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(battery_from_status(c.ac, c.flag, c.percent), c.expected)
            << int(c.ac) << " " << int(c.flag) << " " << int(c.percent);
    }
}

TEST(Battery, DrainIsZeroOnMainsAndTheMissingChargeOnBattery) {
    EXPECT_EQ(battery_drain(std::nullopt), std::nullopt);
    EXPECT_EQ(battery_drain(Battery{15, false}), 85.0);
    EXPECT_EQ(battery_drain(Battery{15, true}), 0.0);
    EXPECT_EQ(battery_drain(Battery{100, false}), 0.0);
}

TEST(Network, OnlyPhysicalAdaptersThatAreUpCount) {
    const struct {
        const char* name;
        InterfaceRow row;
        bool counted;
    } cases[] = {
        {"ethernet up", {true, 1, 6, 1000, 200}, true},
        {"wifi up", {true, 1, 71, 1000, 200}, true},
        {"virtual adapter", {false, 1, 6, 1000, 200}, false},
        {"adapter down", {true, 2, 6, 1000, 200}, false},
        {"loopback marked as hardware", {true, 1, 24, 1000, 200}, false},
    };
    for (const auto& c : cases) {
        NetTotals totals{5, 7};
        add_interface_row(totals, c.row);
        EXPECT_EQ(totals.received, c.counted ? 1005u : 5u) << c.name;
        EXPECT_EQ(totals.sent, c.counted ? 207u : 7u) << c.name;
    }
}

TEST(Network, RatesBetweenSamples) {
    struct Step {
        NetTotals totals;
        std::uint64_t now;
        std::optional<NetRate> expected;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the first sample gives nothing; 1,000,000 bytes over 2,000 ms is 500,000 per second",
         {{{0, 0}, 1000, std::nullopt}, {{1'000'000, 3000}, 3000, NetRate{500'000.0, 1500.0}}}},
        {"the same time stamp gives nothing but replaces the totals",
         {{{100, 100}, 1000, std::nullopt},
          {{900, 500}, 1000, std::nullopt},
          {{1900, 500}, 2000, NetRate{1000.0, 0.0}}}},
        {"a total that fell reports 0 that interval and becomes the new base",
         {{{5000, 5000}, 1000, std::nullopt},
          {{1000, 6000}, 2000, NetRate{0.0, 1000.0}},
          {{3000, 6000}, 3000, NetRate{2000.0, 0.0}}}},
        {"only virtual interfaces: zero rates, not an absent reading",
         {{{0, 0}, 1000, std::nullopt}, {{0, 0}, 6000, NetRate{0.0, 0.0}}}},
        {"time going back gives nothing",
         {{{0, 0}, 5000, std::nullopt},
          {{100, 100}, 4000, std::nullopt},
          {{300, 100}, 5000, NetRate{200.0, 0.0}}}},
    };
    for (const auto& c : cases) {
        NetSampler sampler;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            EXPECT_EQ(net_rate_step(sampler, s.totals, s.now), s.expected)
                << c.name << ", step " << i;
            EXPECT_EQ(sampler.previous_received, s.totals.received);
            EXPECT_EQ(sampler.previous_ms, s.now);
        }
    }
}

}  // namespace
}  // namespace brim
