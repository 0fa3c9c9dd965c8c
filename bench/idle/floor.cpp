// The floor program of the idle benchmark: the empty program's shape plus exactly the system calls
// the dock makes at rest, at the dock's cadences, and nothing else: no gauges, no level trackers,
// no layout, no text. What the dock spends beyond it is its own overhead.
//
// Every tick (5 s closed, 2 s open) the CPU times and the memory status. The slow group, once 4.5 s
// have passed: the Bluetooth device list without an inquiry, the thermal-zone counter when it
// opened, and, while the CPU temperature service cannot be reached, an attempt at its pipe once a
// minute. The battery every 30 s. A thread "disks" with the drive worker's stack makes a drive
// pass at once and then every 30 s and posts its record to the window. With the panel open: the
// interface table every tick, the GPU engine counter every 4.5 s, the Wi-Fi state in the slow
// group, and one UpdateLayeredWindow of the panel's size per tick (each open tick of the dock
// brings new values, so a new frame).
//
//   idle_floor.exe          runs the floor, closed
//   idle_floor.exe --open   opens the running floor's panel at the size of the dock's open window
#include <windows.h>
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <bluetoothapis.h>
#include <pdh.h>
#include <pdhmsg.h>
#include <winioctl.h>
#include <wlanapi.h>

#include <array>
#include <cstdint>
#include <cwchar>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/drives.hpp"
#include "core/messages.hpp"
#include "core/names.hpp"
#include "core/refresh.hpp"
#include "dock/metrics.hpp"
#include "frame.hpp"
#include "win/win32.hpp"

namespace {

constexpr int side = 48;
constexpr UINT_PTR tick_timer = 1;
constexpr UINT msg_open = WM_APP + 1;    // wParam, lParam: the panel's width and height
constexpr UINT msg_drives = WM_APP + 2;  // lParam: an owned DriveRecord
constexpr wchar_t class_name[] = L"BrimIdleFloor";
constexpr int at_x = 100;
constexpr int at_y = 100;

// ---- What a refresh tick asks ----

// A counter query with its one counter, as the dock keeps one.
struct Counter {
    PDH_HQUERY query = nullptr;
    PDH_HCOUNTER counter = nullptr;
    std::vector<std::uint8_t> buffer;

