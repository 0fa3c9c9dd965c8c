// Storage answers as bytes: the drive kind from the device descriptor's bus type and the seek
// penalty, the disk temperature from the temperature descriptor, the per-process kind cache and
// the drive worker's list of disks to ask.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/drives.hpp"

namespace brim {
namespace {

std::vector<std::uint8_t> descriptor(std::uint32_t bus, std::size_t size = 1024) {
    std::vector<std::uint8_t> b(size, 0);
    if (size >= 32) {
        for (int i = 0; i < 4; ++i)
            b[28 + i] = static_cast<std::uint8_t>(bus >> (8 * i));
    }
    return b;
}

std::vector<std::uint8_t> penalty(bool has_penalty, std::size_t size = 12) {
    std::vector<std::uint8_t> b(size, 0);
    if (size > 8) b[8] = has_penalty ? 0x01 : 0xFE;  // only the lowest bit counts
    return b;
}

std::vector<std::uint8_t> temperature(std::uint16_t count, std::int16_t celsius,
                                      std::size_t size = 512) {
    std::vector<std::uint8_t> b(size, 0);
    if (size >= 14) {
        b[12] = static_cast<std::uint8_t>(count);
        b[13] = static_cast<std::uint8_t>(count >> 8);
    }
    if (size >= 28) {
        const auto u = static_cast<std::uint16_t>(celsius);
        b[26] = static_cast<std::uint8_t>(u);
        b[27] = static_cast<std::uint8_t>(u >> 8);
    }
    return b;
}

QueryAnswer answer(const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (!bytes) return std::nullopt;
    return std::span<const std::uint8_t>(*bytes);
}

TEST(Drives, KindFromBusTypeThenSeekPenalty) {
    using Bytes = std::optional<std::vector<std::uint8_t>>;
    const struct {
        const char* name;
        Bytes device;
        Bytes seek;
        std::optional<std::string> kind;
    } cases[] = {
        {"NVMe system disk has no seek penalty but is NVMe", descriptor(17), penalty(false),
         "NVMe"},
        {"SATA SSD", descriptor(11), penalty(false), "SSD"},
        {"SATA hard disk", descriptor(11), penalty(true), "HDD"},
        {"USB hard disk is USB", descriptor(7), penalty(true), "USB"},
        {"SD card", descriptor(12), std::nullopt, "SD"},
        {"MMC", descriptor(13), std::nullopt, "SD"},
        {"virtual disk", descriptor(14), penalty(false), "Virtual"},
        {"file-backed virtual disk", descriptor(15), penalty(true), "Virtual"},
        {"RAID falls through to the seek penalty", descriptor(8), penalty(true), "HDD"},
        {"storage spaces fall through too", descriptor(16), penalty(false), "SSD"},
        {"a short descriptor is not used", descriptor(17, 39), penalty(false), "SSD"},
        {"a 40-byte descriptor is used", descriptor(17, 40), penalty(false), "NVMe"},
        {"descriptor call failed", std::nullopt, penalty(true), "HDD"},
        {"a short seek-penalty answer is not used", descriptor(11), penalty(true, 11),
         std::nullopt},
        {"neither answer", std::nullopt, std::nullopt, std::nullopt},
        {"an unknown bus and no seek answer", descriptor(11), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(drive_kind(answer(c.device), answer(c.seek)), c.kind) << c.name;
    }
}

TEST(Drives, DiskTemperatureFromTheFirstEntry) {
    using Bytes = std::optional<std::vector<std::uint8_t>>;
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<double> celsius;
    } cases[] = {
        {"a usual reading", temperature(1, 38), 38.0},
        {"several entries: the first counts", temperature(3, 41), 41.0},
        {"0 degrees is dropped", temperature(1, 0), std::nullopt},
        {"150 degrees is dropped", temperature(1, 150), std::nullopt},
        {"149 degrees is kept", temperature(1, 149), 149.0},
        {"1 degree is kept", temperature(1, 1), 1.0},
        {"negative is dropped", temperature(1, -5), std::nullopt},
        {"no entries", temperature(0, 38), std::nullopt},
        {"cut before the entry ends", temperature(1, 38, 39), std::nullopt},
        {"exactly header and one entry", temperature(1, 38, 40), 38.0},
        {"the query failed", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(disk_temperature(answer(c.bytes)), c.celsius) << c.name;
    }
}

TEST(Drives, UsedPercentNeverGoesNegative) {
    EXPECT_EQ(drive_used_percent(DriveSpace{1000, 250, std::nullopt, 'C'}), 75.0);
    EXPECT_EQ(drive_used_percent(DriveSpace{1000, 1500, std::nullopt, 'C'}), 0.0);
    EXPECT_EQ(drive_used_percent(DriveSpace{1000, 0, std::nullopt, 'C'}), 100.0);
}

TEST(Drives, AKindIsSettledWhenToldOrWhenTheDeviceRefusedWhatItLacks) {
    using Bytes = std::optional<std::vector<std::uint8_t>>;
    const Bytes sata = descriptor(11);
    const Bytes nvme = descriptor(bus_type_nvme);
    const Bytes spinning = penalty(true);
    const Bytes short_descriptor = descriptor(bus_type_usb, 39);
    const PropertyReply failed{std::nullopt, false};
    const PropertyReply unsupported{std::nullopt, true};
    struct Case {
        const char* name;
        PropertyReply device, seek;
        std::optional<std::string> kind;
        bool settled;
    };
    const Case cases[] = {
        {"told by the bus", {answer(nvme)}, failed, "NVMe", true},
        {"told by the seek penalty", {answer(sata)}, {answer(spinning)}, "HDD", true},
        {"seek penalty not supported", {answer(sata)}, unsupported, std::nullopt, true},
        {"neither supported", unsupported, unsupported, std::nullopt, true},
        {"a short descriptor is an answer",
         {answer(short_descriptor)},
         unsupported,
         std::nullopt,
         true},
        {"seek penalty failed", {answer(sata)}, failed, std::nullopt, false},
        {"descriptor failed", failed, unsupported, std::nullopt, false},
        {"both failed", failed, failed, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const KindVerdict verdict = drive_kind_verdict(c.device, c.seek);
        EXPECT_EQ(verdict.kind, c.kind) << c.name;
        EXPECT_EQ(verdict.settled, c.settled) << c.name;
    }
}

TEST(Drives, KindCacheKeepsSettledKindsByVolumeOnly) {
    const std::string nvme = "\\\\?\\Volume{3b1e6a52-8c0d-4f7e-9a11-5d2c7e90a001}\\";
    const std::string usb = "\\\\?\\Volume{3b1e6a52-8c0d-4f7e-9a11-5d2c7e90a002}\\";
    const std::string failed = "\\\\?\\Volume{3b1e6a52-8c0d-4f7e-9a11-5d2c7e90a003}\\";
    const std::string refused = "\\\\?\\Volume{3b1e6a52-8c0d-4f7e-9a11-5d2c7e90a004}\\";
    using Kept = std::optional<std::optional<std::string>>;
    const Kept none_kept;
    DriveKindCache cache;
    EXPECT_EQ(cached_drive_kind(cache, nvme), none_kept);
    remember_drive_kind(cache, nvme, KindVerdict{"NVMe", true});
    remember_drive_kind(cache, failed, KindVerdict{std::nullopt, false});
    remember_drive_kind(cache, refused, KindVerdict{std::nullopt, true});
    remember_drive_kind(cache, "", KindVerdict{"SSD", true});
    EXPECT_EQ(cached_drive_kind(cache, nvme), Kept(std::in_place, "NVMe"));
    EXPECT_EQ(cached_drive_kind(cache, usb), none_kept)
        << "a stick that took the NVMe volume's letter is another volume";
    EXPECT_EQ(cached_drive_kind(cache, failed), none_kept) << "a failed query is asked again";
    EXPECT_EQ(cached_drive_kind(cache, refused), Kept(std::in_place))
        << "a device that lacks both answers is not asked again";
    EXPECT_EQ(cached_drive_kind(cache, ""), none_kept) << "a volume without a name keeps none";
    remember_drive_kind(cache, usb, KindVerdict{"USB", true});
    EXPECT_EQ(cached_drive_kind(cache, usb), Kept(std::in_place, "USB"));
    EXPECT_EQ(cached_drive_kind(cache, nvme), Kept(std::in_place, "NVMe"));
}

TEST(Drives, OnlyDisksThatAnsweredTheFirstPassAreAskedAgain) {
    DiskTempPlan plan;
    EXPECT_EQ(disks_to_ask(plan), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    finish_pass(plan, {{0, 35.0}, {3, 41.0}});
    EXPECT_EQ(disks_to_ask(plan), (std::vector<std::uint32_t>{0, 3}));
    // A disk that answers only later is never added; one that stops answering is still asked.
    finish_pass(plan, {{0, 36.0}, {5, 30.0}});
    EXPECT_EQ(disks_to_ask(plan), (std::vector<std::uint32_t>{0, 3}));

    DiskTempPlan silent;
    finish_pass(silent, {});
    EXPECT_TRUE(disks_to_ask(silent).empty()) << "no disk answered the first pass: ask none";
}

}  // namespace
}  // namespace brim
