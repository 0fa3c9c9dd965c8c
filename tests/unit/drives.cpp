// Storage answers as bytes: the drive kind from the device descriptor's bus type and the seek
// penalty, the disk temperature from the temperature descriptor, the per-process kind cache, what
// a drive pass asks again, and the drive worker's list of disks to ask.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/drives.hpp"

namespace brim {
namespace {

// Builds a device descriptor answer of the given size, zeroed except for the bus type, which goes
// into bytes 28 to 31 with the low byte first. descriptor(17) holds 17 in b[28] and zeros in b[29]
// to b[31].
std::vector<std::uint8_t> descriptor(std::uint32_t bus, std::size_t size = 1024) {
    std::vector<std::uint8_t> b(size, 0);
    // The last bus byte is b[31], so a size below 32 stays all zero instead of being written past
    // its end. The 39-byte descriptors of the tests still carry their bus type.
    if (size >= 32) {
        for (int i = 0; i < 4; ++i)
            b[28 + i] = static_cast<std::uint8_t>(bus >> (8 * i));
    }
    return b;
}

std::vector<std::uint8_t> penalty(bool has_penalty, std::size_t size = 12) {
    std::vector<std::uint8_t> b(size, 0);
    // The "no penalty" byte has every bit set but the lowest, so code that took any non-zero byte
    // for a penalty would fail the SSD rows. Index 8 is also inside the 11-byte answer, which
    // therefore carries a readable flag and can only be turned down for its length.
    if (size > 8) b[8] = has_penalty ? 0x01 : 0xFE;  // only the lowest bit counts
    return b;
}

// Builds a temperature answer: the entry count in bytes 12 and 13, the first entry's reading in
// bytes 26 and 27, both with the low byte first. Further entries stay zero even when the count is
// 3, so a reader that took a later entry would not find the expected value.
std::vector<std::uint8_t> temperature(std::uint16_t count, std::int16_t celsius,
                                      std::size_t size = 512) {
    std::vector<std::uint8_t> b(size, 0);
    if (size >= 14) {
        b[12] = static_cast<std::uint8_t>(count);
        b[13] = static_cast<std::uint8_t>(count >> 8);
    }
    if (size >= 28) {
        // The cast to unsigned keeps the two's complement bits, so the shift below works on a
        // plain pattern: -5 becomes 0xFFFB and is stored as FB, FF.
        const auto u = static_cast<std::uint16_t>(celsius);
        b[26] = static_cast<std::uint8_t>(u);
        b[27] = static_cast<std::uint8_t>(u >> 8);
    }
    return b;
}

// Gives a span on the caller's bytes, not a copy, so the optional must outlive the answer. Pass a
// named optional: a plain vector would be converted to a temporary optional that is gone at the
// end of the full expression, leaving the span dangling.
QueryAnswer answer(const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (!bytes) return std::nullopt;
    return std::span<const std::uint8_t>(*bytes);
}

TEST(Drives, KindFromBusTypeThenSeekPenalty) {
    using Bytes = std::optional<std::vector<std::uint8_t>>;
    // The rows set the two answers against each other to show which one decides. Bus 17 with no
    // seek penalty would be "SSD" if the penalty came first. The 39-byte descriptor still has 17
    // at byte 28, yet the result is the penalty's "SSD", so the limit of 40 bytes is a rule on
    // length and not on where the bus field ends.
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
    // Both limits are exclusive: 1 and 149 are kept, 0 and 150 are dropped. The row without
    // entries still has 38 in its bytes, so it is the count that rules it out. The 39-byte row
    // also holds the complete reading at bytes 26 and 27, but its entry ends at byte 40, and a cut
    // entry is not read.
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
    // The fields are total, then free: 1000 in total with 250 free leaves 750 used, which is 75
    // percent.
    EXPECT_EQ(drive_used_percent(DriveSpace{1000, 250, std::nullopt, 'C'}), 75.0);
    // Free space above the total would give -50 percent, or a huge number if unsigned values were
    // subtracted; the result has to stop at 0.
    EXPECT_EQ(drive_used_percent(DriveSpace{1000, 1500, std::nullopt, 'C'}), 0.0);
    EXPECT_EQ(drive_used_percent(DriveSpace{1000, 0, std::nullopt, 'C'}), 100.0);
}

// A verdict is settled when a kind was found, or when neither query failed: each was answered or
// refused as unsupported. Only a failed query without a kind leaves it open, because asking again
// could still bring an answer.
TEST(Drives, AKindIsSettledWhenToldOrWhenTheDeviceRefusedWhatItLacks) {
    using Bytes = std::optional<std::vector<std::uint8_t>>;
    // These byte vectors are named locals because the replies in the table hold spans on them.
    // Built inside the table, they would be destroyed before the loop reads the spans.
    const Bytes sata = descriptor(11);
    const Bytes nvme = descriptor(bus_type_nvme);
    const Bytes spinning = penalty(true);
    // One byte short of the accepted 40, so its USB bus type must not turn up as a kind, while the
    // reply still counts as answered.
    const Bytes short_descriptor = descriptor(bus_type_usb, 39);
    // Both replies come without bytes; the second member alone tells a query that failed from one
    // the device does not support, and with it whether the verdict is settled.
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
    // The outer optional says whether the cache has an entry, the inner one which kind it holds.
    // none_kept is "no entry, ask the device", while Kept(std::in_place) is "an entry whose kind
    // is known to be none". Mixing up the two would make a device that lacks both answers be asked
    // for ever.
    const Kept none_kept;
    DriveKindCache cache;
    EXPECT_EQ(cached_drive_kind(cache, nvme), none_kept);
    remember_drive_kind(cache, nvme, KindVerdict{"NVMe", true});
    // An unsettled verdict must leave no entry, or one failed query would fix the volume as having
    // no kind.
    remember_drive_kind(cache, failed, KindVerdict{std::nullopt, false});
    remember_drive_kind(cache, refused, KindVerdict{std::nullopt, true});
    // This verdict is settled, so only the empty name keeps it out. Stored under "", it would be
    // handed to every other volume without a name.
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
    // Adding the USB volume must not replace the earlier entry; each volume name has its own.
    EXPECT_EQ(cached_drive_kind(cache, nvme), Kept(std::in_place, "NVMe"));
}

// A machine's drive letters for the pass rules: each letter holds a volume by its id, "?" for one
// whose name the system cannot tell. Volume "z" cannot be opened, "busy" opens but its queries
// fail; the others have the kind of the table below. It notes the letters whose volume name was
// asked and those whose volume was opened.
struct Machine {
    // The map is ordered by letter, which makes the order of the calls, and so the expected
    // strings such as "CDE", predictable.
    std::map<char, std::string> letters;
    std::string names_asked;
    std::string opened;

