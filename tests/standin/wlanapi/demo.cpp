// Starts the dock from this program's folder against the stand-in WLAN library and its demo
// scenario, opens the dock's panel and then its Wi-Fi menu, and leaves the dock running: what
// tools/run --wifi shows. The dock gets settings of its own (pinned) in this folder. Writes
// "menu-shown" into the folder once the menu is on screen; exit code 0 then, 1 otherwise.
#include <windows.h>

#include <string>
#include <vector>

#include "core/messages.hpp"

namespace {

std::wstring own_folder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

void write_file(const std::wstring& path, const char* text, bool keep_existing) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                              keep_existing ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(file);
}

// This process's environment with the dock's own variables in place of any of the same name.
std::wstring dock_environment(const std::vector<std::pair<std::wstring, std::wstring>>& set) {
    std::wstring block;
    if (wchar_t* env = GetEnvironmentStringsW()) {
        for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
            const std::wstring entry(p);
            bool replaced = false;
            for (const auto& [name, value] : set)
                replaced = replaced ||
                           _wcsnicmp(entry.c_str(), (name + L"=").c_str(), name.size() + 1) == 0;
            if (!replaced) block += entry + L'\0';
        }
        FreeEnvironmentStringsW(env);
    }
    for (const auto& [name, value] : set)
        block += name + L"=" + value + L'\0';
    return block + L'\0';
}

struct Search {
    const wchar_t* class_name;
    DWORD pid;
    HWND found;
};

BOOL CALLBACK find_window(HWND hwnd, LPARAM lparam) {
    auto* s = reinterpret_cast<Search*>(lparam);
    wchar_t name[64];
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == s->pid && GetClassNameW(hwnd, name, 64) && wcscmp(name, s->class_name) == 0 &&
        IsWindowVisible(hwnd)) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

template <typename F>
bool wait_for(DWORD ms, F condition) {
    const ULONGLONG until = GetTickCount64() + ms;
    while (!condition()) {
        if (GetTickCount64() >= until) return false;
        Sleep(50);
    }
    return true;
}

HWND visible_window(const wchar_t* class_name, DWORD pid) {
    Search s{class_name, pid, nullptr};
    EnumWindows(find_window, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

int width_of(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r.right - r.left;
}

}  // namespace

int wmain() {
    const std::wstring folder = own_folder();
    CreateDirectoryW((folder + L"\\Brimlight").c_str(), nullptr);
    write_file(folder + L"\\Brimlight\\dock.ini", "pinned=1\n", true);
    DeleteFileW((folder + L"\\menu-shown").c_str());

    std::wstring environment = dock_environment({
        {L"APPDATA", folder},
        {L"BRIM_WLAN_SCENARIO", folder + L"\\scenario.txt"},
        {L"BRIM_WLAN_LOG", folder + L"\\wlan.log"},
        {L"WINEDLLOVERRIDES", L"mscoree,mshtml=;winedbg.exe=d;wlanapi=n"},
    });
    const std::wstring exe = folder + L"\\brimlight.exe";
    std::wstring command = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &startup,
                        &process))
        return 1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    HWND dock = nullptr;
    if (!wait_for(30000, [&] {
            dock = visible_window(L"Brimlight", process.dwProcessId);
            return dock && width_of(dock) > 1;
        }))
        return 1;
    PostMessageW(dock, brim::MSG_SUMMON, 0, 0);  // opens the panel
    if (!wait_for(10000, [&] { return width_of(dock) > 48; })) return 1;
    Sleep(1500);  // the first readings and the drive worker's report fill the panel
    for (int attempt = 0; attempt < 3; ++attempt) {
        PostMessageW(dock, brim::MSG_WIFI_MENU, 0, 0);
        if (wait_for(5000, [&] { return visible_window(L"#32768", process.dwProcessId); })) {
            write_file(folder + L"\\menu-shown", "", false);
            return 0;
        }
    }
    return 1;
}
