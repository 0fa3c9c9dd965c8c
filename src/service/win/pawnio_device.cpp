// The service's device interface on Windows: PawnIO module files loaded into the driver and their
// functions called through DeviceIoControl, the ISA bus mutex, processor identification, the BIOS
// maker from the registry and the performance counter.
#include "service/device.hpp"

#include "service/win/pawnio_device.hpp"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

#include <algorithm>
#include <mutex>
#include <vector>

#include "service/folder_access.hpp"
#include "service/pawnio.hpp"
#include "service/win/syscalls.hpp"
#include "win/win32.hpp"

namespace brim {
namespace {

constexpr wchar_t pawnio_device[] = L"\\\\?\\GLOBALROOT\\Device\\PawnIO";
constexpr DWORD ioctl_load_module = 0xA1B22084;
constexpr DWORD ioctl_execute = 0xA1B22104;
constexpr wchar_t isa_bus_mutex[] = L"Global\\Access_ISABUS.HTP.Method";
constexpr DWORD isa_bus_wait_ms = 200;
// Who may use the mutex when we create it. Other hardware monitors run elevated or as the system
// and open it with full access, which a system token's default access list does not give
// administrators; nobody else needs it.
constexpr wchar_t isa_bus_access[] = L"D:P(A;;0x001F0001;;;SY)(A;;0x001F0001;;;BA)";
static_assert(MUTEX_ALL_ACCESS == 0x001F0001);

// The portable check's numbers are the system's.
static_assert(rights::file_write_data == FILE_WRITE_DATA);
static_assert(rights::file_append_data == FILE_APPEND_DATA);
static_assert(rights::file_delete_child == FILE_DELETE_CHILD);
static_assert(rights::delete_object == DELETE);
static_assert(rights::write_dac == WRITE_DAC);
static_assert(rights::write_owner == WRITE_OWNER);
static_assert(rights::maximum_allowed == MAXIMUM_ALLOWED);
static_assert(rights::generic_all == GENERIC_ALL);
static_assert(rights::generic_write == GENERIC_WRITE);
static_assert(ace_object_inherit == OBJECT_INHERIT_ACE);
static_assert(ace_container_inherit == CONTAINER_INHERIT_ACE);
static_assert(ace_inherit_only == INHERIT_ONLY_ACE);
static_assert(ace_inherited == INHERITED_ACE);

// The folder of the running executable, with its trailing separator.
std::optional<std::wstring> executable_folder() {
    auto program = program_file_path();
    if (!program) return std::nullopt;
    std::wstring path = std::move(*program);
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return std::nullopt;
    path.resize(slash + 1);
    return path;
}

std::string error_text(DWORD error) {
    return "(error " + std::to_string(error) + ")";
}

std::optional<std::vector<std::uint8_t>> read_whole(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 || size.QuadPart > (64 << 20))
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!service_syscalls().read_file(file, bytes.data() + done,
                                          static_cast<DWORD>(bytes.size() - done), &got, nullptr) ||
            got == 0)
            return std::nullopt;
        done += got;
    }
    return bytes;
}

std::string sid_text(PSID sid) {
    LPWSTR text = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &text)) return "an unknown account";
    const UniqueLocal owned(text);
    return narrow(text);
}

// The owner and access list read from an open handle, checked as the folder's or a file's.
std::optional<std::string> handle_refusal(HANDLE object, Guarded what) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = service_syscalls().get_security_info(
        object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
        nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return "its access list cannot be read " + error_text(error);
    const UniqueLocal owned(descriptor);
    return access_refusal(descriptor, what);
}

UniqueHandle open_driver() {
    return owned_file(
        service_syscalls().create_file(pawnio_device, GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
}

HANDLE handle_of(ModuleId module) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(module));
}

// The running executable's folder without its trailing separator.
std::optional<std::wstring> module_folder() {
    auto folder = executable_folder();
    if (folder && folder->size() > 1) folder->pop_back();
    return folder;
}

// What the last opens refused, for the "--once" lines: each text once, in the order met.
std::mutex refusals_lock;
std::vector<std::string> refusals;

void remember_refusal(std::string line) {
    const std::lock_guard hold(refusals_lock);
    if (std::find(refusals.begin(), refusals.end(), line) == refusals.end())
        refusals.push_back(std::move(line));
}

