// The record every Wi-Fi and Bluetooth worker posts with MSG_WORKER_RESULT: the finish of a job
// (kinds 0 and 1, with a text for the user) or a fresh list for a quick menu (kinds 2 and 3).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/bluetooth.hpp"
#include "core/wifi.hpp"

#include "core/button.hpp"

namespace brim {

namespace result_kind {
inline constexpr std::uint64_t succeeded = 0;  // text: the network or device name
inline constexpr std::uint64_t failed = 1;     // text: the message for the user
inline constexpr std::uint64_t bluetooth_list = 2;
inline constexpr std::uint64_t wifi_list = 3;
}  // namespace result_kind

// A job's result is shown on the button that started it.
namespace result_source {
inline constexpr DockButton bluetooth = DockButton::bluetooth;
inline constexpr DockButton wifi = DockButton::wifi;
}  // namespace result_source

inline constexpr std::uint32_t flash_success_colour = 0x22C55E;
inline constexpr std::uint32_t flash_failure_colour = 0xEF4444;
inline constexpr std::uint64_t flash_ms = 4000;

struct WorkerResult {
    std::uint64_t kind = result_kind::succeeded;
    std::string text;                      // kinds 0 and 1, UTF-8
    DockButton source = DockButton::menu;  // the button of the job
    BluetoothList bluetooth_list{};        // kind 2
    WifiList wifi_list{};                  // kind 3
};

// The end of a job for the dock button `source`.
inline WorkerResult job_result(bool succeeded, std::string text, DockButton source) {
    return {succeeded ? result_kind::succeeded : result_kind::failed, std::move(text), source, {}};
}

// How a job's call ended, before the runner posts it: succeeded (text: the network or device
// name) or not (text: the message for the user).
struct JobEnd {
    bool succeeded = false;
    std::string text;
};

}  // namespace brim
