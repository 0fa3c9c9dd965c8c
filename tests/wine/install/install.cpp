// The installer under Wine, in a prefix of its own that tests/wine/install/run prepares: a first
// install, a rebuild of the same version over it, an upgrade, a refused downgrade and the
// uninstall, each read back through the service manager, the installer's own records, the file
// system and the installed programs themselves.
#include <gtest/gtest.h>

#include <windows.h>

#include <msi.h>
#include <msiquery.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/serve.hpp"
#include "core/names.hpp"
#include "core/wire.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/service.hpp"
#include "win/win32.hpp"

namespace brim::test {
namespace {

// Three minutes for each msiexec run. When it passes, run() kills the process and returns nothing,
// so a hung installer shows up as a failed comparison with exit code 0 instead of blocking the
// test.
constexpr DWORD msiexec_wait_ms = 180000;
constexpr DWORD program_wait_ms = 30000;

const std::wstring service_name = wide(cpu_temp_service_name);
const std::wstring pipe_name = wide(cpu_temp_pipe_name);
// Kept in the order folder_names() returns, because the two lists are compared element by element:
// '.' sorts before '_', so brimlight.exe comes first. The comparison is also case-sensitive.
const std::vector<std::wstring> program_files = {L"brimlight.exe", L"brimlight_cpu_temp.exe"};

// Windows paths and account names are case-insensitive, so both sides of such a comparison go
// through this first. It works one character at a time on its own copy.
std::wstring lower(std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return std::towlower(c); });
    return s;
}

std::wstring environment(const wchar_t* name) {
    // The buffer holds the longest value Windows allows, 32767 characters and the terminator. On
    // success the call returns the length without the terminator. A missing variable returns 0 and
    // so reads as empty, the same as one set to nothing.
    std::wstring value(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(n < value.size() ? n : 0);
    return value;
}

std::wstring known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) result = path;
    // The path is freed whether or not the lookup succeeded. Freeing null does nothing, and a
    // failed lookup leaves the result empty, which dock_shortcuts() uses to skip the folder.
    CoTaskMemFree(path);
    return result;
}

// The folder of this program: the build's programs are beside it.
std::wstring build_folder() {
    const std::wstring self = program_file_path().value_or(L"");
    // The + 1 keeps the trailing separator, so callers append a file name directly. With no
    // separator at all, npos + 1 wraps to 0 and the result is empty.
    return self.substr(0, self.find_last_of(L"\\/") + 1);
}

// The names in a folder, sorted; nothing when the folder does not exist.
std::optional<std::vector<std::wstring>> folder_names(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        // A failed search alone does not say why it failed. Only a folder without attributes
        // counts as missing, because expect_removed() relies on nothing meaning that the folder
        // itself is gone and not just emptied.
        if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
        return std::vector<std::wstring>{};
    }
    std::vector<std::wstring> names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a command line to its end; its exit code, or nothing when it could not start or did not
