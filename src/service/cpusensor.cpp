// The CPU package temperature: processor identification, the Tctl offset rules and the decoding of
// the Intel and AMD temperature registers.
#include "service/cpusensor.hpp"

#include <array>
#include <initializer_list>
#include <span>

#include "core/text.hpp"

namespace brim {
namespace {

// Addresses that read_temperature passes as the single argument of a module call: the two MSRs for
// Intel, the SMN address for AMD.
constexpr std::uint32_t msr_temperature_target = 0x1A2;
constexpr std::uint32_t ia32_package_therm_status = 0x1B1;
constexpr std::uint32_t smn_reported_temperature = 0x00059800;

// Models whose Tctl runs above the die temperature. The first rule whose every group has a
// piece in the (upper-cased) brand text wins; an empty group always matches.
struct TctlRule {
    std::array<std::string_view, 3> any_of;
    std::array<std::string_view, 2> and_any_of;
    double offset;
};
// Array places left unfilled are empty views, which contains_any skips. "THREADRIPPER 1950X" meets
// both groups of the first rule and gives 27; a Threadripper without " 19" or " 29" falls through.
// The leading space ties those digits to the start of a model number.
constexpr TctlRule tctl_rules[] = {
    {{"THREADRIPPER"}, {" 19", " 29"}, 27.0},
    {{"1600X", "1700X", "1800X"}, {}, 20.0},
    {{"2700X"}, {}, 10.0},
};

// True when at least one piece occurs in the text, or when all pieces are empty, which is how a
// rule goes without its second group.
bool contains_any(std::string_view text, std::span<const std::string_view> pieces) {
    bool any_piece = false;
    for (std::string_view piece : pieces) {
        if (piece.empty()) continue;
        any_piece = true;
        if (text.find(piece) != std::string_view::npos) return true;
    }
    return !any_piece;
}

// Registers hold their text with the first character in the lowest byte: 0x756E6547 appends
// "Genu".
void append_registers(std::string& out, std::initializer_list<std::uint32_t> registers) {
    for (std::uint32_t r : registers) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((r >> (8 * i)) & 0xFF));
    }
}

// Wraps a module function that takes one value and returns one; a failed call gives nothing, so it
// cannot be mistaken for a reading of 0.
std::optional<std::uint64_t> call1(const Module& module, std::string_view function,
                                   std::uint64_t argument) {
    const std::uint64_t args[] = {argument};
    std::uint64_t result[1] = {};
    if (!module.call(function, args, result)) return std::nullopt;
    return result[0];
}

}  // namespace

std::string cpu_vendor_text() {
    const CpuidResult leaf0 = processor_identification(0);
    std::string vendor;
    // Leaf 0 spreads the vendor text over EBX, EDX and ECX in that order, not in the order of the
    // register names.
    append_registers(vendor, {leaf0.ebx, leaf0.edx, leaf0.ecx});
    return vendor;
}

std::string cpu_brand_text() {
    // This leaf reports the highest extended leaf, and the brand text needs all three up to
    // 0x80000004. Each gives 16 bytes, 48 in all.
    if (processor_identification(0x80000000).eax < 0x80000004) return {};
    std::string bytes;
    for (std::uint32_t leaf = 0x80000002; leaf <= 0x80000004; ++leaf) {
        const CpuidResult r = processor_identification(leaf);
        append_registers(bytes, {r.eax, r.ebx, r.ecx, r.edx});
    }
    // The text ends at its first zero byte, if any.
    if (const auto end = bytes.find('\0'); end != std::string::npos) bytes.resize(end);
    return std::string(trim(to_utf8(to_utf16(bytes))));
}

double tctl_offset_for(std::string_view brand) {
    std::string upper(brand);
    // The rules are written in capitals; only ASCII letters are changed, independent of the
    // locale.
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const TctlRule& rule : tctl_rules) {
        if (contains_any(upper, rule.any_of) && contains_any(upper, rule.and_any_of))
            return rule.offset;
    }
    return 0.0;
}

std::optional<double> amd_temperature(std::uint32_t reported, double tctl_offset) {
    // The top 11 bits count eighths of a degree. A count of 800 is 100.0; with the range bit set
    // it becomes 51.0, and an offset of 10 leaves 41.0.
    double t = static_cast<double>((reported >> 21) & 0x7FF) * 0.125;
    if (reported & (1u << 19)) t -= 49.0;  // range select: the count starts at -49 degrees
    t -= tctl_offset;
    if (t >= 0.0 && t <= 125.0) return t;
    return std::nullopt;
}

std::optional<double> intel_temperature(std::uint64_t temperature_target,
                                        std::uint64_t package_therm_status) {
    const unsigned tj_max = static_cast<unsigned>((temperature_target >> 16) & 0xFF);
    const unsigned below = static_cast<unsigned>((package_therm_status >> 16) & 0x7F);
    // The status counts degrees below the limit: a limit of 100 and a count of 45 give 55. A zero
    // limit is no reading, and a larger count would wrap the unsigned subtraction.
    if (tj_max == 0 || below > tj_max) return std::nullopt;
    return static_cast<double>(tj_max - below);
}

std::optional<CpuSensor> open_cpu_sensor() {
    const std::string vendor_text = cpu_vendor_text();
    const std::string brand = cpu_brand_text();
    CpuSensor sensor;
    if (vendor_text == "GenuineIntel") {
        sensor.vendor = CpuVendor::intel;
    } else if (vendor_text == "AuthenticAMD") {
        sensor.vendor = CpuVendor::amd;
    } else {
        return std::nullopt;
    }
    // The vendor must be settled first, because it selects the module here and the decoding in
    // read_temperature.
    sensor.module =
        Module::open(sensor.vendor == CpuVendor::intel ? "IntelMSR.bin" : "AMDFamily17.bin");
    if (!sensor.module) return std::nullopt;
    if (sensor.vendor == CpuVendor::amd) sensor.tctl_offset = tctl_offset_for(brand);
    return sensor;
}

std::optional<double> read_temperature(const CpuSensor& sensor) {
    if (sensor.vendor == CpuVendor::amd) {
        const auto value = call1(sensor.module, "ioctl_read_smn", smn_reported_temperature);
        if (!value) return std::nullopt;
        return amd_temperature(static_cast<std::uint32_t>(*value), sensor.tctl_offset);
    }
    // Intel needs both registers, the limit and the distance below it, so either read failing
    // gives no temperature.
    const auto target = call1(sensor.module, "ioctl_read_msr", msr_temperature_target);
    if (!target) return std::nullopt;
    const auto status = call1(sensor.module, "ioctl_read_msr", ia32_package_therm_status);
    if (!status) return std::nullopt;
    return intel_temperature(*target, *status);
}

}  // namespace brim
