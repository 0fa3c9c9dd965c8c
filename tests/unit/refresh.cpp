// The refresh of the snapshot over simulated time: what is read on which tick with the panel
// open and closed, the service up/down/busy handling, hidden gauges, the panel and resume steps,
// the drive trackers' life cycle, and a long steady run that must not grow anything.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/refresh.hpp"

namespace brim {
namespace {

// Stub readers with fixed answers that count every call.
struct FakeSystem {
    // Each stub lambda adds one to its reader's entry here. Looking a name up with [] inserts a
    // zero entry for it, which take_calls prints as nothing but which would make a comparison of
    // the whole map fail, so such a comparison has to start from a cleared map.
    std::map<std::string, int> calls;
    std::optional<double> cpu_load = 30.0;
    std::optional<MemoryUse> memory = MemoryUse{4, 16};
    bool bluetooth = false;
    bool wifi = false;
    // 320.15 K less 273.15 is 47.0 degrees, the board temperature the first test expects.
    std::optional<double> thermal_kelvin = 320.15;
    std::optional<double> gpu_sum = 40.0;
    std::size_t gpu_instances = 6;
    CpuTempQuery cpu_temp{CpuTempReply{55.0, {{0x00, 1200}, {0x01, 900}}}, 0};
    std::optional<double> gpu_temp = 60.0;
    std::optional<std::string> gpu_fan = "41%";
    // Makes the GPU temperature stub reset the vendor it is handed. The refresh passes the vendor
    // by reference, so this is how a library that disappears in the middle of a tick is simulated.
    bool gpu_vendor_goes_away = false;
    std::optional<NetRate> net = NetRate{1000.0, 200.0};
    std::optional<Battery> battery = Battery{80, true};
    bool gpu_reader_opens = true;
    // Opens minus closes. A reader that is replaced without being closed would leave this at 2,
    // and one closed twice would take it below zero.
    int open_readers = 0;

    // The lambdas capture this, so the returned readers point back into this object: it has to
    // outlive them and must not be moved or copied in their place. Answers are looked up at call
    // time, so a test can change a field between ticks and the next read sees the change.
    MetricReaders readers() {
        MetricReaders r;
        r.cpu_load = [this](CpuSampler& s) {
            ++calls["cpu"];
            // Marks the sampler as primed, as a real sample would. A test can then tell a sampler
            // that was reset and sampled again from one that was only cleared.
            s.has_previous = true;
            return cpu_load;
        };
        r.memory = [this] {
            ++calls["memory"];
            return memory;
        };
        r.bluetooth_connected = [this] {
            ++calls["bluetooth"];
            return bluetooth;
        };
        r.wifi_connected = [this] {
            ++calls["wifi"];
            return wifi;
        };
        r.thermal_kelvin = [this](CounterReader&) {
            ++calls["thermal"];
            return thermal_kelvin;
        };
        r.gpu_load_sum = [this](CounterReader& reader) {
            ++calls["gpu_load"];
            // With six instances the buffer gets 18 entries. Filling it on each read gives the
            // long run a real allocation whose capacity it can watch.
            reader.buffer.assign(gpu_instances * 3, 0);  // as the system reader sizes it
            return gpu_sum;
        };
        r.cpu_temp = [this] {
            ++calls["cpu_temp"];
            return cpu_temp;
        };
        r.gpu_temp = [this](GpuVendor& v) {
            ++calls["gpu_temp"];
            // The vendor is emptied but a temperature is still returned, so the tick keeps this
            // reading while the fan read that would follow finds no library and is skipped.
            if (gpu_vendor_goes_away) v = GpuVendor{};
            return gpu_temp;
        };
        r.gpu_fan_text = [this](GpuVendor&) {
            ++calls["gpu_fan"];
            return gpu_fan;
        };
        // Works as a two-sample rate: the first call on a fresh sampler only stores the time and
        // yields nothing, and the next one yields net. Tests rely on this to see whether the
        // sampler was primed on opening or restarted by a toggle.
        r.net_rate = [this](NetSampler& s, std::uint64_t now) {
            ++calls["net"];
            const bool had = s.has_previous;
            s.has_previous = true;
            s.previous_ms = now;
            return had ? net : std::nullopt;
        };
        r.battery = [this] {
            ++calls["battery"];
            return battery;
        };
        r.open_gpu_load_reader = [this]() -> std::optional<CounterReader> {
            ++calls["open_gpu"];
            if (!gpu_reader_opens) return std::nullopt;
            ++open_readers;
            // The two pointers are just the address of the fake, so the reader counts as holding
            // something. The stubs don't dereference them; opens and closes are tracked by
            // open_readers alone.
            return CounterReader{this, this, {}};
        };
        r.close_reader = [this](CounterReader&) {
            ++calls["close"];
            --open_readers;
        };
        return r;
    }

    // The calls since the last look, as "name name ..." in name order.
    std::string take_calls() {
        std::string s;
        // std::map iterates in key order, so the result does not depend on the order in which the
        // refresh calls its readers. A reader called twice appears twice: two net samples give
        // "net net".
        for (const auto& [name, n] : calls) {
            for (int i = 0; i < n; ++i)
                s += (s.empty() ? "" : " ") + name;
        }
        // Clearing here makes each call report just what happened since the previous one. Tests
        // also call it and drop the result, to discard the calls made during set-up.
        calls.clear();
        return s;
    }
};

// The tests count time from a tick count of ten minutes of uptime, as a dock started at logon
// sees it; stamps start at 0.
constexpr std::uint64_t uptime = 600'000;

// A snapshot with its fake system and panel state, driven by times relative to uptime. Member
// order matters: readers is initialised from system, so system has to be declared first. Copying a
// Dock would leave the copy's readers pointing at the original's system.
struct Dock {
    FakeSystem system;
    MetricReaders readers = system.readers();
    MetricsSnapshot m;
    Settings settings;
    bool panel_open = false;

    // The board temperature is read only when a thermal reader is present, so an empty one is put
    // in place. Without it the thermal stub would not be called at all.
    Dock() { m.thermal_reader = CounterReader{}; }

