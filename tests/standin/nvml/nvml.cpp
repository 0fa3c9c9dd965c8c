// A stand-in nvml.dll for the Wine tests: the NVML entry points the dock uses, answering from the
// scenario file and logging each call. Scenario lines (status 0 is success):
//   nvml.init=STATUS                  nvmlInit_v2 (default 0)
//   nvml.device=STATUS                nvmlDeviceGetHandleByIndex_v2 (default 0; GPUs 0 and 1 exist)
//   nvml.temperature=STATUS CELSIUS   nvmlDeviceGetTemperature (default: unknown error 999)
//   nvml.fan=STATUS PERCENT           nvmlDeviceGetFanSpeed (default: unknown error 999)
// The log shows which GPU handle each reading was asked for and with which sensor.
#include <string>

#include "../scenario.hpp"

namespace {

constexpr int nvml_success = 0;
constexpr int nvml_invalid_argument = 2;
constexpr int nvml_unknown = 999;

struct Gpu {
    int index;
};
Gpu gpus[2] = {{0}, {1}};

std::string gpu_name(const void* device) {
    for (const Gpu& g : gpus)
        if (device == &g) return "gpu" + std::to_string(g.index);
    return "foreign";
}

// The status of a reading line, and its value through out when the status is success.
int reading(const char* key, unsigned int* out) {
    const auto line = standin::scenario_numbers(key);
    const int status = static_cast<int>(standin::number(line, 0, nvml_unknown));
    if (status == nvml_success && out)
        *out = static_cast<unsigned int>(standin::number(line, 1, 0));
    return status;
}

}  // namespace

extern "C" {

int nvmlInit_v2() {
    standin::log_call("nvmlInit_v2");
    return static_cast<int>(standin::number(standin::scenario_numbers("nvml.init"), 0, 0));
}

int nvmlDeviceGetHandleByIndex_v2(unsigned int index, void** device) {
    standin::log_call("nvmlDeviceGetHandleByIndex_v2 index=" + std::to_string(index));
    const int status =
        static_cast<int>(standin::number(standin::scenario_numbers("nvml.device"), 0, 0));
    if (status != nvml_success) return status;
    if (!device || index >= 2) return nvml_invalid_argument;
    *device = &gpus[index];
    return nvml_success;
}

int nvmlDeviceGetTemperature(void* device, int sensor, unsigned int* temp) {
    standin::log_call("nvmlDeviceGetTemperature device=" + gpu_name(device) +
                      " sensor=" + std::to_string(sensor));
    return reading("nvml.temperature", temp);
}

int nvmlDeviceGetFanSpeed(void* device, unsigned int* speed) {
    standin::log_call("nvmlDeviceGetFanSpeed device=" + gpu_name(device));
    return reading("nvml.fan", speed);
}

}  // extern "C"
