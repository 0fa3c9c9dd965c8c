// Drive space, drive kinds and disk temperatures on Windows, and the drive worker "disks" that
// gathers them every 30 seconds off the user-interface thread and posts them to the dock window.
#include <windows.h>
#include <winioctl.h>
#include <dbt.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>

#include "core/drives.hpp"
#include "core/messages.hpp"
#include "core/names.hpp"
#include "core/refresh.hpp"
#include "dock/drives.hpp"
#include "dock/mailbox.hpp"
#include "dock/syscalls.hpp"
#include "win/win32.hpp"

namespace brim {
namespace {

constexpr DWORD device_property = StorageDeviceProperty;
constexpr DWORD seek_penalty_property = StorageDeviceSeekPenaltyProperty;
constexpr DWORD temperature_property = StorageDeviceTemperatureProperty;
constexpr DWORD standard_query = PropertyStandardQuery;

static_assert(DBT_DEVICEARRIVAL == device_arrival_event);
static_assert(DBT_DEVICEREMOVECOMPLETE == device_remove_complete_event);
static_assert(DBT_DEVTYP_VOLUME == device_type_volume);

// A storage property query into the cleared buffer: the bytes returned, or nothing, and whether
// the device refused the property as one it does not have.
template <std::size_t N>
PropertyReply ask_property(HANDLE device, DWORD property, std::array<std::uint8_t, N>& buffer) {
    const std::array<DWORD, 3> query{property, standard_query, 0};  // 12 bytes
    buffer.fill(0);
    DWORD returned = 0;
    if (!DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, const_cast<DWORD*>(query.data()),
                         sizeof query, buffer.data(), static_cast<DWORD>(buffer.size()), &returned,
                         nullptr)) {
        const DWORD error = GetLastError();
        return PropertyReply{std::nullopt,
                             error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION};
    }
    return PropertyReply{
        std::span<const std::uint8_t>(buffer.data(), std::min<std::size_t>(returned, N)), false};
}

template <std::size_t N>
QueryAnswer query_property(HANDLE device, DWORD property, std::array<std::uint8_t, N>& buffer) {
    return ask_property(device, property, buffer).bytes;
}

// No access rights are needed to ask a device for its properties.
UniqueHandle open_device(const std::wstring& path) {
    return owned_file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
}

// The volume at the letter asked both questions; nothing when it could not be opened.
std::optional<KindVerdict> work_out_kind(char letter) {
    std::wstring path = L"\\\\.\\?:";
    path[4] = static_cast<wchar_t>(letter);
    UniqueHandle volume = open_device(path);
    if (!volume) return std::nullopt;
    std::array<std::uint8_t, 1024> descriptor{};
    std::array<std::uint8_t, 1024> penalty{};
    const PropertyReply device = ask_property(volume.get(), device_property, descriptor);
    const PropertyReply seek = ask_property(volume.get(), seek_penalty_property, penalty);
    volume.reset();
    return drive_kind_verdict(device, seek);
}

DriveKindCache& kind_cache() {
    static DriveKindCache cache;
    return cache;
}

// The volume mounted at the letter, by the name the system gives it for good
// ("\\?\Volume{GUID}\"); nothing when it cannot say.
std::optional<std::string> volume_name(char letter) {
    std::wstring root = L"?:\\";
    root[0] = static_cast<wchar_t>(letter);
    std::array<wchar_t, 64> name{};  // a volume GUID path is 49 characters with its terminator
    if (!syscalls().volume_name_for_mount_point(root.c_str(), name.data(),
                                                static_cast<DWORD>(name.size())))
        return std::nullopt;
    return narrow(std::wstring_view(name.data(), wcsnlen(name.data(), name.size())));
}

const DriveKindCalls& system_kind_calls() {
    static const DriveKindCalls calls{volume_name, work_out_kind};
    return calls;
}

std::atomic<std::uint32_t> volume_changes_seen{0};

void name_this_thread(const wchar_t* name) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return;
    // Older systems do not have it; the name only helps debuggers.
    auto set = reinterpret_cast<SetDescription>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set) set(GetCurrentThread(), name);
}

