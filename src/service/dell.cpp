// Dell SMM fan detection and reads: the timed SMM call, the multiplier found from each fan's
// nominal speed, and the 5-second cache of the fan list.
#include "service/dell.hpp"

#include "core/number.hpp"
#include "core/text.hpp"

namespace brim {
namespace {

constexpr std::uint64_t smm_slowest_call_us = 50'000;
constexpr std::uint64_t dell_cache_ms = 5000;
constexpr std::uint64_t dell_fan_slots = 4;
constexpr std::uint16_t units_of_30_at_most = 1000;  // nominal speeds up to this are in units of 30
constexpr std::uint32_t max_rpm = 19999;

}  // namespace

bool is_dell_manufacturer(std::u16string_view maker) {
    std::string text = to_utf8(maker);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text.find("dell") != std::string::npos;
}

std::optional<std::uint16_t> smm_call(DellSmm& smm, std::uint16_t command, std::uint64_t argument) {
    if (smm.disabled) return std::nullopt;
    const std::uint64_t args[] = {command, 0, 0, argument, 0, 0};
    std::uint64_t results[6] = {};
    const std::uint64_t before = precise_clock_us();
    const bool ok = smm.module.call("ioctl_query_smm", args, results);
    const std::uint64_t after = precise_clock_us();
    if (ticks_since(after, before) > smm_slowest_call_us) {
        smm.disabled = true;
        return std::nullopt;
    }
    if (!ok) return std::nullopt;
    const auto eax = static_cast<std::uint32_t>(results[0]);
    if (eax == command || (eax & 0xFFFF) == 0xFFFF) return std::nullopt;  // BIOS did not answer
    return static_cast<std::uint16_t>(eax & 0xFFFF);
}

std::optional<DellSmm> detect_dell_smm() {
    const auto maker = bios_manufacturer();
    if (!maker || !is_dell_manufacturer(*maker)) return std::nullopt;
    DellSmm smm;
    smm.module = Module::open("DellSMM.bin");
    if (!smm.module) return std::nullopt;
    for (std::uint64_t index = 0; index < dell_fan_slots; ++index) {
        if (const auto nominal = smm_call(smm, smm_nominal_speed, index + 0x200)) {
            const std::uint64_t multiplier = *nominal <= units_of_30_at_most ? 30 : 1;
            if (smm_call(smm, smm_current_speed, index)) smm.fans.push_back({index, multiplier});
        }
        // A slow BIOS is given up on whichever call it was slow in.
        if (smm.disabled) return std::nullopt;
    }
    if (smm.fans.empty()) return std::nullopt;
    return smm;
}

std::vector<FanReading> read_dell_fans(DellSmm& smm, std::uint64_t now) {
    if (smm.cached && !elapsed_at_least(now, smm.cached_at, dell_cache_ms)) return *smm.cached;
    std::vector<FanReading> fans;
    for (const DellFan& fan : smm.fans) {
        const auto speed = smm_call(smm, smm_current_speed, fan.index);
        if (!speed) continue;
        const std::uint64_t rpm = *speed * fan.multiplier;
        if (rpm >= 1 && rpm <= max_rpm) {
            fans.push_back({fan_tag(FanTagSource::dell_smm, static_cast<unsigned>(fan.index)),
                            static_cast<std::uint16_t>(rpm)});
        }
    }
    smm.cached = fans;
    smm.cached_at = now;
    return fans;
}

}  // namespace brim
