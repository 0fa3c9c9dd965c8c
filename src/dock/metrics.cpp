// The dock's metric readers on Windows: system times, memory and power status, the interface
// table, performance counters, hardware names and the CPU temperature pipe. Each one fetches,
// converts the system's structures into core records and closes what it opened on every path.
#include "dock/metrics.hpp"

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

#include "dock/bluetooth_calls.hpp"
#include "core/labels.hpp"
#include "core/names.hpp"
#include "core/samplers.hpp"
#include "dock/gpu.hpp"
#include "dock/system_library.hpp"
#include "win/pipe_client.hpp"
#include "dock/wifi_calls.hpp"
#include "win/win32.hpp"

namespace brim {
namespace {

// pdh.dll from the system directory, and the entry points of the counter readers.
struct PdhApi {
    SystemLibrary library{L"pdh.dll"};
    BRIM_ENTRY_POINT(library, open_query, PdhOpenQueryW);
    BRIM_ENTRY_POINT(library, add_english_counter, PdhAddEnglishCounterW);
    BRIM_ENTRY_POINT(library, collect_query_data, PdhCollectQueryData);
    BRIM_ENTRY_POINT(library, formatted_counter_array, PdhGetFormattedCounterArrayW);
    BRIM_ENTRY_POINT(library, close_query, PdhCloseQuery);
};

// Nothing when the library or one of its entry points is missing: then no counter opens.
const PdhApi* pdh() {
    static const PdhApi api;
    return api.library.complete() ? &api : nullptr;
}

// IPHLPAPI.DLL from the system directory, and the interface table's entry points.
struct InterfaceApi {
    SystemLibrary library{L"iphlpapi.dll"};
    BRIM_ENTRY_POINT(library, get_if_table2, GetIfTable2);
    BRIM_ENTRY_POINT(library, free_mib_table, FreeMibTable);
};

// Nothing when the library or one of its entry points is missing: then there is no table.
const InterfaceApi* interfaces() {
    static const InterfaceApi api;
    return api.library.complete() ? &api : nullptr;
}

std::uint64_t from_filetime(const FILETIME& t) {
    return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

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

// The longest the dock waits for a reply. The service answers at once, or after one hardware
// read, and gives up on a client after a second; a server that says nothing for longer is not
// the service, and must not hold the dock.
constexpr DWORD cpu_temp_reply_wait_ms = 2000;

// Reads the reply into the buffer until it is full, the server hangs up or the wait is over; the
// number of bytes received.
std::size_t read_cpu_temp_reply(HANDLE pipe, std::span<std::uint8_t> buffer) {
    const UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done) return 0;
    const ULONGLONG until = GetTickCount64() + cpu_temp_reply_wait_ms;
    std::size_t received = 0;
    while (received < buffer.size()) {
        OVERLAPPED read{};
        read.hEvent = done.get();
        if (!ReadFile(pipe, buffer.data() + received, static_cast<DWORD>(buffer.size() - received),
                      nullptr, &read) &&
            GetLastError() != ERROR_IO_PENDING) {
            break;  // the service hangs up after its one write
        }
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now >= until ? 0 : static_cast<DWORD>(until - now);
        if (WaitForSingleObject(done.get(), left) != WAIT_OBJECT_0) CancelIoEx(pipe, &read);
        DWORD got = 0;
        if (!GetOverlappedResult(pipe, &read, &got, TRUE) || got == 0) break;
        received += got;
    }
    return received;
}

// Whoever serves the pipe must be the service itself: a program that took the pipe name while
// the service was stopped is not believed.
bool is_cpu_temp_service_process(ULONG server) {
    const std::optional<DWORD> service = cpu_temp_service_process_id();
    return service && *service == server;
}

}  // namespace

// --- Performance counters ---

std::optional<CounterReader> open_counter_reader(std::string_view english_path) {
    const PdhApi* api = pdh();
    if (!api) return std::nullopt;
    PDH_HQUERY query = nullptr;
    if (api->open_query(nullptr, 0, &query) != ERROR_SUCCESS) return std::nullopt;
    PDH_HCOUNTER counter = nullptr;
    CounterReader reader{query, nullptr, {}};
    if (api->add_english_counter(query, wide(english_path).c_str(), 0, &counter) != ERROR_SUCCESS) {
        close_counter_reader(reader);
        return std::nullopt;
    }
    reader.counter = counter;
    // Rate counters need two collections before they have a value; this is the first.
    api->collect_query_data(query);
    return reader;
}

// A reader's query exists only where pdh() answered.
std::optional<double> read_counter(CounterReader& reader, Fold fold) {
    const PdhApi* api = pdh();
    if (!api || api->collect_query_data(reader.query) != ERROR_SUCCESS) return std::nullopt;
    constexpr DWORD format = PDH_FMT_DOUBLE | PDH_FMT_NOCAP100;
    DWORD bytes = 0;
    DWORD count = 0;
    if (api->formatted_counter_array(reader.counter, format, &bytes, &count, nullptr) !=
            static_cast<PDH_STATUS>(PDH_MORE_DATA) ||
        bytes == 0) {
        return std::nullopt;
    }
    reader.buffer.resize(counter_buffer_words(bytes));
    auto* items = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_W*>(reader.buffer.data());
    if (api->formatted_counter_array(reader.counter, format, &bytes, &count, items) !=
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
    if (reader.query) pdh()->close_query(reader.query);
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
    const InterfaceApi* api = interfaces();
    if (!api) return std::nullopt;
    MIB_IF_TABLE2* table = nullptr;
    if (api->get_if_table2(&table) != NO_ERROR || !table) return std::nullopt;
    begin_net_sample(sampler);
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IF_ROW2& row = table->Table[i];
        add_interface_row(
            sampler,
            InterfaceRow{row.InterfaceLuid.Value,
                         row.InterfaceAndOperStatusFlags.HardwareInterface != 0,
                         static_cast<std::uint32_t>(row.OperStatus),
                         static_cast<std::uint32_t>(row.Type), row.InOctets, row.OutOctets});
    }
    api->free_mib_table(table);
    return net_rate_step(sampler, now);
}

// --- CPU temperature service ---

CpuTempQuery query_cpu_temp_service() {
    UniqueHandle pipe = open_cpu_temp_pipe();
    if (!pipe) return CpuTempQuery{std::nullopt, GetLastError()};
    // Who serves the pipe is a local question, asked at once. Whether that is the service takes
    // three calls of the service manager, slow enough for the service to give up on a client that
    // has not read yet, so it is asked once the reply is in; a reply from anyone else is dropped.
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(pipe.get(), &server))
        return CpuTempQuery{std::nullopt, ERROR_ACCESS_DENIED};

    std::array<std::uint8_t, reply_buffer_bytes> buffer{};
    const std::size_t received = read_cpu_temp_reply(pipe.get(), buffer);
    pipe.reset();
    if (!is_cpu_temp_service_process(server))
        return CpuTempQuery{std::nullopt, ERROR_ACCESS_DENIED};
    return cpu_temp_query_from(std::span(buffer.data(), received));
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

}  // namespace brim
