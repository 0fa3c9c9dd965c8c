// CPU load and network rates from counter deltas; memory and battery from the status records.
#include "core/samplers.hpp"

#include <algorithm>
#include <utility>

namespace brim {

// The counters are running totals, so the load is the part of the elapsed time that was not idle.
// With idle going from 100 to 160 and the total from 200 to 300, the deltas are 60 and 100, busy
// is 40 and the load is 40 percent.
std::optional<double> cpu_load_step(CpuSampler& sampler, const SystemTimes& times) {
    const std::uint64_t total = times.kernel + times.user;  // wraps like the counters do
    const CpuSampler previous = sampler;
    // The new sample is stored before the checks, so a rejected one still becomes the baseline of
    // the next call. The copy taken above keeps the old values for the deltas.
    sampler = CpuSampler{true, times.idle, total};
    // Rejecting an equal total also keeps the division below away from zero, and the two order
    // checks keep the unsigned subtractions from wrapping.
    if (!previous.has_previous || total <= previous.previous_total ||
        times.idle < previous.previous_idle) {
        return std::nullopt;
    }
    const std::uint64_t total_delta = total - previous.previous_total;
    const std::uint64_t idle_delta = times.idle - previous.previous_idle;
    // Idle can grow by more than the total between two samples; the unsigned difference would then
    // wrap to a huge load, so it counts as no work.
    const std::uint64_t busy = idle_delta > total_delta ? 0 : total_delta - idle_delta;
    const double load = static_cast<double>(busy) * 100.0 / static_cast<double>(total_delta);
    return load > 100.0 ? 100.0 : load;
}

std::optional<MemoryUse> memory_from_status(std::uint64_t total_physical,
                                            std::uint64_t available_physical) {
    if (total_physical == 0) return std::nullopt;
    // A system that reports more available than installed memory is using none of it.
    const std::uint64_t used =
        available_physical > total_physical ? 0 : total_physical - available_physical;
    return MemoryUse{used, total_physical};
}

std::optional<Battery> battery_from_status(std::uint8_t ac_line, std::uint8_t battery_flag,
                                           std::uint8_t life_percent) {
    if (battery_flag & battery_flag_no_battery) return std::nullopt;
    // The unknown value 255 is dropped here too.
    if (life_percent > 100) return std::nullopt;
    // An unknown AC line (255) counts as running on battery, so battery_drain then gives 100 -
    // percent and not 0.
    return Battery{life_percent, ac_line == ac_line_online};
}

std::optional<double> battery_drain(const std::optional<Battery>& battery) {
    if (!battery) return std::nullopt;
    if (battery->on_ac) return 0.0;
    return 100.0 - static_cast<double>(battery->percent);
}

bool interface_counts(const InterfaceRow& row) {
    return row.hardware_interface && row.oper_status == if_oper_status_up &&
           row.type != if_type_software_loopback;
}

void begin_net_sample(NetSampler& sampler) {
    sampler.taking.clear();
}

void add_interface_row(NetSampler& sampler, const InterfaceRow& row) {
    if (!interface_counts(row)) return;
    sampler.taking.push_back(InterfaceCounters{row.luid, row.in_octets, row.out_octets});
}

// Sums the growth of each interface found in both samples, then divides by the elapsed seconds. An
// adapter going from 1000 to 6000 received octets in 2000 ms adds 5000, which gives 2500 per
// second.
std::optional<NetRate> net_rate_step(NetSampler& sampler, std::uint64_t now) {
    const bool had_previous = sampler.has_previous;
    const std::uint64_t previous_ms = sampler.previous_ms;
    std::uint64_t received = 0, sent = 0;
    for (const InterfaceCounters& current : sampler.taking) {
        const auto before =
            std::find_if(sampler.previous.begin(), sampler.previous.end(),
                         [&](const InterfaceCounters& p) { return p.luid == current.luid; });
        if (before == sampler.previous.end()) continue;
        // Each direction is checked on its own, so a reset of one counter does not lose the
        // other's growth.
        if (current.received >= before->received) received += current.received - before->received;
        if (current.sent >= before->sent) sent += current.sent - before->sent;
    }
    // The finished sample becomes the baseline even when no rate is returned below, and the list
    // for the next sample is left empty.
    std::swap(sampler.previous, sampler.taking);
    sampler.taking.clear();
    sampler.has_previous = true;
    sampler.previous_ms = now;
    // Compares with the time saved at the top, since the sampler already holds now. An equal or
    // earlier time would divide by zero or wrap the unsigned difference.
    if (!had_previous || now <= previous_ms) return std::nullopt;
    const double seconds = static_cast<double>(now - previous_ms) / 1000.0;
    return NetRate{static_cast<double>(received) / seconds, static_cast<double>(sent) / seconds};
}

}  // namespace brim
