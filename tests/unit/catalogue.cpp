// The gauge catalogue's rows against what the rest of the dock relies on: the share of used bytes
// without a total, which row a stored key belongs to, the thresholds a row hands the history card
// against the trackers the snapshot colours by, and the probe field each row names.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/catalogue.hpp"
#include "core/probe.hpp"

namespace brim {
namespace {

TEST(Catalogue, TheShareInUseHasNoValueWithoutATotal) {
    const struct {
        const char* name;
        std::optional<MemoryUse> memory;
        std::optional<double> share;
    } cases[] = {
        {"no reading", std::nullopt, std::nullopt},
        {"a quarter", MemoryUse{4, 16}, 25.0},
        {"all of it", MemoryUse{16, 16}, 100.0},
        {"none of it", MemoryUse{0, 16}, 0.0},
        {"no total, some used", MemoryUse{5, 0}, std::nullopt},
        {"no total, none used", MemoryUse{0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(memory_share(c.memory), c.share) << c.name;
        if (c.memory) {
            EXPECT_EQ(share_percent(c.memory->used, c.memory->total), c.share) << c.name;
        }
    }
}

// A key stored in the hidden list or asked for by the card finds the row of its gauge, and only
// that: a family's stem with something that is not its number belongs to no gauge.
TEST(Catalogue, AKeyFindsTheRowOfItsGauge) {
    const struct {
        const char* key;
        const char* row;  // nullptr: no gauge has the key
        std::uint32_t number = 0;
    } cases[] = {
        {"cpu", "cpu"},           {"gpu_fan", "gpu_fan"},
        {"gpu_temp", "gpu_temp"}, {"board_temp", "board_temp"},
        {"net_up", "net_up"},     {"fan0", "fan", 0},
        {"fan63", "fan", 63},     {"drive7", "drive", 7},
        {"disk_C", "disk_", 'C'}, {"disk_Z", "disk_", 'Z'},
        {"fan", nullptr},         {"drive", nullptr},
        {"drivex", nullptr},      {"drive_temp", nullptr},
        {"disk_", nullptr},       {"disk_CD", nullptr},
        {"cpu0", nullptr},        {"", nullptr},
    };
    for (const auto& c : cases) {
        const GaugeRow* row = find_gauge_row(c.key);
        if (!c.row) {
            EXPECT_EQ(row, nullptr) << c.key << " found " << (row ? row->key : "");
            continue;
        }
        ASSERT_NE(row, nullptr) << c.key;
        EXPECT_EQ(row->key, c.row) << c.key;
        EXPECT_EQ(GaugeKey(*row, c.number).view(), c.key) << "the key is made as it is stored";
    }
}

// The thresholds a row hands the history card are those its tracker in the snapshot starts with;
// a gauge without thresholds has no tracker, and every gauge that notifies has one.
TEST(Catalogue, ARowsThresholdsAreThoseOfTheTrackerThatColoursIt) {
    MetricsSnapshot s;
    s.drive_levels = {DriveLevel{'C'}};
    s.disk_temp_levels = {DiskTempLevel{0}};
    for (const GaugeRow& row : gauge_catalogue()) {
        SCOPED_TRACE(std::string(row.key));
        if (!row.settings) {
            EXPECT_EQ(tracker_count(row, s), 0u);
            EXPECT_FALSE(row.notifies);
            continue;
        }
        ASSERT_EQ(tracker_count(row, s), 1u);
        EXPECT_EQ(*tracker_at(row, s, 0).tracker, *row.settings);
    }
}

// Each gauge names the field of the probe report that prints its raw reading; a report of a
// machine with every reading has each of them.
TEST(Catalogue, EveryGaugeNamesAFieldTheProbePrints) {
    ProbeInput in;
    in.cpu_load = 10.0;
    in.memory = MemoryUse{1, 2};
    in.drives = {{100, 50, "SSD", 'C'}};
    in.thermal_kelvin = 300.0;
    in.gpu_3d_sum = 1.0;
    in.net_rate = NetRate{1.0, 2.0};
    in.battery = Battery{50, false};
    in.drive_temps = {{0, 40.0}};
    in.cpu_temp.reply = CpuTempReply{50.0, {{0x40, 900}}};
    in.gpu_vendor.library = NvmlLibrary{};
    in.gpu_temp = 50.0;
    in.gpu_fan_text = "30%";
    const std::string report = probe_report(in);
    for (const GaugeRow& row : gauge_catalogue()) {
        ASSERT_FALSE(row.probe.empty()) << row.key;
        const std::string field = std::string(row.probe) + "=";
        const bool starts = report.starts_with(field);
        const bool inside = report.find("\n" + field) != std::string::npos ||
                            report.find(" " + field) != std::string::npos;
        EXPECT_TRUE(starts || inside) << row.key << " names " << field;
    }
}

}  // namespace
}  // namespace brim