constexpr char folder_advice[] =
    ". Put brimlight_cpu_temp.exe and the module files in a folder that only administrators can "
    "change, such as C:\\Program Files\\Brimlight.";
constexpr char file_advice[] =
    ". Copy the module file into that folder as an administrator, rather than moving or linking "
    "it there, so that it takes the folder's access list.";

}  // namespace

std::optional<std::string> access_refusal(PSECURITY_DESCRIPTOR descriptor, Guarded what) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
        return "its access list cannot be read";
    AccessList list;
    list.owner = sid_text(owner);
    if (present && dacl) {
        list.entries.emplace();
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            ACE_HEADER* header = nullptr;
            if (!GetAce(dacl, i, reinterpret_cast<LPVOID*>(&header)))
                return "its access list cannot be read";
            AccessEntry entry;
            entry.flags = header->AceFlags;
            if (header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
                header->AceType == ACCESS_DENIED_ACE_TYPE) {
                // Both kinds share one layout: the header, the rights, then the SID.
                auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
                entry.allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
                entry.mask = ace->Mask;
                entry.sid = sid_text(&ace->SidStart);
            } else {
                // A kind a folder does not carry (object or conditional entries): taken as
                // giving everything to an account nobody vouches for.
                entry.mask = GENERIC_ALL;
                entry.sid = "an entry of kind " + std::to_string(header->AceType);
            }
            list.entries->push_back(std::move(entry));
        }
    }
    return why_not_administrators_only(list, what);
}

