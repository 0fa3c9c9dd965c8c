// The GPU vendor search and readings against a simulated machine: where each library file lies,
// what each entry point answers, and every call made, in order. The search order, the fallbacks,
// the adapter limit and the plausibility limits are read off the calls and results.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/gpu.hpp"

namespace brim {
namespace {

constexpr std::string_view entry_names[] = {
    "nvmlInit_v2",
    "nvmlDeviceGetHandleByIndex_v2",
    "nvmlDeviceGetTemperature",
    "nvmlDeviceGetFanSpeed",
    "ADL2_Main_Control_Create",
    "ADL2_Adapter_NumberOfAdapters_Get",
    "ADL2_New_QueryPMLogData_Get",
    "ADL2_OverdriveN_Temperature_Get",
    "ADL2_Overdrive6_Temperature_Get",
};

// One distinct function per entry point, so that a call made through the wrong one shows.
template <std::size_t N>
void fake_entry() {
    // The static belongs to one instantiation and the volatile store cannot be dropped, so the
    // bodies stay different. Were they identical, a linker that folds equal functions could give
    // two entry points one address, and a mix-up would go unnoticed.
    static volatile std::size_t calls = 0;
    calls = calls + N;
}
template <std::size_t... N>
constexpr std::array<EntryPoint, sizeof...(N)> make_entries(std::index_sequence<N...>) {
    // The pack expands in index order, so element 3 is fake_entry<3>, the partner of the fourth
    // name.
    return {&fake_entry<N>...};
}
// The length is taken from entry_names, so a name added there gets its own function without a
// change here.
const auto entries = make_entries(std::make_index_sequence<std::size(entry_names)>());

EntryPoint entry(std::string_view name) {
    const auto* at = std::find(std::begin(entry_names), std::end(entry_names), name);
    // The distance from the start of the names is the index into entries: "nvmlDeviceGetFanSpeed"
    // is at 3 and gives fake_entry<3>. An unknown name gives null, as a lookup in a real library
    // would.
    return at == std::end(entry_names) ? nullptr : entries[at - std::begin(entry_names)];
}

// What one faked call returns and what it writes to its out parameter. Status 0 is success; the
// value is narrowed to the parameter's type when it is handed over.
struct Answer {
    std::int32_t status = 0;
    std::int64_t value = 0;
};

// One adapter's answer to a performance log query. The status covers the whole query, while each
// sensor also carries its own supported flag, so a query can succeed and still have no edge
// temperature.
struct PmLog {
    std::int32_t status = 0;
    PmLogSensor edge;
    PmLogSensor fan;
};

constexpr std::int32_t adl_not_supported = -8;
// Starts with a backslash because it is appended directly to a Program Files folder that has none
// at its end.
const std::string nvsmi = "\\NVIDIA Corporation\\NVSMI\\nvml.dll";

// The vendor libraries of one machine. A library file that is not there does not load; an ADL
// adapter without an answer for a method says "not supported". A failing call still leaves values
// in its out parameters, which must not count.
struct Machine {
    bool nvml_in_system = false;
    // Empty means that the folder is not known, which is a different case from a known folder
    // without the library in it.
    std::optional<std::string> program_files;
    std::set<std::string> paths;    // full paths where nvml.dll loads
    std::set<std::string> missing;  // entry points the libraries lack
    std::int32_t nvml_init = 0;
    std::int32_t nvml_device = 0;
    Answer nvml_temperature{0, 45};
    Answer nvml_fan{0, 37};

    bool adl_in_system = false;
    std::int32_t adl_create = 0;
    // Lets the create call report success and still hand out a null context, so status and pointer
    // can be tested apart.
    bool adl_null_context = false;
    Answer adl_adapters{0, 1};
    // The key in this map and the two below is the adapter index. An adapter without an entry
    // answers adl_not_supported, so the entries decide which method the search settles on.
    std::map<std::int32_t, PmLog> pmlog;
    std::map<std::int32_t, Answer> overdrive_n;
    std::map<std::int32_t, Answer> overdrive6;