    bool open(const wchar_t* path) {
        if (PdhOpenQueryW(nullptr, 0, &query) != ERROR_SUCCESS) return false;
        if (PdhAddEnglishCounterW(query, path, 0, &counter) != ERROR_SUCCESS) {
            close();
            return false;
        }
        PdhCollectQueryData(query);
        return true;
    }
    void read() {
        if (!query || PdhCollectQueryData(query) != ERROR_SUCCESS) return;
        DWORD bytes = 0;
        DWORD count = 0;
        if (PdhGetFormattedCounterArrayW(counter, PDH_FMT_DOUBLE | PDH_FMT_NOCAP100, &bytes, &count,
                                         nullptr) != static_cast<PDH_STATUS>(PDH_MORE_DATA))
            return;
        buffer.resize(bytes);
        PdhGetFormattedCounterArrayW(counter, PDH_FMT_DOUBLE | PDH_FMT_NOCAP100, &bytes, &count,
                                     reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_W*>(buffer.data()));
    }
    void close() {
        if (query) PdhCloseQuery(query);
        query = nullptr;
        counter = nullptr;
    }
};

struct Floor {
    HWND hwnd = nullptr;
    IdleFrame frame;
    bool open = false;
    std::uint64_t last_slow = 0;
    std::uint64_t last_gpu = 0;
    std::uint64_t last_battery = 0;
    std::uint64_t last_pipe_try = 0;
    bool pipe_tried = false;
    Counter thermal;
    Counter gpu;
};

Floor floor_state;

void read_bluetooth_list() {
    BLUETOOTH_FIND_RADIO_PARAMS radio_params{};
    radio_params.dwSize = sizeof radio_params;
    HANDLE radio = nullptr;
    HBLUETOOTH_RADIO_FIND radios = BluetoothFindFirstRadio(&radio_params, &radio);
    if (!radios) return;
    BluetoothFindRadioClose(radios);
    BLUETOOTH_DEVICE_SEARCH_PARAMS params{};
    params.dwSize = sizeof params;
    params.fReturnAuthenticated = TRUE;
    params.fReturnRemembered = TRUE;
    params.fReturnConnected = TRUE;
    params.hRadio = radio;
    BLUETOOTH_DEVICE_INFO info{};
    info.dwSize = sizeof info;
    if (HBLUETOOTH_DEVICE_FIND search = BluetoothFindFirstDevice(&params, &info)) {
        do {
            info = BLUETOOTH_DEVICE_INFO{};
            info.dwSize = sizeof info;
        } while (BluetoothFindNextDevice(search, &info));
        BluetoothFindDeviceClose(search);
    }
    CloseHandle(radio);
}

void read_wifi_state() {
    DWORD negotiated = 0;
    HANDLE client = nullptr;
    if (WlanOpenHandle(2, nullptr, &negotiated, &client) != ERROR_SUCCESS) return;
    WLAN_INTERFACE_INFO_LIST* interfaces = nullptr;
    if (WlanEnumInterfaces(client, nullptr, &interfaces) == ERROR_SUCCESS && interfaces) {
        if (interfaces->dwNumberOfItems > 0) {
            WLAN_AVAILABLE_NETWORK_LIST* list = nullptr;
            if (WlanGetAvailableNetworkList(client, &interfaces->InterfaceInfo[0].InterfaceGuid, 0,
                                            nullptr, &list) == ERROR_SUCCESS &&
                list)
                WlanFreeMemory(list);
        }
        WlanFreeMemory(interfaces);
    }
    WlanCloseHandle(client, nullptr);
}

// The CPU temperature service's pipe; the floor has no service, so this is the attempt the dock
// makes once a minute while the service is away.
void try_cpu_temp_pipe() {
    HANDLE pipe = CreateFileW(
        brim::wide(brim::cpu_temp_pipe_name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
}

void read_network() {
    MIB_IF_TABLE2* table = nullptr;
    if (GetIfTable2(&table) == NO_ERROR && table) FreeMibTable(table);
}

bool elapsed(std::uint64_t now, std::uint64_t since, std::uint64_t ms) {
    return now >= since && now - since >= ms;
}

void tick(Floor& f) {
    const std::uint64_t now = GetTickCount64();
    FILETIME idle{}, kernel{}, user{};
    GetSystemTimes(&idle, &kernel, &user);
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    if (elapsed(now, f.last_slow, brim::slow_group_ms)) {
        f.last_slow = now;
        read_bluetooth_list();
        if (f.open) read_wifi_state();
        f.thermal.read();
        if (!f.pipe_tried || elapsed(now, f.last_pipe_try, brim::cpu_temp_retry_ms)) {
            f.pipe_tried = true;
            f.last_pipe_try = now;
            try_cpu_temp_pipe();
        }
    }
    if (f.open && elapsed(now, f.last_gpu, brim::gpu_group_ms)) {
        f.last_gpu = now;
        f.gpu.read();
    }
    if (f.open) read_network();
    if (elapsed(now, f.last_battery, brim::battery_ms)) {
        f.last_battery = now;
        SYSTEM_POWER_STATUS power{};
        GetSystemPowerStatus(&power);
    }
    if (f.open) f.frame.push(f.hwnd, at_x, at_y, true);
}

void set_timer(const Floor& f) {
    SetCoalescableTimer(f.hwnd, tick_timer,
                        f.open ? brim::refresh_period_open_ms : brim::refresh_period_closed_ms,
                        nullptr, brim::refresh_tolerance_ms);
}

// ---- The drive pass ----

// What one pass hands to the window.
struct DriveRecord {
    struct Drive {
        char letter;
        std::uint64_t total, free;
    };
    std::vector<Drive> drives;
    std::vector<std::uint32_t> hot_disks;
};

HANDLE open_device(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// The bytes a storage property query returned; none when it failed.
DWORD ask_property(HANDLE device, DWORD property, std::array<std::uint8_t, 1024>& buffer) {
    const std::array<DWORD, 3> query{property, PropertyStandardQuery, 0};
    DWORD returned = 0;
    if (!DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, const_cast<DWORD*>(query.data()),
                         sizeof query, buffer.data(), static_cast<DWORD>(buffer.size()), &returned,
                         nullptr))
        return 0;
    return returned < buffer.size() ? returned : static_cast<DWORD>(buffer.size());
}

// A volume's kind is worked out once in the process: its two storage questions, asked the first
// time its letter is seen.
void ask_kind_once(char letter, std::uint32_t& asked) {
    const std::uint32_t bit = 1u << (letter - 'A');
    if (asked & bit) return;
    asked |= bit;
    std::wstring path = L"\\\\.\\?:";
    path[4] = static_cast<wchar_t>(letter);
    HANDLE volume = open_device(path);
    if (volume == INVALID_HANDLE_VALUE) return;
    std::array<std::uint8_t, 1024> buffer{};
    ask_property(volume, StorageDeviceProperty, buffer);
    ask_property(volume, StorageDeviceSeekPenaltyProperty, buffer);
    CloseHandle(volume);
}

// Disk temperatures: every disk 0 to 7 on the first pass, afterwards those that gave one.
void ask_temperatures(std::vector<std::uint32_t>& disks, bool first, DriveRecord& record) {
    std::vector<std::uint32_t> answered;
    for (std::uint32_t disk : disks) {
        HANDLE device = open_device(L"\\\\.\\PhysicalDrive" + std::to_wstring(disk));
        if (device == INVALID_HANDLE_VALUE) continue;
        std::array<std::uint8_t, 1024> buffer{};
        const DWORD bytes = ask_property(device, StorageDeviceTemperatureProperty, buffer);
        CloseHandle(device);
        if (bytes && brim::disk_temperature(std::span<const std::uint8_t>(buffer.data(), bytes))) {
            answered.push_back(disk);
            record.hot_disks.push_back(disk);
        }
    }
    if (first) disks = answered;
}

DWORD WINAPI disks_thread(void* parameter) noexcept {
    const HWND window = static_cast<HWND>(parameter);
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    if (auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")))) {
        set(GetCurrentThread(), brim::wide(brim::drive_worker_name).c_str());
    }
    std::uint32_t kinds_asked = 0;
    std::vector<std::uint32_t> disks{0, 1, 2, 3, 4, 5, 6, 7};
    for (bool first = true;; first = false) {
        auto* record = new DriveRecord;
        const DWORD present = GetLogicalDrives();
        for (int bit = 0; bit < 26; ++bit) {
            if (!(present & (1u << bit))) continue;
            const char letter = static_cast<char>('A' + bit);
            std::wstring root = L"?:\\";
            root[0] = static_cast<wchar_t>(letter);
            if (GetDriveTypeW(root.c_str()) != DRIVE_FIXED) continue;
            ULARGE_INTEGER available{}, total{}, free{};
            if (!GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free)) continue;
            record->drives.push_back({letter, total.QuadPart, free.QuadPart});
            ask_kind_once(letter, kinds_asked);
        }
        ask_temperatures(disks, first, *record);
        if (!PostMessageW(window, msg_drives, 0, reinterpret_cast<LPARAM>(record))) {
            delete record;
            return 0;
        }
        Sleep(30000);
    }
}

// ---- The window ----

LRESULT CALLBACK floor_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Floor& f = floor_state;
    switch (message) {
        case WM_TIMER:
            tick(f);
            return 0;
        case msg_drives:
            delete reinterpret_cast<DriveRecord*>(lparam);
            return 0;
        case msg_open:
            if (f.open) return 0;
            f.open = true;
            f.gpu.open(brim::wide(brim::gpu_3d_counter_path).c_str());
            f.last_gpu = GetTickCount64();
            read_network();
            if (f.frame.make(static_cast<int>(wparam), static_cast<int>(lparam)))
                f.frame.push(hwnd, at_x, at_y);
            set_timer(f);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

// Polls the condition every 50 ms for at most 10 s.
template <typename F>
bool within_ten_seconds(F condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        Sleep(50);
    }
    return condition();
}

int height_of(HWND window) {
    RECT r{};
    return window && GetWindowRect(window, &r) ? r.bottom - r.top : 0;
}

// A second start: once the dock's panel is open, the running floor opens its panel at the dock
// window's size, and this start ends when it has.
int open_running_floor() {
    HWND running = FindWindowW(class_name, nullptr);
    if (!running) return 1;
    HWND dock = FindWindowW(brim::wide(brim::window_class_name).c_str(), nullptr);
    RECT size{0, 0, 152, 600};
    if (dock && within_ten_seconds([&] { return height_of(dock) > 2 * side; }))
        GetWindowRect(dock, &size);
    const int width = size.right - size.left;
    const int height = size.bottom - size.top;
    PostMessageW(running, msg_open, static_cast<WPARAM>(width), static_cast<LPARAM>(height));
    return within_ten_seconds([&] { return height_of(running) == height; }) ? 0 : 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int) {
    if (command_line && std::wcsstr(command_line, L"--open")) return open_running_floor();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = floor_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = class_name;
    if (!RegisterClassExW(&wc)) return 1;
    Floor& f = floor_state;
    f.hwnd =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE, class_name, L"Floor",
                        WS_POPUP, at_x, at_y, side, side, nullptr, nullptr, instance, nullptr);
    if (!f.hwnd) return 1;
    f.thermal.open(brim::wide(brim::thermal_counter_path).c_str());
    if (f.frame.make(side, side)) f.frame.push(f.hwnd, at_x, at_y);
    ShowWindow(f.hwnd, SW_SHOWNOACTIVATE);
    set_timer(f);
    HANDLE disks = CreateThread(nullptr, brim::drive_worker_stack_bytes, disks_thread, f.hwnd,
                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (disks) CloseHandle(disks);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
