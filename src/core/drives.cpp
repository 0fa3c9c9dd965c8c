// Storage descriptor decoding, the drive-kind cache, what a drive pass asks again and the disk
// temperature plan.
#include "core/drives.hpp"

#include <utility>

#include "core/number.hpp"

namespace brim {
namespace {

// Raw storage replies are decoded into a drive kind or a temperature, and the results decide what
// later passes need to ask. For kinds, begin_drive_pass must run first to drop stale letters;
// drive_kind_of then tries the cache by volume name, respects the wait after a failed open, and
// queries only as a last step. For temperatures, disks_to_ask picks the disks and finish_pass
// records which ones answered. The byte readers do no length checks, so the decoders test the size
// before calling them.
std::uint32_t read_u32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Little-endian: bytes 0x2C, 0x01 give 0x012C = 300.
std::uint16_t read_u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Bus types that name the kind by themselves; every other bus falls through to the seek penalty.
struct BusKind {
    std::uint32_t bus;
    const char* kind;
};
constexpr BusKind bus_kinds[] = {
    {bus_type_usb, "USB"},
    {bus_type_sd, "SD"},
    {bus_type_mmc, "SD"},
    {bus_type_virtual, "Virtual"},
    {bus_type_file_backed_virtual, "Virtual"},
    {bus_type_nvme, "NVMe"},
};

// The temperature descriptor: a 24-byte header with the entry count, then 16-byte entries, each
// with its temperature 2 bytes in; only the first entry is read.
constexpr std::size_t temperature_header_bytes = 24;
constexpr std::size_t temperature_entry_bytes = 16;
constexpr std::size_t temperature_min_bytes = temperature_header_bytes + temperature_entry_bytes;
constexpr std::size_t temperature_count_offset = 12;
constexpr std::size_t first_temperature_offset = temperature_header_bytes + 2;
// Ties the sums to the expected layout, so changing a size above without rechecking the offsets
// stops the build.
static_assert(temperature_min_bytes == 40 && first_temperature_offset == 26);

}  // namespace

std::optional<std::string> drive_kind(QueryAnswer device_descriptor, QueryAnswer seek_penalty) {
    // A reply too short to hold the bus type is treated like no reply, and the seek penalty still
    // gets its chance.
    if (device_descriptor && device_descriptor->size() >= device_descriptor_bytes) {
        const std::uint32_t bus = read_u32(*device_descriptor, device_descriptor_bus_type_offset);
        for (const BusKind& entry : bus_kinds) {
            if (entry.bus == bus) return std::string(entry.kind);
        }
    }
    // Reached only when the bus did not settle it, so a USB disk stays "USB" whatever its seek
    // penalty says. Only the lowest bit counts: 1 means HDD, 0 means SSD.
    if (seek_penalty && seek_penalty->size() >= seek_penalty_bytes) {
        return std::string(((*seek_penalty)[seek_penalty_offset] & 1) ? "HDD" : "SSD");
    }
    return std::nullopt;
}

std::optional<double> disk_temperature(QueryAnswer answer) {
    if (!answer || answer->size() < temperature_min_bytes) return std::nullopt;
    if (read_u16(*answer, temperature_count_offset) == 0) return std::nullopt;
    // The cast restores the sign: 0xFFF6 becomes -10 and is rejected below, where unsigned it
    // would read 65526. Accepted values run from 1 to 149 inclusive.
    const auto celsius = static_cast<std::int16_t>(read_u16(*answer, first_temperature_offset));
    if (celsius < 1 || celsius > 149) return std::nullopt;
    return static_cast<double>(celsius);
}

double drive_used_percent(const DriveSpace& drive) {
    // The subtraction is unsigned, so free space above the total would wrap to a huge number; it
    // counts as nothing used instead. With total 500 and free 125, 375 are used, giving 75
    // percent.
    const std::uint64_t used = drive.free > drive.total ? 0 : drive.total - drive.free;
    return static_cast<double>(used) * 100.0 / static_cast<double>(drive.total);
}

KindVerdict drive_kind_verdict(const PropertyReply& device_descriptor,
                               const PropertyReply& seek_penalty) {
    KindVerdict verdict{drive_kind(device_descriptor.bytes, seek_penalty.bytes), false};
    const auto answered = [](const PropertyReply& r) { return r.bytes || r.unsupported; };
    // Settled means asking again would bring nothing new: a kind was found, or both queries got a
    // definite answer, "unsupported" included. A query that merely failed leaves the verdict open.
    verdict.settled =
        verdict.kind.has_value() || (answered(device_descriptor) && answered(seek_penalty));
    return verdict;
}

// The outer optional says whether the volume is cached, the inner one whether it has a kind. A
// cached "no kind" is thus a hit and spares the queries. The value is copied out under the lock.
std::optional<std::optional<std::string>> cached_drive_kind(DriveKindCache& cache,
                                                            std::string_view volume) {
    std::lock_guard guard(cache.lock);
    const auto found = cache.kinds.find(volume);
    if (found == cache.kinds.end()) return std::nullopt;
    return found->second;
}

void remember_drive_kind(DriveKindCache& cache, std::string_view volume,
                         const KindVerdict& verdict) {
    // Unsettled verdicts are not stored, so a passing failure cannot fix a drive as having no
    // kind.
    if (volume.empty() || !verdict.settled) return;
    std::lock_guard guard(cache.lock);
    cache.kinds.insert_or_assign(std::string(volume), verdict.kind);
}

bool announces_volume_change(std::uint32_t event, std::uint32_t device_type) {
    return (event == device_arrival_event || event == device_remove_complete_event) &&
           device_type == device_type_volume;
}

bool begin_drive_pass(DriveVolumes& state, std::uint32_t letters, std::uint32_t device_changes) {
    // Before the first pass looked_up is false, which forces a fresh start even if letters and
    // device_changes happen to match.
    if (state.looked_up && state.letters == letters && state.device_changes == device_changes) {
        return false;
    }
    state.looked_up = true;
    state.letters = letters;
    state.device_changes = device_changes;
    // A letter may now belong to another volume, so names and failure times go. The kind cache
    // survives because it is keyed by volume name.
    state.volumes.clear();
    state.failed_opens.clear();
    return true;
}

std::optional<std::string> drive_kind_of(DriveVolumes& state, DriveKindCache& cache, char letter,
                                         std::uint64_t now, const DriveKindCalls& calls) {
    auto [entry, added] = state.volumes.try_emplace(letter);
    // Asked once per letter until the next reset; a missing name is remembered too.
    if (added) entry->second = calls.volume_name(letter);
    const std::optional<std::string>& volume = entry->second;
    if (volume) {
        if (auto kept = cached_drive_kind(cache, *volume)) return std::move(*kept);
    }
    const auto failed = state.failed_opens.find(letter);
    // After a failed open the drive is left alone until failed_open_backoff_ms has passed, so it
    // is not reopened on every pass.
    if (failed != state.failed_opens.end() &&
        !elapsed_at_least(now, failed->second, failed_open_backoff_ms)) {
        return std::nullopt;
    }
    std::optional<KindVerdict> verdict = calls.query_kind(letter);
    // An empty result is a failed open and starts the wait; a verdict without a kind is not, and
    // clears any earlier failure.
    if (!verdict) {
        state.failed_opens.insert_or_assign(letter, now);
        return std::nullopt;
    }
    state.failed_opens.erase(letter);
    if (volume) remember_drive_kind(cache, *volume, *verdict);
    return std::move(verdict->kind);
}

// The first pass tries each number from 0 to max_disk_number inclusive; later ones repeat only the
// disks that gave a temperature then.
std::vector<std::uint32_t> disks_to_ask(const DiskTempPlan& plan) {
    if (plan.first_pass_done) return plan.answered;
    std::vector<std::uint32_t> all;
    for (std::uint32_t disk = 0; disk <= max_disk_number; ++disk)
        all.push_back(disk);
    return all;
}

void finish_pass(DiskTempPlan& plan, const std::vector<DriveTemp>& temps) {
    // The list is fixed after the first pass: a disk that falls silent later stays in it, and a
    // new one is not added.
    if (plan.first_pass_done) return;
    plan.first_pass_done = true;
    for (const DriveTemp& t : temps)
        plan.answered.push_back(t.disk);
}

}  // namespace brim