// end in time. Its standard output goes to output_path when one is given.
std::optional<DWORD> run(std::wstring command_line, DWORD wait_ms,
                         const std::wstring& output_path = {}) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    UniqueHandle output;
    if (!output_path.empty()) {
        // A child can only use a handle that was created inheritable, so the output file is opened
        // with these attributes. CREATE_ALWAYS empties a file left from an earlier run, so old
        // text cannot pass for new.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        output = owned_file(CreateFileW(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        &inherit, CREATE_ALWAYS, 0, nullptr));
        if (!output) return std::nullopt;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output.get();
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, hence the parameter taken by value and
    // passed as a mutable buffer. Handle inheritance is switched on only when there is an output
    // file to hand over.
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, output ? TRUE : FALSE, 0,
                        nullptr, nullptr, &startup, &info))
        return std::nullopt;
    const UniqueHandle process(info.hProcess);
    const UniqueHandle thread(info.hThread);
    if (WaitForSingleObject(process.get(), wait_ms) != WAIT_OBJECT_0) {
        // Only the started process is ended, not the ones it may have started itself. The 1 given
        // here never reaches the caller, who gets nothing and can tell a timeout from a program
        // that returned 1.
        TerminateProcess(process.get(), 1);
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

// The action is /i or /x, and /qn suppresses all user interface, so nothing waits for a click. The
// quotes keep a package path with spaces in one piece. Callers accept only 0 as success, so 3010,
// success with a restart needed, would fail the test.
std::optional<DWORD> msiexec(const wchar_t* action, const std::wstring& package) {
    return run(L"C:\\windows\\system32\\msiexec.exe " + std::wstring(action) + L" \"" + package +
                   L"\" /qn",
               msiexec_wait_ms);
}

// One installer package and what its database says about itself.
struct Package {
    std::wstring path;
    std::wstring product_code;
    std::wstring upgrade_code;
    std::wstring version;
};

void close_msi(MSIHANDLE h) {
    MsiCloseHandle(h);
}
using MsiHandle = Owned<MSIHANDLE, close_msi>;

// Reads one row of the package's Property table; any failing step gives an empty string. The name
// is pasted into the query as it is, so it must not contain an apostrophe.
std::wstring package_property(MSIHANDLE database, const std::wstring& name) {
    MSIHANDLE raw = 0;
    const std::wstring query = L"SELECT `Value` FROM `Property` WHERE `Property`='" + name + L"'";
    if (MsiDatabaseOpenViewW(database, query.c_str(), &raw) != ERROR_SUCCESS) return {};
    const MsiHandle view(raw);
    if (MsiViewExecute(view.get(), 0) != ERROR_SUCCESS) return {};
    // The view already owns the first handle, so the variable can be used again for the record.
    // Each handle gets its own owner as soon as it exists, which closes it on every return below.
    raw = 0;
    if (MsiViewFetch(view.get(), &raw) != ERROR_SUCCESS) return {};
    const MsiHandle record(raw);
    wchar_t value[256] = {};
    // The size counts characters including the terminator, so a value of up to 255 characters
    // fits. A longer one makes the call fail, and the property then reads as empty. Record fields
    // are numbered from 1.
    DWORD size = 256;
    if (MsiRecordGetStringW(record.get(), 1, value, &size) != ERROR_SUCCESS) return {};
    return value;
}

// Gives nothing when the variable is unset or the file does not open as an installer database. A
// property that cannot be read does not count as failure; it stays empty in the package.
std::optional<Package> open_package(const wchar_t* variable) {
    Package package;
    package.path = environment(variable);
    MSIHANDLE raw = 0;
    if (package.path.empty() ||
        MsiOpenDatabaseW(package.path.c_str(), MSIDBOPEN_READONLY, &raw) != ERROR_SUCCESS)
        return std::nullopt;
    // Closes the database when this function returns, so the test no longer has the package open
    // when msiexec is started on it.
    const MsiHandle database(raw);
    package.product_code = package_property(database.get(), L"ProductCode");
    package.upgrade_code = package_property(database.get(), L"UpgradeCode");
    package.version = package_property(database.get(), L"ProductVersion");
    return package;
}

struct Product {
    std::wstring code;
    std::wstring version;
    // Lets whole lists be compared in one expectation, which checks the number of products, their
    // codes and their versions together.
    friend bool operator==(const Product&, const Product&) = default;
};

// GoogleTest finds this by its name and the type's namespace, and uses it to show products in
// failure messages. Without it a mismatch would be printed as raw bytes.
void PrintTo(const Product& p, std::ostream* os) {
    *os << narrow(p.code) << " " << narrow(p.version);
}

// Every installed product of the family, as the installer itself lists them.
std::vector<Product> installed_products(const std::wstring& upgrade_code) {
    std::vector<Product> products;
    // The installer hands out one product per index, and the first call that does not succeed ends
    // the list. With nothing installed that is already index 0, so the result is empty.
    for (DWORD i = 0;; ++i) {
        // A product code is a GUID in braces: 32 hex digits, 4 hyphens and 2 braces make 38
        // characters, plus the terminator.
        wchar_t code[39] = {};
        if (MsiEnumRelatedProductsW(upgrade_code.c_str(), 0, i, code) != ERROR_SUCCESS) break;
        wchar_t version[64] = {};
        DWORD size = 64;
        MsiGetProductInfoW(code, INSTALLPROPERTY_VERSIONSTRING, version, &size);
        products.push_back({code, version});
    }
    return products;
}

// Why the service cannot be opened; 0 when it can.
DWORD service_open_error() {
    const UniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    // A service manager that cannot be reached returns its own error. expect_removed() waits for
    // ERROR_SERVICE_DOES_NOT_EXIST exactly, so this case is not mistaken for a deleted service.
    if (!manager) return GetLastError();
    const UniqueService service(
        OpenServiceW(manager.get(), service_name.c_str(), SERVICE_QUERY_STATUS));
    return service ? 0 : GetLastError();
}

// Filled from the installed service and, in settings_kept(), from a scratch one. In the fields
// beyond the registration, an empty list or optional means that no such setting was read, which
// differs from one read as FALSE or 0.
struct ServiceConfig {
    DWORD type = 0;
    DWORD start_type = 0;
    std::wstring binary_path;
    std::wstring account;
    std::wstring display_name;
    std::wstring description;
    // Beyond the registration: what the installer has the service program write.
    DWORD reset_period_s = 0;
    std::vector<std::pair<SC_ACTION_TYPE, DWORD>> failure_actions;
    std::optional<BOOL> failure_on_error_stop;
    std::vector<std::wstring> privileges;
    std::optional<DWORD> sid_type;
};

// One QueryServiceConfig2W record, in a buffer of the size the service manager asks for.
std::vector<BYTE> service_config2(SC_HANDLE service, DWORD level) {
    // The first call has no buffer and is expected to fail; it only reports the size. If the size
    // stays 0, as for a level the service manager does not know, the result is empty. Pointers
    // inside the record point into the returned buffer, so callers must keep it alive while they
    // read.
    DWORD needed = 0;
    QueryServiceConfig2W(service, level, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !QueryServiceConfig2W(service, level, buffer.data(), needed, &needed))
        return {};
    return buffer;
}

// Gives nothing only when the basic configuration cannot be read; every further record that is
// missing just leaves its field at the default. All strings are copied out, because the pointers
// lead into buffers that end with this function.
std::optional<ServiceConfig> service_config(SC_HANDLE service) {
    DWORD needed = 0;
    QueryServiceConfigW(service, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (needed == 0 || !QueryServiceConfigW(service, config, needed, &needed)) return std::nullopt;
    ServiceConfig result;
    result.type = config->dwServiceType;
    result.start_type = config->dwStartType;
    if (config->lpBinaryPathName) result.binary_path = config->lpBinaryPathName;
    if (config->lpServiceStartName) result.account = config->lpServiceStartName;
    if (config->lpDisplayName) result.display_name = config->lpDisplayName;
    needed = 0;
    QueryServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
    std::vector<BYTE> more(needed);
    auto* description = reinterpret_cast<SERVICE_DESCRIPTIONW*>(more.data());
    if (needed > 0 &&
        QueryServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, more.data(), needed, &needed) &&
        description->lpDescription)
        result.description = description->lpDescription;

    const auto failure = service_config2(service, SERVICE_CONFIG_FAILURE_ACTIONS);
    if (!failure.empty()) {
        const auto* actions = reinterpret_cast<const SERVICE_FAILURE_ACTIONSW*>(failure.data());
        result.reset_period_s = actions->dwResetPeriod;
        for (DWORD i = 0; i < actions->cActions && actions->lpsaActions; ++i)
            result.failure_actions.emplace_back(actions->lpsaActions[i].Type,
                                                actions->lpsaActions[i].Delay);
    }
    const auto flag = service_config2(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG);
    if (!flag.empty())
        result.failure_on_error_stop =
            reinterpret_cast<const SERVICE_FAILURE_ACTIONS_FLAG*>(flag.data())
                ->fFailureActionsOnNonCrashFailures;
    const auto privileges = service_config2(service, SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO);
    if (!privileges.empty()) {
        const wchar_t* name =
            reinterpret_cast<const SERVICE_REQUIRED_PRIVILEGES_INFOW*>(privileges.data())
                ->pmszRequiredPrivileges;
        // The names lie one after another, each with its terminator, and an empty string ends the
        // list. SeCreateGlobalPrivilege has 23 characters, so a step of 24 lands on the next name
        // or on that empty string.
        for (; name && *name; name += wcslen(name) + 1)
            result.privileges.push_back(name);
    }
    const auto sid = service_config2(service, SERVICE_CONFIG_SERVICE_SID_INFO);
    if (!sid.empty())
        result.sid_type = reinterpret_cast<const SERVICE_SID_INFO*>(sid.data())->dwServiceSidType;
    return result;
}

// A service's program path without the quotes that keep its spaces from splitting it.
std::wstring unquoted(const std::wstring& path) {
    // Quotes are removed only as a pair around the whole text, so a quoted program followed by
    // arguments is returned unchanged. The length check keeps a single quote character from
    // counting as both the first and the last.
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        return path.substr(1, path.size() - 2);
    return path;
}

// The services whose name is ours or whose program lies in the install folder.
std::vector<std::wstring> brimlight_services(const std::wstring& install_folder) {
    const UniqueService manager(
        OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) return {};
    DWORD needed = 0;
    DWORD count = 0;
    // Sizing call: it has no room for any entry and leaves the bytes required in needed. The
    // second call passes a null resume handle again, so it starts from the first service.
    EnumServicesStatusExW(manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                          nullptr, 0, &needed, &count, nullptr, nullptr);
    std::vector<BYTE> buffer(needed);
    if (!EnumServicesStatusExW(manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32,
                               SERVICE_STATE_ALL, buffer.data(), needed, &needed, &count, nullptr,
                               nullptr))
        return {};
    const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
    std::vector<std::wstring> ours;
    for (DWORD i = 0; i < count; ++i) {
        const std::wstring name = entries[i].lpServiceName;
        const UniqueService service(
            OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
        const auto config = service ? service_config(service.get()) : std::nullopt;
        // A service that could not be opened or read has no configuration and is then judged by
        // its name alone. The path loses its quotes first, since a leading quote would defeat the
        // prefix comparison.
        const bool in_folder =
            config && lower(unquoted(config->binary_path)).starts_with(lower(install_folder));
        if (in_folder || lower(name).find(L"brimlight") != std::wstring::npos) ours.push_back(name);
    }
    return ours;
}

// One exchange on the service's pipe as the dock makes it: the bytes and who sent them.
struct Exchange {
    // 0 means that the pipe could be opened, not that a full reply arrived. A read that breaks off
    // shows only in the bytes, and a server of 0 means that its process is unknown.
    DWORD error = 0;
    std::vector<std::uint8_t> bytes;
    DWORD server = 0;
};

Exchange exchange() {
    // The client opens the pipe for reading only and sends no request. When the open fails, the
    // error goes back to the caller, where expect_installed() tries again and expect_removed()
    // waits for ERROR_FILE_NOT_FOUND.
    const UniqueHandle pipe = owned_file(
        CreateFileW(pipe_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!pipe) return {GetLastError(), {}, 0};
    Exchange result;
    ULONG server = 0;
    if (GetNamedPipeServerProcessId(pipe.get(), &server)) result.server = server;
    std::uint8_t buffer[reply_buffer_bytes] = {};
    DWORD received = 0;
    // A reply may arrive in several pieces, so reading goes on until the buffer is full or the
    // server ends the connection. A failed read is the normal way for that end to show, so it is
    // not reported as an error.
    while (received < sizeof buffer) {
        DWORD got = 0;
        if (!ReadFile(pipe.get(), buffer + received, sizeof buffer - received, &got, nullptr) ||
            got == 0)
            break;
        received += got;
    }
    result.bytes.assign(buffer, buffer + received);
    return result;
}

// Needs COM to be initialised on this thread, which SetUp() does. The same shell object is used
// through two interfaces: IPersistFile loads the link file, then IShellLinkW gives the path it
// holds.
std::optional<std::wstring> shortcut_target(const std::wstring& link) {
    IShellLinkW* shell_link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&shell_link))))
        return std::nullopt;
    std::optional<std::wstring> target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell_link->QueryInterface(IID_PPV_ARGS(&file)))) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
            SUCCEEDED(shell_link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)))
            target = path;
        file->Release();
    }
    shell_link->Release();
    return target;
}