// What the worker thread is started with; it owns the record.
struct DriveWorkerStart {
    HWND window;
    DWORD pause_ms;
};

DWORD WINAPI drive_worker(void* parameter) noexcept {
    const std::unique_ptr<DriveWorkerStart> start(static_cast<DriveWorkerStart*>(parameter));
    const HWND window = start->window;
    name_this_thread(wide(drive_worker_name).c_str());
    DiskTempPlan plan;
    DriveVolumes volumes;
    for (;;) {
        std::unique_ptr<DriveReport> report(new (std::nothrow) DriveReport);
        if (report) {
            report->drives = read_drive_space(volumes, GetTickCount64());
            const std::vector<std::uint32_t> disks = disks_to_ask(plan);
            report->temps = read_drive_temperatures(disks);
            finish_pass(plan, report->temps);
            if (!post_drive_report(window, std::move(report))) return 0;  // the window is gone
        }
        Sleep(start->pause_ms);
    }
}

}  // namespace

std::vector<DriveSpace> read_drive_space() {
    DriveVolumes fresh;
    return read_drive_space(fresh, GetTickCount64());
}

std::vector<DriveSpace> read_drive_space(DriveVolumes& volumes, std::uint64_t now) {
    std::vector<DriveSpace> drives;
    const DWORD present = GetLogicalDrives();
    begin_drive_pass(volumes, present, volume_changes());
    for (int bit = 0; bit < 26; ++bit) {
        if (!(present & (1u << bit))) continue;
        const char letter = static_cast<char>('A' + bit);
        std::wstring root = L"?:\\";
        root[0] = static_cast<wchar_t>(letter);
        if (GetDriveTypeW(root.c_str()) != DRIVE_FIXED) continue;
        ULARGE_INTEGER available{}, total{}, free{};
        if (!GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free) || total.QuadPart == 0) {
            continue;
        }
        drives.push_back(DriveSpace{
            total.QuadPart, free.QuadPart,
            drive_kind_of(volumes, kind_cache(), letter, now, system_kind_calls()), letter});
    }
    return drives;
}

std::vector<DriveTemp> read_drive_temperatures(std::span<const std::uint32_t> disks) {
    std::vector<DriveTemp> temps;
    std::array<std::uint8_t, 512> buffer{};
    for (std::uint32_t disk : disks) {
        UniqueHandle device = open_device(L"\\\\.\\PhysicalDrive" + std::to_wstring(disk));
        if (!device) continue;
        const QueryAnswer answer = query_property(device.get(), temperature_property, buffer);
        device.reset();
        if (const std::optional<double> celsius = disk_temperature(answer)) {
            temps.push_back(DriveTemp{disk, *celsius});
        }
    }
    return temps;
}

void take_device_broadcast(WPARAM event, LPARAM record) {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(record);
    if (header &&
        announces_volume_change(static_cast<std::uint32_t>(event), header->dbch_devicetype))
        volume_changes_seen.fetch_add(1, std::memory_order_relaxed);
}

std::uint32_t volume_changes() {
    return volume_changes_seen.load(std::memory_order_relaxed);
}

UniqueHandle start_drive_worker(HWND window, DWORD pause_ms) {
    std::unique_ptr<DriveWorkerStart> start(new (std::nothrow) DriveWorkerStart{window, pause_ms});
    if (!start) return UniqueHandle();
    UniqueHandle thread(syscalls().create_thread(nullptr, drive_worker_stack_bytes, drive_worker,
                                                 start.get(), STACK_SIZE_PARAM_IS_A_RESERVATION,
                                                 nullptr));
    if (thread) (void)start.release();  // the thread owns it now
    return thread;
}

}  // namespace brim
