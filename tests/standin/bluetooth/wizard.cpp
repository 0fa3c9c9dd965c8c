// A stand-in for the system's DevicePairingWizard.exe: it only writes the command line it was
// started with to the Bluetooth stand-in's log (BRIM_BT_LOG, inherited from the dock), one line.
#include <windows.h>

#include <string>

#include "../scenario.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::wstring log = standin::environment(L"BRIM_BT_LOG");
    if (log.empty()) return 1;
    standin::append_line(
        log, "DevicePairingWizard command=[" + standin::narrow(GetCommandLineW()) + "]");
    return 0;
}
