// Notifications of a gauge that stays critical: the episode rule over time (the run of 60 s, the
// five calm minutes before another, a lost reading), the rule over the real level trackers, and
// the gauges' notifications with their texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/alerts.hpp"
#include "core/levels.hpp"
#include "core/snapshot.hpp"

namespace brim {

void PrintTo(const Alert& a, std::ostream* os) {
    *os << "{" << a.title << " | " << a.text << "}";
}

namespace {

constexpr Level none = level_none;
constexpr Level normal = level_normal;
constexpr Level warning = level_warning;
constexpr Level critical = level_critical;

struct Step {
    std::uint64_t now;
    Level level;
    bool due = false;
};

TEST(Alerts, TheEpisodeRuleOverTime) {
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"59 s critical raise nothing, 60 s raise once, staying raises no more",
         {{1000, normal},
          {2000, critical},
          {61000, critical},
          {62000, critical, true},
          {64000, critical},
          {900000, critical}}},
        {"a first step already critical starts the run",
         {{0, critical}, {59999, critical}, {60000, critical, true}}},
        {"a step below critical breaks the run, which starts again",
         {{0, critical},
          {50000, warning},
          {52000, critical},
          {111000, critical},
          {112000, critical, true}}},
        {"back within five minutes: no second one",
         {{0, critical},
          {60000, critical, true},
          {62000, normal},
          {300000, warning},
          {361999, critical},
          {500000, critical}}},
        {"after five minutes below critical, a new run of 60 s raises again",
         {{0, critical},
          {60000, critical, true},
          {62000, warning},
          {362000, normal},  // five minutes below
          {364000, critical},
          {423999, critical},
          {424000, critical, true}}},
        {"a critical step within the five minutes starts them again",
         {{0, critical},
          {60000, critical, true},
          {62000, normal},
          {300000, critical},
          {302000, normal},
          {601000, normal},
          {603000, critical},
          {700000, critical},  // still within five minutes of 302000 at 601000
          {702000, normal},
          {1002000, normal},
          {1004000, critical},
          {1064000, critical, true}}},
        {"a lost reading ends the run without a notification",
         {{0, critical},
          {40000, none},
          {42000, critical},
          {101000, critical},
          {102000, critical, true}}},
        {"time without a reading is not calm: the five minutes start at the next reading",
         {{0, critical},
          {60000, critical, true},
          {62000, normal},
          {200000, none},
          {210000, normal},
          {509999, normal},
          {512000, critical},
          {600000, critical}}},
        {"a gauge that has only ever lost its reading raises nothing",
         {{0, none}, {60000, none}, {120000, none}}},
    };
    for (const auto& c : cases) {
        Episode e;
        for (const Step& s : c.steps)
            EXPECT_EQ(step_episode(e, s.level, s.now), s.due) << c.name << ", at " << s.now;
    }
}

// The rule over a real tracker: the CPU temperature wanders around its critical threshold (90,
// hysteresis 3, a hold of 10 s) for ten minutes, hot for 70 s, then cooler for 30 s, again and
// again. Each hot stretch takes the tracker to critical, each cool one back to warning, but it is
// never calm for five minutes: one notification in all, and the small dips of the hot stretches
// never break a run.
TEST(Alerts, ATemperatureWanderingAroundCriticalRaisesOnce) {
    LevelTracker tracker = cpu_temp_level_settings;
    Episode e;
    std::vector<std::uint64_t> raised;
    std::vector<std::uint64_t> became_critical;
    for (std::uint64_t now = 0; now <= 600000; now += 2000) {
        const std::uint64_t phase = now % 100000;
        // Hot: 92 until the tracker has taken it, then 92 and 88 by turns (88 + 3 is still above
        // 90); cool: 84.
        const double value = phase < 12000   ? 92.0
                             : phase < 70000 ? (now % 4000 == 0 ? 92.0 : 88.0)
                                             : 84.0;
        const Level before = tracker.level;
        update_level(tracker, value, now);
        if (tracker.level == level_critical && before != level_critical)
            became_critical.push_back(now);
        if (step_episode(e, tracker.level, now)) raised.push_back(now);
    }
    ASSERT_GE(became_critical.size(), 5u) << "the tracker does go up and down";
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0], became_critical[0] + critical_for_ms);
}

