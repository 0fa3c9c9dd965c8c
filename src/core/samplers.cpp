// CPU load and network rates from counter deltas; memory and battery from the status records.
#include "core/samplers.hpp"

namespace brim {

std::optional<double> cpu_load_step(CpuSampler& sampler, const SystemTimes& times) {
    const std::uint64_t total = times.kernel + times.user;  // wraps like the counters do
    const CpuSampler previous = sampler;
    sampler = CpuSampler{true, times.idle, total};
    if (!previous.has_previous || total <= previous.previous_total ||
        times.idle < previous.previous_idle) {
        return std::nullopt;
    }
    const std::uint64_t total_delta = total - previous.previous_total;
    const std::uint64_t idle_delta = times.idle - previous.previous_idle;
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
    if (life_percent > 100) return std::nullopt;
    return Battery{life_percent, ac_line == ac_line_online};
}

std::optional<double> battery_drain(const std::optional<Battery>& battery) {
    if (!battery) return std::nullopt;
    if (battery->on_ac) return 0.0;
    return 100.0 - static_cast<double>(battery->percent);
}

void add_interface_row(NetTotals& totals, const InterfaceRow& row) {
    if (!row.hardware_interface || row.oper_status != if_oper_status_up ||
        row.type == if_type_software_loopback) {
        return;
    }
    totals.received += row.in_octets;
    totals.sent += row.out_octets;
}

std::optional<NetRate> net_rate_step(NetSampler& sampler, const NetTotals& totals,
                                     std::uint64_t now) {
    const NetSampler previous = sampler;
    sampler = NetSampler{true, totals.received, totals.sent, now};
    if (!previous.has_previous || now <= previous.previous_ms) return std::nullopt;
    const double seconds = static_cast<double>(now - previous.previous_ms) / 1000.0;
    const auto rate = [seconds](std::uint64_t current, std::uint64_t before) {
        return current < before ? 0.0 : static_cast<double>(current - before) / seconds;
    };
    return NetRate{rate(totals.received, previous.previous_received),
                   rate(totals.sent, previous.previous_sent)};
}

}  // namespace brim
