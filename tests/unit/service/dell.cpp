// Dell SMM fans against an emulated BIOS whose calls take simulated time: the maker test, the
// multiplier from the nominal speed, the rpm limits, the 5-second cache and the slow call that
// gives the interface up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "service/dell.hpp"
#include "emulated/machine.hpp"

namespace brim {
namespace {

// Runs the fan interface against an emulated BIOS that counts its calls and moves a simulated
// clock. Tests set the nominal and current speeds, detect the interface, then read the fans with a
// tick count they choose, which lets them step across the cache period without waiting. Detection
// fixes the fan list and multipliers; later readings ask only for current speeds. The call counter
// tells a cached answer from a new one, and also numbers the calls that are to be slow.
class Dell : public ::testing::Test {
protected:
    emulated::Machine& m = emulated::fresh_machine();

    // Runs after m has been initialised with a fresh machine. Tests that reset the machine again
    // in a loop lose this name and have to set it themselves.
    void SetUp() override { m.manufacturer = u"Dell Inc."; }
};

TEST(DellRules, ManufacturerTextNamesDell) {
    const struct {
        std::u16string maker;
        bool dell;
    } cases[] = {
        {u"Dell Inc.", true},
        {u"DELL", true},
        {u"dell", true},
        {u"Dell Computer Corporation", true},
        {u"  DeLl  ", true},
        {u"Alienware", false},
        {u"LENOVO", false},
        {u"", false},
        {u"D\u0130LL", false},                 // only A to Z are folded
        {u"\uFF24\uFF45\uFF4C\uFF4C", false},  // full-width letters
        {std::u16string(u"De") + char16_t(0xD800) + u"ll", false},
        {std::u16string(u"Dell") + char16_t(0xDC00), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.maker));
        EXPECT_EQ(is_dell_manufacturer(c.maker), c.dell);
    }
}

// A nominal speed up to 1000 is taken as a count to be multiplied by 30, a higher one as rpm. So
// 166 with 100 gives 3000 rpm, and 1001 is the first with multiplier 1. A result has to be above 0
// and below 20000: 666 x 30 = 19980 stays, 667 x 30 = 20010 is dropped.
TEST_F(Dell, MultiplierComesFromTheNominalSpeed) {
    const struct {
        std::uint16_t nominal, current;
        std::vector<FanReading> fans;
    } cases[] = {
        {166, 100, {{0xC0, 3000}}},
        {1000, 10, {{0xC0, 300}}},
        {1001, 2400, {{0xC0, 2400}}},
        {4900, 2400, {{0xC0, 2400}}},
        {4900, 0, {}},
        {166, 666, {{0xC0, 19980}}},
        {166, 667, {}},  // 20010 rpm
        {4900, 19999, {{0xC0, 19999}}},
        {4900, 20000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nominal << " " << c.current);
        emulated::fresh_machine();
        m.manufacturer = u"DELL";
        m.dell.nominal[0] = c.nominal;
        m.dell.current[0] = c.current;
        auto smm = detect_dell_smm();
        // Detection succeeds even where no reading is expected, because a fan that answers 0 has
        // still answered.
        ASSERT_TRUE(smm);
        EXPECT_EQ(read_dell_fans(*smm, m.now), c.fans);
    }
}

TEST_F(Dell, FansThatAnswerBothQueriesAreKeptInIndexOrder) {
    m.dell.nominal = {{0, 166}, {1, 4900}, {2, 4900}, {3, 200}};
    m.dell.current = {{0, 100}, {2, 2400}, {3, 50}};  // fan 1 has no current speed
    auto smm = detect_dell_smm();
    ASSERT_TRUE(smm);
    ASSERT_EQ(smm->fans.size(), 3u);
    // Fan 1 is left out, but fan 2 keeps its own index, so its reading is named 0xC2 and not 0xC1.
    EXPECT_EQ(smm->fans[0].index, 0u);
    EXPECT_EQ(smm->fans[1].index, 2u);
    EXPECT_EQ(smm->fans[2].multiplier, 30u);
    EXPECT_EQ(read_dell_fans(*smm, m.now),
              (std::vector<FanReading>{{0xC0, 3000}, {0xC2, 2400}, {0xC3, 1500}}));
    EXPECT_EQ(m.bus_takes, 0) << "SMM calls do not take the ISA bus mutex";
}

TEST_F(Dell, NoSourceWithoutDellBiosModuleOrFans) {
    const struct {
        const char* name;
        std::optional<std::u16string> maker;
        bool module;
        bool fans;
        int opens;
    } cases[] = {
        {"no maker value", std::nullopt, true, true, 0},
        {"another maker", u"Hewlett-Packard", true, true, 0},
        {"module file missing", u"Dell Inc.", false, true, 1},
        {"no fan answers", u"Dell Inc.", true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emulated::fresh_machine();
        m.manufacturer = c.maker;
        if (!c.module) m.module_files.erase("DellSMM.bin");
        // The maker and module cases have a working fan, so their failure cannot come from an
        // empty fan list.
        if (c.fans) {
            m.dell.nominal[1] = 4900;
            m.dell.current[1] = 2000;
        }
        EXPECT_FALSE(detect_dell_smm());
        EXPECT_EQ(m.opens["DellSMM.bin"], c.opens);
        EXPECT_TRUE(m.open_modules.empty());
    }
}

TEST_F(Dell, BiosAnswersThatMeanNoValueFail) {
    m.dell.nominal[0] = 4900;
    m.dell.current[0] = 1800;
    auto smm = detect_dell_smm();
    ASSERT_TRUE(smm);
    EXPECT_EQ(smm_call(*smm, smm_current_speed, 0), 1800);
    // Fan 3 has no entry in the emulated BIOS, which leaves the register untouched; that must not
    // pass for a speed.
    EXPECT_EQ(smm_call(*smm, smm_current_speed, 3), std::nullopt) << "EAX left as the command";
    m.dell.current[0] = 0xFFFF;
    EXPECT_EQ(smm_call(*smm, smm_current_speed, 0), std::nullopt);
    m.fails = [](std::string_view, auto) { return true; };
    EXPECT_EQ(smm_call(*smm, smm_current_speed, 0), std::nullopt);
    // A failed call and a slow one are treated differently: only slowness disables the interface.
    EXPECT_FALSE(smm->disabled);
}

TEST_F(Dell, TwoReadingsWithinFiveSecondsShareOneSetOfCalls) {
    m.dell.nominal[0] = 4900;
    m.dell.current[0] = 1800;
    auto smm = detect_dell_smm();
    ASSERT_TRUE(smm);
    // Kept fixed, because the simulated calls move the machine's own clock.
    const std::uint64_t t = m.now;
    const std::vector<FanReading> first = {{0xC0, 1800}};
    EXPECT_EQ(read_dell_fans(*smm, t), first);
    const int calls = m.dell.calls;
    m.dell.current[0] = 2500;
    EXPECT_EQ(read_dell_fans(*smm, t + 4999), first);
    // Subtracting the stamp from an earlier unsigned tick count would wrap to a huge age and force
    // a new reading.
    EXPECT_EQ(read_dell_fans(*smm, t - 10), first) << "a tick count below the stamp is no time";
    EXPECT_EQ(m.dell.calls, calls);
    EXPECT_EQ(read_dell_fans(*smm, t + 5000), (std::vector<FanReading>{{0xC0, 2500}}));
    // One call more for one fan: its nominal speed is not asked for again.
    EXPECT_EQ(m.dell.calls, calls + 1);
}

TEST_F(Dell, AnEmptyReadingIsCachedToo) {
    m.dell.nominal[0] = 4900;
    m.dell.current[0] = 1800;
    auto smm = detect_dell_smm();
    ASSERT_TRUE(smm);
    // Changed after detection, so the fan is in the list but its reading is dropped.
    m.dell.current[0] = 0;
    EXPECT_TRUE(read_dell_fans(*smm, m.now).empty());
    const int calls = m.dell.calls;
    m.dell.current[0] = 1800;
    EXPECT_TRUE(read_dell_fans(*smm, m.now + 1000).empty());
    EXPECT_EQ(m.dell.calls, calls);
}

// A call may take 50,000 us; 50,001 is too long. Call 3 is fan 1's current speed, and even then
// the already detected fan 0 is given up with the rest.
TEST_F(Dell, ASlowCallDuringDetectionLeavesNoSource) {
    const struct {
        int slow_call;  // 0: fan 0 nominal, 1: fan 0 current, 2: fan 1 nominal
        std::uint64_t latency_us;
        bool source;
    } cases[] = {
        {0, 60'000, false}, {1, 60'000, false}, {2, 60'000, false},
        {3, 51'000, false}, {3, 50'001, false}, {0, 50'000, true},
        {3, 50'000, true},  {1, 35'000, true},  {2, 49'999, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "call " << c.slow_call << " " << c.latency_us << " us");
        emulated::fresh_machine();
        m.manufacturer = u"Dell Inc.";
        m.dell.nominal = {{0, 4900}, {1, 4900}};
        m.dell.current = {{0, 1800}, {1, 1900}};
        // Calls are numbered from 0, and the reset above starts the count again for each case.
        m.dell.latency_of_call[c.slow_call] = c.latency_us;
        const auto smm = detect_dell_smm();
        EXPECT_EQ(smm.has_value(), c.source);
        if (!smm) {
            EXPECT_TRUE(m.open_modules.empty());
        }
    }
}

TEST_F(Dell, ASlowCallDuringAReadingDisablesTheInterfaceForGood) {
    m.dell.nominal = {{0, 4900}, {1, 4900}};
    m.dell.current = {{0, 1800}, {1, 1900}};
    auto smm = detect_dell_smm();
    ASSERT_TRUE(smm);
    // The calls made so far equal the number of the next one, since numbering starts at 0.
    m.dell.latency_of_call[m.dell.calls] = 60'000;  // the next call, fan 0's current speed
    EXPECT_TRUE(read_dell_fans(*smm, m.now).empty());
    EXPECT_TRUE(smm->disabled);
    const int calls = m.dell.calls;
    // Each step is at least 5 seconds on, so the unchanged call count cannot be put down to the
    // cache.
    for (std::uint64_t later : {5'000u, 10'000u, 60'000u}) {
        EXPECT_TRUE(read_dell_fans(*smm, m.now + later).empty());
    }
    EXPECT_EQ(m.dell.calls, calls) << "a disabled interface makes no further calls";
}

TEST_F(Dell, ClockGoingBackwardsIsNotASlowCall) {
    m.dell.nominal[0] = 4900;
    m.dell.current[0] = 1800;
    auto smm = detect_dell_smm();
    ASSERT_TRUE(smm);
    // The emulated clock moves forward by the latency; put it far back in between.
    m.dell.latency_us = 0;
    const std::uint64_t t = m.clock_us;
    // The hook is used for its side effect and lets the call succeed by returning false. It sets a
    // fixed time 100 seconds before t, so running it more than once moves the clock no further. An
    // unsigned difference across that jump would look like an enormous latency and disable the
    // interface.
    m.fails = [&](std::string_view, auto) {
        m.clock_us = t - 100'000'000;
        return false;
    };
    EXPECT_EQ(smm_call(*smm, smm_current_speed, 0), 1800);
    EXPECT_FALSE(smm->disabled);
}

}  // namespace
}  // namespace brim
