// The dock's metric readers on Windows: system times, memory and power status, the interface
// table, performance counters, hardware names and the CPU temperature pipe. Each one fetches,
// converts the system's structures into core records and closes what it opened on every path.
#include "metrics.hpp"

#include <windows.h>
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <pdh.h>
#include <pdhmsg.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "bluetooth.hpp"
#include "core/labels.hpp"
#include "core/names.hpp"
#include "core/samplers.hpp"
#include "ui.hpp"
#include "wifi.hpp"
#include "win.hpp"

namespace brim {
namespace {

std::uint64_t from_filetime(const FILETIME& t) {
    return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

void close_service_handle(SC_HANDLE h) {
    CloseServiceHandle(h);
}
using UniqueService = Owned<SC_HANDLE, close_service_handle>;

// The process id the service manager reports for the running CPU temperature service; nothing
// when it is not installed, not running or cannot be asked.
std::optional<DWORD> cpu_temp_service_process_id() {
    UniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return std::nullopt;
    UniqueService service(
        OpenServiceW(manager.get(), wide(cpu_temp_service_name).c_str(), SERVICE_QUERY_STATUS));
    if (!service) return std::nullopt;
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&status), sizeof status, &needed)) {
        return std::nullopt;
    }
    if (status.dwProcessId == 0) return std::nullopt;
    return status.dwProcessId;
}

// Whoever serves the pipe must be the service itself: a program that took the pipe name while
// the service was stopped is not believed.
bool served_by_cpu_temp_service(HANDLE pipe) {
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(pipe, &server)) return false;
    const std::optional<DWORD> service = cpu_temp_service_process_id();
    return service && *service == server;
}

}  // namespace

// --- Performance counters ---

std::optional<CounterReader> open_counter_reader(std::string_view english_path) {
    PDH_HQUERY query = nullptr;
    if (PdhOpenQueryW(nullptr, 0, &query) != ERROR_SUCCESS) return std::nullopt;
    PDH_HCOUNTER counter = nullptr;
    if (PdhAddEnglishCounterW(query, wide(english_path).c_str(), 0, &counter) != ERROR_SUCCESS) {
        PdhCloseQuery(query);
        return std::nullopt;
    }
    // Rate counters need two collections before they have a value; this is the first.
    PdhCollectQueryData(query);
    return CounterReader{query, counter, {}};
}

std::optional<double> read_counter(CounterReader& reader, Fold fold) {
    if (PdhCollectQueryData(reader.query) != ERROR_SUCCESS) return std::nullopt;
    constexpr DWORD format = PDH_FMT_DOUBLE | PDH_FMT_NOCAP100;
    DWORD bytes = 0;
    DWORD count = 0;
    if (PdhGetFormattedCounterArrayW(reader.counter, format, &bytes, &count, nullptr) !=
            static_cast<PDH_STATUS>(PDH_MORE_DATA) ||
        bytes == 0) {
        return std::nullopt;
    }
    reader.buffer.resize(counter_buffer_words(bytes));
    auto* items = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_W*>(reader.buffer.data());
    if (PdhGetFormattedCounterArrayW(reader.counter, format, &bytes, &count, items) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The system never announces more items than fit the size it asked for; keep to the buffer.
    const std::size_t fit = reader.buffer.size() * 8 / sizeof(PDH_FMT_COUNTERVALUE_ITEM_W);
    CounterFold folded{fold, std::nullopt};
    for (std::size_t i = 0; i < count && i < fit; ++i) {
        add_counter_item(folded, items[i].FmtValue.CStatus, items[i].FmtValue.doubleValue);
    }
    return folded.result;
}

void close_counter_reader(CounterReader& reader) {
    if (reader.query) PdhCloseQuery(reader.query);
    reader.query = nullptr;
    reader.counter = nullptr;
    reader.buffer = {};
}

// --- CPU, memory, battery, network ---

std::optional<double> sample_cpu_load(CpuSampler& sampler) {
    FILETIME idle{}, kernel{}, user{};
    if (!GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
    return cpu_load_step(
        sampler, SystemTimes{from_filetime(idle), from_filetime(kernel), from_filetime(user)});
}

std::optional<MemoryUse> read_memory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return memory_from_status(status.ullTotalPhys, status.ullAvailPhys);
}

std::optional<Battery> read_battery() {
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status)) return std::nullopt;
    return battery_from_status(status.ACLineStatus, status.BatteryFlag, status.BatteryLifePercent);
}

std::optional<NetRate> sample_network(NetSampler& sampler, std::uint64_t now) {
    MIB_IF_TABLE2* table = nullptr;
    if (GetIfTable2(&table) != NO_ERROR || !table) return std::nullopt;
    NetTotals totals;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IF_ROW2& row = table->Table[i];
        add_interface_row(
            totals,
            InterfaceRow{row.InterfaceAndOperStatusFlags.HardwareInterface != 0,
                         static_cast<std::uint32_t>(row.OperStatus),
                         static_cast<std::uint32_t>(row.Type), row.InOctets, row.OutOctets});
    }
    FreeMibTable(table);
    return net_rate_step(sampler, totals, now);
}