    // Adds uptime to the given time, so tick(0) runs at a count of 600000. The stamps in a new
    // snapshot are 0, which makes each group look ten minutes old and therefore due.
    RefreshOutcome tick(std::uint64_t now, bool force = false) {
        return refresh_snapshot(m, RefreshView{settings, panel_open}, uptime + now, force, readers);
    }
    // Opens the panel without refreshing. The dock's real sequence is this step followed by a
    // forced tick, and tests that need readings make that second call themselves.
    void open(std::uint64_t now) {
        panel_open = true;
        panel_shown(m, settings, uptime + now, readers);
    }
    // Runs the hide step alone: it closes the GPU reader and drops the GPU load and the network
    // rate, with no refresh in between.
    void close() {
        panel_open = false;
        panel_hidden(m, readers);
    }
};

// Forcing brings the slow group and the battery forward but does not override the panel state, so
// the GPU, network and Wi-Fi readers stay out of the list even on a forced tick.
TEST(Refresh, FirstForcedRefreshReadsTheSlowGroupAndBatteryButNoGpuOrNetworkWhileClosed) {
    Dock d;
    d.tick(1000, true);
    EXPECT_EQ(d.system.take_calls(), "battery bluetooth cpu cpu_temp memory thermal");
    EXPECT_TRUE(d.m.cpu_temp_service_up);
    ASSERT_TRUE(d.m.board_temp.has_value());
    EXPECT_NEAR(*d.m.board_temp, 47.0, 1e-9);
    EXPECT_EQ(d.m.board_temp_level.level, level_normal);
    EXPECT_EQ(d.m.cpu_temp, 55.0);
    EXPECT_EQ(d.m.fans.size(), 2u);
    EXPECT_EQ(d.m.battery, (Battery{80, true}));
    EXPECT_EQ(d.m.battery_level.level, level_normal);
    EXPECT_EQ(d.m.cpu_level.level, level_normal);
    EXPECT_EQ(d.m.ram_level.level, level_normal);
    EXPECT_FALSE(d.m.gpu_load.has_value());
    EXPECT_FALSE(d.m.net_rate.has_value());
}

// Not forced, yet the same reads as the forced one: 600000 less a stamp of 0 is beyond the 4.5 s
// of the slow group and the 30 s of the battery.
TEST(Refresh, TheFirstTimerTickFindsEveryGroupDueBecauseTheStampsAreZero) {
    Dock d;
    d.tick(0);
    EXPECT_EQ(d.system.take_calls(), "battery bluetooth cpu cpu_temp memory thermal");
}

// Uses raw tick counts instead of Dock, because Dock's ten minutes of uptime would hide the case.
// At 20000 a zero stamp looks like a try made 20 s ago, inside the one-minute wait, so the first
// query must not be held back by that difference.
TEST(Refresh, TheFirstRefreshAsksTheServiceHoweverSoonAfterBoot) {
    // A dock started at logon, 20 s after boot: the first refresh asks, and the minute between
    // tries of an unreachable service counts from that first try.
    const struct {
        const char* name;
        CpuTempQuery answer;
        std::vector<std::pair<std::uint64_t, bool>> ticks;  // tick count, asked then
    } cases[] = {
        {"service up: asked on every slow group",
         {CpuTempReply{50.0, {}}, 0},
         {{20000, true}, {24500, true}, {29000, true}, {55000, true}}},
        {"service down: asked at once, then a minute later",
         {std::nullopt, 2},
         {{20000, true}, {25000, false}, {55000, false}, {75000, false}, {80000, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        system.cpu_temp = c.answer;
        const MetricReaders readers = system.readers();
        MetricsSnapshot m;
        const Settings settings;
        // With the service down the first try is at 20000, so 75000 is 55 s later and still too
        // early, while 80000 is exactly 60 s later and asks. With the service up, 4.5 s between
        // queries is enough.
        for (const auto& [now, asked] : c.ticks) {
            refresh_snapshot(m, RefreshView{settings, false}, now, now == 20000, readers);
            EXPECT_EQ(system.calls["cpu_temp"], asked ? 1 : 0) << "at " << now;
            system.calls.clear();
        }
        EXPECT_EQ(m.cpu_temp_service_up, c.answer.reply.has_value());
    }
}

// What each tick reads, for the timer's periods and a little coalescing slack.
TEST(Refresh, CadenceOfTheFirstTicks) {
    // The slow group is due once 4.5 s have passed. Open ticks come every 2 s, so it waits for the
    // third: 4 s is too short and 6 s is enough. Closed ticks every 5 s each reach it, and one
    // that comes 4.4 s after the last is left with just cpu and memory.
    const struct {
        const char* name;
        bool open;
        std::vector<std::pair<std::uint64_t, std::string>> ticks;
    } cases[] = {
        {"closed, every 5 s",
         false,
         {{5000, "bluetooth cpu cpu_temp memory thermal"},
          {10000, "bluetooth cpu cpu_temp memory thermal"},
          {15000, "bluetooth cpu cpu_temp memory thermal"},
          {20000, "bluetooth cpu cpu_temp memory thermal"},
          {25000, "bluetooth cpu cpu_temp memory thermal"},
          {30000, "battery bluetooth cpu cpu_temp memory thermal"},
          {35000, "bluetooth cpu cpu_temp memory thermal"}}},
        {"closed, coalesced a little early",
         false,
         {{5000, "bluetooth cpu cpu_temp memory thermal"},
          {9400, "cpu memory"},  // 4.4 s after the slow group
          {14000, "bluetooth cpu cpu_temp memory thermal"}}},
        {"open, every 2 s",
         true,
         {{2000, "cpu memory net"},
          {4000, "cpu memory net"},
          {6000, "bluetooth cpu cpu_temp gpu_fan gpu_load gpu_temp memory net thermal wifi"},
          {8000, "cpu memory net"},
          {10000, "cpu memory net"},
          {12000, "bluetooth cpu cpu_temp gpu_fan gpu_load gpu_temp memory net thermal wifi"},
          {30000,
           "battery bluetooth cpu cpu_temp gpu_fan gpu_load gpu_temp memory net thermal wifi"},
          {32000, "cpu memory net"}}},
    };
    for (const auto& c : cases) {
        Dock d;
        // A vendor library has to be set for the GPU temperature and fan to be read at all;
        // without one the open rows would lack gpu_temp and gpu_fan.
        d.m.gpu_vendor.library = NvmlLibrary{};
        if (c.open) {
            d.open(0);
        } else {
            d.tick(0, true);
        }
        // Stamps the groups at 0 whichever way the panel was set up, so the times in the table are
        // also the ages of the groups. The battery is then due at exactly 30000.
        d.tick(0, true);
        d.system.take_calls();
        for (const auto& [now, expected] : c.ticks) {
            d.tick(now);
            EXPECT_EQ(d.system.take_calls(), expected) << c.name << " at " << now;
        }
    }
}

// An hour of ticks: how often each reader runs with the panel closed and with it open.
TEST(Refresh, AnHourOfTicks) {
    // An hour is 720 closed ticks of 5 s or 1800 open ticks of 2 s. Each closed tick runs the slow
    // group; open, it runs on each third tick, so 1800 / 3 = 600. The battery's 30 s give 3600 /
    // 30 = 120 either way.
    const struct {
        bool open;
        std::uint64_t period;
        std::map<std::string, int> expected;
    } cases[] = {
        {false,
         5000,
         {{"cpu", 720},
          {"memory", 720},
          {"bluetooth", 720},
          {"thermal", 720},
          {"cpu_temp", 720},
          {"battery", 120}}},
        {true,
         2000,
         {{"cpu", 1800},
          {"memory", 1800},
          {"bluetooth", 600},
          {"wifi", 600},
          {"thermal", 600},
          {"cpu_temp", 600},
          {"gpu_load", 600},
          {"gpu_temp", 600},
          {"gpu_fan", 600},
          {"net", 1800},
          {"battery", 120}}},
    };
    for (const auto& c : cases) {
        Dock d;
        d.m.gpu_vendor.library = AdlLibrary{};
        // Start-up's forced refresh at a tick count of one hour, then the timer.
        const std::uint64_t start = 3'600'000;
        if (c.open) d.open(start);
        d.tick(start, true);
        d.system.take_calls();
        // The loop starts one period after the forced refresh and includes the last tick of the
        // hour. Starting at start itself, or stopping before the end, would put each expected
        // count off by one.
        for (std::uint64_t now = start + c.period; now <= start + 3'600'000; now += c.period) {
            d.tick(now);
        }
        // Compares the whole map, so an unexpected reader fails too: a single wifi or gpu_load
        // call while closed adds a key that the table doesn't have.
        EXPECT_EQ(d.system.calls, c.expected) << (c.open ? "open" : "closed");
    }
}

// The panel is opened first so that there is a live reader and earlier GPU and network readings.
// Closing has to stop work that was already running, which a dock that was never opened could not
// show.
TEST(Refresh, ClosedDockDoesNoGpuNetworkOrWifiWorkEvenWhenForced) {
    Dock d;
    d.m.gpu_vendor.library = NvmlLibrary{};
    d.open(0);
    d.tick(5000);
    d.close();
    d.system.take_calls();
    for (std::uint64_t now = 10000; now < 100000; now += 5000)
        d.tick(now, now % 20000 == 0);
    // Covers 18 ticks from 10000 to 95000, of which those at 20000, 40000, 60000 and 80000 are
    // forced. The names are searched in the joined string, which works because no reader expected
    // here contains one of them.
    const std::string calls = d.system.take_calls();
    for (const char* costly : {"gpu_load", "gpu_temp", "gpu_fan", "net", "wifi", "open_gpu"}) {
        EXPECT_EQ(calls.find(costly), std::string::npos) << costly << " in: " << calls;
    }
    EXPECT_FALSE(d.m.gpu_load_reader.has_value());
    EXPECT_EQ(d.system.open_readers, 0);
}

// The service's answers over time and what the snapshot holds after each.
const CpuTempQuery reply{CpuTempReply{61.5, {{0x40, 1500}}}, 0};
// The service answered but had no temperature. That counts as a reply: the service stays up, while
// the temperature and the fans go empty at once instead of being kept as they are after a busy
// answer.
const CpuTempQuery no_temperature{CpuTempReply{std::nullopt, {}}, 0};
const CpuTempQuery not_running{std::nullopt, 2};
// busy and hung_up leave the last readings and the up flag alone for a while. not_running and
// refused clear the readings on the spot and start the one-minute wait before the next query.
const CpuTempQuery busy{std::nullopt, 231};
const CpuTempQuery hung_up{std::nullopt, 232};
const CpuTempQuery refused{std::nullopt, 5};

// One tick of a scripted run: what the service would answer at that time, whether it should be
// asked, and the state expected afterwards. When asked is false the answer is still loaded into
// the fake, so a query that shouldn't happen would also show up in the readings.
struct ServiceStep {
    std::uint64_t now;
    CpuTempQuery answer;
    bool asked;
    bool up;
    std::optional<double> temp;
    std::size_t fans;
    // Needed where a step comes less than 4.5 s after the one before, such as 30001 after 30000,
    // or after the clock went back. Otherwise the slow group might not be due and the answer would
    // not be fetched.
    bool force = false;  // the first step is always forced
};
struct ServiceTimeline {
    const char* name;
    std::vector<ServiceStep> steps;
};

// Plays the steps on one fresh Dock, so state carries over from step to step within a timeline but
// not between timelines.
void play(const ServiceTimeline& c) {
    Dock d;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const ServiceStep& s = c.steps[i];
        d.system.cpu_temp = s.answer;
        d.tick(s.now, i == 0 || s.force);
        EXPECT_EQ(d.system.calls["cpu_temp"], s.asked ? 1 : 0) << c.name << ", step " << i;
        EXPECT_EQ(d.m.cpu_temp_service_up, s.up) << c.name << ", step " << i;
        EXPECT_EQ(d.m.cpu_temp, s.temp) << c.name << ", step " << i;
        EXPECT_EQ(d.m.fans.size(), s.fans) << c.name << ", step " << i;
        // The tracker has to follow the reading: 61.5 degrees is in the normal range, and an
        // absent reading must leave no level behind, even where the service itself still counts as
        // up.
        EXPECT_EQ(d.m.cpu_temp_level.level, s.temp ? level_normal : level_none)
            << c.name << ", step " << i;
        // Clears the counts so that asked is judged per step. Without it the second query of a
        // timeline would already read as 2.
        d.system.take_calls();
    }
}

TEST(Refresh, ServiceUpDownAndBusy) {
    // The minute counts from the last try, not from the first failure. In the busy-while-down case
    // the try at 60000 fails too, so 64500 is not asked and the next query comes at 120000. Going
    // down also starts the wait: after a failure at 13500, the tick at 18000 asks nothing even
    // though the slow group is due.
    const ServiceTimeline cases[] = {
        {"an unreachable service is asked once a minute",
         {{0, not_running, true, false, std::nullopt, 0},
          {4500, reply, false, false, std::nullopt, 0},
          {55000, reply, false, false, std::nullopt, 0},
          {60000, reply, true, true, 61.5, 1},
          {64500, reply, true, true, 61.5, 1}}},
        {"a busy pipe keeps the last readings and the service state",
         {{0, reply, true, true, 61.5, 1},
          {4500, busy, true, true, 61.5, 1},
          {9000, busy, true, true, 61.5, 1},
          {13500, not_running, true, false, std::nullopt, 0},
          {18000, reply, false, false, std::nullopt, 0}}},
        {"busy while down stays down and waits the minute",
         {{0, not_running, true, false, std::nullopt, 0},
          {60000, busy, true, false, std::nullopt, 0},
          {64500, reply, false, false, std::nullopt, 0},
          {120000, reply, true, true, 61.5, 1}}},
        {"a reply without a temperature still means the service is up",
         {{0, no_temperature, true, true, std::nullopt, 0},
          {4500, reply, true, true, 61.5, 1},
          {9000, no_temperature, true, true, std::nullopt, 0}}},
        {"a service that hung up without a byte keeps the last readings, like a busy pipe",
         {{0, reply, true, true, 61.5, 1},
          {4500, hung_up, true, true, 61.5, 1},
          {9000, reply, true, true, 61.5, 1}}},
        {"a refused server counts as down",
         {{0, reply, true, true, 61.5, 1}, {4500, refused, true, false, std::nullopt, 0}}},
    };
    for (const auto& c : cases)
        play(c);
}

// A client that holds the one pipe instance makes every answer busy. The last readings stay for
// 30 s after the last reply and no longer; the service is still asked on every slow group, and
// its next reply shows again.
TEST(Refresh, AHeldPipeHidesTheReadingsOnlyAfterThirtySecondsWithoutAReply) {
    // Up and shown are separate here: once 30 s have passed the readings go but the service still
    // counts as up, so it is asked on each slow group and not once a minute. The limit is
    // inclusive: after a reply at 40000, a busy answer at 70000 still shows the readings and one
    // at 70500 does not. With the clock back from 500000 to 100000, the limit runs from 100000, so
    // 129000 shows and 130001 doesn't.
    const ServiceTimeline cases[] = {
        {"busy for 29 s, then a reply",
         {{0, reply, true, true, 61.5, 1},
          {14500, busy, true, true, 61.5, 1},
          {29000, busy, true, true, 61.5, 1},
          {33500, reply, true, true, 61.5, 1}}},
        {"busy for 31 s: absent from the first busy answer past 30 s, asked on, back on a reply",
         {{0, reply, true, true, 61.5, 1},
          {4500, busy, true, true, 61.5, 1},
          {30000, busy, true, true, 61.5, 1},
          {34500, busy, true, true, std::nullopt, 0},
          {39000, busy, true, true, std::nullopt, 0},
          {43500, reply, true, true, 61.5, 1}}},
        {"30 s exactly still shows, a millisecond more does not",
         {{0, reply, true, true, 61.5, 1},
          {30000, busy, true, true, 61.5, 1},
          {30001, busy, true, true, std::nullopt, 0, true}}},
        {"each reply starts the 30 s again",
         {{0, reply, true, true, 61.5, 1},
          {20000, busy, true, true, 61.5, 1},
          {40000, reply, true, true, 61.5, 1},
          {60000, busy, true, true, 61.5, 1},
          {70000, busy, true, true, 61.5, 1},
          {70500, busy, true, true, std::nullopt, 0, true}}},
        {"a hang-up without a byte counts with the busy answers",
         {{0, reply, true, true, 61.5, 1},
          {15000, busy, true, true, 61.5, 1},
          {25000, hung_up, true, true, 61.5, 1},
          {31000, hung_up, true, true, std::nullopt, 0}}},
        {"a failure other than busy empties at once and waits the minute; a reply starts afresh",
         {{0, reply, true, true, 61.5, 1},
          {10000, not_running, true, false, std::nullopt, 0},
          {70000, reply, true, true, 61.5, 1},
          {95000, busy, true, true, 61.5, 1}}},
        {"a clock stepped back times the 30 s from the step",
         {{500000, reply, true, true, 61.5, 1},
          {100000, busy, true, true, 61.5, 1, true},
          {129000, busy, true, true, 61.5, 1, true},
          {130001, busy, true, true, std::nullopt, 0, true}}},
        {"a clock stepped forward past 30 s drops the readings at the next busy answer",
         {{0, reply, true, true, 61.5, 1},
          {4500, busy, true, true, 61.5, 1},
          {3'600'000, busy, true, true, std::nullopt, 0},
          {3'604'500, reply, true, true, 61.5, 1}}},
    };
    for (const auto& c : cases)
        play(c);
}

TEST(Refresh, NoByteFromTheServiceIsNoReplyAnyByteIsOne) {
    // NaN is how the encoder is told that there is no temperature. Decoding has to turn it back
    // into an absent value, not into a reading of NaN that later comparisons would mishandle.
    const std::vector<std::uint8_t> no_reading = encode_reply(std::nan(""), {});
    const std::vector<std::uint8_t> warm = encode_reply(48.5, std::vector<FanReading>{{0x41, 900}});
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        CpuTempQuery expected;
    } cases[] = {
        {"nothing arrived", {}, {std::nullopt, pipe_closing_error}},
        {"one byte", {0x40}, {CpuTempReply{std::nullopt, {}}, 0}},
        {"the nine bytes of no reading", no_reading, {CpuTempReply{std::nullopt, {}}, 0}},
        {"a reading", warm, {CpuTempReply{48.5, {{0x41, 900}}}, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CpuTempQuery query = cpu_temp_query_from(c.bytes);
        EXPECT_EQ(query.reply, c.expected.reply);
        EXPECT_EQ(query.error, c.expected.error);
    }
}

TEST(Refresh, HidingTheCpuTemperatureStopsTheQueries) {
    // Hidden and shown again from the context menu, as the dock does it. Shown again, the gauge
    // gets its value at once, whether the service was up or not.
    const struct {
        const char* name;
        CpuTempQuery before;
        std::uint64_t shown_again_at;
    } cases[] = {
        {"service up", {CpuTempReply{50.0, {}}, 0}, 20000},
        {"service down, shown within a minute of the last try", {std::nullopt, 2}, 20000},
        {"service down, shown after a minute", {std::nullopt, 2}, 65000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dock d;
        d.system.cpu_temp = c.before;
        d.tick(0, true);
        // Saved before hiding, because the expected value differs per case: 50 degrees when the
        // service was up, nothing when it was down.
        const std::optional<double> shown = d.m.cpu_temp;
        const Level level = d.m.cpu_temp_level.level;
        d.system.take_calls();

        // The toggle flips the gauge's visibility and returns the new state. Hiding must not
        // trigger a query by itself; the zero count checked after the ticks below covers this call
        // too.
        const GaugeToggle hidden =
            toggle_gauge(d.m, d.settings, "cpu_temp", false, uptime + 2000, d.readers);
        EXPECT_FALSE(hidden.visible);
        // The service now has a new answer, so a query made while the gauge is hidden would show
        // up as 70 in place of the old value.
        d.system.cpu_temp = {CpuTempReply{70.0, {}}, 0};
        for (std::uint64_t now = 5000; now < c.shown_again_at; now += 5000)
            d.tick(now);
        EXPECT_EQ(d.system.calls["cpu_temp"], 0);
        EXPECT_EQ(d.m.cpu_temp, shown) << "a hidden reading keeps its value";
        EXPECT_EQ(d.m.cpu_temp_level.level, level);

        // A second after the last tick: no group is due by itself.
        const std::uint64_t shown_at = uptime + c.shown_again_at - 4000;
        // For a return at 20000 the last tick ran at 15000 and this call comes at 16000. With the
        // service down, the last try was then just 16 s ago, so showing the gauge has to bypass
        // the one-minute wait; in the last case 61 s have passed.
        const GaugeToggle again =
            toggle_gauge(d.m, d.settings, "cpu_temp", false, shown_at, d.readers);
        EXPECT_TRUE(again.visible);
        EXPECT_EQ(d.system.calls["cpu_temp"], 1);
        EXPECT_EQ(d.m.cpu_temp, 70.0);
        EXPECT_TRUE(d.m.cpu_temp_service_up);
    }
}

TEST(Refresh, HiddenBoardTemperatureKeepsItsReadingAndTracker) {
    // Hidden and absent are different states. A hidden gauge skips its read and keeps both value
    // and level; a visible one whose read fails loses both. The reader is made to fail while
    // hidden, so a read that slipped through would empty the value.
    Dock d;
    d.system.thermal_kelvin = 370.15;  // 97 degrees: critical at once
    d.tick(0, true);
    EXPECT_EQ(d.m.board_temp_level.level, level_critical);
    d.settings.hidden = {"board_temp"};
    d.system.thermal_kelvin = std::nullopt;
    d.system.take_calls();
    d.tick(5000);
    EXPECT_EQ(d.system.calls["thermal"], 0);
    EXPECT_TRUE(d.m.board_temp.has_value());
    EXPECT_EQ(d.m.board_temp_level.level, level_critical);
    d.settings.hidden.clear();
    d.tick(10000);
    EXPECT_FALSE(d.m.board_temp.has_value());
    EXPECT_EQ(d.m.board_temp_level.level, level_none);
}

TEST(Refresh, BoardTemperatureOutsideThePlausibleRangeOrWithoutReaderIsAbsent) {
    // 300.15 K is 27 degrees and passes. 3000 K would be about 2727 degrees and 0 K is -273.15, so
    // both are dropped as readings even though the reader returned them.
    const struct {
        std::optional<double> kelvin;
        bool reader;
        bool present;
    } cases[] = {
        {300.15, true, true},        {3000.0, true, false},  {0.0, true, false},
        {std::nullopt, true, false}, {300.15, false, false},
    };
    for (const auto& c : cases) {
        Dock d;
        if (!c.reader) d.m.thermal_reader.reset();
        d.system.thermal_kelvin = c.kelvin;
        d.tick(0, true);
        EXPECT_EQ(d.m.board_temp.has_value(), c.present)
            << c.kelvin.value_or(-1) << " " << c.reader;
        EXPECT_EQ(d.system.calls["thermal"], c.reader ? 1 : 0);
    }
}

TEST(Refresh, PanelShownAndHidden) {
    Dock d;
    d.m.gpu_vendor.library = NvmlLibrary{};
    d.tick(0, true);
    d.system.take_calls();

    // Opening stamps the GPU group with the time of opening, so the forced refresh that follows
    // leaves the load empty. The first reading comes once 4.5 s have passed, at 14500; the tick at
    // 12000 is too early.
    d.open(10000);
    EXPECT_EQ(d.system.take_calls(), "net open_gpu") << "the network sampler is primed at once";
    EXPECT_TRUE(d.m.gpu_load_reader.has_value());
    d.tick(10000, true);  // the forced refresh after opening: no GPU reading yet
    EXPECT_FALSE(d.m.gpu_load.has_value());
    EXPECT_TRUE(d.m.net_rate.has_value()) << "the first rate covers the time since opening";
    d.tick(12000);
    EXPECT_FALSE(d.m.gpu_load.has_value());
    d.tick(14500);
    EXPECT_EQ(d.m.gpu_load, 40.0);
    EXPECT_EQ(d.m.gpu_level.level, level_normal);
    EXPECT_EQ(d.m.gpu_temp, 60.0);
    EXPECT_EQ(d.m.gpu_fan_text, "41%");

    d.system.take_calls();
    d.close();
    EXPECT_EQ(d.system.take_calls(), "close");
    EXPECT_FALSE(d.m.gpu_load_reader.has_value());
    EXPECT_FALSE(d.m.gpu_load.has_value());
    EXPECT_FALSE(d.m.net_rate.has_value());
    // The tracker is reset together with the load, including a change that was still waiting.
    // Otherwise a pending level from before closing could take effect on reopening.
    EXPECT_EQ(d.m.gpu_level.level, level_none);
    EXPECT_EQ(d.m.gpu_level.pending_level, level_no_pending);
    EXPECT_EQ(d.m.gpu_temp, 60.0) << "the GPU temperature keeps its last value";
    EXPECT_EQ(d.m.gpu_fan_text, "41%");

    d.open(20000);
    d.tick(22000);
    EXPECT_FALSE(d.m.gpu_load.has_value()) << "only the GPU group 4.5 s later reads it again";
    d.tick(24500);
    EXPECT_EQ(d.m.gpu_load, 40.0);
    // The balance after open, close and open again: a leaked reader would make it 2.
    EXPECT_EQ(d.system.open_readers, 1);
}

TEST(Refresh, TogglingAGaugeFromTheMenu) {
    const struct {
        const char* name;
        bool open;
        std::vector<std::string> hidden;
        const char* key;
        bool visible;        // afterwards
        bool gpu_reader;     // open afterwards
        bool reads_at_once;  // the slow group and the CPU temperature query ran
        // Expected call counts during the toggle alone. A network count of 1 is the refresh that
        // showing a gauge triggers while the panel is open; 2 means that the sampler was primed
        // again first, so that this refresh already has a rate.
        int gpu_opens, gpu_closes, net_samples;
    } cases[] = {
        {"hiding the GPU while open closes its reader",
         true,
         {},
         "gpu",
         false,
         false,
         false,
         0,
         1,
         0},
        {"showing the GPU while open opens its reader",
         true,
         {"gpu"},
         "gpu",
         true,
         true,
         true,
         1,
         0,
         1},
        {"showing the GPU while closed opens nothing",
         false,
         {"gpu"},
         "gpu",
         true,
         false,
         true,
         0,
         0,
         0},
        {"hiding another gauge leaves the GPU reader",
         true,
         {},
         "cpu",
         false,
         true,
         false,
         0,
         0,
         0},
        {"showing a network gauge without a rate restarts the sampler",
         true,
         {"net_down", "net_up"},
         "net_down",
         true,
         true,
         true,
         0,
         0,
         2},
        {"showing a network gauge beside one with a rate keeps the sampler",
         true,
         {"net_up"},
         "net_up",
         true,
         true,
         true,
         0,
         0,
         1},
        {"a hidden gauge shown while closed reads at once",
         false,
         {"board_temp"},
         "board_temp",
         true,
         false,
         true,
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dock d;
        d.settings.hidden = c.hidden;
        // The hidden list has to be set before opening, since opening decides from it whether to
        // open the GPU reader and to sample the network.
        if (c.open) d.open(0);
        d.tick(0, true);
        d.tick(4500);
        d.system.take_calls();
        const std::uint64_t now = uptime + 5000;  // no group is due by itself

        // Half a second after the last tick, so any read counted below comes from the toggle
        // itself. Hiding a gauge reads nothing; showing one forces a refresh.
        const GaugeToggle t = toggle_gauge(d.m, d.settings, c.key, d.panel_open, now, d.readers);
        EXPECT_EQ(t.visible, c.visible);
        EXPECT_EQ(hidden_contains(d.settings, c.key), !c.visible);
        EXPECT_EQ(d.m.gpu_load_reader.has_value(), c.gpu_reader);
        EXPECT_EQ(d.system.calls["open_gpu"], c.gpu_opens);
        EXPECT_EQ(d.system.calls["close"], c.gpu_closes);
        EXPECT_EQ(d.system.calls["net"], c.net_samples);
        EXPECT_EQ(d.system.calls["thermal"] > 0, c.reads_at_once);
        EXPECT_EQ(d.system.calls["cpu_temp"] > 0, c.reads_at_once);
        if (c.gpu_opens > 0) {
            // The time of opening is stored as if it were a read, so the refresh run by the same
            // toggle finds the GPU group not due.
            EXPECT_EQ(d.m.last_gpu_ms, now) << "the first reading comes one GPU period later";
            EXPECT_FALSE(d.m.gpu_load.has_value());
        }
        if (c.gpu_closes > 0) {
            EXPECT_FALSE(d.m.gpu_load.has_value()) << "no stale GPU load";
        }
    }
}

TEST(Refresh, OpeningAgainReplacesTheGpuReader) {
    Dock d;
    // The second open has no hide step before it. The reader already held must be closed before it
    // is overwritten: two opens and one close leave one open.
    d.open(0);
    d.open(1000);
    EXPECT_EQ(d.system.calls["open_gpu"], 2);
    EXPECT_EQ(d.system.calls["close"], 1);
    EXPECT_EQ(d.system.open_readers, 1);
}

TEST(Refresh, GpuGaugeRules) {
    // The member defaults describe the healthy case, with all readers working and all gauges
    // shown. Each row names just what differs, so changing a default changes the rows that leave
    // it out.
    struct Case {
        const char* name;
        std::vector<std::string> hidden = {};
        GpuVendor vendor = {NvmlLibrary{}};
        bool vendor_goes_away = false;
        bool reader_opens = true;
        std::optional<double> sum = 40.0;
        // Expected:
        std::optional<double> load = 40.0;
        Level level = level_normal;
        std::optional<double> temp = 60.0;
        std::optional<std::string> fan = "41%";
        std::string calls = "gpu_fan gpu_load gpu_temp";
    };
    const Case cases[] = {
        {.name = "engines at 60% each sum past 100: held at 100",
         .sum = 180.0,
         .load = 100.0,
         .level = level_critical},
        {.name = "no vendor library: no temperature and no fan",
         .vendor = {},
         .temp = std::nullopt,
         .fan = std::nullopt,
         .calls = "gpu_load"},
        {.name = "the library went away during the temperature read",
         .vendor = {AdlLibrary{}},
         .vendor_goes_away = true,
         .fan = std::nullopt,
         .calls = "gpu_load gpu_temp"},
        {.name = "gpu hidden: no reader, no load",
         .hidden = {"gpu"},
         .load = std::nullopt,
         .level = level_none,
         .calls = "gpu_fan gpu_temp"},
        {.name = "gpu_temp hidden: temperature and fan untouched",
         .hidden = {"gpu_temp"},
         .temp = std::nullopt,
         .fan = std::nullopt,
         .calls = "gpu_load"},
        {.name = "no engine counters on this machine",
         .reader_opens = false,
         .load = std::nullopt,
         .level = level_none,
         .calls = "gpu_fan gpu_temp"},
        {.name = "the read failed", .sum = std::nullopt, .load = std::nullopt, .level = level_none},
    };
    for (const auto& c : cases) {
        Dock d;
        d.settings.hidden = c.hidden;
        // The vendor and the reader's behaviour are set before open, because opening the panel
        // already asks for the GPU reader. Set later, the no-counters case would start with a
        // working reader.
        d.m.gpu_vendor = c.vendor;
        d.system.gpu_vendor_goes_away = c.vendor_goes_away;
        d.system.gpu_reader_opens = c.reader_opens;
        d.system.gpu_sum = c.sum;
        d.open(0);
        d.tick(0, true);
        d.system.take_calls();
        // The first tick at which the GPU group is due, 4.5 s after opening. Until then the load,
        // temperature and fan would be empty in each case and tell nothing.
        d.tick(4500);
        std::string calls = d.system.take_calls();
        // Only the GPU group's readers matter here.
        std::string gpu_calls;
        for (const char* name : {"gpu_fan", "gpu_load", "gpu_temp"}) {
            if (calls.find(name) != std::string::npos)
                gpu_calls += (gpu_calls.empty() ? "" : " ") + std::string(name);
        }
        EXPECT_EQ(gpu_calls, c.calls) << c.name;
        EXPECT_EQ(d.m.gpu_load, c.load) << c.name;
        EXPECT_EQ(d.m.gpu_temp, c.temp) << c.name;
        EXPECT_EQ(d.m.gpu_fan_text, c.fan) << c.name;
        EXPECT_EQ(d.m.gpu_level.level, c.level) << c.name;
    }
}

TEST(Refresh, NetworkOnlyWhileOpenAndWhileOneOfItsGaugesShows) {
    // Both directions come from the same sample, so one visible gauge is enough to keep reading.
    // With both hidden, the sampler isn't touched.
    const struct {
        std::vector<std::string> hidden = {};
        bool read;
    } cases[] = {
        {{}, true},
        {{"net_down"}, true},
        {{"net_up"}, true},
        {{"net_up", "net_down"}, false},
    };
    for (const auto& c : cases) {
        Dock d;
        d.settings.hidden = c.hidden;
        d.open(0);
        d.system.take_calls();
        // One tick gives a rate because opening already took the first sample. If it hadn't, the
        // stub would return nothing here and has_value would fail.
        d.tick(2000);
        EXPECT_EQ(d.system.calls["net"], c.read ? 1 : 0) << c.hidden.size();
        EXPECT_EQ(d.m.net_rate.has_value(), c.read);
    }
}

TEST(Refresh, ConnectionFlagsAskForANewFrameOnlyWhenTheyChange) {
    Dock d;
    d.system.bluetooth = true;
    d.system.wifi = true;
    EXPECT_TRUE(d.tick(0, true).connection_changed);
    EXPECT_TRUE(d.m.bluetooth_connected);
    EXPECT_FALSE(d.m.wifi_connected) << "Wi-Fi is not read while the panel is closed";
    EXPECT_EQ(d.system.calls["wifi"], 0);
    EXPECT_FALSE(d.tick(5000).connection_changed);
    // Set directly, without panel_shown, so that the refresh alone is tested: the change reported
    // at 10000 comes from the Wi-Fi flag going from false to true.
    d.panel_open = true;
    EXPECT_TRUE(d.tick(10000).connection_changed);
    EXPECT_TRUE(d.m.wifi_connected);
    EXPECT_FALSE(d.tick(12000).connection_changed) << "no slow group, nothing changed";
    d.system.bluetooth = false;
    // At 13000 the slow group is 3 s old and wouldn't be due. This makes it due on the next tick,
    // so the lost Bluetooth connection is seen then.
    force_slow_group(d.m);
    EXPECT_TRUE(d.tick(13000).connection_changed)
        << "a finished job makes the flags follow at once";
    EXPECT_FALSE(d.m.bluetooth_connected);
    d.panel_open = false;
    // The fake still answers true for Wi-Fi, so the flag falls because the panel is closed and not
    // because of a read. The drop has to be reported, or the old icon would stay on screen.
    EXPECT_TRUE(d.tick(20000).connection_changed) << "closing drops the Wi-Fi flag";
    EXPECT_FALSE(d.m.wifi_connected);
}

TEST(Refresh, BatteryLevels) {
    Dock d;
    d.system.battery = Battery{15, false};
    d.tick(0, true);
    EXPECT_EQ(d.m.battery_level.level, level_warning) << "15 % on battery is amber at once";
    // The same 15 % but on mains. The change goes unseen at 5000, as the battery was read at 0,
    // and is picked up at 30000.
    d.system.battery = Battery{15, true};
    d.tick(5000);
    EXPECT_EQ(d.m.battery_level.level, level_warning) << "the battery is read every 30 s";
    d.tick(30000);
    EXPECT_EQ(d.m.battery_level.level, level_normal) << "on mains it is always normal";
    d.system.battery = Battery{8, false};
    d.tick(60000);
    EXPECT_EQ(d.m.battery_level.level, level_critical);
    d.system.battery = std::nullopt;
    d.tick(90000, true);
    EXPECT_EQ(d.m.battery_level.level, level_none);
}

TEST(Refresh, CpuAndMemoryTrackers) {
    Dock d;
    // A tracker without a level takes the first one at once, so memory is critical after a single
    // tick; 15 / 16 is 93.75 %.
    d.system.memory = MemoryUse{15, 16};  // 93.75 %
    d.system.cpu_load = 30.0;
    d.tick(0, true);
    EXPECT_EQ(d.m.ram_level.level, level_critical);
    d.system.cpu_load = 72.0;
    // A tracker that already has a level waits before it rises. 72 % is first seen at 5000; at
    // 15000 it has lasted 10 s and the level is still normal, at 20000 it has lasted 15 s and
    // becomes a warning.
    for (std::uint64_t now = 5000; now <= 15000; now += 5000)
        d.tick(now);
    EXPECT_EQ(d.m.cpu_level.level, level_normal);
    d.tick(20000);
    EXPECT_EQ(d.m.cpu_level.level, level_warning);
    // Losing a reading has no such delay: value and level are gone on the next tick.
    d.system.cpu_load = std::nullopt;
    d.system.memory = std::nullopt;
    d.tick(25000);
    EXPECT_EQ(d.m.cpu_level.level, level_none);
    EXPECT_EQ(d.m.ram_level.level, level_none);
    EXPECT_FALSE(d.m.cpu_load.has_value());
    EXPECT_FALSE(d.m.memory.has_value());
}

TEST(Refresh, ResetSamplersForgetsAndPrimesTheCpuSampler) {
    Dock d;
    // Both samplers start out with has_previous set. The cpu flag is set again by the priming
    // call, so what proves that sample is the "cpu" in the call list; the network flag shows the
    // plain reset.
    d.m.cpu_sampler = CpuSampler{true, 5, 10};
    d.m.net_sampler = NetSampler{true, 3, {{1, 2, 3}}, {}};
    reset_samplers(d.m, d.readers);
    EXPECT_EQ(d.system.take_calls(), "cpu");
    EXPECT_TRUE(d.m.cpu_sampler.has_previous) << "primed with one fresh sample";
    EXPECT_FALSE(d.m.net_sampler.has_previous);
}

TEST(Refresh, DriveTrackersFollowTheReports) {
    Dock d;
    // A drive is given as total and free space, so 500 free of 1000 is 50 % used and 50 free is 95
    // %. Trackers are matched by drive letter and disk number, not by position in the report.
    DriveReport first{{{1000, 500, "NVMe", 'C'}, {1000, 50, "HDD", 'D'}}, {{0, 45.0}, {1, 75.0}}};
    take_drive_report(d.m, first, 1000);
    EXPECT_TRUE(first.drives.empty() && first.temps.empty()) << "the report's arrays are taken";
    ASSERT_EQ(d.m.drive_levels.size(), 2u);
    EXPECT_EQ(d.m.drive_levels[0].letter, 'C');
    EXPECT_EQ(d.m.drive_levels[0].tracker.level, level_normal);
    EXPECT_EQ(d.m.drive_levels[1].tracker.level, level_critical);  // 95 % used
    ASSERT_EQ(d.m.disk_temp_levels.size(), 2u);
    EXPECT_EQ(d.m.disk_temp_levels[1].tracker.level, level_warning);

    // D now has 150 of 1000 free, so 85 % used, down from 95. A falling level takes effect with
    // this one report, 30 s after the last, but it must clear the critical limit of 90 by a margin
    // of 1.
    DriveReport second{{{1000, 150, "HDD", 'D'}}, {{1, 73.0}}};
    take_drive_report(d.m, second, 31000);
    ASSERT_EQ(d.m.drive_levels.size(), 1u) << "C left the report and loses its tracker";
    EXPECT_EQ(d.m.drive_levels[0].letter, 'D');
    EXPECT_EQ(d.m.drive_levels[0].tracker.level, level_warning) << "85 + 1 < 90, and no hold";
    ASSERT_EQ(d.m.disk_temp_levels.size(), 1u);
    EXPECT_EQ(d.m.disk_temp_levels[0].disk, 1u);
    EXPECT_EQ(d.m.disk_temp_levels[0].tracker.level, level_warning);  // 73 + 2 >= 70

    // The report lists C first, yet D's tracker comes first: kept trackers stay where they are and
    // new ones are appended. Code that pairs drives with trackers by index would mix them up here.
    // C returns with 15 % used and nothing remembered from the first report.
    DriveReport third{{{1000, 850, "NVMe", 'C'}, {1000, 150, "HDD", 'D'}}, {{0, 85.0}, {1, 60.0}}};
    take_drive_report(d.m, third, 61000);
    ASSERT_EQ(d.m.drive_levels.size(), 2u);
    EXPECT_EQ(d.m.drive_levels[0].letter, 'D') << "the kept tracker keeps its place";
    EXPECT_EQ(d.m.drive_levels[1].letter, 'C');
    EXPECT_EQ(d.m.drive_levels[1].tracker.level, level_normal) << "C starts fresh";
    EXPECT_EQ(d.m.disk_temp_levels[0].disk, 1u);
    EXPECT_EQ(d.m.disk_temp_levels[0].tracker.level, level_normal);  // 60 + 2 < 70
    EXPECT_EQ(d.m.disk_temp_levels[1].disk, 0u);
    EXPECT_EQ(d.m.disk_temp_levels[1].tracker.level, level_critical);  // fresh at 85
    EXPECT_EQ(d.m.drives.size(), 2u);
    EXPECT_EQ(d.m.disk_temps.size(), 2u);

    // An empty report drops the drives and their trackers alike, so no level can outlive its
    // drive.
    DriveReport empty;
    take_drive_report(d.m, empty, 91000);
    EXPECT_TRUE(d.m.drives.empty());
    EXPECT_TRUE(d.m.drive_levels.empty());
    EXPECT_TRUE(d.m.disk_temp_levels.empty());
}

// A long steady run: the panel opening and closing, drive reports every 30 s, the service up.
// Nothing in the snapshot may grow with the number of ticks.
TEST(Refresh, HundredThousandTicksKeepEveryArrayTheSameSize) {
    Dock d;
    d.m.gpu_vendor.library = NvmlLibrary{};
    d.system.cpu_temp = {CpuTempReply{55.0, {{0x00, 1200}, {0x01, 900}, {0xC0, 2400}}}, 0};
    // Builds a new report for each use, because take_drive_report empties the one it is given.
    const auto report = [] {
        return DriveReport{{{1000, 500, "NVMe", 'C'}, {2000, 100, "HDD", 'D'}}, {{0, 40.0}}};
    };
    struct Sizes {
        std::size_t fans, drives, disk_temps, drive_levels, disk_temp_levels, gpu_buffer, fan_text,
            cpu_label, gpu_label;
        bool operator==(const Sizes&) const = default;
    };
    // Capacities and not sizes: an array that is refilled with the same number of elements but
    // reallocated ever larger would pass a size check. The GPU buffer counts as 0 while closed,
    // since its reader is gone, which is why open and closed stretches have separate expectations.
    const auto sizes = [&d] {
        return Sizes{d.m.fans.capacity(),
                     d.m.drives.capacity(),
                     d.m.disk_temps.capacity(),
                     d.m.drive_levels.capacity(),
                     d.m.disk_temp_levels.capacity(),
                     d.m.gpu_load_reader ? d.m.gpu_load_reader->buffer.capacity() : 0,
                     d.m.gpu_fan_text ? d.m.gpu_fan_text->capacity() : 0,
                     d.m.cpu_label.capacity(),
                     d.m.gpu_label.capacity()};
    };
    std::uint64_t now = 1'000'000;
    d.tick(now, true);
    std::optional<Sizes> open_sizes, closed_sizes;
    for (int i = 0; i < 100'000; ++i) {
        // 200 ticks open, 200 closed, over and over.
        const bool open = (i / 200) % 2 == 0;
        if (open != d.panel_open) {
            if (open) {
                d.open(now);
                d.tick(now, true);
            } else {
                d.close();
            }
        }
        now += open ? 2000 : 5000;
        d.tick(now);
        // Counted in ticks, so reports come 20 s of simulated time apart while open and 50 s apart
        // while closed.
        if (i % 10 == 0) {
            DriveReport r = report();
            take_drive_report(d.m, r, now);
        }
        // Compare the last tick of each open and closed stretch once a few cycles have settled.
        if (i < 1000 || i % 200 != 199) continue;
        std::optional<Sizes>& expected = open ? open_sizes : closed_sizes;
        if (!expected) expected = sizes();
        ASSERT_EQ(sizes(), *expected) << "tick " << i;
    }
    EXPECT_EQ(d.m.fans.size(), 3u);
    EXPECT_EQ(d.m.drives.size(), 2u);
    EXPECT_EQ(d.m.drive_levels.size(), 2u);
    EXPECT_EQ(d.m.disk_temp_levels.size(), 1u);
    EXPECT_LE(d.system.open_readers, 1);
}

}  // namespace
}  // namespace brim
