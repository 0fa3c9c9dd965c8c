// Drive space, drive kinds and disk temperatures on Windows, and the drive worker "disks" that
// gathers them off the user-interface thread and posts them to the dock window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

#include "core/drives.hpp"
#include "core/snapshot.hpp"
#include "win/win32.hpp"

namespace brim {

// The drive worker "disks": hands a drive report to the window at once and then after every
// pause, and ends when a report can no longer be posted (the window is gone). Its thread's handle,
// for a caller that wants to see it end (none when the thread could not be started); the dock
// lets it go and the thread runs on.
inline constexpr DWORD drive_worker_pause_ms = 30000;
UniqueHandle start_drive_worker(HWND window, DWORD pause_ms = drive_worker_pause_ms);

// Fixed drive letters in letter order, each with its kind when that can be told: a pass that
// asks every volume afresh, or one that asks again only what may have changed since the passes
// made with the same state.
std::vector<DriveSpace> read_drive_space();
std::vector<DriveSpace> read_drive_space(DriveVolumes& volumes, std::uint64_t now);

// A device broadcast reached the dock's window (WM_DEVICECHANGE's wParam and lParam): a volume
// arriving or gone is counted, and the drive worker's next pass looks its letters up again.
void take_device_broadcast(WPARAM event, LPARAM record);
// The volume changes counted so far.
std::uint32_t volume_changes();
// The disks among those asked that report a plausible temperature, in the order asked.
std::vector<DriveTemp> read_drive_temperatures(std::span<const std::uint32_t> disks);

}  // namespace brim
