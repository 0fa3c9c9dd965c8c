// The CPU package temperature: Intel through the MSR module, AMD Zen through the SMN module.
// The sensor is opened once and read at most once a second by the serve loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/device.hpp"

namespace brim {

enum class CpuVendor { intel, amd };

struct CpuSensor {
    Module module;  // "IntelMSR.bin" or "AMDFamily17.bin" loaded
    CpuVendor vendor = CpuVendor::intel;
    double tctl_offset = 0.0;  // degrees subtracted from the AMD reading
};

// Processor identification: the vendor text of leaf 0 and the trimmed brand text of the
// extended leaves (empty when the processor has none).
std::string cpu_vendor_text();
std::string cpu_brand_text();

// The offset that AMD models report Tctl above the real temperature, by brand text.
double tctl_offset_for(std::string_view brand);

// Decodes the thermal block's reported temperature register of an AMD processor.
std::optional<double> amd_temperature(std::uint32_t reported, double tctl_offset);
// Decodes MSR_TEMPERATURE_TARGET and IA32_PACKAGE_THERM_STATUS of an Intel processor.
std::optional<double> intel_temperature(std::uint64_t temperature_target,
                                        std::uint64_t package_therm_status);

// Nothing when the vendor is unsupported or the module cannot be opened.
std::optional<CpuSensor> open_cpu_sensor();
std::optional<double> read_temperature(const CpuSensor& sensor);

}  // namespace brim
