// Starting with Windows: the per-user value "Brimlight" under HKCU\...\Run that names the program.
#pragma once

namespace brim {

// Where the value lives under HKEY_CURRENT_USER, and its name.
inline constexpr wchar_t autostart_run_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t autostart_run_value[] = L"Brimlight";

// Whether the value is there.
bool autostart_enabled();

// Writes the value with the running program's command line, or deletes it. A value that cannot be
// written is not reported; autostart_enabled() then still says no.
void set_autostart(bool enable);

}  // namespace brim
