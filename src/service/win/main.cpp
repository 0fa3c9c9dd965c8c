// Entry of brimlight_cpu_temp.exe, the CPU temperature service: "--once" prints one reading and
// ends; "--configure" (run by the installer) writes the registered service's restart, privilege
// and SID settings and its event-log source and ends with 0 or the system's error;
// "--await-old-service" (run by the installer too) waits until a service it stopped has ended;
// otherwise the program runs under the service control manager and, started any other way, ends at
// once and silently. The exit code is 0 in every mode but "--configure".
#include <windows.h>

#include <string>

#include "service/win/configure.hpp"
#include "service/win/host.hpp"
#include "service/win/pawnio_device.hpp"
#include "service/serve.hpp"
#include "core/cmdline.hpp"
#include "core/names.hpp"
#include "win/win32.hpp"

namespace {

// How long the installer waits for the service it stopped to end.
constexpr DWORD await_old_service_limit_ms = 60000;

void write_standard_output(const std::string& text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        if (!WriteFile(out, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                       nullptr) ||
            written == 0)
            return;
        done += written;
    }
}

}  // namespace

int wmain() {
    // Libraries that are not KnownDLLs come from the system directory only, never from the
    // program's folder or the current one.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto args = brim::split_command_line(brim::as_u16(GetCommandLineW()));
    if (brim::has_exact_argument(args, brim::once_switch)) {
        // A refused module file explains what the reading lacks, so its line stands in for the
        // "unavailable" one.
        const std::string reading = brim::run_once(GetTickCount64());
        std::string lines;
        for (const std::string& refused : brim::module_refusal_lines())
            lines += refused + "\n";
        if (lines.empty() || reading != brim::pawnio_unavailable_line + std::string("\n"))
            lines += reading;
        write_standard_output(lines);
        return 0;
    }
    if (brim::has_exact_argument(args, brim::configure_switch))
        return static_cast<int>(brim::configure_service());
    // A service that does not end in time is left to the installer's registration to report.
    if (brim::has_exact_argument(args, brim::await_old_service_switch)) {
        brim::await_old_service(await_old_service_limit_ms);
        return 0;
    }
    brim::run_service_dispatcher();
    return 0;
}