UniqueHandle open_held_folder(const std::wstring& folder) {
    // Without delete sharing: while we hold it, nobody can rename the folder or put another in
    // its place, so what we check is what the modules are read from.
    return owned_file(service_syscalls().create_file(
        folder.c_str(), READ_CONTROL | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<std::string> folder_refusal(HANDLE folder) {
    return handle_refusal(folder, Guarded::folder);
}

std::optional<std::string> folder_refusal(const std::wstring& folder) {
    const UniqueHandle held = open_held_folder(folder);
    if (!held) return "its access list cannot be read " + error_text(GetLastError());
    return folder_refusal(held.get());
}

UniqueHandle open_module(const std::wstring& path) {
    // Read sharing only, so that nobody writes the file while we check and read it; a link is
    // opened as itself, never followed to a file somewhere else.
    return owned_file(service_syscalls().create_file(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                     nullptr, OPEN_EXISTING,
                                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

std::optional<std::string> module_file_refusal(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return "it cannot be read " + error_text(GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return "it is a link to somewhere else (a reparse point)";
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
    // Every name of a file is the same file: one in a folder that somebody else can change
    // lets them change this one.
    if (info.nNumberOfLinks > 1)
        return "it has " + std::to_string(info.nNumberOfLinks) +
               " hard links, so it can be changed under another name";
    return handle_refusal(file, Guarded::file);
}

std::optional<std::vector<std::uint8_t>> read_module_file(std::string_view module_file) {
    const auto folder = executable_folder();
    if (!folder) return std::nullopt;
    const UniqueHandle file = open_module(*folder + wide(module_file));
    if (!file) return std::nullopt;
    return read_whole(file.get());
}

CheckedModule checked_module_file(std::string_view module_file) {
    CheckedModule checked;
    const auto folder = module_folder();
    if (!folder) {
        checked.refusal = "PawnIO modules not loaded: the program's folder is not known";
        return checked;
    }
    const UniqueHandle held = open_held_folder(*folder);
    const auto why_folder =
        held ? folder_refusal(held.get()) : "it cannot be opened " + error_text(GetLastError());
    if (why_folder) {
        checked.refusal = "PawnIO modules not loaded from " + narrow(*folder) + ": " + *why_folder +
                          folder_advice;
        return checked;
    }
    const UniqueHandle file = open_module(*folder + L"\\" + wide(module_file));
    if (!file) {
        // A missing module is the ordinary case of a machine it is not for.
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            checked.refusal = "PawnIO module " + std::string(module_file) + " not loaded from " +
                              narrow(*folder) + ": it cannot be opened " + error_text(error) +
                              file_advice;
        return checked;
    }
    if (const auto why_file = module_file_refusal(file.get())) {
        checked.refusal = "PawnIO module " + std::string(module_file) + " not loaded from " +
                          narrow(*folder) + ": " + *why_file + file_advice;
        return checked;
    }
    // Read from the handle that was checked, while the folder is still held.
    checked.bytes = read_whole(file.get());
    return checked;
}

std::vector<std::string> module_refusal_lines() {
    const std::lock_guard hold(refusals_lock);
    return refusals;
}

ModuleId pawnio_open(std::string_view module_file) {
    // The driver runs the module in the kernel: its file is read only from a folder, and only
    // when it is a file, that nobody but administrators can change.
    UniqueHandle device = open_driver();
    if (!device) return ModuleId{};
    const CheckedModule module = checked_module_file(module_file);
    if (module.refusal) remember_refusal(*module.refusal);
    if (!module.bytes) return ModuleId{};
    DWORD returned = 0;
    if (!service_syscalls().device_io_control(
            device.get(), ioctl_load_module, const_cast<std::uint8_t*>(module.bytes->data()),
            static_cast<DWORD>(module.bytes->size()), nullptr, 0, &returned, nullptr))
        return ModuleId{};
    return static_cast<ModuleId>(reinterpret_cast<std::uintptr_t>(device.release()));
}

bool pawnio_execute(ModuleId module, std::string_view function, std::span<const std::uint64_t> args,
                    std::span<std::uint64_t> results) {
    if (module == ModuleId{}) return false;
    auto in = pawnio_request(function, args);
    if (!in) return false;
    std::vector<std::uint8_t> out(8 * results.size());
    DWORD returned = 0;
    if (!service_syscalls().device_io_control(
            handle_of(module), ioctl_execute, in->data(), static_cast<DWORD>(in->size()),
            out.empty() ? nullptr : out.data(), static_cast<DWORD>(out.size()), &returned, nullptr))
        return false;
    return pawnio_results(std::span(out.data(), std::min<std::size_t>(returned, out.size())),
                          results);
}

void pawnio_close(ModuleId module) {
    if (module != ModuleId{}) CloseHandle(handle_of(module));
}

BusId isa_bus_take() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(isa_bus_access, SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return BusId{};
    const UniqueLocal owned_descriptor(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // An existing mutex is opened as it is; the access list applies only when we create it.
    UniqueHandle mutex(CreateMutexW(&attributes, FALSE, isa_bus_mutex));
    if (!mutex) return BusId{};
    const DWORD waited = WaitForSingleObject(mutex.get(), isa_bus_wait_ms);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return BusId{};
    // Held from here until isa_bus_release, which closes it.
    return static_cast<BusId>(reinterpret_cast<std::uintptr_t>(mutex.release()));
}

void isa_bus_release(BusId bus) {
    HANDLE mutex = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(bus));
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

CpuidResult processor_identification(std::uint32_t leaf) {
#if defined(_MSC_VER)
    int r[4] = {};
    __cpuidex(r, static_cast<int>(leaf), 0);
    return {static_cast<std::uint32_t>(r[0]), static_cast<std::uint32_t>(r[1]),
            static_cast<std::uint32_t>(r[2]), static_cast<std::uint32_t>(r[3])};
#else
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, 0, a, b, c, d);
    return {a, b, c, d};
#endif
}

std::optional<std::u16string> bios_manufacturer() {
    wchar_t buffer[128] = {};  // a longer value does not fit and counts as none
    static_assert(sizeof buffer == 256);
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\BIOS",
                     L"SystemManufacturer", RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    const std::size_t units = wcsnlen(buffer, size / sizeof(wchar_t));
    return std::u16string(as_u16(std::wstring_view(buffer, units)));
}

std::uint64_t precise_clock_us() {
    LARGE_INTEGER count{}, frequency{};
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);  // fixed at boot, never 0 since Windows XP
    const auto c = static_cast<std::uint64_t>(count.QuadPart);
    const auto f = static_cast<std::uint64_t>(frequency.QuadPart);
    if (f == 0) return 0;
    // In two parts, so that the product cannot overflow however long the machine has run.
    return c / f * 1'000'000 + c % f * 1'000'000 / f;
}

}  // namespace brim