    // Mutable because the callbacks are made in a const method and still have to record their
    // calls.
    mutable std::vector<std::string> log;

    // What the handles point at.
    mutable int nvml_library = 0, adl_library = 0, gpu0 = 0, context = 0;

    // Logs a call and checks the function pointer it came through. The entry point name is the
    // text up to the first space, so "nvmlDeviceGetTemperature sensor 0" is checked against
    // entry("nvmlDeviceGetTemperature"). Library loads pass no pointer and skip the check.
    void note(std::string_view call, EntryPoint used = nullptr) const {
        std::string line(call);
        const auto name = line.substr(0, line.find(' '));
        if (used && used != entry(name)) line += " (through another entry point)";
        log.push_back(line);
    }
    // Adds nothing for the right handle, so correct calls match the plain expected lines. A wrong
    // handle adds a remark in parentheses, which the reading tests search for.
    std::string device_note(void* device) const { return device == &gpu0 ? "" : " (not GPU 0)"; }
    std::string context_note(void* c) const { return c == &context ? "" : " (not the context)"; }

    // Builds the call table that the code under test works through. Each callback captures this,
    // so the Machine must outlive the table, and a field changed later shows in the next call even
    // through a table made earlier.
    GpuCalls calls() const {
        GpuCalls c;
        c.load_system_library = [this](std::string_view file) -> void* {
            note("load " + std::string(file));
            if (file == "nvml.dll" && nvml_in_system) return &nvml_library;
            if (file == "atiadlxx.dll" && adl_in_system) return &adl_library;
            return nullptr;
        };
        c.load_library_at = [this](std::string_view path) -> void* {
            note("load at " + std::string(path));
            // The path is compared character by character, so a different separator or letter case
            // counts as a file that is not there.
            return paths.count(std::string(path)) ? &nvml_library : nullptr;
        };
        c.program_files = [this] { return program_files; };
        c.entry_point = [this](void* library, std::string_view name) -> EntryPoint {
            const bool nvml = name.starts_with("nvml");
            // A name asked of the wrong library, or of a null handle, is not found. Lookups are
            // not logged, so a missing entry point shows in the log only through the calls that do
            // not follow.
            if (library != (nvml ? &nvml_library : &adl_library)) return nullptr;
            return missing.count(std::string(name)) ? nullptr : entry(name);
        };
        c.nvml_init = [this](EntryPoint e) {
            note("nvmlInit_v2", e);
            return nvml_init;
        };
        c.nvml_device_by_index = [this](EntryPoint e, std::uint32_t index, void*& device) {
            note("nvmlDeviceGetHandleByIndex_v2 " + std::to_string(index), e);
            // The handle is filled in whatever status follows, so a caller has to go by the status
            // and not by a non-null device.
            device = index == 0 ? &gpu0 : nullptr;
            return nvml_device;
        };
        c.nvml_temperature = [this](EntryPoint e, void* device, std::uint32_t sensor,
                                    std::uint32_t& celsius) {
            note("nvmlDeviceGetTemperature sensor " + std::to_string(sensor) + device_note(device),
                 e);
            celsius = static_cast<std::uint32_t>(nvml_temperature.value);
            return nvml_temperature.status;
        };
        c.nvml_fan_speed = [this](EntryPoint e, void* device, std::uint32_t& percent) {
            note("nvmlDeviceGetFanSpeed" + device_note(device), e);
            percent = static_cast<std::uint32_t>(nvml_fan.value);
            return nvml_fan.status;
        };
        c.adl_create = [this](EntryPoint e, std::int32_t connected_only, void*& out) {
            note("ADL2_Main_Control_Create connected only " + std::to_string(connected_only), e);
            out = adl_null_context ? nullptr : &context;
            return adl_create;
        };
        c.adl_adapter_count = [this](EntryPoint e, void* ctx, std::int32_t& count) {
            note("ADL2_Adapter_NumberOfAdapters_Get" + context_note(ctx), e);
            count = static_cast<std::int32_t>(adl_adapters.value);
            return adl_adapters.status;
        };
        c.adl_pmlog = [this](EntryPoint e, void* ctx, std::int32_t adapter, PmLogRecord& record) {
            // This must be worked out before the sensors are overwritten below. A record is fresh
            // when its size field is set and no sensor holds anything from an earlier query.
            const bool fresh =
                record.size == pmlog_record_size &&
                std::all_of(record.sensors.begin(), record.sensors.end(),
                            [](const PmLogSensor& s) { return s.supported == 0 && s.value == 0; });
            note("ADL2_New_QueryPMLogData_Get " + std::to_string(adapter) + context_note(ctx) +
                     (fresh ? "" : " (record not fresh)"),
                 e);
            // A library fills every sensor it knows, not only the two the dock reads, and a failing
            // call may leave anything behind.
            for (PmLogSensor& s : record.sensors)
                s = {1, 77};
            // An adapter without an entry leaves with every sensor at 77 and marked supported.
            // That is a plausible temperature, so code that ignored the status would report 77
            // degrees instead of moving on.
            const auto at = pmlog.find(adapter);
            if (at == pmlog.end()) return adl_not_supported;
            // Only these two places get the machine's own values. The rest keep 77, so reading a
            // wrong sensor index gives a wrong number rather than an empty one.
            record.sensors[pmlog_edge_temperature] = at->second.edge;
            record.sensors[pmlog_fan_speed] = at->second.fan;
            return at->second.status;
        };
        c.adl_overdrive_n_temperature = [this](EntryPoint e, void* ctx, std::int32_t adapter,
                                               std::int32_t type, std::int32_t& value) {
            note("ADL2_OverdriveN_Temperature_Get " + std::to_string(adapter) + " type " +
                     std::to_string(type) + context_note(ctx),
                 e);
            return answer(overdrive_n, adapter, value);
        };
        c.adl_overdrive6_temperature = [this](EntryPoint e, void* ctx, std::int32_t adapter,
                                              std::int32_t& value) {
            note("ADL2_Overdrive6_Temperature_Get " + std::to_string(adapter) + context_note(ctx),
                 e);
            return answer(overdrive6, adapter, value);
        };
        return c;
    }

