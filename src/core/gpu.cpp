// The GPU vendor search and readings over the library calls: where NVML is looked for, which ADL
// adapter and method are taken, and the plausibility limits of each kind of reading.
#include "core/gpu.hpp"

#include <algorithm>

#include "core/number.hpp"

namespace brim {
namespace {

// Statuses of both libraries are compared with this one value, so any other status, positive or
// negative, counts as a failure.
constexpr std::int32_t success = 0;

// GPU 0, the die sensor, and OverdriveN's current-temperature query.
constexpr std::uint32_t nvml_first_gpu = 0;
constexpr std::uint32_t nvml_die_sensor = 0;
constexpr std::int32_t overdrive_n_current_temperature = 1;
constexpr std::int32_t adl_connected_adapters_only = 1;

// Whole degrees as the library reports them: 0 means "no sensor", and 150 or more is no GPU
// that still runs.
std::optional<double> whole_degrees(std::int64_t celsius) {
    // The 64-bit parameter takes NVML's unsigned and ADL's signed 32-bit values without changing
    // their sign. Both ends count as valid: 1 and 149 pass.
    if (celsius < 1 || celsius > 149) return std::nullopt;
    return static_cast<double>(celsius);
}

// Overdrive reports thousandths of a degree.
std::optional<double> millidegrees(std::int32_t value) {
    // Dividing by a floating-point number keeps the fraction: 45500 gives 45.5. The limits are
    // applied after the division, so 500 passes as 0.5 and 150000 is dropped.
    const double celsius = value / 1000.0;
    if (celsius <= 0.0 || celsius >= 150.0) return std::nullopt;
    return celsius;
}

// NVML's fan speed is a duty in percent.
std::optional<std::string> duty_text(std::uint32_t percent) {
    // The value is unsigned, so only the upper end needs a check. A duty of 0 passes and reads
    // "0%", whereas rpm_text drops a speed of 0.
    if (percent > 100) return std::nullopt;
    return format_int(percent) + "%";
}

// The performance log's fan speed in rpm; 20000 and above is a sensor gone wrong.
std::optional<std::string> rpm_text(const PmLogSensor& fan) {
    if (fan.supported == 0 || fan.value <= 0 || fan.value >= 20000) return std::nullopt;
    return format_int(fan.value);
}

// Shared by the temperature and the fan reading. An absent entry point and a failed call both give
// nothing, so callers have one case to handle.
std::optional<PmLogRecord> query_pmlog(const AdlLibrary& adl, const GpuCalls& calls) {
    if (!adl.query_pmlog) return std::nullopt;
    PmLogRecord record;
    // The size goes in before the call: 4 bytes of size field plus 256 sensors of 8 bytes make
    // 2052. The sensors start at zero, so one the library leaves alone reads as unsupported.
    record.size = pmlog_record_size;
    if (calls.adl_pmlog(adl.query_pmlog, adl.context, adl.adapter, record) != success) {
        return std::nullopt;
    }
    return record;
}

// Reads with the handle's own method and adapter and never falls back to another method. find_adl
// does the trying, by setting those two fields and calling this, so the search and every later
// reading pass the same checks.
std::optional<double> adl_temperature(const AdlLibrary& adl, const GpuCalls& calls) {
    std::int32_t value = 0;
    switch (adl.method) {
        case AdlMethod::pmlog: {
            const std::optional<PmLogRecord> record = query_pmlog(adl, calls);
            if (!record) return std::nullopt;
            const PmLogSensor& edge = record->sensors[pmlog_edge_temperature];
            if (edge.supported == 0) return std::nullopt;
            // The performance log gives whole degrees, unlike the two Overdrive calls below, so it
            // must not go through millidegrees.
            return whole_degrees(edge.value);
        }
        case AdlMethod::overdrive_n:
            // The null check comes first, so the call is never made through an entry point the
            // library does not export.
            if (!adl.overdrive_n_temperature ||
                calls.adl_overdrive_n_temperature(adl.overdrive_n_temperature, adl.context,
                                                  adl.adapter, overdrive_n_current_temperature,
                                                  value) != success) {
                return std::nullopt;
            }
            return millidegrees(value);
        case AdlMethod::overdrive6:
            if (!adl.overdrive6_temperature ||
                calls.adl_overdrive6_temperature(adl.overdrive6_temperature, adl.context,
                                                 adl.adapter, value) != success) {
                return std::nullopt;
            }
            return millidegrees(value);
    }
    return std::nullopt;
}

// nvml.dll from the system directory, else from the NVSMI folder of the driver's tools.
void* load_nvml(const GpuCalls& calls) {
    if (void* library = calls.load_system_library("nvml.dll")) return library;
    const std::optional<std::string> program_files = calls.program_files();
    // Without the folder there is no second place to look. The null makes find_nvml give up, and
    // the search moves on to ADL.
    if (!program_files) return nullptr;
    return calls.load_library_at(*program_files + "\\NVIDIA Corporation\\NVSMI\\nvml.dll");
}

std::optional<NvmlLibrary> find_nvml(const GpuCalls& calls) {
    void* library = load_nvml(calls);
    if (!library) return std::nullopt;
    const EntryPoint init = calls.entry_point(library, "nvmlInit_v2");
    const EntryPoint by_index = calls.entry_point(library, "nvmlDeviceGetHandleByIndex_v2");
    NvmlLibrary nvml;
    nvml.get_temperature = calls.entry_point(library, "nvmlDeviceGetTemperature");
    // These three are required, and they are checked before nvml_init so that a library that could
    // give no temperature is not started. The fan entry point is looked up afterwards because it
    // may stay null; gpu_fan_text checks it.
    if (!init || !by_index || !nvml.get_temperature) return std::nullopt;
    nvml.get_fan_speed = calls.entry_point(library, "nvmlDeviceGetFanSpeed");
    // The library must be started before it is asked for a device. Both entry points are needed
    // only here, so the handle does not keep them.
    if (calls.nvml_init(init) != success) return std::nullopt;
    if (calls.nvml_device_by_index(by_index, nvml_first_gpu, nvml.device) != success) {
        return std::nullopt;
    }
    return nvml;
}

std::optional<AdlLibrary> find_adl(const GpuCalls& calls) {
    void* library = calls.load_system_library("atiadlxx.dll");
    if (!library) return std::nullopt;
    const EntryPoint create = calls.entry_point(library, "ADL2_Main_Control_Create");
    const EntryPoint count = calls.entry_point(library, "ADL2_Adapter_NumberOfAdapters_Get");
    AdlLibrary adl;
    adl.query_pmlog = calls.entry_point(library, "ADL2_New_QueryPMLogData_Get");
    adl.overdrive_n_temperature = calls.entry_point(library, "ADL2_OverdriveN_Temperature_Get");
    adl.overdrive6_temperature = calls.entry_point(library, "ADL2_Overdrive6_Temperature_Get");
    // Only the context and count calls are required. The three reading entry points may be null,
    // since each method checks its own before use.
    if (!create || !count) return std::nullopt;
    // A success that leaves the context null is refused too, because every later ADL call is given
    // that context.
    if (calls.adl_create(create, adl_connected_adapters_only, adl.context) != success ||
        !adl.context) {
        return std::nullopt;
    }
    std::int32_t adapters = 0;
    if (calls.adl_adapter_count(count, adl.context, adapters) != success) return std::nullopt;
    // A count of 250 is cut to 64; a count of zero or less leaves the loop without a pass, and the
    // result is none.
    const std::int32_t tried = std::min(adapters, adl_adapter_limit);
    // The loop counts in the handle's own field, so the handle returned already names the adapter
    // that answered. Adapter 0 goes through all three methods before adapter 1 is tried.
    for (adl.adapter = 0; adl.adapter < tried; ++adl.adapter) {
        for (const AdlMethod method :
             {AdlMethod::pmlog, AdlMethod::overdrive_n, AdlMethod::overdrive6}) {
            adl.method = method;
            // A success status is not enough: the reading must also be plausible, so an adapter
            // that answers 0 degrees is passed over.
            if (adl_temperature(adl, calls)) return adl;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> gpu_vendor_name(const GpuVendor& vendor) {
    // kind() is the variant's index cast to the enum, so a new library needs the same position in
    // both, or the names here shift.
    switch (vendor.kind()) {
        case GpuVendorKind::none:
            return std::nullopt;
        case GpuVendorKind::nvml:
            return "NVIDIA";
        case GpuVendorKind::adl:
            return "AMD";
    }
    return std::nullopt;
}

GpuVendor find_gpu_vendor(const GpuCalls& calls) {
    // NVML is taken once its device handle is found, without a trial reading, while ADL has to
    // give a temperature first. A later NVML reading that fails therefore does not bring ADL in.
    if (std::optional<NvmlLibrary> nvml = find_nvml(calls)) return GpuVendor{*nvml};
    if (std::optional<AdlLibrary> adl = find_adl(calls)) return GpuVendor{*adl};
    return GpuVendor{};
}

std::optional<double> gpu_temperature(const GpuVendor& vendor, const GpuCalls& calls) {
    if (const auto* nvml = std::get_if<NvmlLibrary>(&vendor.library)) {
        std::uint32_t celsius = 0;
        if (!nvml->get_temperature || calls.nvml_temperature(nvml->get_temperature, nvml->device,
                                                             nvml_die_sensor, celsius) != success) {
            return std::nullopt;
        }
        return whole_degrees(celsius);
    }
    if (const auto* adl = std::get_if<AdlLibrary>(&vendor.library)) {
        return adl_temperature(*adl, calls);
    }
    return std::nullopt;
}

std::optional<std::string> gpu_fan_text(const GpuVendor& vendor, const GpuCalls& calls) {
    if (const auto* nvml = std::get_if<NvmlLibrary>(&vendor.library)) {
        std::uint32_t percent = 0;
        if (!nvml->get_fan_speed ||
            calls.nvml_fan_speed(nvml->get_fan_speed, nvml->device, percent) != success) {
            return std::nullopt;
        }
        return duty_text(percent);
    }
    if (const auto* adl = std::get_if<AdlLibrary>(&vendor.library)) {
        // The fan speed comes from the performance log only, so an adapter read through Overdrive
        // shows no fan text when that query is missing or fails.
        const std::optional<PmLogRecord> record = query_pmlog(*adl, calls);
        if (!record) return std::nullopt;
        // rpm_text checks the sensor's supported flag itself, so the slot is passed on unchecked.
        return rpm_text(record->sensors[pmlog_fan_speed]);
    }
    return std::nullopt;
}

}  // namespace brim
