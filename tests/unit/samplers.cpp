// The delta samplers (CPU load, network rate) and the memory and battery rules, fed with the raw
// numbers the system hands over.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "core/samplers.hpp"

namespace brim {
namespace {

// One reading and the load expected from it. The times are listed as idle, kernel, user, and
// kernel already contains the idle time, so the total is kernel plus user. An empty expected means
// the step must yield no figure.
struct CpuStep {
    SystemTimes times;
    std::optional<double> expected;
};

// Load is the share of the total's growth that was not idle. In the first case idle grows by 75
// and the total goes from 300 to 500, so (200 - 75) / 200 gives 62.5. In the wrap case the sum
// passes 2^64 and lands on 100, below the previous total, so that interval is dropped; the next
// one grows by 100 with 25 idle and gives 75.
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
        // Each case starts with a fresh sampler, as the steps within a case build on one another.
        CpuSampler sampler;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(cpu_load_step(sampler, c.steps[i].times), c.steps[i].expected)
                << c.name << ", step " << i;
            // Checked after every step, including those that gave nothing: a rejected reading must
            // still become the base, or one bad sample would distort the next interval too.
            EXPECT_TRUE(sampler.has_previous);
            EXPECT_EQ(sampler.previous_idle, c.steps[i].times.idle);
            // This unsigned sum wraps in the last case, just as the stored total is expected to.
            EXPECT_EQ(sampler.previous_total, c.steps[i].times.kernel + c.steps[i].times.user);
        }
    }
}

// Used memory is total minus available. A total of zero yields no reading at all, while an
// available figure above the total is held to zero use, as the unsigned subtraction would
// otherwise wrap.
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

// A reading needs flag bit 7 clear and a percentage of at most 100, so both 255 and 101 are
// refused. Only an AC byte of exactly 1 counts as being on mains.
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
        // The casts make a failure print numbers; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(battery_from_status(c.ac, c.flag, c.percent), c.expected)
            << int(c.ac) << " " << int(c.flag) << " " << int(c.percent);
    }
}

// On battery the drain is 100 minus the charge, so 15 percent gives 85. Having no battery stays an
// absent value, distinct from the 0 of a machine on mains.
TEST(Battery, DrainIsZeroOnMainsAndTheMissingChargeOnBattery) {
    EXPECT_EQ(battery_drain(std::nullopt), std::nullopt);
    EXPECT_EQ(battery_drain(Battery{15, false}), 85.0);
    EXPECT_EQ(battery_drain(Battery{15, true}), 0.0);
    EXPECT_EQ(battery_drain(Battery{100, false}), 0.0);
}

// Row fields run: LUID, hardware flag, operational status, interface type, octets received, octets
// sent. Each rejected row differs from the accepted ethernet row in a single field, so every
// condition is tested alone.
TEST(Network, OnlyPhysicalAdaptersThatAreUpCount) {
    const struct {
        const char* name;
        InterfaceRow row;
        bool counted;
    } cases[] = {
        {"ethernet up", {1, true, 1, 6, 1000, 200}, true},
        {"wifi up", {1, true, 1, 71, 1000, 200}, true},
        {"virtual adapter", {1, false, 1, 6, 1000, 200}, false},
        {"adapter down", {1, true, 2, 6, 1000, 200}, false},
        {"loopback marked as hardware", {1, true, 1, 24, 1000, 200}, false},
    };
    for (const auto& c : cases) {
        // The predicate is checked by itself and then through add_interface_row, which must apply
        // the same filter before it stores anything.
        EXPECT_EQ(interface_counts(c.row), c.counted) << c.name;
        NetSampler sampler;
        begin_net_sample(sampler);
        add_interface_row(sampler, c.row);
        const std::vector<InterfaceCounters> expected =
            c.counted ? std::vector<InterfaceCounters>{{1, 1000, 200}}
                      : std::vector<InterfaceCounters>{};
        EXPECT_EQ(sampler.taking, expected) << c.name;
    }
}

// The rows of one sample: interfaces that count, by LUID, with their octet counters.
struct NetStep {
    std::vector<InterfaceCounters> interfaces;
    // Milliseconds, whereas the expected rates are per second, received before sent.
    std::uint64_t now;
    std::optional<NetRate> expected;
};

// Runs one full sample in the required order: begin, add the rows, then compute the rate, which
// also makes these rows the base for the next call.
std::optional<NetRate> take_net_sample(NetSampler& sampler, const NetStep& step) {
    begin_net_sample(sampler);
    // Hardware flag, status and type are fixed to values that pass the filter, so every listed
    // interface is stored.
    for (const InterfaceCounters& i : step.interfaces)
        add_interface_row(sampler,
                          InterfaceRow{i.luid, true, if_oper_status_up, 6, i.received, i.sent});
    return net_rate_step(sampler, step.now);
}

void play_net_steps(const char* name, const std::vector<NetStep>& steps) {
    NetSampler sampler;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const NetStep& s = steps[i];
        EXPECT_EQ(take_net_sample(sampler, s), s.expected) << name << ", step " << i;
        // The comparison is sensitive to order, so the sampler has to keep rows as they arrived;
        // sorting them would fail the case that lists LUID 2 before 1.
        EXPECT_EQ(sampler.previous, s.interfaces) << name << ", step " << i;
        // The time stamp is replaced even when it stood still or went back. After a step from 5000
        // to 4000, a sample at 5000 is thus measured over 1000 ms.
        EXPECT_EQ(sampler.previous_ms, s.now) << name << ", step " << i;
    }
}

