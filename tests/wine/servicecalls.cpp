// What the service asks of Windows where Wine cannot show the effect, seen through the service's
// table of system calls (service/win/syscalls.hpp): a driver that answers, so that the module
// files are checked on the path the service really takes, and the flags of the calls whose
// effect Wine ignores.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

// The event ids of the service's message table.
#include <messages.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/device.hpp"
#include "service/win/pawnio_device.hpp"
#include "service/win/configure.hpp"
#include "service/win/host.hpp"
#include "service/win/pipe.hpp"
#include "service/win/syscalls.hpp"
#include "core/names.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/service.hpp"

namespace brim::test {
namespace {

constexpr wchar_t driver_path[] = L"\\\\?\\GLOBALROOT\\Device\\PawnIO";
constexpr DWORD load_module_code = 0xA1B22084;
// A folder or file that only the system and administrators can change, as Program Files is.
constexpr wchar_t administrators_only[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// What the replaced calls saw. Wine has no PawnIO driver: its open is answered with an event
// handle of our own, which the service closes as it would the device.
struct Seen {
    struct Open {
        std::wstring path;
        DWORD access = 0, share = 0, flags = 0;
        HANDLE handle = nullptr;
        DWORD error = 0;
    };
    std::vector<Open> opens;
    std::vector<std::vector<std::uint8_t>> loads;
    std::vector<HANDLE> checked;  // handles whose owner and access list were read
    std::vector<HANDLE> read;     // handles read from
    bool folder_held_while_read = true;
    // Whether the folder's or the file's owner and access list are answered as the
    // administrators' alone rather than read from Wine (which makes everything the user's).
    bool answer_folder = false, answer_file = false;
};
Seen seen;

const Seen::Open* open_of(HANDLE handle) {
    for (const Seen::Open& open : seen.opens)
        if (open.handle == handle) return &open;
    return nullptr;
}

bool is_folder(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE WINAPI create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE templ) {
    HANDLE handle = std::wstring_view(path) == driver_path
                        ? CreateEventW(nullptr, TRUE, FALSE, nullptr)
                        : CreateFileW(path, access, share, security, disposition, flags, templ);
    const DWORD error = GetLastError();
    seen.opens.push_back(
        {path, access, share, flags, handle, handle == INVALID_HANDLE_VALUE ? error : 0});
    SetLastError(error);
    return handle;
}

BOOL WINAPI read_file(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got,
                      LPOVERLAPPED overlapped) {
    seen.read.push_back(file);
    // The folder opened last must still be open, and be a folder, while a module is read.
    for (auto open = seen.opens.rbegin(); open != seen.opens.rend(); ++open) {
        if (!(open->flags & FILE_FLAG_BACKUP_SEMANTICS)) continue;
        if (!is_folder(open->handle)) seen.folder_held_while_read = false;
        break;
    }
    return ReadFile(file, buffer, size, got, overlapped);
}

DWORD WINAPI get_security_info(HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION what,
                               PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                               PSECURITY_DESCRIPTOR* descriptor) {
    seen.checked.push_back(object);
    const bool answer = is_folder(object) ? seen.answer_folder : seen.answer_file;
    if (!answer || owner || group || dacl || sacl)
        return GetSecurityInfo(object, type, what, owner, group, dacl, sacl, descriptor);
    return ConvertStringSecurityDescriptorToSecurityDescriptorW(
               administrators_only, SDDL_REVISION_1, descriptor, nullptr)
               ? DWORD{ERROR_SUCCESS}
               : GetLastError();
}

BOOL WINAPI device_io_control(HANDLE device, DWORD code, LPVOID in, DWORD in_size, LPVOID out,
                              DWORD out_size, LPDWORD returned, LPOVERLAPPED overlapped) {
    const Seen::Open* open = open_of(device);
    if (!open || open->path != driver_path)
        return DeviceIoControl(device, code, in, in_size, out, out_size, returned, overlapped);
    if (code != load_module_code) return FALSE;
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    seen.loads.emplace_back(bytes, bytes + in_size);
    return TRUE;
}

// The service's calls answered as above for one test; the real ones back after it.
struct AnsweringDriver {
    AnsweringDriver() {
        seen = {};
        ServiceSyscalls& calls = service_syscalls();
        calls.create_file = create_file;
        calls.read_file = read_file;
        calls.get_security_info = get_security_info;
        calls.device_io_control = device_io_control;
    }
    ~AnsweringDriver() { service_syscalls() = ServiceSyscalls{}; }
    AnsweringDriver(const AnsweringDriver&) = delete;
    AnsweringDriver& operator=(const AnsweringDriver&) = delete;
};

// Module files beside the running test program for one test, removed after it.
struct ModulesBesideTheProgram {
    std::wstring folder;  // without its trailing separator
    std::vector<std::wstring> written;
    ModulesBesideTheProgram() {
        folder = program_file_path().value_or(L"");
        folder.resize(folder.find_last_of(L'\\'));
    }
    ~ModulesBesideTheProgram() {
        for (const std::wstring& path : written)
            DeleteFileW(path.c_str());
    }
    ModulesBesideTheProgram(const ModulesBesideTheProgram&) = delete;
    ModulesBesideTheProgram& operator=(const ModulesBesideTheProgram&) = delete;

    std::wstring path(const char* name) const { return folder + L"\\" + wide(name); }
    bool write(const char* name, std::string_view bytes) {
        written.push_back(path(name));
        return write_file(written.back(), bytes);
    }
    void added(const char* name) { written.push_back(path(name)); }
};

bool opened(const std::wstring& path) {
    return std::any_of(seen.opens.begin(), seen.opens.end(),
                       [&](const Seen::Open& open) { return open.path == path; });
}

std::vector<std::string> lines_after(std::size_t known) {
    const std::vector<std::string> all = module_refusal_lines();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(known, all.size())), all.end()};
}

TEST(ServiceModules, FromAFolderOthersCanChangeNoModuleIsOpenedReadOrLoaded) {
    ModulesBesideTheProgram files;
    const char* const modules[] = {"IntelMSR.bin", "AMDFamily17.bin", "LpcIO.bin", "DellSMM.bin"};
    for (const char* module : modules)
        ASSERT_TRUE(files.write(module, "a module")) << module;
    const AnsweringDriver driver;
    const std::size_t known = module_refusal_lines().size();

    // Wine makes the test program's folder the user's own: it is refused as it stands.
    for (const char* module : modules) {
        SCOPED_TRACE(module);
        EXPECT_EQ(pawnio_open(module), ModuleId{});
        EXPECT_FALSE(opened(files.path(module))) << "a module of a refused folder was opened";
    }
    EXPECT_TRUE(opened(driver_path)) << "the driver's open came first, as on Windows";
    EXPECT_TRUE(seen.read.empty());
    EXPECT_TRUE(seen.loads.empty());
    const std::vector<std::string> lines = lines_after(known);
    ASSERT_EQ(lines.size(), 1u) << "the folder's refusal, said once";
    EXPECT_TRUE(lines[0].starts_with("PawnIO modules not loaded from " + narrow(files.folder) +
                                     ": it is owned by S-1-5-21-"))
        << lines[0];
}

TEST(ServiceModules, EachFileIsCheckedOnTheHandleItIsReadFrom) {
    ModulesBesideTheProgram files;
    const std::string bytes = "module bytes\x01\x00\xFF";
    ASSERT_TRUE(files.write("Plain.bin", bytes));
    ASSERT_TRUE(files.write("Linked.bin", bytes));
    ASSERT_TRUE(CreateHardLinkW(files.path("SecondName.bin").c_str(),
                                files.path("Linked.bin").c_str(), nullptr));
    files.added("SecondName.bin");
    // Wine 8 makes a symbolic link of a file where its file system allows it, but then finds no
    // file when the link itself is opened (error 2): there the link is neither followed nor
    // read, and the refusal that Windows gives it cannot be shown.
    const bool symlinks =
        CreateSymbolicLinkW(files.path("Pointer.bin").c_str(), files.path("Plain.bin").c_str(),
                            0) &&
        (GetFileAttributesW(files.path("Pointer.bin").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (symlinks) files.added("Pointer.bin");

    const struct {
        const char* module;
        bool answer_file;  // the file's access list answered as the administrators' alone
        std::optional<std::string> reason;
    } cases[] = {
        {"Plain.bin", true, std::nullopt},
        // Wine makes every file the user's own, as a module downloaded and moved in stays.
        {"Plain.bin", false, "it is owned by S-1-5-21-"},
        {"Linked.bin", true, "it has 2 hard links, so it can be changed under another name"},
        {"Pointer.bin", true, "it is a link to somewhere else (a reparse point)"},
    };
    for (const auto& c : cases) {
        if (std::string_view(c.module) == "Pointer.bin" && !symlinks) continue;
        SCOPED_TRACE(testing::Message() << c.module << (c.answer_file ? ", answered" : ""));
        const AnsweringDriver driver;
        seen.answer_folder = true;
        seen.answer_file = c.answer_file;
        const std::size_t known = module_refusal_lines().size();

        const ModuleId module = pawnio_open(c.module);
        const auto file =
            std::find_if(seen.opens.begin(), seen.opens.end(),
                         [&](const Seen::Open& o) { return o.path == files.path(c.module); });
        ASSERT_NE(file, seen.opens.end());
        // Nobody may write the file while it is checked and read, and a link is not followed.
        EXPECT_EQ(file->share, DWORD{FILE_SHARE_READ});
        EXPECT_TRUE(file->flags & FILE_FLAG_OPEN_REPARSE_POINT);
        // The folder is held without delete sharing, so that it cannot be renamed or replaced.
        const auto folder =
            std::find_if(seen.opens.begin(), seen.opens.end(),
                         [&](const Seen::Open& o) { return o.path == files.folder; });
        ASSERT_NE(folder, seen.opens.end());
        EXPECT_EQ(folder->share & FILE_SHARE_DELETE, 0u);
        EXPECT_NE(std::find(seen.checked.begin(), seen.checked.end(), folder->handle),
                  seen.checked.end())
            << "the folder's handle is what is checked";

        const std::vector<std::string> lines = lines_after(known);
        if (!c.reason) {
            EXPECT_NE(module, ModuleId{});
            ASSERT_EQ(seen.loads.size(), 1u);
            EXPECT_EQ(seen.loads[0], std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            EXPECT_NE(std::find(seen.checked.begin(), seen.checked.end(), file->handle),
                      seen.checked.end());
            EXPECT_FALSE(seen.read.empty());
            for (HANDLE read : seen.read)
                EXPECT_EQ(read, file->handle) << "read from another handle than was checked";
            EXPECT_TRUE(seen.folder_held_while_read);
            EXPECT_TRUE(lines.empty());
            pawnio_close(module);
            continue;
        }
        EXPECT_EQ(module, ModuleId{});
        EXPECT_TRUE(seen.read.empty()) << "a refused module was read";
        EXPECT_TRUE(seen.loads.empty());
        if (file->error == ERROR_FILE_NOT_FOUND && std::string_view(c.module) == "Pointer.bin")
            continue;
        ASSERT_EQ(lines.size(), 1u) << "open error " << file->error;
        const std::string start = "PawnIO module " + std::string(c.module) + " not loaded from " +
                                  narrow(files.folder) + ": " + *c.reason;
        EXPECT_TRUE(lines[0].starts_with(start)) << lines[0];
    }
    RecordProperty("symbolic_links", symlinks ? "made" : "not made by this Wine");
}

// What "--configure" asked the service manager to keep, level by level.
struct Configured {
    std::vector<DWORD> levels;
    std::vector<std::pair<SC_ACTION_TYPE, DWORD>> actions;
    DWORD reset_s = 0;
    std::optional<BOOL> on_error_stop;
    std::vector<std::wstring> privileges;
    std::optional<DWORD> sid_type;
};
Configured configured;

BOOL WINAPI change_service_config(SC_HANDLE service, DWORD level, LPVOID info) {
    configured.levels.push_back(level);
    if (level == SERVICE_CONFIG_FAILURE_ACTIONS) {
        const auto* failure = static_cast<const SERVICE_FAILURE_ACTIONSW*>(info);
        configured.reset_s = failure->dwResetPeriod;
        for (DWORD i = 0; i < failure->cActions; ++i)
            configured.actions.emplace_back(failure->lpsaActions[i].Type,
                                            failure->lpsaActions[i].Delay);
    } else if (level == SERVICE_CONFIG_FAILURE_ACTIONS_FLAG) {
        configured.on_error_stop = static_cast<const SERVICE_FAILURE_ACTIONS_FLAG*>(info)
                                       ->fFailureActionsOnNonCrashFailures;
    } else if (level == SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO) {
        const wchar_t* list =
            static_cast<const SERVICE_REQUIRED_PRIVILEGES_INFOW*>(info)->pmszRequiredPrivileges;
        for (const wchar_t* name = list; *name; name += wcslen(name) + 1)
            configured.privileges.emplace_back(name);
    } else if (level == SERVICE_CONFIG_SERVICE_SID_INFO) {
        configured.sid_type = static_cast<const SERVICE_SID_INFO*>(info)->dwServiceSidType;
    }
    return ChangeServiceConfig2W(service, level, info);
}

// Wine's service manager keeps none of these settings (it drops the failure actions and knows
// neither the flag, nor the privileges, nor the SID type), so what the service asks for is
// read where it asks: an unrestricted SID, since a restricted one would leave the service
// unable to open the driver or write its own pipe, and only the privilege it uses.
TEST(ServiceConfigure, AsksForRestartsTheOnePrivilegeItUsesAndAnUnrestrictedSid) {
    ASSERT_EQ(install_service(L"\"" + program_path(L"brimlight_cpu_temp.exe") + L"\""),
              DWORD{ERROR_SUCCESS});
    configured = {};
    service_syscalls().change_service_config = change_service_config;
    const DWORD result = configure_service();
    service_syscalls() = ServiceSyscalls{};
    remove_service();

    EXPECT_EQ(result, DWORD{ERROR_SUCCESS});
    EXPECT_EQ(configured.reset_s, DWORD{24 * 60 * 60});
    const std::vector<std::pair<SC_ACTION_TYPE, DWORD>> actions{
        {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 60000}};
    EXPECT_EQ(configured.actions, actions) << "the last action restarts too, later";
    EXPECT_EQ(configured.on_error_stop, std::optional<BOOL>(TRUE));
    EXPECT_EQ(configured.privileges, std::vector<std::wstring>{L"SeChangeNotifyPrivilege"});
    EXPECT_EQ(configured.sid_type, std::optional<DWORD>(SERVICE_SID_TYPE_UNRESTRICTED));
}

// What the pipe's creation asked for, call by call, and the event-log entries written.
struct PipeCall {
    DWORD open_mode = 0, pipe_mode = 0, instances = 0;
    std::string access;  // the access list asked for, as text
};
std::vector<PipeCall> pipe_calls;
std::atomic<int> pipe_call_count{0};
struct Event {
    WORD type = 0;
    DWORD id = 0;
};
std::vector<Event> events;
std::atomic<int> event_count{0};

HANDLE WINAPI create_named_pipe(LPCWSTR name, DWORD open_mode, DWORD pipe_mode, DWORD instances,
                                DWORD out_size, DWORD in_size, DWORD timeout,
                                LPSECURITY_ATTRIBUTES security) {
    PipeCall call{open_mode, pipe_mode, instances, "<none>"};
    LPWSTR text = nullptr;
    if (security && security->lpSecurityDescriptor &&
        ConvertSecurityDescriptorToStringSecurityDescriptorW(
            security->lpSecurityDescriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
            nullptr)) {
        call.access = narrow(text);
        LocalFree(text);
    }
    pipe_calls.push_back(call);
    ++pipe_call_count;
    return CreateNamedPipeW(name, open_mode, pipe_mode, instances, out_size, in_size, timeout,
                            security);
}

BOOL WINAPI report_event(HANDLE log, WORD type, WORD category, DWORD id, PSID user, WORD count,
                         DWORD size, LPCWSTR* strings, LPVOID data) {
    events.push_back({type, id});
    ++event_count;
    return ReportEventW(log, type, category, id, user, count, size, strings, data);
}

// Wine does not look at FILE_FLAG_FIRST_PIPE_INSTANCE (a squatter of the service's own open
// mode gets the service's instance added beside its own) and keeps no event-log entry to read
// back, so what the service asks for is read here.
TEST(ServicePipes, WhileTheNameIsTakenOneWarningIsWrittenAndTheFirstFreeTryServes) {
    const std::wstring name = wide(cpu_temp_pipe_name);
    UniqueHandle squatter = owned_file(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64, 64, 0, nullptr));
    ASSERT_TRUE(squatter);
    pipe_calls.clear();
    pipe_call_count = 0;
    events.clear();
    event_count = 0;
    service_syscalls().create_named_pipe = create_named_pipe;
    service_syscalls().report_event = report_event;
    const UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<ServicePipe> pipes;
    std::atomic<bool> returned{false};
    DWORD error = 0;
    std::thread waiting([&] {
        pipes = wait_for_service_pipes(stop.get(), &error);
        returned = true;
    });

    // The first try, and two more a second and two seconds later.
    const bool retried = eventually(10000, [] { return pipe_call_count.load() >= 3; });
    EXPECT_TRUE(retried);
    EXPECT_FALSE(returned.load());
    squatter.reset();
    const bool served = eventually(10000, [&] { return returned.load(); });
    if (!served) SetEvent(stop.get());
    waiting.join();
    service_syscalls() = ServiceSyscalls{};

    ASSERT_TRUE(served) << "no try after the name was free";
    ASSERT_EQ(events.size(), 1u) << "one warning, however often it tried";
    EXPECT_EQ(events[0].type, WORD{EVENTLOG_WARNING_TYPE});
    EXPECT_EQ(events[0].id, DWORD{MSG_PIPE_NAME_TAKEN}) << "the message table's text for it";
    EXPECT_EQ(pipes.size(), std::size_t{pipe_instances});
    // Every try of the first instance, and only those, asks that no instance exist before it.
    const std::size_t firsts = pipe_calls.size() - (pipes.size() - 1);
    for (std::size_t i = 0; i < pipe_calls.size(); ++i) {
        SCOPED_TRACE(i);
        const PipeCall& call = pipe_calls[i];
        EXPECT_EQ(call.open_mode, DWORD{PIPE_ACCESS_OUTBOUND} |
                                      (i < firsts ? DWORD{FILE_FLAG_FIRST_PIPE_INSTANCE} : 0));
        EXPECT_EQ(call.pipe_mode, DWORD{PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
                                        PIPE_REJECT_REMOTE_CLIENTS});
        EXPECT_EQ(call.instances, pipe_instances);
        EXPECT_EQ(call.access, "D:P(A;;GA;;;SY)(A;;GR;;;AU)");
    }
}

TEST(ServicePipes, AStopWhileTheNameIsTakenEndsTheWait) {
    const std::wstring name = wide(cpu_temp_pipe_name);
    UniqueHandle squatter = owned_file(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64, 64, 0, nullptr));
    ASSERT_TRUE(squatter);
    const UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> returned{false};
    std::size_t made = 1;
    DWORD error = 0;
    std::thread waiting([&] {
        made = wait_for_service_pipes(stop.get(), &error).size();
        returned = true;
    });
    SetEvent(stop.get());
    const bool ended = eventually(10000, [&] { return returned.load(); });
    EXPECT_TRUE(ended) << "the stop waited for the name";
    if (!ended) squatter.reset();  // lets the wait end, so that the test can
    waiting.join();
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(error, 0u) << "a stop is no failure";
}

}  // namespace
}  // namespace brim::test
