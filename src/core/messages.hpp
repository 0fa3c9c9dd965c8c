// Private window messages and the timer of the dock window. All are WM_APP + n (src/constants.cpp
// checks them against the system's headers) and are posted with wParam 0; the tray icon's callback
// carries the icon id in wParam.
#pragma once

#include <cstdint>

namespace brim {

inline constexpr std::uint32_t MSG_RELAYOUT = 0x8001;
inline constexpr std::uint32_t MSG_DEACTIVATED = 0x8002;
inline constexpr std::uint32_t MSG_SHOW_MENU = 0x8003;
inline constexpr std::uint32_t MSG_DRIVE_REPORT = 0x8004;  // lParam: an owned DriveReport
inline constexpr std::uint32_t MSG_BLUETOOTH_MENU = 0x8005;
inline constexpr std::uint32_t MSG_WIFI_MENU = 0x8006;
inline constexpr std::uint32_t MSG_WORKER_RESULT = 0x8007;  // lParam: an owned WorkerResult
inline constexpr std::uint32_t MSG_SUMMON = 0x8008;
inline constexpr std::uint32_t MSG_TRAY = 0x8009;
inline constexpr std::uint32_t MSG_FULLSCREEN_CHECK = 0x800A;
// A screen reader pressed an element (its default action); wParam: its place in the tree.
inline constexpr std::uint32_t MSG_PRESS_ELEMENT = 0x800B;

inline constexpr std::uintptr_t TIMER_REFRESH = 1;

// Timer periods: slow while the dock is closed, faster while the panel is open.
inline constexpr std::uint32_t refresh_period_closed_ms = 5000;
inline constexpr std::uint32_t refresh_period_open_ms = 2000;
inline constexpr std::uint32_t refresh_tolerance_ms = 500;

}  // namespace brim
