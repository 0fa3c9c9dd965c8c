// The gauge catalogue: which gauges a snapshot yields and in what order, their keys, labels,
// value texts, ring fills and levels, the size and rate texts, and the worst level of the handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/gauges.hpp"

namespace brim {
namespace {

constexpr std::uint64_t gib = 1ull << 30;

// The tracker comes in by value, so the shared settings constant stays as it is. Setting the level
// directly lets a test choose it without feeding readings through the tracker.
LevelTracker at_level(LevelTracker tracker, Level level) {
    tracker.level = level;
    return tracker;
}

// One line per gauge, so a whole list compares (and prints) at once.
std::string describe(const Gauge& g) {
    // Detail and bar are added only when the gauge has them, so an expected line without "bar"
    // also checks that there is none.
    std::string s = g.key + " | " + g.label + " | " + g.value_text;
    if (g.detail_text) s += " | " + *g.detail_text;
    if (g.has_bar) s += " | bar " + std::to_string(g.bar_percent);
    s += " | level " + std::to_string(g.level);
    return s;
}
// Keeps the order of the list, so comparing the lines checks the order of the gauges as well as
// their content.
std::vector<std::string> describe(const std::vector<Gauge>& gauges) {
    std::vector<std::string> lines;
    for (const Gauge& g : gauges)
        lines.push_back(describe(g));
    return lines;
}

TEST(Gauges, AnEmptySnapshotShowsTheAlwaysPresentGaugesWithoutValues) {
    const MetricsSnapshot s;
    // Two kinds of missing value: a dash with level 0 means there is no reading, an ellipsis with
    // level 255 means one is awaited and no level applies.
    const std::vector<std::string> expected = {
        "cpu | CPU | \u2014 | level 0",
        "ram | RAM | \u2014 | level 0",
        "gpu | GPU | \u2014 | level 0",
        "board_temp | Board \u00B0C | \u2014 | level 0",
        "net_down | Net \u2193 | \u2026 | level 255",
        "net_up | Net \u2191 | \u2026 | level 255",
    };
    EXPECT_EQ(describe(build_gauges(s)), expected);
}

TEST(Gauges, AFullSnapshotInCatalogueOrder) {
    MetricsSnapshot s;
    s.cpu_label = "Ryzen 7 5800X";
    s.gpu_label = "RTX 3070";
    s.cpu_load = 72.5;  // prints 72 (tie to even), fills 73 (half away from zero)
    s.cpu_level = at_level(cpu_level_settings, level_warning);
    // The product is a double and is cut to whole bytes. 7.9 of 16 is 49.4 percent, shown as 49.
    s.memory = MemoryUse{static_cast<std::uint64_t>(7.9 * gib), 16 * gib};
    s.ram_level = at_level(ram_level_settings, level_normal);
    s.gpu_load = 99.6;
    s.gpu_level = at_level(gpu_level_settings, level_critical);
    // A vendor library has to be present, or the GPU temperature and fan below would yield no
    // gauge at all.
    s.gpu_vendor.library = NvmlLibrary{};
    s.gpu_temp = 64.4;
    s.gpu_temp_level = at_level(gpu_temp_level_settings, level_normal);
    s.gpu_fan_text = "41%";
    // The low six bits of a tag are the fan's index, and the key is built from them alone: 0xC5
    // gives fan5, and 0x00 and 0x40 both give fan0. The gauges follow the order of this list, so
    // fan1 comes first.
    s.fans = {{0x01, 1150}, {0x00, 0}, {0x40, 870}, {0x42, 12000}, {0xC5, 2400}};
    s.cpu_temp_service_up = true;
    // Above 100 on purpose: the text still shows 101 while the bar stops at 100.
    s.cpu_temp = 101.0;
    s.cpu_temp_level = at_level(cpu_temp_level_settings, level_critical);
    // Another tie: the text rounds to the even 38, the bar goes up to 39.
    s.board_temp = 38.5;
    s.board_temp_level = at_level(board_temp_level_settings, level_normal);
    // Disk 3 has a reading but no tracker in the list below, and then the gauge shows a dash at
    // level 0 instead of 55 degrees.
    s.disk_temps = {{0, 41.0}, {1, 72.4}, {3, 55.0}};
    s.disk_temp_levels = {{0, at_level(disk_temp_level_settings, level_normal)},
                          {1, at_level(disk_temp_level_settings, level_warning)}};
    // Total comes before free: 476 - 166 = 310 GiB used, which is 65 percent. For D it is 1229 of
    // 1863, shown as 1.2/1.8 TB after dividing by 1024.
    s.drives = {{476 * gib, 166 * gib, "NVMe", 'C'},
                {1863 * gib, 634 * gib, std::nullopt, 'D'},
                {100 * gib, 200 * gib, "USB", 'E'},
                {64 * gib, 32 * gib, "SD", 'F'}};
    s.drive_levels = {{'C', at_level(drive_space_level_settings, level_normal)},
                      {'D', at_level(drive_space_level_settings, level_normal)},
                      {'E', at_level(drive_space_level_settings, level_normal)}};
    s.battery = Battery{15, false};
    s.battery_level = at_level(battery_level_settings, level_warning);
    // Download first, then upload: 250000 / 1024 is 244.1, shown as 244K, and 1536 / 1024 is 1.5K.
    s.net_rate = NetRate{250000.0, 1536.0};

    const std::vector<std::string> expected = {
        "cpu | Ryzen 7 5800X | 72% | bar 73 | level 2",
        "ram | RAM | 49% | 7.9/16.0 GB | bar 49 | level 1",
        "gpu | RTX 3070 | 100% | bar 100 | level 3",
        "gpu_temp | GPU \u00B0C | 64\u00B0 | bar 64 | level 1",
        "gpu_fan | GPU fan | 41% | level 255",
        "fan1 | CPU fan | 1150 | level 255",
        "fan0 | Fan 1 | 0 | level 255",
        "fan0 | CPU fan | 870 | level 255",
        "fan2 | Fan 3 | 12000 | level 255",
        "fan5 | Fan 6 | 2400 | level 255",
        "cpu_temp | CPU \u00B0C | 101\u00B0 | bar 100 | level 3",
        "board_temp | Board \u00B0C | 38\u00B0 | bar 39 | level 1",
        "drive0 | Drive0 \u00B0C | 41\u00B0 | bar 41 | level 1",
        "drive1 | Drive1 \u00B0C | 72\u00B0 | bar 72 | level 2",
        "drive3 | Drive3 \u00B0C | \u2014 | level 0",  // no tracker for disk 3
        "disk_C | C: NVMe | 65% | 310/476 GB | bar 65 | level 1",
        "disk_D | D: | 66% | 1.2/1.8 TB | bar 66 | level 1",
        "disk_E | E: USB | 0% | 0/100 GB | bar 0 | level 1",  // more free than total: none used
        "disk_F | F: SD | \u2014 | level 0",                  // no tracker for F
        "battery | Battery | 15% | bar 15 | level 2",
        "net_down | Net \u2193 | 244K | level 255",
        "net_up | Net \u2191 | 1.5K | level 255",
    };
    EXPECT_EQ(describe(build_gauges(s)), expected);
}

TEST(Gauges, WaitingAndAbsentReadings) {
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each changes
        // only what its row is about in an otherwise empty snapshot.
        void (*setup)(MetricsSnapshot&);
        const char* key;
        const char* expected;  // the gauge's line, or nullptr when it must be missing
    } cases[] = {
        {"gpu waits while its reader is open",
         [](MetricsSnapshot& s) { s.gpu_load_reader = CounterReader{}; }, "gpu",
         "gpu | GPU | \u2026 | level 255"},
        {"gpu without a reader is absent", [](MetricsSnapshot&) {}, "gpu",
         "gpu | GPU | \u2014 | level 0"},
        {"gpu temperature unread waits without colour",
         [](MetricsSnapshot& s) { s.gpu_vendor.library = AdlLibrary{}; }, "gpu_temp",
         "gpu_temp | GPU \u00B0C | \u2026 | level 255"},
        {"no vendor library: no gpu temperature", [](MetricsSnapshot& s) { s.gpu_temp = 50.0; },
         "gpu_temp", nullptr},
        {"no vendor library: no gpu fan", [](MetricsSnapshot& s) { s.gpu_fan_text = "1200"; },
         "gpu_fan", nullptr},
        {"vendor without a fan text: no gpu fan",
         [](MetricsSnapshot& s) { s.gpu_vendor.library = NvmlLibrary{}; }, "gpu_fan", nullptr},
        {"service down: no cpu temperature", [](MetricsSnapshot& s) { s.cpu_temp = 50.0; },
         "cpu_temp", nullptr},
        {"service up without a reading", [](MetricsSnapshot& s) { s.cpu_temp_service_up = true; },
         "cpu_temp", "cpu_temp | CPU \u00B0C | \u2014 | level 0"},
        {"no battery: no gauge", [](MetricsSnapshot&) {}, "battery", nullptr},
        {"a full battery on mains",
         [](MetricsSnapshot& s) {
             s.battery = Battery{100, true};
             s.battery_level = at_level(battery_level_settings, level_normal);
         },
         "battery", "battery | Battery | 100% | bar 100 | level 1"},
        {"one disk temperature is the SSD",
         [](MetricsSnapshot& s) {
             // With a single disk the label is "SSD" instead of a drive number, but the key keeps
             // the disk's own index, 2.
             s.disk_temps = {{2, 45.5}};
             s.disk_temp_levels = {{2, at_level(disk_temp_level_settings, level_normal)}};
         },
         "drive2", "drive2 | SSD \u00B0C | 46\u00B0 | bar 46 | level 1"},
        {"a temperature below zero fills nothing", [](MetricsSnapshot& s) { s.board_temp = -3.0; },
         "board_temp", "board_temp | Board \u00B0C | -3\u00B0 | bar 0 | level 0"},
        {"a present reading whose tracker says none keeps level 0",
         [](MetricsSnapshot& s) { s.cpu_load = 0.5; }, "cpu", "cpu | CPU | 0% | bar 1 | level 0"},
        {"memory with a total of 0 shows no value",
         [](MetricsSnapshot& s) {
             // The percentage would divide by this total, so 0 must be treated as no reading.
             s.memory = MemoryUse{5, 0};
         },
         "ram", "ram | RAM | \u2014 | level 0"},
        {"31.7 of 63.8 GiB",
         [](MetricsSnapshot& s) {
             // 31.7 of 63.8 is 49.7 percent, which rounds to 50 in both the text and the bar.
             s.memory = MemoryUse{static_cast<std::uint64_t>(31.7 * gib),
                                  static_cast<std::uint64_t>(63.8 * gib)};
         },
         "ram", "ram | RAM | 50% | 31.7/63.8 GB | bar 50 | level 0"},
    };
    for (const auto& c : cases) {
        MetricsSnapshot s;
        c.setup(s);
        const auto gauges = build_gauges(s);
        const auto it = std::find_if(gauges.begin(), gauges.end(),
                                     [&](const Gauge& g) { return g.key == c.key; });
        if (c.expected) {
            // An ASSERT, because the next line dereferences the iterator; going on with end()
            // would be undefined behaviour.
            ASSERT_NE(it, gauges.end()) << c.name;
            EXPECT_EQ(describe(*it), c.expected) << c.name;
        } else {
            EXPECT_EQ(it, gauges.end()) << c.name;
        }
    }
}

TEST(Gauges, FanLabelsBySource) {
    // The top two bits choose the source and the low six the index, shown counting from 1: 0x85 is
    // index 5, "Fan 6", and 0xFF is index 63, "Fan 64". Which index is the CPU fan depends on the
    // source: 1 for the 0x00 group, 0 for 0x40 and 0x80, none for 0xC0.
    const struct {
        std::uint8_t tag;
        const char* label;
    } cases[] = {
        {0x00, "Fan 1"},   {0x01, "CPU fan"}, {0x02, "Fan 3"},   // Nuvoton: the second is the CPU's
        {0x40, "CPU fan"}, {0x41, "Fan 2"},                      // ITE
        {0x80, "CPU fan"}, {0x85, "Fan 6"},                      // Fintek
        {0xC0, "Fan 1"},   {0xC1, "Fan 2"},   {0xFF, "Fan 64"},  // Dell SMM never names it
    };
    // The message turns the tag into an int, since a std::uint8_t would be printed as a character.
    for (const auto& c : cases)
        EXPECT_EQ(fan_label(c.tag), c.label) << int{c.tag};
}

TEST(Gauges, RateTexts) {
    // Anything under 1024 shows as 0. K has one decimal below 10240 and none from there on, while
    // M keeps its decimal however large it gets. The unit is chosen before rounding, so 1048575
    // reads 1024K and not 1.0M.
    const struct {
        std::optional<double> rate;
        const char* text;
    } cases[] = {
        {std::nullopt, "\u2026"}, {0.0, "0"},           {900.0, "0"},        {1023.0, "0"},
        {1024.0, "1.0K"},         {1536.0, "1.5K"},     {10239.0, "10.0K"},  {10240.0, "10K"},
        {250000.0, "244K"},       {1048575.0, "1024K"}, {1048576.0, "1.0M"}, {3145728.0, "3.0M"},
        {1.5e9, "1430.5M"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_rate(c.rate), c.text) << c.rate.value_or(-1.0);
    }
}

TEST(Gauges, SizeTexts) {
    // The total picks the form for both numbers: one decimal below 100 GiB, whole numbers up to
    // 1000, then TB in steps of 1024. 999.9 is still under the limit and so rounds to 1000 GB,
    // while 1000 / 1024 = 0.98 shows as 1.0 TB.
    const struct {
        double used_gib, total_gib;
        const char* text;
    } cases[] = {
        {7.9, 16.0, "7.9/16.0 GB"},    {31.7, 63.8, "31.7/63.8 GB"},
        {0.0, 99.9, "0.0/99.9 GB"},    {50.0, 100.0, "50/100 GB"},
        {310.0, 476.0, "310/476 GB"},  {999.0, 999.9, "999/1000 GB"},
        {500.0, 1000.0, "0.5/1.0 TB"}, {1229.0, 1863.0, "1.2/1.8 TB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_size(static_cast<std::uint64_t>(c.used_gib * gib),
                              static_cast<std::uint64_t>(c.total_gib * gib)),
                  c.text);
    }
}