// The dock's Start menu shortcuts: all users' (where Windows puts a per-machine one) and the
// current user's (where Wine's installer puts it).
std::vector<std::wstring> dock_shortcuts() {
    std::vector<std::wstring> found;
    for (const auto& folder :
         {known_folder(FOLDERID_CommonPrograms), known_folder(FOLDERID_Programs)}) {
        // Both folders are looked at in full, so a shortcut present in each gives two entries and
        // fails the check for exactly one.
        const std::wstring link = folder + L"\\Brimlight.lnk";
        if (!folder.empty() && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
            found.push_back(link);
    }
    return found;
}

bool has_run_value(HKEY root) {
    // With no buffer for the data, the call only tells whether the value exists, and RRF_RT_ANY
    // accepts it whatever its type.
    return RegGetValueW(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Brimlight",
                        RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// The value that records the Start menu shortcut for the installer: the machine's, as the
// shortcut is, never the installing user's.
bool has_shortcut_marker(HKEY root = HKEY_LOCAL_MACHINE) {
    return RegGetValueW(root, L"Software\\Brimlight\\Installer", L"StartMenuShortcut",
                        RRF_RT_REG_DWORD, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

constexpr wchar_t event_source_key[] =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\BrimlightCpuTemp";

// The event log's source of the service's entries: its message file, expanded, and the kinds
// of entry it names; nothing when the source is not registered.
struct EventSource {
    std::wstring message_file;
    DWORD types = 0;
};
std::optional<EventSource> event_source() {
    wchar_t file[MAX_PATH] = {};
    DWORD size = sizeof file;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, event_source_key, L"EventMessageFile", RRF_RT_REG_SZ,
                     nullptr, file, &size) != ERROR_SUCCESS)
        return std::nullopt;
    EventSource source{file, 0};
    size = sizeof source.types;
    RegGetValueW(HKEY_LOCAL_MACHINE, event_source_key, L"TypesSupported", RRF_RT_REG_DWORD, nullptr,
                 &source.types, &size);
    return source;
}

bool event_source_key_exists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, event_source_key, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::optional<std::wstring> file_version(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, info.data()) ||
        !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof *fixed)
        return std::nullopt;
    // The version is packed in 16-bit halves: 0x00010002 and 0x00030000 give "1.2.3". The fourth
    // number is left out, so the text compares with a three-part ProductVersion.
    return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(fixed->dwFileVersionLS));
}

