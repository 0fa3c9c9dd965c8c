// The gauges' history: a ring that wraps keeps the newest readings, the shown window is ten
// minutes or the time since the first record, gaps stay gaps, gauges that come and go keep or give
// up their rings, and the summary's current, lowest and highest value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../golden/sample.hpp"
#include "core/gauges.hpp"
#include "core/history.hpp"

namespace brim {
namespace {

struct Reading {
    std::uint64_t now;
    std::string key;
    std::optional<double> value;
    Level level = level_normal;
};

// Readings of `key` every `step` ms from `from` up to and including `to`, valued by their index.
std::vector<Reading> series(const std::string& key, std::uint64_t from, std::uint64_t to,
                            std::uint64_t step, double base = 0.0) {
    std::vector<Reading> out;
    double v = base;
    for (std::uint64_t t = from; t <= to; t += step)
        out.push_back({t, key, v++});
    return out;
}

std::vector<Reading> operator+(std::vector<Reading> a, const std::vector<Reading>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Expect {
    std::size_t points = 0;
    std::uint64_t oldest_age = 0;  // of the first point, when there are points
    std::size_t gap_markers = 0;
    std::size_t breaks = 0;  // neighbours the line does not join
    std::optional<double> current, low, high;
    std::uint64_t window = 0;
};

struct Case {
    const char* name;
    std::vector<Reading> readings;
    std::string key;
    std::uint64_t at;
    Expect expect;
};

constexpr std::uint64_t s_ = 1000;
constexpr std::uint64_t min_ = 60 * s_;

TEST(History, WindowsWrapGapsAndSummaries) {
    // The store's epoch is the first reading's tick; 5000 stands for a dock started then.
    const Case cases[] = {
        {"three minutes at two seconds: all of it, window three minutes",
         series("cpu", 5000, 5000 + 3 * min_, 2 * s_),
         "cpu",
         5000 + 3 * min_,
         {91, 3 * min_, 0, 0, 90.0, 0.0, 90.0, 3 * min_}},
        {"fifteen minutes at two seconds: only the last ten, though the ring holds more",
         series("cpu", 5000, 5000 + 15 * min_, 2 * s_),
         "cpu",
         5000 + 15 * min_,
         {301, 10 * min_, 0, 0, 450.0, 150.0, 450.0, 10 * min_}},
        {"ten minutes at one second: the ring wraps and keeps its newest 320",
         series("cpu", 5000, 5000 + 10 * min_, s_),
         "cpu",
         5000 + 10 * min_,
         {history_ring_samples, (history_ring_samples - 1) * s_, 0, 0, 600.0, 281.0, 600.0,
          10 * min_}},
        {"no reading for a while: the marker is written once and the line breaks there",
         series("net_down", 5000, 25000, 2 * s_) +
             std::vector<Reading>{{27000, "net_down", std::nullopt},
                                  {29000, "net_down", std::nullopt},
                                  {31000, "net_down", std::nullopt}} +
             series("net_down", 33000, 37000, 2 * s_, 100.0),
         "net_down",
         37000,
         {11 + 1 + 3, 32 * s_, 1, 2, 102.0, 0.0, 102.0, 32 * s_}},
        {"a gap marker as the newest point: no current value, low and high stay",
         series("gpu", 5000, 9000, 2 * s_) + std::vector<Reading>{{11000, "gpu", std::nullopt}},
         "gpu",
         11000,
         {4, 6 * s_, 1, 1, std::nullopt, 0.0, 2.0, 6 * s_}},
        {"a drive gone for a minute: no marker, the line breaks at the jump in time",
         series("disk_E", 5000, 9000, 2 * s_) + series("disk_E", 69000, 71000, 2 * s_, 50.0),
         "disk_E",
         71000,
         {5, 66 * s_, 0, 1, 51.0, 0.0, 51.0, 66 * s_}},
        {"a drive gone and not back: its last value is no current one",
         series("disk_E", 5000, 9000, 2 * s_) + series("cpu", 5000, 69000, 4 * s_),
         "disk_E",
         69000,
         {3, 64 * s_, 0, 0, std::nullopt, 0.0, 2.0, 64 * s_}},
        {"readings older than the window of a long-running dock are left out",
         series("fan1", 5000, 9000, 2 * s_) + series("cpu", 5000, 5000 + 20 * min_, 5 * s_),
         "fan1",
         5000 + 20 * min_,
         {0, 0, 0, 0, std::nullopt, std::nullopt, std::nullopt, 10 * min_}},
        {"a gauge never read has no points",
         series("cpu", 5000, 9000, 2 * s_),
         "ram",
         9000,
         {0, 0, 0, 0, std::nullopt, std::nullopt, std::nullopt, 4 * s_}},
        {"a missing first reading starts no ring and no epoch",
         std::vector<Reading>{{1000, "gpu", std::nullopt}} + series("gpu", 5000, 7000, 2 * s_),
         "gpu",
         7000,
         {2, 2 * s_, 0, 0, 1.0, 0.0, 1.0, 2 * s_}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto history = std::make_unique<History>();
        for (const Reading& r : c.readings)
            record_reading(*history, r.key, r.value, r.level, r.now);
        std::vector<HistoryPoint> points(history_ring_samples + 8);
        points.resize(history_points(*history, c.key, c.at, points));
        const Expect& e = c.expect;
        ASSERT_EQ(points.size(), e.points);
        if (!points.empty()) {
            EXPECT_EQ(points.front().age_ms, e.oldest_age);
        }
        std::size_t markers = 0;
        std::size_t breaks = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (std::isnan(points[i].value)) ++markers;
            if (i > 0 && !history_joined(points[i - 1], points[i])) ++breaks;
            if (i > 0) {
                EXPECT_LE(points[i].age_ms, points[i - 1].age_ms) << "oldest first";
            }
        }
        EXPECT_EQ(markers, e.gap_markers);
        EXPECT_EQ(breaks, e.breaks);
        const HistorySummary summary = summarize(points);
        EXPECT_EQ(summary.current, e.current);
        EXPECT_EQ(summary.low, e.low);
        EXPECT_EQ(summary.high, e.high);
        EXPECT_EQ(history_window_ms(*history, c.at), e.window);
    }
}

TEST(History, LevelsTravelWithTheirReadings) {
    auto history = std::make_unique<History>();
    const Level levels[] = {level_normal, level_warning, level_critical, level_warning, level_none};
    std::uint64_t t = 1000;
    for (Level level : levels)
        record_reading(*history, "cpu_temp", 50.0, level, t += 2000);
    std::vector<HistoryPoint> points(8);
    points.resize(history_points(*history, "cpu_temp", t, points));
    ASSERT_EQ(points.size(), std::size(levels));
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(points[i].level, levels[i]) << i;
}

// Every ring taken by a gauge that is still read: a new gauge gets none and the old ones keep
// theirs; once one of them has gone unread for more than ten minutes, the new gauge takes it.
TEST(History, GaugesThatComeAndGoShareTheSpareRings) {
    auto history = std::make_unique<History>();
    auto key = [](std::size_t i) { return "fan" + std::to_string(i); };
    for (std::size_t i = 0; i < history_ring_count; ++i)
        record_reading(*history, key(i), 900.0, 0, 1000);
    std::vector<HistoryPoint> points(8);
    const std::uint64_t last = 1000 + 10 * min_ - 3000;  // fan0 unread for just under ten minutes
    for (std::uint64_t t = 3000; t <= last; t += 5000) {
        for (std::size_t i = 1; i < history_ring_count; ++i)
            record_reading(*history, key(i), 900.0, 0, t);
        record_reading(*history, "disk_F", 40.0, level_normal, t);
    }
    EXPECT_EQ(history_points(*history, "disk_F", last, points), 0u)
        << "no ring was free: fan0 was read less than ten minutes ago";
    const std::uint64_t later = 1000 + 10 * min_ + 5000;
    record_reading(*history, "disk_F", 41.0, level_normal, later);
    ASSERT_EQ(history_points(*history, "disk_F", later, points), 1u) << "fan0's ring is taken over";
    EXPECT_EQ(points[0].value, 41.0);
    EXPECT_EQ(history_points(*history, "fan0", later, points), 0u)
        << "fan0's readings went with it";
    EXPECT_GT(history_points(*history, "fan1", later, points), 0u);
}

// The keys of the history are the gauges' keys: every gauge of the sample machine that shows a
// number has a ring under its own key, with the reading the gauge shows.
TEST(History, RecordsEveryNumericGaugeUnderItsKey) {
    MetricsSnapshot s = test::every_kind_snapshot();
    s.gpu_load = 64.0;
    s.board_temp = 41.0;
    s.fans = {{0x41, 1180}, {0x42, 760}};
    auto history = std::make_unique<History>();
    record_history(*history, s, 1000);
    const struct {
        const char* key;
        double value;
    } expected[] = {
        {"cpu", 23.0},       {"ram", 78.125},
        {"gpu", 64.0},       {"gpu_temp", 91.0},
        {"fan1", 1180.0},    {"fan2", 760.0},
        {"cpu_temp", 104.0}, {"board_temp", 41.0},
        {"drive0", 44.0},    {"disk_C", 100.0 * 310 / 476},
        {"battery", 18.0},   {"net_down", 250000.0},
        {"net_up", 1536.0},
    };
    std::vector<HistoryPoint> points(4);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        ASSERT_EQ(history_points(*history, e.key, 1000, points), 1u);
        EXPECT_FLOAT_EQ(static_cast<float>(points[0].value), static_cast<float>(e.value));
    }
    // and each of those keys is a gauge of the panel
    const std::vector<Gauge> gauges = build_gauges(s);
    for (const auto& e : expected) {
        EXPECT_TRUE(std::any_of(gauges.begin(), gauges.end(), [&](const Gauge& g) {
            return g.key == e.key;
        })) << e.key;
    }
}

}  // namespace
}  // namespace brim
