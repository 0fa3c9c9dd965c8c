// The rules behind the simple readers: CPU load and network throughput as deltas between two
// samples, and the memory and battery figures. The Windows side fetches the raw numbers; these
// functions decide what they mean.
#pragma once

#include <cstdint>
#include <optional>

#include "core/snapshot.hpp"

namespace brim {

// The system's idle, kernel and user times, 100-nanosecond units. Kernel time includes idle time.
struct SystemTimes {
    std::uint64_t idle = 0;
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
};

// Stores the sample in the sampler whatever the outcome; the load over the interval since the
// previous sample, or nothing on the first sample, when no time passed or the idle time went back.
std::optional<double> cpu_load_step(CpuSampler& sampler, const SystemTimes& times);

// Used and total bytes; nothing when the system reports no total.
std::optional<MemoryUse> memory_from_status(std::uint64_t total_physical,
                                            std::uint64_t available_physical);

// The power status bytes as the system gives them: AC line (0 off, 1 on, 255 unknown), battery
// flag (bit 7: no system battery) and life percent (255: unknown).
inline constexpr std::uint8_t ac_line_online = 1;
inline constexpr std::uint8_t battery_flag_no_battery = 0x80;

// The battery from those bytes; nothing without a system battery or with a percent above 100.
std::optional<Battery> battery_from_status(std::uint8_t ac_line, std::uint8_t battery_flag,
                                           std::uint8_t life_percent);

// What the battery tracker follows: the drain, 0 on mains and 100 - percent on battery.
std::optional<double> battery_drain(const std::optional<Battery>& battery);

// One row of the system's network interface table: the fields that decide whether it counts, and
// its octet counters.
struct InterfaceRow {
    std::uint64_t luid = 0;
    bool hardware_interface = false;  // not a software, filter, tunnel or virtual interface
    std::uint32_t oper_status = 0;    // if_oper_status_up counts
    std::uint32_t type = 0;           // if_type_software_loopback does not
    std::uint64_t in_octets = 0;
    std::uint64_t out_octets = 0;
};

// The system's interface status and type that the rule tells apart.
inline constexpr std::uint32_t if_oper_status_up = 1;
inline constexpr std::uint32_t if_type_software_loopback = 24;

// Whether the row is a physical adapter that is up and not a loopback.
bool interface_counts(const InterfaceRow& row);

// A network sample is taken in three steps, so that the system's table is walked in place: begin,
// add every row of the table (those that do not count are left out), then the rate step.
void begin_net_sample(NetSampler& sampler);
void add_interface_row(NetSampler& sampler, const InterfaceRow& row);

// Makes the sample taken the previous one, stamped now; the rates since the previous sample, or
// nothing on the first sample or when no time passed. Each interface is measured against itself:
// one that is new in this sample (an adapter that just came up) or whose counter went backwards
// (its counters were reset) adds nothing for this interval and is measured from here on, and one
// that left the table simply stops counting.
std::optional<NetRate> net_rate_step(NetSampler& sampler, std::uint64_t now);

}  // namespace brim