// A snapshot whose trackers stand at chosen levels, with readings to show.
struct Machine {
    MetricsSnapshot m;
    Settings settings;
    Alerts alerts;
    bool panel_open = true;

    Machine() {
        m.cpu_load = 12.0;
        m.cpu_temp = 97.4;
        m.memory = MemoryUse{15ull << 30, 16ull << 30};
        m.gpu_temp = 93.0;
        m.gpu_vendor.library = NvmlLibrary{};
        m.drives = {DriveSpace{100, 4, "SSD", 'C'}, DriveSpace{100, 50, "USB", 'E'}};
        m.drive_levels = {DriveLevel{'C'}, DriveLevel{'E'}};
        m.disk_temps = {DriveTemp{1, 83.0}};
        m.disk_temp_levels = {DiskTempLevel{1}};
        m.cpu_level.level = level_normal;
    }
    std::vector<Alert> step(std::uint64_t now) {
        return step_alerts(alerts, m, settings, panel_open, now);
    }
};

TEST(Alerts, EachCriticalGaugeRaisesItsOwnWithItsValue) {
    Machine x;
    x.m.cpu_temp_level.level = level_critical;
    x.m.ram_level.level = level_critical;
    x.m.drive_levels[0].tracker.level = level_critical;
    x.m.disk_temp_levels[0].tracker.level = level_critical;
    EXPECT_EQ(x.step(10000), std::vector<Alert>{});
    EXPECT_EQ(x.step(40000), std::vector<Alert>{});
    // The GPU temperature joins later and is due later.
    x.m.gpu_temp_level.level = level_critical;
    const std::vector<Alert> first = {
        {"Memory use is critical", "94% for 1 min"},
        {"CPU temperature is critical", "97 \u00B0C for 1 min"},
        {"SSD temperature is critical", "83 \u00B0C for 1 min"},
        {"Drive C: is critical", "96% for 1 min"},
    };
    EXPECT_EQ(x.step(70000), first);
    EXPECT_EQ(x.step(72000), std::vector<Alert>{}) << "each once";
    EXPECT_EQ(x.step(100000), std::vector<Alert>{});
    EXPECT_EQ(x.step(128000), std::vector<Alert>{});
    const std::vector<Alert> later = {{"GPU temperature is critical", "93 \u00B0C for 1 min"}};
    EXPECT_EQ(x.step(130000), later);

    // Two disks with temperatures are told apart.
    Machine y;
    y.m.disk_temps = {DriveTemp{0, 70.0}, DriveTemp{1, 86.0}};
    y.m.disk_temp_levels = {DiskTempLevel{0}, DiskTempLevel{1}};
    y.m.disk_temp_levels[1].tracker.level = level_critical;
    y.step(0);
    y.step(30000);
    const std::vector<Alert> disk = {{"Drive 1 temperature is critical", "86 \u00B0C for 1 min"}};
    EXPECT_EQ(y.step(60000), disk);
}

// Every gauge that notifies is told by its own name and value, as the panel rounds it.
TEST(Alerts, EachGaugeIsToldByItsNameAndValue) {
    const struct {
        const char* name;
        void (*make)(Machine&);
        Alert expected;
    } cases[] = {
        {"cpu load",
         [](Machine& x) {
             x.m.cpu_load = 96.6;
             x.m.cpu_level.level = level_critical;
         },
         {"CPU load is critical", "97% for 1 min"}},
        {"gpu load, panel open",
         [](Machine& x) {
             x.m.gpu_load = 99.0;
             x.m.gpu_level.level = level_critical;
         },
         {"GPU load is critical", "99% for 1 min"}},
        {"board temperature",
         [](Machine& x) {
             x.m.board_temp = 91.2;
             x.m.board_temp_level.level = level_critical;
         },
         {"Board temperature is critical", "91 \u00B0C for 1 min"}},
        {"battery, told by its charge",
         [](Machine& x) {
             x.m.battery = Battery{8, false};
             x.m.battery_level.level = level_critical;
         },
         {"Battery is critical", "8% for 1 min"}},
        {"a drive's space",
         [](Machine& x) { x.m.drive_levels[1].tracker.level = level_critical; },
         {"Drive E: is critical", "50% for 1 min"}},
    };
    for (const auto& c : cases) {
        Machine x;
        c.make(x);
        x.step(0);
        x.step(30000);
        EXPECT_EQ(x.step(60000), std::vector<Alert>{c.expected}) << c.name;
    }
}

