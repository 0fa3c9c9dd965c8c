// The vendor libraries' entry points as they are exported (C calling convention, 32-bit status
// results), and the thin calls through them: load, look up, call, hand the raw answer back to the
// core. Libraries and the ADL context are kept for the life of the process on purpose: readings
// come from them until the dock exits, and unloading a driver library mid-run gains nothing.
#include "dock/gpu.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstddef>
#include <cstdlib>
#include <type_traits>

#include "win/win32.hpp"

namespace brim {
namespace {

using NvmlInit = int (*)();
using NvmlDeviceByIndex = int (*)(unsigned int index, void** device);
using NvmlTemperature = int (*)(void* device, int sensor, unsigned int* celsius);
using NvmlFanSpeed = int (*)(void* device, unsigned int* percent);

using AdlAllocate = void*(__stdcall*)(int bytes);
using AdlCreate = int (*)(AdlAllocate allocate, int connected_only, void** context);
using AdlAdapterCount = int (*)(void* context, int* count);
using AdlPmLog = int (*)(void* context, int adapter, PmLogRecord* record);
using AdlOverdriveNTemperature = int (*)(void* context, int adapter, int type, int* millidegrees);
using AdlOverdrive6Temperature = int (*)(void* context, int adapter, int* millidegrees);

// The record ADL fills in place: a size field followed directly by the sensor pairs.
static_assert(std::is_standard_layout_v<PmLogRecord>);
static_assert(offsetof(PmLogRecord, sensors) == 4 && sizeof(PmLogSensor) == 8);
// The core's out values are handed to the libraries as they are: the same widths as C's.
static_assert(std::is_same_v<std::int32_t, int> && std::is_same_v<std::uint32_t, unsigned int>);

template <typename F>
F as(EntryPoint entry) {
    return reinterpret_cast<F>(entry);
}

// ADL allocates the memory of its context and answers through the caller; nothing it gets from
// here is ever given back, as the context lives until the process ends.
void* __stdcall adl_allocate(int bytes) {
    return bytes > 0 ? std::malloc(static_cast<std::size_t>(bytes)) : nullptr;
}

void* load_system_library(std::string_view file) {
    return LoadLibraryExW(wide(file).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// The library's own imports come from its folder or the system directory, nowhere else.
void* load_library_at(std::string_view path) {
    return LoadLibraryExW(wide(path).c_str(), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void free_task_memory(wchar_t* memory) {
    CoTaskMemFree(memory);
}

// In this 64-bit program, FOLDERID_ProgramFiles is the 64-bit folder, where the driver puts its
// tools.
std::optional<std::string> program_files_folder() {
    wchar_t* raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &raw);
    const Owned<wchar_t*, free_task_memory> path(raw);
    if (FAILED(result) || !path || !*path.get()) return std::nullopt;
    const std::wstring_view value(path.get());
    if (!is_valid_utf16(as_u16(value))) return std::nullopt;
    return narrow(value);
}

EntryPoint entry_point(void* library, std::string_view name) {
    return reinterpret_cast<EntryPoint>(
        GetProcAddress(static_cast<HMODULE>(library), std::string(name).c_str()));
}

}  // namespace

const GpuCalls& system_gpu_calls() {
    static const GpuCalls calls{
        .load_system_library = load_system_library,
        .load_library_at = load_library_at,
        .program_files = program_files_folder,
        .entry_point = entry_point,
        .nvml_init = [](EntryPoint init) -> std::int32_t { return as<NvmlInit>(init)(); },
        .nvml_device_by_index = [](EntryPoint by_index, std::uint32_t index, void*& device)
            -> std::int32_t { return as<NvmlDeviceByIndex>(by_index)(index, &device); },
        .nvml_temperature = [](EntryPoint get, void* device, std::uint32_t sensor,
                               std::uint32_t& celsius) -> std::int32_t {
            return as<NvmlTemperature>(get)(device, static_cast<int>(sensor), &celsius);
        },
        .nvml_fan_speed = [](EntryPoint get, void* device, std::uint32_t& percent) -> std::int32_t {
            return as<NvmlFanSpeed>(get)(device, &percent);
        },
        .adl_create = [](EntryPoint create, std::int32_t connected_only,
                         void*& context) -> std::int32_t {
            return as<AdlCreate>(create)(adl_allocate, connected_only, &context);
        },
        .adl_adapter_count = [](EntryPoint get, void* context, std::int32_t& count)
            -> std::int32_t { return as<AdlAdapterCount>(get)(context, &count); },
        .adl_pmlog = [](EntryPoint query, void* context, std::int32_t adapter, PmLogRecord& record)
            -> std::int32_t { return as<AdlPmLog>(query)(context, adapter, &record); },
        .adl_overdrive_n_temperature = [](EntryPoint get, void* context, std::int32_t adapter,
                                          std::int32_t type,
                                          std::int32_t& millidegrees) -> std::int32_t {
            return as<AdlOverdriveNTemperature>(get)(context, adapter, type, &millidegrees);
        },
        .adl_overdrive6_temperature = [](EntryPoint get, void* context, std::int32_t adapter,
                                         std::int32_t& millidegrees) -> std::int32_t {
            return as<AdlOverdrive6Temperature>(get)(context, adapter, &millidegrees);
        },
    };
    return calls;
}

GpuVendor open_gpu_vendor() {
    return find_gpu_vendor(system_gpu_calls());
}

std::optional<double> read_gpu_temp(const GpuVendor& vendor) {
    return gpu_temperature(vendor, system_gpu_calls());
}

std::optional<std::string> read_gpu_fan_text(const GpuVendor& vendor) {
    return gpu_fan_text(vendor, system_gpu_calls());
}

}  // namespace brim