// Which of the settings beyond the registration this service manager keeps: each written to a
// scratch service with a value of its own and read back; a setting not kept reads back empty.
ServiceConfig settings_kept() {
    ServiceConfig kept;
    const UniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) return kept;
    const wchar_t* const name = L"BrimlightSettingsProbe";
    // The service is never started, so its program is only a path to register. Full access covers
    // the changes, the reading and the deletion below; setting a restart action also requires the
    // right to start the service.
    const UniqueService service(CreateServiceW(
        manager.get(), name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
        SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, L"C:\\windows\\system32\\notepad.exe", nullptr,
        nullptr, nullptr, nullptr, nullptr));
    if (!service) return kept;
    SC_ACTION restart{SC_ACTION_RESTART, 1000};
    SERVICE_FAILURE_ACTIONSW failure{60, nullptr, nullptr, 1, &restart};
    // The results of these four calls are not checked, because a service manager may accept a
    // setting and still drop it. Only what service_config() reads back decides.
    ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
    SERVICE_FAILURE_ACTIONS_FLAG flag{TRUE};
    ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag);
    // The explicit \0 and the one that ends the literal together give the double terminator a list
    // of strings needs. It is an array because the structure takes a pointer to writable text.
    wchar_t privileges[] = L"SeCreateGlobalPrivilege\0";
    SERVICE_REQUIRED_PRIVILEGES_INFOW required{privileges};
    ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO, &required);
    SERVICE_SID_INFO sid{SERVICE_SID_TYPE_UNRESTRICTED};
    ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_SERVICE_SID_INFO, &sid);
    if (const auto read = service_config(service.get())) {
        kept = *read;
        // An answer alone is not proof that the setting was kept, since it could be a default.
        // Anything other than the value written above is cleared, and expect_installed() then
        // skips that check.
        if (kept.failure_on_error_stop != std::optional<BOOL>(TRUE))
            kept.failure_on_error_stop = {};
        if (kept.sid_type != std::optional<DWORD>(SERVICE_SID_TYPE_UNRESTRICTED))
            kept.sid_type = {};
    }
    // This marks the service for deletion, and it goes once its last handle closes as this
    // function returns. It must be gone before brimlight_services() runs, because its name
    // contains "brimlight" and would be listed as a second service.
    DeleteService(service.get());
    return kept;
}

