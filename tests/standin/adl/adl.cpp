// A stand-in atiadlxx.dll for the Wine tests: the ADL entry points the dock uses, answering from
// the scenario file and logging each call. Scenario lines (status 0 is success; a key with ".N"
// answers for adapter N and wins over the key without it):
//   adl.create=STATUS [NULL]           ADL2_Main_Control_Create (default 0); NULL 1 gives no
//   context adl.adapters=STATUS COUNT          ADL2_Adapter_NumberOfAdapters_Get (default 0 1)
//   adl.pmlog[.N]=STATUS EDGE_SUPPORTED EDGE FAN_SUPPORTED FAN
//                                      ADL2_New_QueryPMLogData_Get: sensors 8 and 14
//   adl.overdrive_n[.N]=STATUS MILLIDEGREES   ADL2_OverdriveN_Temperature_Get
//   adl.overdrive6[.N]=STATUS MILLIDEGREES    ADL2_Overdrive6_Temperature_Get
// A reading without a line is "not supported". The context is allocated through the caller's
// memory callback, as the real library does, and every call checks that it gets it back.
#include <string>

#include "../scenario.hpp"

namespace {

constexpr int adl_ok = 0;
constexpr int adl_err = -1;
constexpr int adl_err_not_supported = -8;
constexpr int adl_err_null_pointer = -9;

struct SensorData {
    int supported;
    int value;
};
struct PmLogDataOutput {
    int size;
    SensorData sensors[256];
};
static_assert(sizeof(PmLogDataOutput) == 2052);

constexpr unsigned context_mark = 0x41444C32;  // "ADL2"
struct Context {
    unsigned mark;
    int connected_only;
};

using Allocate = void*(__stdcall*)(int);

std::string context_name(const void* context) {
    if (!context) return "null";
    return static_cast<const Context*>(context)->mark == context_mark ? "ours" : "foreign";
}

// The adapter's own line, else the line for every adapter.
std::optional<std::vector<long long>> adapter_line(const std::string& key, int adapter) {
    if (auto own = standin::scenario_numbers(key + "." + std::to_string(adapter))) return own;
    return standin::scenario_numbers(key);
}

int temperature(const std::string& key, int adapter, int* out) {
    const auto line = adapter_line(key, adapter);
    if (!line) return adl_err_not_supported;
    const int status = static_cast<int>(standin::number(line, 0, adl_err));
    if (status == adl_ok && out) *out = static_cast<int>(standin::number(line, 1, 0));
    return status;
}

}  // namespace

extern "C" {

int ADL2_Main_Control_Create(Allocate allocate, int connected_only, void** context) {
    const auto line = standin::scenario_numbers("adl.create");
    const int status = static_cast<int>(standin::number(line, 0, adl_ok));
    const bool no_context = standin::number(line, 1, 0) != 0;
    void* memory = allocate && context ? allocate(sizeof(Context)) : nullptr;
    standin::log_call("ADL2_Main_Control_Create connected=" + std::to_string(connected_only) +
                      " memory=" + (memory ? "callback" : "none"));
    if (!memory) return adl_err_null_pointer;
    if (status != adl_ok) return status;
    *static_cast<Context*>(memory) = Context{context_mark, connected_only};
    *context = no_context ? nullptr : memory;
    return adl_ok;
}

int ADL2_Adapter_NumberOfAdapters_Get(void* context, int* count) {
    standin::log_call("ADL2_Adapter_NumberOfAdapters_Get context=" + context_name(context));
    const auto line = standin::scenario_numbers("adl.adapters");
    const int status = static_cast<int>(standin::number(line, 0, adl_ok));
    if (status == adl_ok && count) *count = static_cast<int>(standin::number(line, 1, 1));
    return status;
}

int ADL2_New_QueryPMLogData_Get(void* context, int adapter, PmLogDataOutput* data) {
    bool zeroed = data != nullptr;
    for (int i = 0; zeroed && i < 256; ++i)
        zeroed = data->sensors[i].supported == 0 && data->sensors[i].value == 0;
    standin::log_call("ADL2_New_QueryPMLogData_Get context=" + context_name(context) + " adapter=" +
                      std::to_string(adapter) + " size=" + std::to_string(data ? data->size : -1) +
                      " zeroed=" + (zeroed ? "1" : "0"));
    if (!data) return adl_err_null_pointer;
    const auto line = adapter_line("adl.pmlog", adapter);
    if (!line) return adl_err_not_supported;
    const int status = static_cast<int>(standin::number(line, 0, adl_err));
    if (status != adl_ok) return status;
    // Like the real library, fill every sensor slot, not only the two the dock reads.
    for (SensorData& s : data->sensors)
        s = {1, 33};
    data->sensors[8] = {static_cast<int>(standin::number(line, 1, 0)),
                        static_cast<int>(standin::number(line, 2, 0))};
    data->sensors[14] = {static_cast<int>(standin::number(line, 3, 0)),
                         static_cast<int>(standin::number(line, 4, 0))};
    return adl_ok;
}

int ADL2_OverdriveN_Temperature_Get(void* context, int adapter, int type, int* temp) {
    standin::log_call("ADL2_OverdriveN_Temperature_Get context=" + context_name(context) +
                      " adapter=" + std::to_string(adapter) + " type=" + std::to_string(type));
    return temperature("adl.overdrive_n", adapter, temp);
}

int ADL2_Overdrive6_Temperature_Get(void* context, int adapter, int* temp) {
    standin::log_call("ADL2_Overdrive6_Temperature_Get context=" + context_name(context) +
                      " adapter=" + std::to_string(adapter));
    return temperature("adl.overdrive6", adapter, temp);
}

}  // extern "C"