    // Tells two failures apart: no verdict at all when the volume cannot be opened, and an
    // unsettled verdict without a kind when it opens but its queries fail. The pass rules treat
    // them differently: the first backs off, the second is asked on the next pass.
    static std::optional<KindVerdict> verdict_of(const std::string& id) {
        static const std::map<std::string, KindVerdict> kinds{
            {"c", {"NVMe", true}}, {"d", {"HDD", true}}, {"e", {"USB", true}},
            {"e2", {"SD", true}},  {"?", {"SSD", true}}, {"busy", {std::nullopt, false}},
        };
        const auto found = kinds.find(id);
        if (found == kinds.end()) return std::nullopt;  // "z": the open fails
        return found->second;
    }

    // The callbacks capture this machine by pointer and look up the letter when they are called,
    // so the machine must outlive them.
    DriveKindCalls calls() {
        return DriveKindCalls{
            [this](char letter) -> std::optional<std::string> {
                // The letter is noted before the outcome is known, so a name that cannot be told
                // still counts as asked.
                names_asked += letter;
                const std::string& id = letters.at(letter);
                if (id == "?") return std::nullopt;
                return "\\\\?\\Volume{" + id + "}\\";
            },
            [this](char letter) {
                // Noted first here too, so a failed open shows up in the record; the back-off
                // cases count on seeing "Z".
                opened += letter;
                return verdict_of(letters.at(letter));
            },
        };
    }
};

// One pass over the machine's letters at `now` after `changes` device changes: each letter with
// its kind ("C=NVMe D=- "), and what was asked.
std::string pass(DriveVolumes& state, DriveKindCache& cache, Machine& machine, std::uint64_t now,
                 std::uint32_t changes) {
    // One bit for each letter, with A as bit 0: C and D give 4 + 8 = 12. Letters must be capitals
    // from A to Z, or the shift leaves the range.
    std::uint32_t mask = 0;
    for (const auto& [letter, id] : machine.letters)
        mask |= 1u << (letter - 'A');
    // The records are emptied at the start of a pass and not at its end, so the test can read them
    // after the call.
    machine.names_asked.clear();
    machine.opened.clear();
    // Must come before the first drive_kind_of of the pass, since the letter mask and the change
    // count are what tell the state whether the names it holds may be out of date.
    begin_drive_pass(state, mask, changes);
    std::string kinds;
    const DriveKindCalls calls = machine.calls();
    for (const auto& [letter, id] : machine.letters) {
        const std::optional<std::string> kind = drive_kind_of(state, cache, letter, now, calls);
        kinds += std::string(1, letter) + "=" + kind.value_or("-") + " ";
    }
    return kinds;
}

TEST(Drives, APassAsksOnlyWhatMayHaveChanged) {
    constexpr std::uint64_t s = 1000;
    // Taken from the core constant so that the rows sit exactly on its edge whatever its value;
    // the pass times are in milliseconds like it.
    constexpr std::uint64_t backoff = failed_open_backoff_ms;
    struct Pass {
        std::uint64_t at;
        std::uint32_t changes;  // device changes announced so far
        std::map<char, std::string> letters;
        std::string names_asked, opened, kinds;
    };
    // The passes of a case run in order on the same state. In the back-off case Z fails at 10 s,
    // is left alone up to one millisecond before the back-off ends and is opened again exactly at
    // its end. That second failure starts a new wait, so the pass 30 s later does not open it. In
    // the reused-letter case C and E stay the same letters, so only the change count, going from 0
    // to 2, reveals the new volume.
    const struct {
        const char* name;
        std::vector<Pass> passes;
    } cases[] = {
        {"letters unchanged: nothing is asked again",
         {{10 * s, 0, {{'C', "c"}, {'D', "d"}}, "CD", "CD", "C=NVMe D=HDD "},
          {40 * s, 0, {{'C', "c"}, {'D', "d"}}, "", "", "C=NVMe D=HDD "},
          {70 * s, 0, {{'C', "c"}, {'D', "d"}}, "", "", "C=NVMe D=HDD "}}},
        {"a letter added: the names again, only the new volume opened",
         {{10 * s, 0, {{'C', "c"}, {'D', "d"}}, "CD", "CD", "C=NVMe D=HDD "},
          {40 * s, 0, {{'C', "c"}, {'D', "d"}, {'E', "e"}}, "CDE", "E", "C=NVMe D=HDD E=USB "},
          {70 * s, 0, {{'C', "c"}, {'D', "d"}, {'E', "e"}}, "", "", "C=NVMe D=HDD E=USB "}}},
        {"a letter removed: the names again, nothing opened",
         {{10 * s, 0, {{'C', "c"}, {'D', "d"}}, "CD", "CD", "C=NVMe D=HDD "},
          {40 * s, 0, {{'C', "c"}}, "C", "", "C=NVMe "},
          {70 * s, 0, {{'C', "c"}}, "", "", "C=NVMe "}}},
        {"a letter reused by another volume after a device change gets that volume's kind",
         {{10 * s, 0, {{'C', "c"}, {'E', "e"}}, "CE", "CE", "C=NVMe E=USB "},
          {40 * s, 2, {{'C', "c"}, {'E', "e2"}}, "CE", "E", "C=NVMe E=SD "},
          {70 * s, 2, {{'C', "c"}, {'E', "e2"}}, "", "", "C=NVMe E=SD "}}},
        {"the old volume back at its letter is known without an open",
         {{10 * s, 0, {{'C', "c"}, {'E', "e"}}, "CE", "CE", "C=NVMe E=USB "},
          {40 * s, 1, {{'C', "c"}, {'E', "e2"}}, "CE", "E", "C=NVMe E=SD "},
          {70 * s, 2, {{'C', "c"}, {'E', "e"}}, "CE", "", "C=NVMe E=USB "}}},
        {"an open that failed backs off",
         {{10 * s, 0, {{'C', "c"}, {'Z', "z"}}, "CZ", "CZ", "C=NVMe Z=- "},
          {40 * s, 0, {{'C', "c"}, {'Z', "z"}}, "", "", "C=NVMe Z=- "},
          {10 * s + backoff - 1, 0, {{'C', "c"}, {'Z', "z"}}, "", "", "C=NVMe Z=- "},
          {10 * s + backoff, 0, {{'C', "c"}, {'Z', "z"}}, "", "Z", "C=NVMe Z=- "},
          {40 * s + backoff, 0, {{'C', "c"}, {'Z', "z"}}, "", "", "C=NVMe Z=- "}}},
        {"a device change resets the back-off",
         {{10 * s, 0, {{'C', "c"}, {'Z', "z"}}, "CZ", "CZ", "C=NVMe Z=- "},
          {40 * s, 1, {{'C', "c"}, {'Z', "z"}}, "CZ", "Z", "C=NVMe Z=- "},
          {70 * s, 1, {{'C', "c"}, {'Z', "z"}}, "", "", "C=NVMe Z=- "}}},
        {"a failed query is no answer: the volume is asked on every pass",
         {{10 * s, 0, {{'C', "busy"}}, "C", "C", "C=- "},
          {40 * s, 0, {{'C', "busy"}}, "", "C", "C=- "}}},
        {"a volume without a name is opened on every pass, its name not asked again",
         {{10 * s, 0, {{'C', "?"}}, "C", "C", "C=SSD "},
          {40 * s, 0, {{'C', "?"}}, "", "C", "C=SSD "}}},
    };
    for (const auto& c : cases) {
        // Fresh for each case and then kept across its passes; a cache left over from an earlier
        // case would hide opens that the next one expects.
        DriveVolumes state;
        DriveKindCache cache;
        Machine machine;
        for (std::size_t i = 0; i < c.passes.size(); ++i) {
            const Pass& p = c.passes[i];
            machine.letters = p.letters;
            // This call has to come first, because it clears and refills the two records compared
            // below.
            EXPECT_EQ(pass(state, cache, machine, p.at, p.changes), p.kinds) << c.name << ", " << i;
            EXPECT_EQ(machine.names_asked, p.names_asked) << c.name << ", pass " << i;
            EXPECT_EQ(machine.opened, p.opened) << c.name << ", pass " << i;
        }
    }
}

TEST(Drives, OnlyAVolumeArrivingOrGoneAnnouncesAChange) {
    // Event and type must both match: a volume with another event is no change, and neither is an
    // arrival of another device type.
    const struct {
        std::uint32_t event, type;
        bool change;
    } cases[] = {
        {device_arrival_event, device_type_volume, true},
        {device_remove_complete_event, device_type_volume, true},
        {0x8001, device_type_volume, false},       // a query to remove
        {0x8003, device_type_volume, false},       // a removal pending
        {0x0007, device_type_volume, false},       // the device tree changed
        {device_arrival_event, 5, false},          // a device interface
        {device_remove_complete_event, 3, false},  // a port
    };
    for (const auto& c : cases) {
        // The message prints the numbers in decimal, so a failing 0x8001 row shows as 32769.
        EXPECT_EQ(announces_volume_change(c.event, c.type), c.change) << c.event << " " << c.type;
    }
}

TEST(Drives, OnlyDisksThatAnsweredTheFirstPassAreAskedAgain) {
    DiskTempPlan plan;
    // Before a first pass has finished, the plan names disks 0 to 7 as candidates.
    EXPECT_EQ(disks_to_ask(plan), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // The first finished pass fixes the list for good: only 0 and 3 answered, so only they stay.
    finish_pass(plan, {{0, 35.0}, {3, 41.0}});
    EXPECT_EQ(disks_to_ask(plan), (std::vector<std::uint32_t>{0, 3}));
    // A disk that answers only later is never added; one that stops answering is still asked.
    finish_pass(plan, {{0, 36.0}, {5, 30.0}});
    EXPECT_EQ(disks_to_ask(plan), (std::vector<std::uint32_t>{0, 3}));

    // A first pass without answers must differ from no pass yet; if an empty list meant "not
    // started", all eight disks would be asked again each time.
    DiskTempPlan silent;
    finish_pass(silent, {});
    EXPECT_TRUE(disks_to_ask(silent).empty()) << "no disk answered the first pass: ask none";
}

}  // namespace
}  // namespace brim
