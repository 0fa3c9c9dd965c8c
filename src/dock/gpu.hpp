// The GPU vendor libraries on Windows: NVIDIA's nvml.dll and AMD's atiadlxx.dll, loaded by name
// when present and never unloaded. The dock opens one handle at start-up and reads it on the
// refresh's GPU cadence; the probe report opens one of its own and reads it once.
#pragma once

#include <optional>
#include <string>

#include "core/gpu.hpp"

namespace brim {

// The calls into the real libraries that the core's search and readings make.
const GpuCalls& system_gpu_calls();

// NVML on GPU 0, else the first ADL adapter and method that give a temperature, else the none
// kind. Never fails; each call makes a handle of its own. gpu_vendor_name tells the vendor.
GpuVendor open_gpu_vendor();

// Degrees Celsius; nothing for the none kind, a failed call or an implausible value.
std::optional<double> read_gpu_temp(const GpuVendor& vendor);

// "37%" (NVML's duty) or "1450" (ADL's rpm); nothing when there is no plausible reading.
std::optional<std::string> read_gpu_fan_text(const GpuVendor& vendor);

}  // namespace brim
