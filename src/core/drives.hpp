// What the storage queries' answer bytes mean: the kind label of a volume from its device
// descriptor and seek-penalty answers, and a disk's own temperature from its temperature
// descriptor. Also the per-process cache of kinds, what the drive worker asks again from pass to
// pass, and its list of disks to ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/snapshot.hpp"

namespace brim {

// The bytes a storage property query returned, or nothing when the call failed.
using QueryAnswer = std::optional<std::span<const std::uint8_t>>;

// The storage bus types that name a drive's kind by themselves.
inline constexpr std::uint32_t bus_type_usb = 7;
inline constexpr std::uint32_t bus_type_sd = 12;
inline constexpr std::uint32_t bus_type_mmc = 13;
inline constexpr std::uint32_t bus_type_virtual = 14;
inline constexpr std::uint32_t bus_type_file_backed_virtual = 15;
inline constexpr std::uint32_t bus_type_nvme = 17;

// Where the answers keep what is read of them: the device descriptor's bus type, the seek
// penalty flag; an answer shorter than its whole record is not used.
inline constexpr std::size_t device_descriptor_bytes = 40;
inline constexpr std::size_t device_descriptor_bus_type_offset = 28;
inline constexpr std::size_t seek_penalty_bytes = 12;
inline constexpr std::size_t seek_penalty_offset = 8;

// "USB", "SD", "Virtual", "NVMe" from the descriptor's bus type, else "HDD" or "SSD" from the
// seek penalty; nothing when neither answer is usable.
std::optional<std::string> drive_kind(QueryAnswer device_descriptor, QueryAnswer seek_penalty);

// The first temperature entry in whole degrees Celsius, when the answer is complete and the value
// is plausible (1 to 149).
std::optional<double> disk_temperature(QueryAnswer temperature_descriptor);

// Space in use, percent of the volume; 0 used when the free figure exceeds the size.
double drive_used_percent(const DriveSpace& drive);

// A storage property query as it ended: the bytes it returned, or nothing; and, when it failed,
// whether the device refused the property as one it does not have (an answer it will give again
// each time) rather than failing in a way that may pass.
struct PropertyReply {
    QueryAnswer bytes;
    bool unsupported = false;
};

// The kind a volume's two replies give, and whether that is the device's last word: a kind that was
// told, or no kind from a device that answered or refused both queries as not supported. A query
// that failed otherwise (a busy device, a volume going away) leaves the verdict open.
struct KindVerdict {
    std::optional<std::string> kind;
    bool settled = false;
};
KindVerdict drive_kind_verdict(const PropertyReply& device_descriptor,
                               const PropertyReply& seek_penalty);

// Drive kinds by volume, each worked out once per process. The key is the volume's own name (its
// volume GUID path), not the drive letter, which another drive may take later. Only a settled
// verdict is kept, "no kind" included: a volume whose queries failed is asked again next time. The
// lock is held only for the look-up and for the store, never while a volume is queried.
struct DriveKindCache {
    std::mutex lock;
    std::map<std::string, std::optional<std::string>, std::less<>> kinds;  // volume name -> kind
};
// The kind kept for the volume (which may be a kept "no kind"); nothing when none is kept.
std::optional<std::optional<std::string>> cached_drive_kind(DriveKindCache& cache,
                                                            std::string_view volume);
// Keeps a settled verdict for the volume; an open verdict, or a volume without a name, keeps
// nothing.
void remember_drive_kind(DriveKindCache& cache, std::string_view volume,
                         const KindVerdict& verdict);

// Device broadcasts (the event in wParam, the record's device type): a volume arrived, or one
// is gone. Only these can give a drive letter another volume without the set of letters changing.
inline constexpr std::uint32_t device_arrival_event = 0x8000;
inline constexpr std::uint32_t device_remove_complete_event = 0x8004;
inline constexpr std::uint32_t device_type_volume = 2;
bool announces_volume_change(std::uint32_t event, std::uint32_t device_type);

// How long a volume that could not be opened is left alone when no device change comes first. A
// volume that refuses to open (access denied, a locked or absent medium) goes on refusing until
// something about the device changes, and the system announces most such changes; the back-off
// catches the rest. Five minutes is ten passes: a kind shows at most that late, for a tenth of
// the opens.
inline constexpr std::uint64_t failed_open_backoff_ms = 5 * 60 * 1000;

// What the drive worker keeps from pass to pass: each letter's volume as looked up under a set of
// drive letters and a count of device changes, and when a letter's volume last failed to open.
struct DriveVolumes {
    bool looked_up = false;
    std::uint32_t letters = 0;         // the set of drive letters, a bit per letter from A
    std::uint32_t device_changes = 0;  // the volume changes announced before the look-up
    std::map<char, std::optional<std::string>> volumes;  // letter -> its volume's name, if told
    std::map<char, std::uint64_t> failed_opens;          // letter -> when its volume failed to open
};

// Starts a pass. When the set of letters or the count of device changes differs from the last
// look-up's, or there was none, the letters' volumes are looked up again as the pass asks for
// them, and every failed open may be tried at once. True when it starts a new look-up.
bool begin_drive_pass(DriveVolumes& state, std::uint32_t letters, std::uint32_t device_changes);

// The calls a letter's kind may take: its volume's name (nothing when the system cannot say), and
// the volume opened and asked both questions (nothing when it could not be opened).
struct DriveKindCalls {
    std::function<std::optional<std::string>(char letter)> volume_name;
    std::function<std::optional<KindVerdict>(char letter)> query_kind;
};

// A fixed letter's kind in this pass: the volume's name is asked once per look-up; a kind kept for
// that volume is the answer; otherwise the volume is opened and asked, unless it failed to open
// less than the back-off ago (no kind this pass), and a settled verdict is kept for the volume.
std::optional<std::string> drive_kind_of(DriveVolumes& state, DriveKindCache& cache, char letter,
                                         std::uint64_t now, const DriveKindCalls& calls);

inline constexpr std::uint32_t max_disk_number = 7;

// The disks the drive worker asks for a temperature: all of 0 to 7 on the first pass, afterwards
// only those that answered on the first pass.
struct DiskTempPlan {
    bool first_pass_done = false;
    std::vector<std::uint32_t> answered;
};
std::vector<std::uint32_t> disks_to_ask(const DiskTempPlan& plan);
void finish_pass(DiskTempPlan& plan, const std::vector<DriveTemp>& temps);

}  // namespace brim