// Received and sent are judged separately: when received falls from 5000 to 1000 while sent rises
// by 1000 in one second, the result is 0 and 1000.
TEST(Network, RatesBetweenSamples) {
    const struct {
        const char* name;
        std::vector<NetStep> steps;
    } cases[] = {
        {"the first sample gives nothing; 1,000,000 bytes over 2,000 ms is 500,000 per second",
         {{{{7, 0, 0}}, 1000, std::nullopt},
          {{{7, 1'000'000, 3000}}, 3000, NetRate{500'000.0, 1500.0}}}},
        {"the same time stamp gives nothing but replaces the counters",
         {{{{7, 100, 100}}, 1000, std::nullopt},
          {{{7, 900, 500}}, 1000, std::nullopt},
          {{{7, 1900, 500}}, 2000, NetRate{1000.0, 0.0}}}},
        {"a counter that fell reports 0 that interval and becomes the new base",
         {{{{7, 5000, 5000}}, 1000, std::nullopt},
          {{{7, 1000, 6000}}, 2000, NetRate{0.0, 1000.0}},
          {{{7, 3000, 6000}}, 3000, NetRate{2000.0, 0.0}}}},
        {"only virtual interfaces: zero rates, not an absent reading",
         {{{}, 1000, std::nullopt}, {{}, 6000, NetRate{0.0, 0.0}}}},
        {"time going back gives nothing",
         {{{{7, 0, 0}}, 5000, std::nullopt},
          {{{7, 100, 100}}, 4000, std::nullopt},
          {{{7, 300, 100}}, 5000, NetRate{200.0, 0.0}}}},
    };
    for (const auto& c : cases)
        play_net_steps(c.name, c.steps);
}

// Counters since boot are large; only what each interface moved between two samples counts.
TEST(Network, EachInterfaceIsMeasuredAgainstItself) {
    // Large enough that comparing sums over all interfaces would show: an adapter appearing with
    // this count would add 20,000,000,000 per second over a 2,000 ms interval.
    constexpr std::uint64_t gigabytes = 40'000'000'000;
    // Rates are summed over interfaces present in both samples. In the first case's last step,
    // interface 1 moves 2000 bytes in two seconds and interface 2 moves 4000, giving 1000 + 2000 =
    // 3000 received per second. Only the sample just before counts, so an adapter missing from it
    // has no base, even if an older sample held it.
    const struct {
        const char* name;
        std::vector<NetStep> steps;
    } cases[] = {
        {"an adapter that comes up adds nothing until its second sample",
         {{{{1, 5000, 1000}}, 1000, std::nullopt},
          {{{1, 7000, 1500}, {2, gigabytes, gigabytes}}, 3000, NetRate{1000.0, 250.0}},
          {{{1, 9000, 2000}, {2, gigabytes + 4000, gigabytes + 2000}},
           5000,
           NetRate{3000.0, 1250.0}}}},
        {"an adapter that goes away leaves the others' rates as they are",
         {{{{1, 5000, 1000}, {2, gigabytes, gigabytes}}, 1000, std::nullopt},
          {{{1, 7000, 1500}}, 3000, NetRate{1000.0, 250.0}}}},
        {"an adapter whose counters were reset starts afresh",
         {{{{1, 5000, 1000}, {2, gigabytes, gigabytes}}, 1000, std::nullopt},
          {{{1, 7000, 1500}, {2, 300, 100}}, 3000, NetRate{1000.0, 250.0}},
          {{{1, 9000, 2000}, {2, 2300, 1100}}, 5000, NetRate{2000.0, 750.0}}}},
        {"the table's order does not matter",
         {{{{1, 5000, 1000}, {2, 100, 100}}, 1000, std::nullopt},
          {{{2, 2100, 100}, {1, 5000, 3000}}, 3000, NetRate{1000.0, 1000.0}}}},
        {"an adapter that went down and came up again is new again",
         {{{{1, 5000, 1000}, {2, 100, 100}}, 1000, std::nullopt},
          {{{1, 7000, 1000}}, 3000, NetRate{1000.0, 0.0}},
          {{{1, 9000, 1000}, {2, gigabytes, gigabytes}}, 5000, NetRate{1000.0, 0.0}}}},
    };
    for (const auto& c : cases)
        play_net_steps(c.name, c.steps);
}

TEST(Network, ASteadySetOfInterfacesReusesTheSamplersStorage) {
    NetSampler sampler;
    // Counters and time both grow with i, so each sample after the first yields a rate. The empty
    // expected value is not looked at here.
    const auto sample = [&](std::uint64_t i) {
        return take_net_sample(
            sampler,
            NetStep{{{1, 1000 * i, 10 * i}, {2, 500 * i, 5 * i}, {3, i, i}}, 2000 * i, {}});
    };
    // Two samples are needed before the addresses are noted, so that both buffers have been filled
    // once and have room for three rows.
    sample(1);
    sample(2);
    const InterfaceCounters* previous = sampler.previous.data();
    const InterfaceCounters* taking = sampler.taking.data();
    for (std::uint64_t i = 3; i < 1000; ++i) {
        ASSERT_TRUE(sample(i).has_value());
        // The two buffers trade places with each sample, so the addresses are compared as a set,
        // whichever of them is currently the previous one. A reallocation would bring in a new
        // address.
        const std::set<const InterfaceCounters*> now = {sampler.previous.data(),
                                                        sampler.taking.data()};
        // The parentheses keep the macro from splitting its arguments at the comma inside the
        // braces.
        ASSERT_EQ(now, (std::set<const InterfaceCounters*>{previous, taking})) << "sample " << i;
    }
}

}  // namespace
}  // namespace brim