class Installer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        const auto old_package = open_package(L"BRIM_INSTALL_OLD");
        const auto rebuilt_package = open_package(L"BRIM_INSTALL_REBUILT");
        const auto new_package = open_package(L"BRIM_INSTALL_NEW");
        ASSERT_TRUE(old_package && rebuilt_package && new_package)
            << "tests/wine/install/run hands over three packages";
        old_ = *old_package;
        rebuilt_ = *rebuilt_package;
        new_ = *new_package;
        install_folder_ = known_folder(FOLDERID_ProgramFiles) + L"\\Brimlight";
        settings_ = known_folder(FOLDERID_RoamingAppData) + L"\\Brimlight\\dock.ini";
        // Fails early if the folder is another one: a 32-bit build of this test, for example,
        // would be given the x86 program folder on 64-bit Windows.
        ASSERT_EQ(install_folder_, L"C:\\Program Files\\Brimlight");
        settings_kept_ = settings_kept();
    }
    void TearDown() override { CoUninitialize(); }

    // Everything one installed package leaves on the machine, read back.
    void expect_installed(const Package& package) {
        SCOPED_TRACE("installed: " + narrow(package.path));
        const std::vector<Product> expected{{package.product_code, package.version}};
        EXPECT_EQ(installed_products(package.upgrade_code), expected)
            << "exactly one Brimlight is registered with the installer";

        EXPECT_EQ(folder_names(install_folder_), program_files)
            << "the install folder holds the two programs and nothing else";
        for (const std::wstring& name : program_files) {
            const auto installed = read_file(install_folder_ + L"\\" + name);
            ASSERT_TRUE(installed) << narrow(name);
            EXPECT_TRUE(*installed == read_file(build_folder() + name))
                << narrow(name) << " is the program that was packed";
        }

        EXPECT_EQ(brimlight_services(install_folder_), std::vector<std::wstring>{service_name})
            << "one service, under its own name";
        const UniqueService service = open_service(SERVICE_QUERY_CONFIG);
        ASSERT_TRUE(service) << "the service is registered: error " << GetLastError();
        const auto config = service_config(service.get());
        ASSERT_TRUE(config);
        EXPECT_EQ(config->type, DWORD{SERVICE_WIN32_OWN_PROCESS});
        EXPECT_EQ(config->start_type, DWORD{SERVICE_AUTO_START}) << "starts with Windows";
        EXPECT_EQ(lower(config->account), L"localsystem");
        // Windows Installer writes the path in quotes, Wine's without; either names the program.
        EXPECT_EQ(lower(unquoted(config->binary_path)),
                  lower(install_folder_ + L"\\brimlight_cpu_temp.exe"));
        EXPECT_EQ(config->display_name, L"Brimlight CPU temperature");
        EXPECT_NE(config->description.find(L"CPU package temperature"), std::wstring::npos)
            << narrow(config->description);
        // Restarted 5 s after each of two failures in a day and a minute after each further one,
        // a stop with an error of its own counting as one; only the privilege it uses; a service
        // SID of its own. Each is read back where this service manager keeps such a setting at all:
        // Wine's keeps none of them (it accepts failure actions and drops them, and knows neither
        // the flag, nor the privileges, nor the SID type), so under Wine only the installer's step
        // itself is proven, by tests/wine/install/run and CpuTempServiceConsole.Configure*.
        const ServiceConfig kept = settings_kept_;
        if (!kept.failure_actions.empty()) {
            EXPECT_EQ(config->reset_period_s, DWORD{24 * 60 * 60});
            const std::vector<std::pair<SC_ACTION_TYPE, DWORD>> actions{
                {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 60000}};
            EXPECT_EQ(config->failure_actions, actions);
        }
        if (kept.failure_on_error_stop) {
            EXPECT_EQ(config->failure_on_error_stop, std::optional<BOOL>(TRUE));
        }
        if (!kept.privileges.empty()) {
            const std::vector<std::wstring> privileges{L"SeChangeNotifyPrivilege"};
            EXPECT_EQ(config->privileges, privileges);
        }
        if (kept.sid_type) {
            EXPECT_EQ(config->sid_type, std::optional<DWORD>(SERVICE_SID_TYPE_UNRESTRICTED));
        }

        std::optional<SERVICE_STATUS_PROCESS> status;
        EXPECT_TRUE(eventually(service_wait_ms, [&] {
            status = service_status();
            return status && status->dwCurrentState == SERVICE_RUNNING;
        })) << "the installer started the service";
        // The service answers its pipe: with no driver under Wine, no temperature and no fans.
        Exchange reply;
        EXPECT_TRUE(eventually(service_wait_ms,
                               [&] {
                                   reply = exchange();
                                   return reply.error == 0;
                               }))
            << "last error " << reply.error;
        EXPECT_EQ(reply.bytes, encode_reply(std::numeric_limits<double>::quiet_NaN(), {}));
        if (status) {
            EXPECT_EQ(reply.server, status->dwProcessId) << "the installed service replies";
        }

        const auto shortcuts = dock_shortcuts();
        ASSERT_EQ(shortcuts.size(), 1u) << "one Start menu shortcut for the dock";
        const auto target = shortcut_target(shortcuts.front());
        ASSERT_TRUE(target) << narrow(shortcuts.front());
        EXPECT_EQ(lower(*target), lower(install_folder_ + L"\\brimlight.exe"));
        EXPECT_TRUE(has_shortcut_marker()) << "the shortcut's key path is written";
        EXPECT_FALSE(has_shortcut_marker(HKEY_CURRENT_USER)) << "and not as the user's";
        const auto source = event_source();
        ASSERT_TRUE(source) << "the event log's source is registered";
        EXPECT_EQ(lower(unquoted(source->message_file)),
                  lower(install_folder_ + L"\\brimlight_cpu_temp.exe"));
        EXPECT_EQ(source->types, DWORD{7}) << "errors, warnings and information";

        EXPECT_FALSE(has_run_value(HKEY_CURRENT_USER))
            << "starting with Windows is the user's call";
        EXPECT_FALSE(has_run_value(HKEY_LOCAL_MACHINE))
            << "starting with Windows is the user's call";
        expect_settings_kept();
    }

    // Nothing of Brimlight is left but the user's settings.
    void expect_removed() {
        SCOPED_TRACE("removed");
        EXPECT_EQ(installed_products(new_.upgrade_code), std::vector<Product>{});
        EXPECT_TRUE(eventually(service_wait_ms, [] {
            return service_open_error() == ERROR_SERVICE_DOES_NOT_EXIST;
        })) << "the service is deleted";
        EXPECT_EQ(brimlight_services(install_folder_), std::vector<std::wstring>{});
        EXPECT_TRUE(eventually(service_wait_ms, [] {
            return exchange().error == ERROR_FILE_NOT_FOUND;
        })) << "no one serves the pipe any more";
        EXPECT_EQ(folder_names(install_folder_), std::nullopt) << "the install folder is gone";
        EXPECT_EQ(dock_shortcuts(), std::vector<std::wstring>{});
        EXPECT_FALSE(has_shortcut_marker()) << "the shortcut's key path goes with it";
        EXPECT_FALSE(event_source_key_exists()) << "the event log's source goes with the service";
        expect_settings_kept();
    }

    void write_settings() {
        const std::wstring folder = settings_.substr(0, settings_.find_last_of(L'\\'));
        // The result is ignored because the folder may already exist; if it could not be made,
        // writing the file fails and is asserted. Only this last level is created.
        CreateDirectoryW(folder.c_str(), nullptr);
        ASSERT_TRUE(write_file(settings_, settings_text_));
    }

    void expect_settings_kept() {
        EXPECT_EQ(read_file(settings_), settings_text_) << "the user's dock.ini is left alone";
    }

    Package old_;
    Package rebuilt_;
    Package new_;
    std::wstring install_folder_;
    std::wstring settings_;
    ServiceConfig settings_kept_;
    const std::string settings_text_ = "x=120\r\ny=340\r\npinned=1\r\nhidden=battery\r\n";
};