TEST(Alerts, GaugesThatDoNotCountRaiseNothing) {
    const struct {
        const char* name;
        void (*make)(Machine&);
    } cases[] = {
        {"a hidden gauge",
         [](Machine& x) {
             x.m.cpu_temp_level.level = level_critical;
             x.settings.hidden = {"ram", "cpu_temp"};
         }},
        {"a hidden drive",
         [](Machine& x) {
             x.m.drive_levels[0].tracker.level = level_critical;
             x.settings.hidden = {"disk_C"};
         }},
        {"the GPU's temperature while the panel is closed, its last level kept",
         [](Machine& x) {
             x.m.gpu_temp_level.level = level_critical;
             x.panel_open = false;
         }},
        {"the GPU's temperature without a vendor library",
         [](Machine& x) {
             x.m.gpu_temp_level.level = level_critical;
             x.m.gpu_vendor = GpuVendor{};
         }},
        {"the GPU's load while the panel is closed",
         [](Machine& x) {
             x.m.gpu_level.level = level_critical;
             x.panel_open = false;
         }},
        {"notifications turned off",
         [](Machine& x) {
             x.m.cpu_temp_level.level = level_critical;
             x.settings.notify = false;
         }},
    };
    for (const auto& c : cases) {
        Machine x;
        c.make(x);
        for (std::uint64_t now = 0; now <= 120000; now += 5000)
            EXPECT_EQ(x.step(now), std::vector<Alert>{}) << c.name << ", at " << now;
    }
}

TEST(Alerts, AnEpisodePassedOverIsNotRaisedLater) {
    // Off while the run reaches 60 s: turning notifications on again shows nothing for that run.
    Machine x;
    x.m.cpu_temp_level.level = level_critical;
    x.settings.notify = false;
    x.step(0);
    x.step(30000);
    EXPECT_EQ(x.step(60000), std::vector<Alert>{});
    x.settings.notify = true;
    for (std::uint64_t now = 62000; now <= 400000; now += 5000)
        EXPECT_EQ(x.step(now), std::vector<Alert>{}) << now;
}

TEST(Alerts, ReadingsThatStopOrGoEndTheRun) {
    // A drive unplugged in the run: its tracker goes with it; plugged in again, a new run starts.
    Machine x;
    x.m.drive_levels[0].tracker.level = level_critical;
    x.step(0);
    x.step(30000);
    const DriveLevel c = x.m.drive_levels[0];
    x.m.drive_levels.erase(x.m.drive_levels.begin());
    x.m.drives.erase(x.m.drives.begin());
    EXPECT_EQ(x.step(32000), std::vector<Alert>{});
    x.m.drive_levels.insert(x.m.drive_levels.begin(), c);
    x.m.drives.insert(x.m.drives.begin(), DriveSpace{100, 4, "SSD", 'C'});
    for (const std::uint64_t now : {34000, 64000, 93999})
        EXPECT_EQ(x.step(now), std::vector<Alert>{}) << now;
    const std::vector<Alert> due = {{"Drive C: is critical", "96% for 1 min"}};
    EXPECT_EQ(x.step(94000), due);

    // The dock asleep: steps 40 s apart have no readings between them, so the run starts again
    // at the step after the gap.
    Machine y;
    y.m.cpu_temp_level.level = level_critical;
    y.step(0);
    y.step(20000);
    for (const std::uint64_t now : {60000, 62000, 90000, 119999})
        EXPECT_EQ(y.step(now), std::vector<Alert>{}) << now;
    const std::vector<Alert> woken = {{"CPU temperature is critical", "97 \u00B0C for 1 min"}};
    EXPECT_EQ(y.step(120000), woken);
}

TEST(Alerts, TextsSayWhatAndHowLong) {
    EXPECT_EQ(alert_title("CPU temperature"), "CPU temperature is critical");
    const struct {
        std::uint64_t ms;
        const char* text;
    } cases[] = {{60000, "97 \u00B0C for 1 min"},
                 {119999, "97 \u00B0C for 1 min"},
                 {120000, "97 \u00B0C for 2 min"},
                 {720500, "97 \u00B0C for 12 min"},
                 {45900, "97 \u00B0C for 45 s"}};
    for (const auto& c : cases)
        EXPECT_EQ(alert_text("97 \u00B0C", c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace brim