TEST(Gauges, RemoveHiddenKeepsTheOrder) {
    MetricsSnapshot s;
    // Adds the battery gauge, so that hiding "battery" has something to remove.
    s.battery = Battery{80, true};
    auto gauges = build_gauges(s);
    Settings settings;
    // Listed in another order than the gauges and with a key that no gauge has; neither may
    // disturb the gauges that remain.
    settings.hidden = {"ram", "net_up", "nothing", "battery"};
    remove_hidden(gauges, settings);
    std::vector<std::string> keys;
    for (const Gauge& g : gauges)
        keys.push_back(g.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"cpu", "gpu", "board_temp", "net_down"}));
}

TEST(Gauges, WorstLevel) {
    const struct {
        const char* name;
        void (*setup)(MetricsSnapshot&);
        std::vector<std::string> hidden;
        // With the panel closed, GPU load and GPU temperature are left out of the result; with it
        // open they count, the temperature only if a vendor library is present.
        bool panel_open;
        Level expected;
    } cases[] = {
        {"nothing read", [](MetricsSnapshot&) {}, {}, false, 0},
        {"the highest counts",
         [](MetricsSnapshot& s) {
             // Only tracker levels are set here, with no readings, so the result must come from
             // the trackers alone.
             s.cpu_level.level = 1;
             s.ram_level.level = 2;
             s.battery_level.level = 1;
         },
         {},
         false,
         2},
        {"a hidden gauge does not count",
         [](MetricsSnapshot& s) {
             s.cpu_level.level = 1;
             s.ram_level.level = 3;
         },
         {"ram"},
         false,
         1},
        {"a drive by its letter",
         [](MetricsSnapshot& s) {
             // A drive's level is matched to the hidden list through the key made from its letter,
             // "disk_D" for D, as the next row shows.
             s.drive_levels = {{'D', at_level(drive_space_level_settings, 3)}};
         },
         {},
         false,
         3},
        {"a hidden drive",
         [](MetricsSnapshot& s) {
             s.drive_levels = {{'D', at_level(drive_space_level_settings, 3)}};
         },
         {"disk_D"},
         false,
         0},
        {"a hidden disk temperature",
         [](MetricsSnapshot& s) {
             // Hiding works for each disk by its index: without disk 1 and its level 3, disk 0
             // still counts with 2.
             s.disk_temp_levels = {{1, at_level(disk_temp_level_settings, 3)},
                                   {0, at_level(disk_temp_level_settings, 2)}};
         },
         {"drive1"},
         false,
         2},
        {"the closed handle ignores the gpu",
         [](MetricsSnapshot& s) {
             // Both GPU levels are 3 and the library is present, so only the closed panel can
             // bring the result down to the CPU temperature's 1.
             s.gpu_level.level = 3;
             s.gpu_vendor.library = NvmlLibrary{};
             s.gpu_temp_level.level = 3;
             s.cpu_temp_level.level = 1;
         },
         {},
         false,
         1},
        {"the open panel counts gpu load",
         [](MetricsSnapshot& s) { s.gpu_level.level = 3; },
         {},
         true,
         3},
        {"gpu temperature only with a vendor library",
         [](MetricsSnapshot& s) { s.gpu_temp_level.level = 3; },
         {},
         true,
         0},
        {"gpu temperature with one",
         [](MetricsSnapshot& s) {
             s.gpu_vendor.library = AdlLibrary{};
             s.gpu_temp_level.level = 2;
         },
         {},
         true,
         2},
        {"board temperature",
         [](MetricsSnapshot& s) { s.board_temp_level.level = 3; },
         {},
         false,
         3},
    };
    for (const auto& c : cases) {
        MetricsSnapshot s;
        c.setup(s);
        Settings settings;
        settings.hidden = c.hidden;
        EXPECT_EQ(worst_level(s, settings, c.panel_open), c.expected) << c.name;
    }
}

TEST(Gauges, LevelColours) {
    // Fixes the colour number of each level from 0 to 3; the 255 of gauges without a level is not
    // asked for here.
    EXPECT_EQ(level_colour(0), 0x6B7280u);
    EXPECT_EQ(level_colour(1), 0x22C55Eu);
    EXPECT_EQ(level_colour(2), 0xF59E0Bu);
    EXPECT_EQ(level_colour(3), 0xEF4444u);
}

}  // namespace
}  // namespace brim
