// The GPU vendor handle and its rules: which library and GPU the dock reads (NVML first, then ADL
// over its adapters and temperature methods), what counts as a temperature or a fan reading, and
// the text the fan gauge shows. Every library call comes through the calls record, so the search
// runs here over whatever the libraries answered, and the Windows side only makes the calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace brim {

// An entry point of a vendor library as looked up by name; the Windows side knows its real type.
// Null when the library does not export it.
using EntryPoint = void (*)();

// NVIDIA's management library, opened on GPU 0.
struct NvmlLibrary {
    EntryPoint get_temperature = nullptr;  // nvmlDeviceGetTemperature
    EntryPoint get_fan_speed = nullptr;    // nvmlDeviceGetFanSpeed; older drivers lack it
    void* device = nullptr;                // the library's handle of GPU 0
};

// How the temperature of an ADL adapter is read, tried in this order when the handle is opened.
enum class AdlMethod : std::uint8_t { pmlog, overdrive_n, overdrive6 };

// AMD's display library: its context (never destroyed), the reading entry points (each may be
// missing), and the adapter and temperature method that gave a reading when it was opened.
struct AdlLibrary {
    void* context = nullptr;
    EntryPoint query_pmlog = nullptr;              // ADL2_New_QueryPMLogData_Get
    EntryPoint overdrive_n_temperature = nullptr;  // ADL2_OverdriveN_Temperature_Get
    EntryPoint overdrive6_temperature = nullptr;   // ADL2_Overdrive6_Temperature_Get
    std::int32_t adapter = 0;
    AdlMethod method = AdlMethod::pmlog;
};

enum class GpuVendorKind : std::uint8_t { none, nvml, adl };

// The one GPU vendor library the dock talks to, or none. The library stays loaded for the life of
// the process, so a copy of the handle stays usable as long as the process runs.
struct GpuVendor {
    std::variant<std::monostate, NvmlLibrary, AdlLibrary> library;  // in GpuVendorKind's order
    GpuVendorKind kind() const { return static_cast<GpuVendorKind>(library.index()); }
};

// "NVIDIA" or "AMD"; nothing for the none kind.
std::optional<std::string_view> gpu_vendor_name(const GpuVendor& vendor);

// ADL's performance log as its query fills it: a size field that the caller sets, then the
// sensors, each a supported flag and a value.
struct PmLogSensor {
    std::int32_t supported = 0;
    std::int32_t value = 0;
};
struct PmLogRecord {
    std::int32_t size = 0;
    std::array<PmLogSensor, 256> sensors{};
};
static_assert(sizeof(PmLogRecord) == 2052);
inline constexpr std::int32_t pmlog_record_size = 2052;
inline constexpr std::size_t pmlog_edge_temperature = 8;  // degrees Celsius
inline constexpr std::size_t pmlog_fan_speed = 14;        // revolutions per minute

// The library calls, each returning the library's own status (0 is success); out values mean
// something only after a success. The Windows side makes them through the entry points; a test
// answers them.
struct GpuCalls {
    // A library by file name from the system directory only; null when it is not there.
    std::function<void*(std::string_view file)> load_system_library;
    // A library by full path (its own imports from its folder or the system directory); null
    // when it cannot be loaded.
    std::function<void*(std::string_view path)> load_library_at;
    // The 64-bit Program Files folder as the system knows it (never from the environment, which
    // any program that starts the dock can set); nothing when it cannot tell.
    std::function<std::optional<std::string>()> program_files;
    std::function<EntryPoint(void* library, std::string_view name)> entry_point;

    std::function<std::int32_t(EntryPoint init)> nvml_init;
    std::function<std::int32_t(EntryPoint by_index, std::uint32_t index, void*& device)>
        nvml_device_by_index;
    std::function<std::int32_t(EntryPoint, void* device, std::uint32_t sensor,
                               std::uint32_t& celsius)>
        nvml_temperature;
    std::function<std::int32_t(EntryPoint, void* device, std::uint32_t& percent)> nvml_fan_speed;

    // Creates a context whose memory comes from the dock's allocator.
    std::function<std::int32_t(EntryPoint create, std::int32_t connected_only, void*& context)>
        adl_create;
    std::function<std::int32_t(EntryPoint, void* context, std::int32_t& count)> adl_adapter_count;
    // The record arrives zero-filled with its size field set, fresh for every call.
    std::function<std::int32_t(EntryPoint, void* context, std::int32_t adapter, PmLogRecord&)>
        adl_pmlog;
    std::function<std::int32_t(EntryPoint, void* context, std::int32_t adapter, std::int32_t type,
                               std::int32_t& millidegrees)>
        adl_overdrive_n_temperature;
    std::function<std::int32_t(EntryPoint, void* context, std::int32_t adapter,
                               std::int32_t& millidegrees)>
        adl_overdrive6_temperature;
};

// Adapters the ADL search looks at, however many the library reports.
inline constexpr std::int32_t adl_adapter_limit = 64;

// NVML on GPU 0 when it loads (from the system directory, else from the NVSMI folder under the
// Program Files folder) and starts; otherwise ADL on the first adapter and method
// that give a temperature; otherwise none. A library once loaded is never unloaded.
GpuVendor find_gpu_vendor(const GpuCalls& calls);

// Degrees Celsius, or nothing when the call fails or the value is not a plausible temperature.
std::optional<double> gpu_temperature(const GpuVendor& vendor, const GpuCalls& calls);

// The fan gauge's text: NVML's duty as "37%", ADL's performance-log speed as a bare rpm count
// ("1450") whatever the temperature method; nothing when there is no plausible reading.
std::optional<std::string> gpu_fan_text(const GpuVendor& vendor, const GpuCalls& calls);

}  // namespace brim
