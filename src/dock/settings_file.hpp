// Loading and saving the dock's settings file, %APPDATA%\Brimlight\dock.ini.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/settings.hpp"

namespace brim {

// %APPDATA%\Brimlight\dock.ini, or nothing when APPDATA is not set.
std::optional<std::wstring> settings_path();

// The defaults for everything the file does not give; never fails.
Settings load_settings();

// Writes the whole file; a failure is silent and leaves the old file as it was.
void save_settings(const Settings& settings);

// The points a replacing write passes, in order. part_written comes after each piece of the text
// that leaves more to write.
enum class WritePoint {
    before_create,
    created,
    part_written,
    written,
    flushed,
    closed,
    replacing,
    replaced
};

// What a write does at a point: goes on, or fails there as the system call after it would fail.
enum class WriteVerdict { go_on, fail };

// Called at each point of every replacing write, so that a test can end the process there as a
// crash would, or make the write fail there as a full or broken disk would. At replaced the write
// is done, and the answer changes nothing. The program never sets it; nullptr removes it.
using WriteHook = WriteVerdict (*)(WritePoint);
void set_write_hook(WriteHook hook);

// Writes bytes to a temporary file beside path, flushes it to disk and moves it over path in one
// step, so that path always holds either the old text or the new one, whole. A failure removes the
// temporary file and leaves path untouched.
bool write_file_replacing(const std::wstring& path, std::string_view bytes);

// Creates the folder and every missing folder above it; true when it exists afterwards.
bool create_folders(const std::wstring& folder);

}  // namespace brim
