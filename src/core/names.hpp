// Fixed names shared by the two programs and their tests.
#pragma once

namespace brim {

inline constexpr char single_instance_mutex[] = "Local\\Brimlight.SingleInstance";
inline constexpr char window_class_name[] = "Brimlight";
inline constexpr char window_title[] = "Quorrel System Dock";
inline constexpr char drive_worker_name[] = "disks";
inline constexpr unsigned drive_worker_stack_bytes = 65536;

inline constexpr char cpu_temp_pipe_name[] = "\\\\.\\pipe\\Brimlight.CpuTemp";
inline constexpr char cpu_temp_service_name[] = "BrimlightCpuTemp";

inline constexpr char probe_switch[] = "--probe";
inline constexpr char once_switch[] = "--once";

}  // namespace brim
