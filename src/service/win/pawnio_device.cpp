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
#include <vector>

#include "service/folder_access.hpp"
#include "service/pawnio.hpp"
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

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::wstring& path) {
    UniqueHandle file = owned_file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
    if (!file) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > (64 << 20))
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                      &got, nullptr) ||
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

UniqueHandle open_driver() {
    return owned_file(CreateFileW(pawnio_device, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
}

HANDLE handle_of(ModuleId module) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(module));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_module_file(std::string_view module_file) {
    const auto folder = executable_folder();
    if (!folder) return std::nullopt;
    return read_whole_file(*folder + wide(module_file));
}

std::optional<std::string> access_refusal(PSECURITY_DESCRIPTOR descriptor) {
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
    return why_not_administrators_only(list);
}

std::optional<std::string> folder_refusal(const std::wstring& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetNamedSecurityInfoW(
        folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        nullptr, nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return "its access list cannot be read (error " + std::to_string(error) + ")";
    const UniqueLocal owned(descriptor);
    return access_refusal(descriptor);
}

// The running executable's folder without its trailing separator.
std::optional<std::wstring> module_folder() {
    auto folder = executable_folder();
    if (folder && folder->size() > 1) folder->pop_back();
    return folder;
}

std::optional<std::string> module_folder_refusal() {
    const auto folder = module_folder();
    if (!folder) return "the program's folder is not known";
    return folder_refusal(*folder);
}

std::optional<std::string> module_folder_once_line() {
    if (!open_driver()) return std::nullopt;
    const auto refusal = module_folder_refusal();
    if (!refusal) return std::nullopt;
    return "PawnIO modules not loaded from " + narrow(module_folder().value_or(L"?")) + ": " +
           *refusal +
           ". Put brimlight_cpu_temp.exe and the module files in a folder that only "
           "administrators can change, such as C:\\Program Files\\Brimlight.";
}

ModuleId pawnio_open(std::string_view module_file) {
    // The driver runs the module in the kernel: its file is read only from a folder that
    // nobody but administrators can change.
    UniqueHandle device = open_driver();
    if (!device || module_folder_refusal()) return ModuleId{};
    const auto bytes = read_module_file(module_file);
    if (!bytes) return ModuleId{};
    DWORD returned = 0;
    if (!DeviceIoControl(device.get(), ioctl_load_module, const_cast<std::uint8_t*>(bytes->data()),
                         static_cast<DWORD>(bytes->size()), nullptr, 0, &returned, nullptr))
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
    if (!DeviceIoControl(handle_of(module), ioctl_execute, in->data(),
                         static_cast<DWORD>(in->size()), out.empty() ? nullptr : out.data(),
                         static_cast<DWORD>(out.size()), &returned, nullptr))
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