// --- CPU temperature service ---

CpuTempQuery query_cpu_temp_service() {
    // Identification level: whoever serves the pipe may learn who we are but cannot act as us.
    UniqueHandle pipe = owned_file(
        CreateFileW(wide(cpu_temp_pipe_name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!pipe) return CpuTempQuery{std::nullopt, GetLastError()};
    if (!served_by_cpu_temp_service(pipe.get()))
        return CpuTempQuery{std::nullopt, ERROR_ACCESS_DENIED};

    std::array<std::uint8_t, reply_buffer_bytes> buffer{};
    std::size_t received = 0;
    while (received < buffer.size()) {
        DWORD got = 0;
        if (!ReadFile(pipe.get(), buffer.data() + received,
                      static_cast<DWORD>(buffer.size() - received), &got, nullptr) ||
            got == 0) {
            break;  // the service hangs up after its one write
        }
        received += got;
    }
    pipe.reset();
    return CpuTempQuery{decode_reply(std::span(buffer.data(), received)), 0};
}

// --- Hardware names ---

std::optional<std::string> read_processor_name() {
    std::array<wchar_t, 256> units{};
    DWORD bytes = sizeof units;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                     L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, units.data(),
                     &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return processor_name_from_units(
        std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), bytes / 2));
}

std::vector<std::string> read_graphics_adapter_names() {
    std::vector<std::string> names;
    for (DWORD index = 0; index < 16; ++index) {
        DISPLAY_DEVICEW device{};
        device.cb = sizeof device;  // 840
        if (!EnumDisplayDevicesW(nullptr, index, &device, 0)) break;
        add_adapter_name(names, adapter_name_from_units(std::u16string_view(
                                    reinterpret_cast<const char16_t*>(device.DeviceString),
                                    std::size(device.DeviceString))));
    }
    sort_adapters(names);
    return names;
}

// --- GPU vendor library ---

// The vendor libraries are not loaded yet: every machine is treated as one without them, which
// leaves the GPU temperature and fan absent.
GpuVendor open_gpu_vendor() {
    return GpuVendor{};
}
std::optional<double> read_gpu_temp(GpuVendor&) {
    return std::nullopt;
}
std::optional<std::string> read_gpu_fan_text(GpuVendor&) {
    return std::nullopt;
}

// --- The snapshot's life ---

const MetricReaders& system_readers() {
    static const MetricReaders readers{
        .cpu_load = sample_cpu_load,
        .memory = read_memory,
        .bluetooth_connected = bluetooth_device_connected,
        .wifi_connected = wifi_network_connected,
        .thermal_kelvin = [](CounterReader& r) { return read_counter(r, Fold::maximum); },
        .gpu_load_sum = [](CounterReader& r) { return read_counter(r, Fold::sum); },
        .cpu_temp = query_cpu_temp_service,
        .gpu_temp = read_gpu_temp,
        .gpu_fan_text = read_gpu_fan_text,
        .net_rate = sample_network,
        .battery = read_battery,
        .open_gpu_load_reader = [] { return open_counter_reader(gpu_3d_counter_path); },
        .close_reader = close_counter_reader,
    };
    return readers;
}

void open_metric_readers(MetricsSnapshot& metrics) {
    metrics.thermal_reader = open_counter_reader(thermal_counter_path);
    metrics.cpu_label = processor_label(read_processor_name().value_or(std::string()));
    metrics.gpu_label = gpu_label_for(read_graphics_adapter_names());
    metrics.gpu_vendor = open_gpu_vendor();
}

void close_metric_readers(MetricsSnapshot& metrics) {
    for (std::optional<CounterReader>* reader :
         {&metrics.thermal_reader, &metrics.gpu_load_reader}) {
        if (*reader) close_counter_reader(**reader);
        reader->reset();
    }
    // Vendor libraries stay loaded for the life of the process; the handle only forgets them.
    metrics.gpu_vendor = GpuVendor{};
}

void prime_cpu_load(MetricsSnapshot& metrics) {
    (void)sample_cpu_load(metrics.cpu_sampler);
}

void refresh(DockState& state, std::uint64_t now, bool force) {
    const RefreshOutcome outcome = refresh_snapshot(
        state.metrics, RefreshView{state.settings, state.panel_open}, now, force, system_readers());
    if (outcome.connection_changed) state.frame_cache.reset();
}

void metrics_panel_shown(DockState& state, std::uint64_t now) {
    panel_shown(state.metrics, state.settings, now, system_readers());
}

void metrics_panel_hidden(DockState& state) {
    panel_hidden(state.metrics, system_readers());
}

void reset_metric_samplers(DockState& state) {
    reset_samplers(state.metrics, system_readers());
}

}  // namespace brim
