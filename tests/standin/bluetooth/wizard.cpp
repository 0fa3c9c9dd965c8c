// A stand-in for the system's DevicePairingWizard.exe: it only writes the command line it was
// started with to the Bluetooth stand-in's log (BRIM_BT_LOG, inherited from the dock), one line.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t path[1024];
    const DWORD n = GetEnvironmentVariableW(L"BRIM_BT_LOG", path, 1024);
    if (n == 0 || n >= 1024) return 1;
    const std::wstring command = GetCommandLineW();
    const int size = WideCharToMultiByte(
        CP_UTF8, 0, command.data(), static_cast<int>(command.size()), nullptr, 0, nullptr, nullptr);
    std::string line(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, command.data(), static_cast<int>(command.size()), line.data(),
                        size, nullptr, nullptr);
    line = "DevicePairingWizard command=[" + line + "]\n";
    HANDLE file =
        CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