// One test covers the whole sequence because each step starts from the state the one before it
// left. The install and uninstall steps use ASSERT, so a failed one ends the test there.
TEST_F(Installer, InstallsReplacesAndRemovesTheProgramsAndTheService) {
    // The packages are one family of releases; the rebuild is another package of the same one.
    EXPECT_EQ(rebuilt_.upgrade_code, old_.upgrade_code);
    EXPECT_EQ(new_.upgrade_code, old_.upgrade_code) << "every release replaces the one before";
    EXPECT_EQ(rebuilt_.version, old_.version);
    // With the version equal, the product code is what tells the rebuild from the first package in
    // the installer's list, and so proves that it took the other's place.
    EXPECT_NE(rebuilt_.product_code, old_.product_code);
    EXPECT_NE(new_.version, old_.version);
    ASSERT_EQ(installed_products(old_.upgrade_code), std::vector<Product>{}) << "a fresh machine";
    write_settings();

    ASSERT_EQ(msiexec(L"/i", old_.path), DWORD{0});
    expect_installed(old_);
    // Checked for this package only: every package has to hold the same program files, so after
    // the upgrade they still carry this version and not the newer package's.
    for (const std::wstring& name : program_files) {
        EXPECT_EQ(file_version(install_folder_ + L"\\" + name), old_.version)
            << narrow(name) << " carries the version of the release it came in";
    }
    // The installed service program, run from a console, prints its one line.
    const std::wstring output = known_folder(FOLDERID_LocalAppData) + L"\\once.txt";
    // The output goes outside the install folder, which may hold nothing but the two programs when
    // expect_installed() lists it again.
    EXPECT_EQ(run(L"\"" + install_folder_ + L"\\brimlight_cpu_temp.exe\" --once", program_wait_ms,
                  output),
              DWORD{0});
    EXPECT_EQ(read_file(output), std::string(pawnio_unavailable_line) + "\n");

    ASSERT_EQ(msiexec(L"/i", rebuilt_.path), DWORD{0});
    expect_installed(rebuilt_);

    ASSERT_EQ(msiexec(L"/i", new_.path), DWORD{0});
    expect_installed(new_);

    const auto downgrade = msiexec(L"/i", old_.path);
    // An installer that did not start or did not end gives nothing, which would also differ from
    // 0. This check makes sure that the refusal below is a real exit code.
    ASSERT_TRUE(downgrade);
    EXPECT_NE(*downgrade, DWORD{0}) << "an older release does not go over a newer one";
    expect_installed(new_);

    ASSERT_EQ(msiexec(L"/x", new_.path), DWORD{0});
    expect_removed();
}

// A newer release whose installation fails once its files are in (a step planted through a
// variable only tests/wine/install/run sets). On Windows the old release's removal, inside the
// same transaction, is rolled back with it, and the old release stays with its service running;
// Wine's installer rolls no removal back, so here only the failure's report is shown: a
// non-zero exit, never a success over a machine left without the service.
TEST_F(Installer, AFailedUpgradeEndsWithAnError) {
    const auto failing = open_package(L"BRIM_INSTALL_FAILING");
    ASSERT_TRUE(failing) << "tests/wine/install/run hands over the failing package";
    EXPECT_EQ(failing->upgrade_code, old_.upgrade_code);
    ASSERT_EQ(msiexec(L"/i", old_.path), DWORD{0});
    expect_installed(old_);

    const auto result = msiexec(L"/i", failing->path);
    ASSERT_TRUE(result) << "msiexec did not end";
    EXPECT_NE(*result, DWORD{0});
    RecordProperty("failed_upgrade_exit", static_cast<int>(*result));

    // What Wine left, removed for whatever runs next in this prefix.
    msiexec(L"/x", old_.path);
    msiexec(L"/x", failing->path);
}

}  // namespace
}  // namespace brim::test