    // Shared by both Overdrive methods, whose values are in thousandths of a degree.
    static std::int32_t answer(const std::map<std::int32_t, Answer>& answers, std::int32_t adapter,
                               std::int32_t& value) {
        const auto at = answers.find(adapter);
        if (at == answers.end()) {
            // 77000 would read as a believable 77 degrees, so a caller that skips the status check
            // gets a visible wrong result.
            value = 77000;
            return adl_not_supported;
        }
        value = static_cast<std::int32_t>(at->second.value);
        return at->second.status;
    }
};

// The defaults do the rest: NVML starts, GPU 0 exists, and it answers 45 degrees and a 37% fan.
Machine with_nvml() {
    Machine m;
    m.nvml_in_system = true;
    return m;
}

// An AMD machine whose adapter 0 reads through the performance log.
Machine with_adl() {
    Machine m;
    m.adl_in_system = true;
    // In order: query status 0, edge sensor supported at 52 degrees, fan sensor supported at 1450
    // rpm.
    m.pmlog[0] = PmLog{0, {1, 52}, {1, 1450}};
    return m;
}

// Turns the search result into one comparable string, with the adapter and method for ADL, since
// those are what the fallback rows differ in.
std::string describe(const GpuVendor& v) {
    if (std::holds_alternative<NvmlLibrary>(v.library)) return "NVML";
    if (const auto* adl = std::get_if<AdlLibrary>(&v.library)) {
        // Indexed by the numeric value of the method, so the order must match the enumerators,
        // counted from 0. A new method needs a name here, or the index runs past the array.
        const char* methods[] = {"PMLog", "OverdriveN", "Overdrive6"};
        return "ADL adapter " + std::to_string(adl->adapter) + " " +
               methods[static_cast<int>(adl->method)];
    }
    return "none";
}

using Log = std::vector<std::string>;
// The complete log of a successful NVML search. Comparing against it also proves that no AMD
// library was loaded and that no temperature or fan was read.
const Log nvml_opened = {"load nvml.dll", "nvmlInit_v2", "nvmlDeviceGetHandleByIndex_v2 0"};

TEST(GpuSearch, NvmlFirstThenAdlOverAdaptersAndMethods) {
    const struct {
        const char* name;
        Machine machine;
        std::string expected;
        Log log;
    } cases[] = {
        {"no vendor library", Machine{}, "none", {"load nvml.dll", "load atiadlxx.dll"}},
        {"NVML from the system folder", with_nvml(), "NVML", nvml_opened},
        {"NVIDIA and AMD GPUs: NVML only, and the AMD library is not even loaded",
         [] {
             // Both vendors would work here, so only the search order decides the result.
             Machine m = with_adl();
             m.nvml_in_system = true;
             return m;
         }(),
         "NVML", nvml_opened},
        {"NVML only under the NVSMI folder of the Program Files folder",
         [] {
             Machine m;
             m.program_files = "C:\\Program Files";
             m.paths = {"C:\\Program Files" + nvsmi};
             return m;
         }(),
         "NVML",
         {"load nvml.dll", "load at C:\\Program Files" + nvsmi, "nvmlInit_v2",
          "nvmlDeviceGetHandleByIndex_v2 0"}},
        {"a Program Files folder elsewhere",
         [] {
             Machine m;
             m.program_files = "D:\\Apps";
             m.paths = {"D:\\Apps" + nvsmi};
             return m;
         }(),
         "NVML",
         {"load nvml.dll", "load at D:\\Apps" + nvsmi, "nvmlInit_v2",
          "nvmlDeviceGetHandleByIndex_v2 0"}},
        {"no Program Files folder known: no NVSMI folder is looked in",
         [] {
             Machine m;
             m.paths = {"C:\\Program Files" + nvsmi};
             return m;
         }(),
         "none",
         {"load nvml.dll", "load atiadlxx.dll"}},
        {"an NVML without a required entry point: AMD's turn",
         [] {
             Machine m = with_adl();
             m.nvml_in_system = true;
             // The expected log has no nvmlInit_v2 line: the required entry points are checked
             // before anything in the library is called.
             m.missing = {"nvmlDeviceGetTemperature"};
             return m;
         }(),
         "ADL adapter 0 PMLog",
         {"load nvml.dll", "load atiadlxx.dll", "ADL2_Main_Control_Create connected only 1",
          "ADL2_Adapter_NumberOfAdapters_Get", "ADL2_New_QueryPMLogData_Get 0"}},
        {"an NVML without the fan entry point is still NVML",
         [] {
             Machine m = with_nvml();
             m.missing = {"nvmlDeviceGetFanSpeed"};
             return m;
         }(),
         "NVML", nvml_opened},
        {"NVML does not start",
         [] {
             Machine m = with_nvml();
             m.nvml_init = 9;
             return m;
         }(),
         "none",
         {"load nvml.dll", "nvmlInit_v2", "load atiadlxx.dll"}},
        {"NVML has no GPU 0",
         [] {
             Machine m = with_nvml();
             m.nvml_device = 2;
             return m;
         }(),
         "none",
         {"load nvml.dll", "nvmlInit_v2", "nvmlDeviceGetHandleByIndex_v2 0", "load atiadlxx.dll"}},
        {"ADL's edge sensor unsupported but OverdriveN works: OverdriveN",
         [] {
             Machine m = with_adl();
             // The query itself still succeeds; only the edge sensor is marked unsupported. This
             // must count as no reading and send the search on to the next method of the same
             // adapter.
             m.pmlog[0].edge = {0, 0};
             m.overdrive_n[0] = {0, 45000};
             return m;
         }(),
         "ADL adapter 0 OverdriveN",
         {"load nvml.dll", "load atiadlxx.dll", "ADL2_Main_Control_Create connected only 1",
          "ADL2_Adapter_NumberOfAdapters_Get", "ADL2_New_QueryPMLogData_Get 0",
          "ADL2_OverdriveN_Temperature_Get 0 type 1"}},
        {"the first adapter reads nothing, the second through Overdrive6",
         [] {
             Machine m = with_adl();
             // Two adapters, of which only the second has a usable answer. The expected log shows
             // the order: all three methods on adapter 0, then all three on adapter 1.
             m.adl_adapters = {0, 2};
             m.pmlog = {};
             m.overdrive_n[0] = {0, 0};  // no reading at 0 degrees
             m.overdrive6[1] = {0, 61500};
             return m;
         }(),
         "ADL adapter 1 Overdrive6",
         {"load nvml.dll", "load atiadlxx.dll", "ADL2_Main_Control_Create connected only 1",
          "ADL2_Adapter_NumberOfAdapters_Get", "ADL2_New_QueryPMLogData_Get 0",
          "ADL2_OverdriveN_Temperature_Get 0 type 1", "ADL2_Overdrive6_Temperature_Get 0",
          "ADL2_New_QueryPMLogData_Get 1", "ADL2_OverdriveN_Temperature_Get 1 type 1",
          "ADL2_Overdrive6_Temperature_Get 1"}},
        {"a method whose entry point is missing is skipped",
         [] {
             Machine m = with_adl();
             // The create and count entry points remain, so ADL starts as usual. The two missing
             // methods leave no line in the log, and Overdrive6 is the first one tried.
             m.missing = {"ADL2_New_QueryPMLogData_Get", "ADL2_OverdriveN_Temperature_Get"};
             m.overdrive6[0] = {0, 50000};
             return m;
         }(),
         "ADL adapter 0 Overdrive6",
         {"load nvml.dll", "load atiadlxx.dll", "ADL2_Main_Control_Create connected only 1",
          "ADL2_Adapter_NumberOfAdapters_Get", "ADL2_Overdrive6_Temperature_Get 0"}},
        {"ADL without its adapter count entry point",
         [] {
             Machine m = with_adl();
             // ADL2_Main_Control_Create is not called either, so a library that lacks a needed
             // entry point is given up before it is started.
             m.missing = {"ADL2_Adapter_NumberOfAdapters_Get"};
             return m;
         }(),
         "none",
         {"load nvml.dll", "load atiadlxx.dll"}},
        {"ADL does not start",
         [] {
             Machine m = with_adl();
             m.adl_create = -1;
             return m;
         }(),
         "none",
         {"load nvml.dll", "load atiadlxx.dll", "ADL2_Main_Control_Create connected only 1"}},
        {"ADL starts without a context",
         [] {
             Machine m = with_adl();
             // The create status is 0 here, so only the null pointer can stop the search before
             // the adapter count.
             m.adl_null_context = true;
             return m;
         }(),
         "none",
         {"load nvml.dll", "load atiadlxx.dll", "ADL2_Main_Control_Create connected only 1"}},
        {"the adapter count fails",
         [] {
             Machine m = with_adl();
             // The count of 3 comes with a failing status. Had it been believed, performance log
             // queries would follow in the log.
             m.adl_adapters = {-1, 3};
             return m;
         }(),
         "none",
         {"load nvml.dll", "load atiadlxx.dll", "ADL2_Main_Control_Create connected only 1",
          "ADL2_Adapter_NumberOfAdapters_Get"}},
        {"no adapter",
         [] {
             Machine m = with_adl();
             m.adl_adapters = {0, 0};
             return m;
         }(),
         "none",
         {"load nvml.dll", "load atiadlxx.dll", "ADL2_Main_Control_Create connected only 1",
          "ADL2_Adapter_NumberOfAdapters_Get"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GpuVendor vendor = find_gpu_vendor(c.machine.calls());
        EXPECT_EQ(describe(vendor), c.expected);
        // The whole log is compared, so an extra call, a missing one or a changed order fails the
        // row, as does any remark added by note().
        EXPECT_EQ(c.machine.log, c.log);
    }
}

TEST(GpuSearch, LooksAtNoMoreThanSixtyFourAdapters) {
    // 63 is the last index within the limit, 64 the first beyond it and 79 the last of the 80
    // adapters reported.
    for (const std::int32_t working : {63, 64, 79}) {
        SCOPED_TRACE(working);
        Machine m = with_adl();
        m.adl_adapters = {0, 80};
        m.pmlog = {{working, PmLog{0, {1, 50}, {0, 0}}}};
        const GpuVendor vendor = find_gpu_vendor(m.calls());
        EXPECT_EQ(describe(vendor), working < 64 ? "ADL adapter 63 PMLog" : "none");
        // Skips the four lines before the first adapter query: two library loads, the create call
        // and the adapter count.
        const Log tried(m.log.begin() + 4, m.log.end());
        // With adapter 63 working, adapters 0 to 62 fail all three methods and one query succeeds:
        // 63 * 3 + 1 = 190 calls. Otherwise 64 adapters fail all three, which makes 192.
        EXPECT_EQ(tried.size(), working < 64 ? 63u * 3 + 1 : 64u * 3);
        EXPECT_EQ(tried.back(), working < 64 ? "ADL2_New_QueryPMLogData_Get 63"
                                             : "ADL2_Overdrive6_Temperature_Get 63");
    }
}

// Handles made by the search, then read with the machine's answers changed.
GpuVendor opened(const Machine& m) {
    // The pointers handed out are addresses inside m, so later readings must go through this same
    // m and not a copy.
    return find_gpu_vendor(m.calls());
}

TEST(GpuReadings, TemperatureLimitsAndScaling) {
    const struct {
        const char* name;
        // Applied after the handle is opened, so a row can set an answer that the search itself
        // would have refused. The lambdas capture nothing, which lets them convert to plain
        // function pointers.
        void (*answer)(Machine&);
        std::optional<double> expected;
    } cases[] = {
        {"NVML 45", [](Machine&) {}, 45.0},
        {"NVML 1 is the lowest", [](Machine& m) { m.nvml_temperature.value = 1; }, 1.0},
        {"NVML 149 is the highest", [](Machine& m) { m.nvml_temperature.value = 149; }, 149.0},
        {"NVML 0 is no sensor", [](Machine& m) { m.nvml_temperature.value = 0; }, std::nullopt},
        {"NVML 150", [](Machine& m) { m.nvml_temperature.value = 150; }, std::nullopt},
        {"NVML call fails",
         [](Machine& m) {
             // The value stays a plausible 45, so only the status can make this reading empty.
             m.nvml_temperature = {15, 45};
         },
         std::nullopt},

        {"PMLog edge 52", [](Machine&) {}, 52.0},
        {"PMLog edge 149", [](Machine& m) { m.pmlog[0].edge.value = 149; }, 149.0},
        {"PMLog edge 150", [](Machine& m) { m.pmlog[0].edge.value = 150; }, std::nullopt},
        {"PMLog edge 0", [](Machine& m) { m.pmlog[0].edge.value = 0; }, std::nullopt},
        {"PMLog edge no longer supported", [](Machine& m) { m.pmlog[0].edge.supported = 0; },
         std::nullopt},
        {"PMLog query fails", [](Machine& m) { m.pmlog[0].status = -1; }, std::nullopt},

        {"OverdriveN 45000 is 45.0", [](Machine&) {}, 45.0},
        {"OverdriveN 0", [](Machine& m) { m.overdrive_n[0].value = 0; }, std::nullopt},
        {"OverdriveN 150000", [](Machine& m) { m.overdrive_n[0].value = 150000; }, std::nullopt},
        {"OverdriveN 149999", [](Machine& m) { m.overdrive_n[0].value = 149999; }, 149.999},
        {"OverdriveN 1 is a thousandth", [](Machine& m) { m.overdrive_n[0].value = 1; }, 0.001},
        {"OverdriveN below zero", [](Machine& m) { m.overdrive_n[0].value = -5000; }, std::nullopt},
        {"OverdriveN call fails", [](Machine& m) { m.overdrive_n[0].status = -1; }, std::nullopt},

        {"Overdrive6 61500 is 61.5", [](Machine&) {}, 61.5},
        {"Overdrive6 150000", [](Machine& m) { m.overdrive6[0].value = 150000; }, std::nullopt},
        {"Overdrive6 0", [](Machine& m) { m.overdrive6[0].value = 0; }, std::nullopt},
    };
    // Each block of rows reads a handle opened on its own machine.
    const auto machine_for = [](std::string_view name) {
        Machine m;
        // The start of a row's name selects its machine, so renaming a row can change what it
        // tests. A name with none of the three prefixes gets the Overdrive6 machine.
        if (name.starts_with("NVML")) {
            m = with_nvml();
        } else if (name.starts_with("PMLog")) {
            m = with_adl();
        } else if (name.starts_with("OverdriveN")) {
            m = with_adl();
            // Without a performance log entry the search falls through to OverdriveN.
            m.pmlog = {};
            m.overdrive_n[0] = {0, 45000};
        } else {
            m = with_adl();
            // Neither the performance log nor OverdriveN has an entry here, so the search ends at
            // Overdrive6.
            m.pmlog = {};
            m.overdrive6[0] = {0, 61500};
        }
        return m;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m = machine_for(c.name);
        const GpuVendor vendor = opened(m);
        // Without a vendor each reading is empty, and the rows that expect nullopt would pass
        // without testing a limit.
        ASSERT_NE(vendor.kind(), GpuVendorKind::none);
        c.answer(m);
        // Drops the calls made by the search, so that what remains belongs to the reading alone.
        m.log.clear();
        // The doubles are compared exactly. Dividing 149999 by 1000 gives the double nearest to
        // 149.999, the same as the literal; scaling by 0.001 instead could differ in the last bit.
        EXPECT_EQ(gpu_temperature(vendor, m.calls()), c.expected);
        // Fatal on failure because the next line uses m.log[0]. One call also means that a failed
        // reading does not fall back to another method.
        ASSERT_EQ(m.log.size(), 1u) << "one call per reading";
        // The usual lines contain no parenthesis, so finding one means a wrong entry point, a
        // foreign handle or a used record.
        EXPECT_EQ(m.log[0].find('('), std::string::npos) << m.log[0];
    }
    EXPECT_EQ(gpu_temperature(GpuVendor{}, Machine{}.calls()), std::nullopt);
}

TEST(GpuReadings, FanText) {
    const struct {
        const char* name;
        Machine machine;
        void (*answer)(Machine&);
        std::optional<std::string> expected;
    } cases[] = {
        {"NVML duty 37", with_nvml(), [](Machine&) {}, "37%"},
        {"NVML duty 100", with_nvml(), [](Machine& m) { m.nvml_fan.value = 100; }, "100%"},
        {"NVML duty 0", with_nvml(), [](Machine& m) { m.nvml_fan.value = 0; }, "0%"},
        {"NVML duty 101", with_nvml(), [](Machine& m) { m.nvml_fan.value = 101; }, std::nullopt},
        {"NVML fan call fails", with_nvml(),
         [](Machine& m) {
             m.nvml_fan = {3, 37};
         },
         std::nullopt},
        {"NVML without a fan entry point",
         [] {
             Machine m = with_nvml();
             // The search accepts this library, so the missing entry point has to be dealt with
             // when the fan is read.
             m.missing = {"nvmlDeviceGetFanSpeed"};
             return m;
         }(),
         [](Machine&) {}, std::nullopt},
        {"PMLog fan 1450 rpm", with_adl(), [](Machine&) {}, "1450"},
        {"PMLog fan 19999 rpm", with_adl(), [](Machine& m) { m.pmlog[0].fan.value = 19999; },
         "19999"},
        {"PMLog fan 20000 rpm", with_adl(), [](Machine& m) { m.pmlog[0].fan.value = 20000; },
         std::nullopt},
        {"PMLog fan standing", with_adl(), [](Machine& m) { m.pmlog[0].fan.value = 0; },
         std::nullopt},
        {"PMLog fan not supported", with_adl(), [](Machine& m) { m.pmlog[0].fan.supported = 0; },
         std::nullopt},
        {"PMLog query fails", with_adl(), [](Machine& m) { m.pmlog[0].status = -1; }, std::nullopt},
        {"OverdriveN temperature, the fan still from PMLog sensor 14",
         [] {
             Machine m = with_adl();
             // Only the edge sensor is switched off. The fan sensor keeps its 1450 from
             // with_adl(), so the temperature method and the fan source differ.
             m.pmlog[0].edge = {0, 0};
             m.overdrive_n[0] = {0, 45000};
             return m;
         }(),
         [](Machine&) {}, "1450"},
        {"Overdrive6 temperature and no PMLog at all",
         [] {
             Machine m = with_adl();
             // Overdrive6 gives a temperature, but the fan speed comes from the performance log,
             // so there is no fan text.
             m.missing = {"ADL2_New_QueryPMLogData_Get"};
             m.overdrive6[0] = {0, 50000};
             return m;
         }(),
         [](Machine&) {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are const, so each works on a copy. The copy is made before opening, which
        // keeps the handles and the machine that is read the same object.
        Machine m = c.machine;
        const GpuVendor vendor = opened(m);
        ASSERT_NE(vendor.kind(), GpuVendorKind::none);
        c.answer(m);
        m.log.clear();
        EXPECT_EQ(gpu_fan_text(vendor, m.calls()), c.expected);
        // Unlike the temperature test, this one does not fix the number of calls; it only checks
        // that those made used the right entry points, handles and records.
        for (const std::string& call : m.log)
            EXPECT_EQ(call.find('('), std::string::npos) << call;
    }
    EXPECT_EQ(gpu_fan_text(GpuVendor{}, Machine{}.calls()), std::nullopt);
}

TEST(GpuReadings, EveryPerformanceLogQueryGetsAFreshRecord) {
    Machine m = with_adl();
    const GpuVendor vendor = opened(m);
    // Temperature and fan queries alternate, and the fake fills every sensor on each one, so a
    // record kept from the previous query would be marked in the log.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gpu_temperature(vendor, m.calls()), 52.0);
        EXPECT_EQ(gpu_fan_text(vendor, m.calls()), "1450");
    }
    // The log was not cleared after opening, so the query made by the search is checked as well.
    for (const std::string& call : m.log)
        EXPECT_EQ(call.find("(record not fresh)"), std::string::npos) << call;
}

TEST(GpuVendorName, NamesTheVendorOfEachKind) {
    EXPECT_EQ(gpu_vendor_name(GpuVendor{}), std::nullopt);
    // The handles inside are default-made: the name depends only on which library type the vendor
    // holds.
    EXPECT_EQ(gpu_vendor_name(GpuVendor{NvmlLibrary{}}), "NVIDIA");
    EXPECT_EQ(gpu_vendor_name(GpuVendor{AdlLibrary{}}), "AMD");
}

}  // namespace
}  // namespace brim
