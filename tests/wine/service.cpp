// The real CPU temperature service under Wine's service manager: its reply without the driver,
// bursts, stops, a client that never reads or goes at any step, a pipe name nobody can take;
// then its console mode, and its pipe, serve loop and device driven directly in this process.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

// The event ids of the service's message table.
#include <messages.h>

#include "service/device.hpp"
#include "service/win/pawnio_device.hpp"
#include "service/win/pipe.hpp"
#include "service/serve.hpp"
#include "core/names.hpp"
#include "core/wire.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/service.hpp"
#include "dock/metrics.hpp"

namespace brim::test {
namespace {

const std::wstring pipe_name = wide(cpu_temp_pipe_name);

// The real service registered for one test and removed after it.
struct InstalledService {
    bool created = false;
    InstalledService() {
        created = install_service(L"\"" + program_path(L"brimlight_cpu_temp.exe") + L"\"") ==
                  DWORD{ERROR_SUCCESS};
    }
    ~InstalledService() { remove_service(); }
    InstalledService(const InstalledService&) = delete;
    InstalledService& operator=(const InstalledService&) = delete;

    // Starts it and waits until it runs and its pipe exists.
    bool start_serving() {
        return start_service() == DWORD{ERROR_SUCCESS} && eventually(service_wait_ms, [] {
                   return service_in_state(SERVICE_RUNNING) && service_pipe_exists();
               });
    }
};

// The pipe read as the dock's client reads it, but without asking who serves it (for the
// pipe driven from this process): read-only, no sharing, no waiting for a free instance.
struct RawExchange {
    DWORD error = 0;
    std::vector<std::uint8_t> bytes;
    DWORD server = 0;
};

RawExchange exchange() {
    UniqueHandle pipe = owned_file(
        CreateFileW(pipe_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!pipe) return {GetLastError(), {}, 0};
    RawExchange result;
    ULONG server = 0;
    if (GetNamedPipeServerProcessId(pipe.get(), &server)) result.server = server;
    std::uint8_t buffer[reply_buffer_bytes] = {};
    std::size_t received = 0;
    while (received < sizeof buffer) {
        DWORD got = 0;
        if (!ReadFile(pipe.get(), buffer + received, static_cast<DWORD>(sizeof buffer - received),
                      &got, nullptr) ||
            got == 0)
            break;
        received += got;
    }
    result.bytes.assign(buffer, buffer + received);
    return result;
}

// A client that takes its turn: tries again while another client is being served.
RawExchange exchange_when_free(DWORD ms) {
    RawExchange result;
    eventually(ms, [&] {
        result = exchange();
        return result.error != ERROR_PIPE_BUSY;
    });
    return result;
}

const std::vector<std::uint8_t> no_reading_reply =
    encode_reply(std::numeric_limits<double>::quiet_NaN(), {});

TEST(CpuTempService, WithoutTheDriverTheDocksClientGetsTheNineByteRecord) {
    InstalledService service;
    ASSERT_TRUE(service.created);
    ASSERT_TRUE(service.start_serving());

    const auto status = service_status();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->dwServiceType, DWORD{SERVICE_WIN32_OWN_PROCESS});
    EXPECT_EQ(status->dwControlsAccepted, DWORD{SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN});

    const CpuTempQuery query = query_cpu_temp_service();
    EXPECT_EQ(query.error, 0u);
    ASSERT_TRUE(query.reply);
    EXPECT_FALSE(query.reply->temperature_c);
    EXPECT_TRUE(query.reply->fans.empty());

    const RawExchange raw = exchange_when_free(3000);
    ASSERT_EQ(raw.error, 0u);
    EXPECT_EQ(raw.bytes, no_reading_reply) << "eight bytes of NaN and a zero count";
    EXPECT_EQ(raw.server, status->dwProcessId);
}

TEST(CpuTempService, ABurstOf200ClientsGets200CorrectReplies) {
    InstalledService service;
    ASSERT_TRUE(service.created);
    ASSERT_TRUE(service.start_serving());

    constexpr int threads = 8, each = 25;
    std::atomic<int> correct{0}, wrong{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < threads; ++t) {
        clients.emplace_back([&] {
            for (int i = 0; i < each; ++i) {
                const RawExchange raw = exchange_when_free(30000);
                (raw.error == 0 && raw.bytes == no_reading_reply ? correct : wrong)++;
            }
        });
    }
    for (auto& c : clients)
        c.join();
    EXPECT_EQ(correct.load(), threads * each);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(service_in_state(SERVICE_RUNNING));
}

TEST(CpuTempService, StopWithNoClientConnectedReportsStoppedWithinASecond) {
    InstalledService service;
    ASSERT_TRUE(service.created);
    ASSERT_TRUE(service.start_serving());
    ASSERT_EQ(exchange_when_free(3000).bytes, no_reading_reply);  // the loop waits again
    const DWORD pid = service_status()->dwProcessId;
    UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));

    UniqueService handle = open_service(SERVICE_STOP);
    ASSERT_TRUE(handle);
    const ULONGLONG asked = GetTickCount64();
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(handle.get(), SERVICE_CONTROL_STOP, &status));
    // A second as the service goes, with room for a slow Wine.
    EXPECT_TRUE(wait_for_service_state(SERVICE_STOPPED, 3000));
    RecordProperty("stopped_after_ms", static_cast<int>(GetTickCount64() - asked));
    const auto stopped = service_status();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->dwWin32ExitCode, DWORD{NO_ERROR});
    EXPECT_EQ(stopped->dwServiceSpecificExitCode, 0u);

    ASSERT_TRUE(process);
    EXPECT_EQ(WaitForSingleObject(process.get(), service_wait_ms), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(exchange().error, DWORD{ERROR_FILE_NOT_FOUND}) << "the pipe went with the service";
}

// Asks the running service to stop and waits until it reports stopped and its process has ended.
struct StopOutcome {
    bool stopped = false;
    std::optional<DWORD> exit_code;
    DWORD service_exit_code = 1;
};

StopOutcome stop_service(DWORD ms) {
    StopOutcome outcome;
    const auto running = service_status();
    if (!running) return outcome;
    UniqueHandle process(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running->dwProcessId));
    UniqueService handle = open_service(SERVICE_STOP);
    SERVICE_STATUS status{};
    if (!handle || !ControlService(handle.get(), SERVICE_CONTROL_STOP, &status)) return outcome;
    outcome.stopped = eventually(ms, [] { return service_in_state(SERVICE_STOPPED); });
    if (const auto stopped = service_status()) outcome.service_exit_code = stopped->dwWin32ExitCode;
    if (process && WaitForSingleObject(process.get(), ms) == WAIT_OBJECT_0) {
        DWORD code = 1;
        if (GetExitCodeProcess(process.get(), &code)) outcome.exit_code = code;
    }
    return outcome;
}

TEST(CpuTempService, StopWhileAClientHoldsThePipeCompletes) {
    InstalledService service;
    ASSERT_TRUE(service.created);
    ASSERT_TRUE(service.start_serving());
    // Connected, and never reading, one on every instance: each of the service's loops sits in
    // its bounded wait for its client, and the service's own wake-up connections find every
    // instance taken.
    std::vector<UniqueHandle> sleepers;
    for (DWORD i = 0; i < pipe_instances; ++i) {
        sleepers.push_back(owned_file(
            CreateFileW(pipe_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)));
        ASSERT_TRUE(sleepers.back()) << "sleeper " << i;
    }
    ASSERT_EQ(exchange().error, DWORD{ERROR_PIPE_BUSY});

    // The client's second and a second for the handler's retry, with room for a slow Wine.
    const StopOutcome outcome = stop_service(6000);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.service_exit_code, DWORD{NO_ERROR});
    EXPECT_EQ(outcome.exit_code, std::optional<DWORD>(0));
    EXPECT_EQ(exchange().error, DWORD{ERROR_FILE_NOT_FOUND}) << "the pipe went with the service";
}

// A client connected to the real service: what it does before it goes.
struct VanishingClient {
    UniqueHandle pipe;

    // The bytes waiting in the pipe for this client, once the service has written them.
    bool reply_waits() const {
        DWORD available = 0;
        return PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &available, nullptr) &&
               available == no_reading_reply.size();
    }
    std::size_t read(std::size_t bytes) const {
        std::uint8_t buffer[reply_buffer_bytes] = {};
        std::size_t done = 0;
        while (done < bytes) {
            DWORD got = 0;
            if (!ReadFile(pipe.get(), buffer + done, static_cast<DWORD>(bytes - done), &got,
                          nullptr) ||
                got == 0)
                break;
            done += got;
        }
        return done;
    }
};

TEST(CpuTempService, AClientThatNeverReadsIsDroppedAndTheNextServedWithinASecond) {
    InstalledService service;
    ASSERT_TRUE(service.created);
    ASSERT_TRUE(service.start_serving());

    // A sleeper on every instance.
    std::vector<VanishingClient> sleepers(pipe_instances);
    for (VanishingClient& sleeper : sleepers) {
        sleeper.pipe = owned_file(
            CreateFileW(pipe_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(sleeper.pipe);
    }
    const ULONGLONG connected = GetTickCount64();
    EXPECT_EQ(exchange().error, DWORD{ERROR_PIPE_BUSY}) << "the sleepers hold every instance";
    // While the service waits for the sleepers to read, it holds no ISA bus mutex that another
    // hardware monitor would wait on.
    for (const VanishingClient& sleeper : sleepers)
        EXPECT_TRUE(eventually(3000, [&] { return sleeper.reply_waits(); }));
    EXPECT_TRUE(IsaBusLock()) << "the ISA bus mutex is held while a client is served";

    const RawExchange next = exchange_when_free(10000);
    const ULONGLONG served = GetTickCount64();
    EXPECT_EQ(next.error, 0u);
    EXPECT_EQ(next.bytes, no_reading_reply);
    EXPECT_LT(served - connected, 3000u) << "about a second, with room for a slow Wine";
    RecordProperty("next_served_after_ms", static_cast<int>(served - connected));

    // The service hung up on the sleepers; later clients are served at once.
    for (const VanishingClient& sleeper : sleepers)
        EXPECT_EQ(sleeper.read(1), 0u);
    EXPECT_EQ(exchange_when_free(3000).bytes, no_reading_reply);
}

TEST(CpuTempService, ClientsThatNeverReadKeepNoOtherClientWaiting) {
    InstalledService service;
    ASSERT_TRUE(service.created);
    ASSERT_TRUE(service.start_serving());

    // Holders on all instances but one, each taken again as soon as the service drops it, as a
    // program that connects in a loop and never reads does.
    std::atomic<bool> done{false};
    std::atomic<int> holding{0};
    std::vector<std::thread> holders;
    for (DWORD i = 0; i + 1 < pipe_instances; ++i) {
        holders.emplace_back([&] {
            bool counted = false;
            while (!done.load()) {
                VanishingClient holder{owned_file(CreateFileW(pipe_name.c_str(), GENERIC_READ, 0,
                                                              nullptr, OPEN_EXISTING, 0, nullptr))};
                if (!holder.pipe) {
                    WaitNamedPipeW(pipe_name.c_str(), 100);
                    continue;
                }
                if (!counted) ++holding;
                counted = true;
                // Held until the service hangs up: a read of the reply's last byte never comes.
                eventually(3000, [&] {
                    DWORD available = 0;
                    return done.load() || !PeekNamedPipe(holder.pipe.get(), nullptr, 0, nullptr,
                                                         &available, nullptr);
                });
            }
        });
    }
    const bool held = eventually(3000, [&] { return holding.load() == int{pipe_instances} - 1; });
    EXPECT_TRUE(held) << "not every holder found an instance";

    // A well-behaved client is answered each time, within a second as a rule; the bound here
    // leaves room for a slow Wine.
    for (int round = 0; held && round < 5; ++round) {
        SCOPED_TRACE(round);
        const RawExchange raw = exchange_when_free(3000);
        EXPECT_EQ(raw.error, 0u);
        EXPECT_EQ(raw.bytes, no_reading_reply);
    }
    done = true;
    for (std::thread& holder : holders)
        holder.join();
}

TEST(CpuTempService, AClientThatVanishesAtAnyStepLeavesTheNextOneServed) {
    InstalledService service;
    ASSERT_TRUE(service.created);
    ASSERT_TRUE(service.start_serving());

    const struct {
        const char* name;
        // What the client does once connected; true when it keeps its end after that.
        std::function<bool(VanishingClient&)> act;
    } cases[] = {
        {"hangs up at once, before or while the reply is written",
         [](VanishingClient&) { return false; }},
        {"hangs up with the reply written and unread",
         [](VanishingClient& c) {
             EXPECT_TRUE(eventually(3000, [&] { return c.reply_waits(); }));
             return false;
         }},
        {"reads one byte and hangs up",
         [](VanishingClient& c) {
             EXPECT_EQ(c.read(1), 1u);
             return false;
         }},
        {"reads the whole reply and hangs up before the service does",
         [](VanishingClient& c) {
             EXPECT_EQ(c.read(no_reading_reply.size()), no_reading_reply.size());
             return false;
         }},
        {"reads the whole reply and keeps its end open",
         [](VanishingClient& c) {
             EXPECT_EQ(c.read(no_reading_reply.size()), no_reading_reply.size());
             return true;
         }},
    };
    for (const auto& c : cases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << c.name << ", round " << round);
            VanishingClient client;
            ASSERT_TRUE(eventually(3000, [&] {
                client.pipe = owned_file(CreateFileW(pipe_name.c_str(), GENERIC_READ, 0, nullptr,
                                                     OPEN_EXISTING, 0, nullptr));
                return static_cast<bool>(client.pipe);
            }));
            if (!c.act(client)) client.pipe.reset();

            const RawExchange next = exchange_when_free(3000);
            EXPECT_EQ(next.error, 0u);
            EXPECT_EQ(next.bytes, no_reading_reply);
            if (client.pipe) {
                EXPECT_EQ(client.read(1), 0u) << "the service hung up on the client that stayed";
            }
        }
    }
    EXPECT_TRUE(service_in_state(SERVICE_RUNNING));
}

// Under Wine every process runs with one and the same token, so this passes whatever access list
// the pipe has: it shows only that the single instance (and on Windows the first-instance flag,
// which Wine does not look at) hold the name.
// The access list itself is checked as text
// (ServicePipe.ItsAccessListAndLimitsAreThoseOfTheService).
TEST(CpuTempService, NoOtherProcessCanOpenAnInstanceOfItsPipe) {
    InstalledService service;
    ASSERT_TRUE(service.created);
    ASSERT_TRUE(service.start_serving());
    const DWORD pid = service_status()->dwProcessId;

    const struct {
        DWORD open_mode;
        DWORD instances;
    } attempts[] = {
        {PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE, 1},
        {PIPE_ACCESS_OUTBOUND, 1},
        {PIPE_ACCESS_DUPLEX, PIPE_UNLIMITED_INSTANCES},
        {PIPE_ACCESS_INBOUND, PIPE_UNLIMITED_INSTANCES},
    };
    for (const auto& a : attempts) {
        SCOPED_TRACE(testing::Message() << std::hex << a.open_mode << " " << a.instances);
        UniqueHandle second =
            owned_file(CreateNamedPipeW(pipe_name.c_str(), a.open_mode, PIPE_TYPE_BYTE | PIPE_WAIT,
                                        a.instances, 64, 64, 0, nullptr));
        EXPECT_FALSE(second);
    }
    const RawExchange raw = exchange_when_free(3000);
    EXPECT_EQ(raw.bytes, no_reading_reply);
    EXPECT_EQ(raw.server, pid) << "clients still reach the service";
}

TEST(CpuTempService, WhileAnotherProcessHoldsTheNameTheServiceWaitsAndThenServes) {
    InstalledService service;
    ASSERT_TRUE(service.created);
    // A pipe that would let the service add an instance of its own beside it; two instances
    // listen, one for each client below. Wine refuses the service's instance for the other open
    // mode only: it does not look at FILE_FLAG_FIRST_PIPE_INSTANCE at all. A squatter of the
    // service's own mode and buffer sizes, with unlimited instances or a number of them, gets the
    // service's flagged instance added beside it under Wine, so no squatter here can show the flag
    // at work; on Windows the flag alone refuses it (ServicePipes.* sees the service ask for it).
    const auto squat = [] {
        return owned_file(CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 64,
                                           64, 0, nullptr));
    };
    UniqueHandle squatter = squat(), second_squatter = squat();
    ASSERT_TRUE(squatter);
    ASSERT_TRUE(second_squatter);

    EXPECT_EQ(start_service(), DWORD{ERROR_SUCCESS});
    ASSERT_TRUE(wait_for_service_state(SERVICE_RUNNING));
    const DWORD pid = service_status()->dwProcessId;

    // A client still lands on the squatter's pipe: the service made no instance beside it.
    {
        UniqueHandle client = owned_file(
            CreateFileW(pipe_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(client);
        ULONG server = 0;
        ASSERT_TRUE(GetNamedPipeServerProcessId(client.get(), &server));
        EXPECT_EQ(server, GetCurrentProcessId());
    }
    EXPECT_EQ(query_cpu_temp_service().error, DWORD{ERROR_ACCESS_DENIED})
        << "the dock believes no pipe that the service does not serve";
    // It has tried again at least once by now (after a second), and still runs. It also wrote a
    // warning to the event log; Wine's event log keeps nothing to read back
    // (ServicePipes.WhileTheNameIsTakenOneWarningIsWritten sees it written).
    EXPECT_FALSE(eventually(2500, [] { return !service_in_state(SERVICE_RUNNING); }))
        << "the service stopped while the name was taken";

    // The squatter lets go: the service serves, without a restart.
    squatter.reset();
    second_squatter.reset();
    RawExchange raw;
    EXPECT_TRUE(eventually(2 * pipe_retry_longest_ms, [&] {
        raw = exchange();
        return raw.error == 0;
    })) << "never served once the name was free";
    EXPECT_EQ(raw.bytes, no_reading_reply);
    EXPECT_EQ(raw.server, pid) << "the same service process, not a restarted one";
    const CpuTempQuery query = query_cpu_temp_service();
    EXPECT_EQ(query.error, 0u);
    EXPECT_TRUE(query.reply);
}

// The console output of the service program started with the given arguments.
struct ConsoleRun {
    std::optional<DWORD> code;
    std::string output;
};

ConsoleRun run_console(const std::wstring& exe, const std::wstring& arguments) {
    const std::wstring out = fresh_folder(L"service-console") + L"\\stdout.txt";
    auto process = start(exe, arguments, {}, out);
    if (!process) return {};
    ConsoleRun run;
    run.code = process->wait(service_wait_ms);
    run.output = read_file(out).value_or("<no file>");
    return run;
}

const std::string unavailable_line = std::string(pawnio_unavailable_line) + "\n";

TEST(CpuTempServiceConsole, OncePrintsExactlyTheUnavailableLine) {
    const std::wstring exe = program_path(L"brimlight_cpu_temp.exe");
    for (const wchar_t* arguments : {L"--once", L"other --once", L"--once --once"}) {
        SCOPED_TRACE(narrow(arguments));
        const ConsoleRun run = run_console(exe, arguments);
        EXPECT_EQ(run.code, std::optional<DWORD>(0));
        EXPECT_EQ(run.output, unavailable_line);
    }

    // Module files beside the program change nothing while the driver is missing.
    const std::wstring folder = fresh_folder(L"service-modules");
    const std::wstring copy = folder + L"\\brimlight_cpu_temp.exe";
    ASSERT_TRUE(CopyFileW(exe.c_str(), copy.c_str(), FALSE));
    for (const wchar_t* module : {L"IntelMSR.bin", L"AMDFamily17.bin", L"LpcIO.bin"}) {
        ASSERT_TRUE(write_file(folder + L"\\" + module, "not a real module"));
    }
    const ConsoleRun run = run_console(copy, L"--once");
    EXPECT_EQ(run.code, std::optional<DWORD>(0));
    EXPECT_EQ(run.output, unavailable_line);
}

TEST(CpuTempServiceConsole, WithoutTheExactOnceSwitchItEndsSilentlyWithZero) {
    const std::wstring exe = program_path(L"brimlight_cpu_temp.exe");
    for (const wchar_t* arguments :
         {L"", L"--ONCE", L"--once=1", L"\"--once \"", L"once", L"-once"}) {
        SCOPED_TRACE(narrow(arguments));
        const ConsoleRun run = run_console(exe, arguments);
        EXPECT_EQ(run.code, std::optional<DWORD>(0));
        EXPECT_EQ(run.output, "");
    }
}

TEST(CpuTempServiceConsole, ConfigureWritesTheRegisteredServiceOrSaysItIsMissing) {
    const std::wstring exe = program_path(L"brimlight_cpu_temp.exe");
    remove_service();
    ConsoleRun run = run_console(exe, L"--configure");
    EXPECT_EQ(run.code, std::optional<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_EQ(run.output, "");

    // Registered: every setting is written or, where Wine's service manager does not know its
    // kind, passed over (tests/wine/install reads them back where they are kept).
    const wchar_t* const source_key =
        L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\BrimlightCpuTemp";
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, source_key);
    InstalledService service;
    ASSERT_TRUE(service.created);
    run = run_console(exe, L"--configure");
    EXPECT_EQ(run.code, std::optional<DWORD>(0));
    EXPECT_EQ(run.output, "");

    // And the event log's source, for those who register the service by hand: the program's
    // own message table, for all three kinds of entry.
    wchar_t file[MAX_PATH] = {};
    DWORD size = sizeof file;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, source_key, L"EventMessageFile", RRF_RT_REG_SZ,
                           nullptr, file, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(narrow(file), narrow(exe));
    DWORD types = 0;
    size = sizeof types;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, source_key, L"TypesSupported", RRF_RT_REG_DWORD,
                           nullptr, &types, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(types, DWORD{7});
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, source_key);
}

TEST(CpuTempServiceConsole, ItsMessageTableHoldsTheEventLogTexts) {
    const UniqueModule program(
        LoadLibraryExW(program_path(L"brimlight_cpu_temp.exe").c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(program);
    const struct {
        DWORD id;
        const wchar_t* error;
        std::string text;
    } cases[] = {
        {MSG_PIPE_FAILED, L"1450",
         "Brimlight CPU temperature: the pipe \\\\.\\pipe\\Brimlight.CpuTemp could not be created "
         "(error 1450), so the service stops without serving it."},
        {MSG_PIPE_NAME_TAKEN, L"5",
         "Brimlight CPU temperature: another program already owns the pipe name "
         "\\\\.\\pipe\\Brimlight.CpuTemp (error 5). The service keeps running and serves the "
         "pipe as soon as that program lets the name go; find and end it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // As Event Viewer puts an entry's strings into the text of its id.
        const DWORD_PTR strings[] = {reinterpret_cast<DWORD_PTR>(pipe_name.c_str()),
                                     reinterpret_cast<DWORD_PTR>(c.error)};
        LPWSTR text = nullptr;
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                               FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           program.get(), c.id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                           reinterpret_cast<LPWSTR>(&text), 0,
                           reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(strings)));
        ASSERT_NE(length, 0u) << "no text for the id: error " << GetLastError();
        const UniqueLocal owned(text);
        EXPECT_EQ(narrow(text), c.text + "\r\n");
    }
}

TEST(CpuTempServiceConsole, ItsManifestRunsItAsInvokerOnWindows10) {
    const UniqueModule program(
        LoadLibraryExW(program_path(L"brimlight_cpu_temp.exe").c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(program);
    // CREATEPROCESS_MANIFEST_RESOURCE_ID, the one the loader applies when the process starts.
    HRSRC info = FindResourceW(program.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_TRUE(info);
    HGLOBAL loaded = LoadResource(program.get(), info);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    ASSERT_TRUE(bytes);
    const std::string_view manifest(static_cast<const char*>(bytes),
                                    SizeofResource(program.get(), info));
    for (const std::string_view part : {std::string_view("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
                                        std::string_view("level=\"asInvoker\"")}) {
        EXPECT_NE(manifest.find(part), std::string_view::npos) << part;
    }
}

// The service's pipe wrapped so that the test sees every wait of the loop and its result.
struct WatchedPipe {
    ServicePipe& pipe;
    std::atomic<int> connects{0};
    std::atomic<std::uint32_t> first_error{0};

    std::uint32_t connect() {
        const bool first = connects++ == 0;
        const std::uint32_t error = pipe.connect();
        if (first) first_error = error;
        return error;
    }
    void send(std::span<const std::uint8_t> bytes) { pipe.send(bytes); }
    void disconnect() { pipe.disconnect(); }
    std::uint64_t now() const { return pipe.now(); }
};

TEST(ServicePipe, AClientThatCameAndWentBeforeTheWaitNeitherSpinsTheLoopNorStopsIt) {
    remove_service();
    auto pipe = create_service_pipe();
    ASSERT_TRUE(pipe);
    {
        // Connects and hangs up before the loop's first wait.
        UniqueHandle early = owned_file(
            CreateFileW(pipe_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(early);
    }
    WatchedPipe watched{*pipe};
    Hardware none;
    std::atomic<bool> stop{false};
    std::thread loop([&] { serve(watched, none, stop); });

    const RawExchange next = exchange_when_free(3000);
    EXPECT_EQ(next.error, 0u);
    EXPECT_EQ(next.bytes, no_reading_reply);
    EXPECT_EQ(watched.first_error.load(), DWORD{ERROR_NO_DATA});
    // The failed wait, the one that served, and the one waiting now.
    EXPECT_TRUE(eventually(3000, [&] { return watched.connects.load() == 3; }));
    // Nothing to wait for here: a loop that spins would count further waits within this time, and
    // their absence is what is checked.
    Sleep(300);
    EXPECT_EQ(watched.connects.load(), 3) << "no client, no further wait";

    stop = true;
    wake_service_pipe();
    loop.join();
}

// The loop's pipe with a gate before its next wait: the test holds the loop between two clients,
// where the one instance is disconnected and not yet listening.
struct GatedPipe {
    ServicePipe& pipe;
    std::atomic<int> connects{0};
    std::atomic<bool> at_gate{false};
    std::atomic<bool> gate_open{true};

    std::uint32_t connect() {
        if (connects++ > 0 && !gate_open.load()) {
            at_gate = true;
            while (!gate_open.load())
                Sleep(1);
        }
        return pipe.connect();
    }
    void send(std::span<const std::uint8_t> bytes) { pipe.send(bytes); }
    void disconnect() { pipe.disconnect(); }
    std::uint64_t now() const { return pipe.now(); }
};

TEST(ServicePipe, AStopBetweenTwoClientsWakesTheLoopOnceItWaitsAgain) {
    remove_service();
    auto pipe = create_service_pipe();
    ASSERT_TRUE(pipe);
    GatedPipe gated{*pipe};
    gated.gate_open = false;
    Hardware none;
    std::atomic<bool> stop{false}, loop_ended{false};
    std::thread loop([&] {
        serve(gated, none, stop);
        loop_ended = true;
    });
    ASSERT_EQ(exchange_when_free(3000).bytes, no_reading_reply);
    ASSERT_TRUE(eventually(3000, [&] { return gated.at_gate.load(); }));

    // The stop arrives while no instance listens: the handler's first connection finds it busy.
    stop = true;
    std::atomic<bool> woke{false};
    std::thread handler([&] {
        wake_service_pipe();
        woke = true;
    });
    EXPECT_FALSE(eventually(300, [&] { return woke.load(); }))
        << "the wake-up must wait for the loop to listen again, not give up";
    gated.gate_open = true;
    const bool ended = eventually(3000, [&] { return loop_ended.load(); });
    EXPECT_TRUE(ended) << "the loop waits for a client that will not come";
    if (!ended) {
        // Lets the loop go, so that the test can end.
        const UniqueHandle release = owned_file(
            CreateFileW(pipe_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }
    loop.join();
    handler.join();
}

TEST(ServicePipe, ItsAccessListAndLimitsAreThoseOfTheService) {
    remove_service();
    auto pipe = create_service_pipe();
    ASSERT_TRUE(pipe);
    // Full access for the system, read access for authenticated users, nothing inherited.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    ASSERT_EQ(GetSecurityInfo(pipe->handle.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &dacl, nullptr, &descriptor),
              DWORD{ERROR_SUCCESS});
    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::string dacl_text = narrow(text);
    LocalFree(text);
    LocalFree(descriptor);
    EXPECT_TRUE(dacl_text == "D:P(A;;GA;;;SY)(A;;GR;;;AU)" ||
                dacl_text == "D:P(A;;FA;;;SY)(A;;FR;;;AU)")
        << dacl_text;

    // No second first instance, and no more instances than the limit. Wine ignores the
    // first-instance flag (ServicePipes.* sees the service ask for it), so the first line holds
    // only on Windows.
    std::vector<ServicePipe> more;
    while (more.size() < pipe_instances - 1) {
        auto instance = add_service_pipe_instance();
        ASSERT_TRUE(instance) << "instance " << more.size() + 2;
        more.push_back(std::move(*instance));
    }
    DWORD error = 0;
    EXPECT_FALSE(add_service_pipe_instance(&error));
    EXPECT_EQ(error, DWORD{ERROR_PIPE_BUSY});

    // A client may read but never write.
    UniqueHandle writer = owned_file(
        CreateFileW(pipe_name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
}

TEST(ServiceDevice, IsaBusMutexIsSharedWithOtherProgramsAndAnAbandonedOneCountsAsFree) {
    const wchar_t* name = L"Global\\Access_ISABUS.HTP.Method";
    std::atomic<int> phase{0};
    // Another owner of the mutex: it holds it until told to let go.
    std::thread other([&] {
        UniqueHandle mutex(CreateMutexW(nullptr, TRUE, name));
        phase = 1;
        eventually(service_wait_ms, [&] { return phase.load() == 2; });
        ReleaseMutex(mutex.get());
        phase = 3;
        eventually(service_wait_ms, [&] { return phase.load() == 4; });
        // Taken again and never released: the thread ends holding it.
        WaitForSingleObject(mutex.get(), INFINITE);
    });
    ASSERT_TRUE(eventually(3000, [&] { return phase.load() == 1; }));
    EXPECT_EQ(isa_bus_take(), BusId{}) << "held by the other owner";

    phase = 2;
    ASSERT_TRUE(eventually(3000, [&] { return phase.load() == 3; }));
    {
        const IsaBusLock lock;
        EXPECT_TRUE(lock);
    }
    phase = 4;
    other.join();
    const IsaBusLock after_abandon;
    EXPECT_TRUE(after_abandon);
}

// The access list of a kernel object as its SDDL text.
std::string access_list_text(HANDLE object) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return "<no access list>";
    const UniqueLocal owned_descriptor(descriptor);
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
        return "<no text>";
    const UniqueLocal owned_text(text);
    return narrow(text);
}

TEST(ServiceDevice, AnIsaBusMutexWeCreateLetsAdministratorsAndTheSystemUseItFully) {
    const BusId bus = isa_bus_take();
    ASSERT_NE(bus, BusId{});
    const HANDLE mutex = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(bus));
    const std::string text = access_list_text(mutex);
    isa_bus_release(bus);
    // Full mutex access for the system and for administrators, nothing for anyone else and
    // nothing inherited: another monitor running elevated may open it as it always does.
    EXPECT_EQ(text, "D:P(A;;0x1f0001;;;SY)(A;;0x1f0001;;;BA)");
}

// Module files beside the running test program for one test, removed after it.
struct ModuleFilesBesideTheProgram {
    std::wstring folder;
    std::vector<std::wstring> written;
    ModuleFilesBesideTheProgram() {
        folder = program_file_path().value_or(L"");
        folder.resize(folder.find_last_of(L'\\') + 1);
    }
    ~ModuleFilesBesideTheProgram() {
        for (const std::wstring& path : written)
            DeleteFileW(path.c_str());
    }
    ModuleFilesBesideTheProgram(const ModuleFilesBesideTheProgram&) = delete;
    ModuleFilesBesideTheProgram& operator=(const ModuleFilesBesideTheProgram&) = delete;
    bool write(const char* name, std::string_view bytes) {
        written.push_back(folder + wide(name));
        return write_file(written.back(), bytes);
    }
};

TEST(ServiceDevice, ModulesAreReadBesideTheProgramYetWithoutTheDriverNoneOpens) {
    // The files are there, so every open gets as far as the driver, which Wine does not have.
    ModuleFilesBesideTheProgram files;
    const std::string module_bytes = "not a real module\x01\x00\xFF";
    const char* const modules[] = {"IntelMSR.bin", "AMDFamily17.bin", "LpcIO.bin", "DellSMM.bin"};
    for (const char* module : modules)
        ASSERT_TRUE(files.write(module, module_bytes)) << module;
    ASSERT_TRUE(files.write("Empty.bin", ""));

    for (const char* module : modules) {
        SCOPED_TRACE(module);
        EXPECT_EQ(read_module_file(module),
                  std::vector<std::uint8_t>(module_bytes.begin(), module_bytes.end()));
        EXPECT_EQ(pawnio_open(module), ModuleId{});
    }
    EXPECT_EQ(read_module_file("Empty.bin"), std::nullopt);
    EXPECT_EQ(read_module_file("Missing.bin"), std::nullopt);
    std::uint64_t result[1] = {};
    const std::uint64_t msr[] = {0x1A2};
    EXPECT_FALSE(pawnio_execute(ModuleId{}, "ioctl_read_msr", msr, result));
}

TEST(ServiceDevice, AModuleFolderIsTakenOnlyWhenNoOneButAdministratorsCanChangeIt) {
    // Owners and access lists as the system builds them, read as the service reads a folder's.
    const struct {
        const wchar_t* sddl;
        std::optional<std::string> refusal;
    } cases[] = {
        {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", std::nullopt},
        {L"O:SYD:P(D;OICI;FA;;;BU)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", std::nullopt},
        {L"O:BAD:P(A;OICI;FA;;;SY)(A;CIIO;GA;;;BU)(A;OICIIO;GA;;;CO)", std::nullopt},
        {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;AU)", "Authenticated Users may change it"},
        {L"O:BAD:P(A;OICI;FA;;;SY)(A;;0x2;;;S-1-5-21-1-2-3-1001)",
         "S-1-5-21-1-2-3-1001 may change it"},
        {L"O:BAD:P(A;OICI;FA;;;SY)(A;OIIO;GW;;;WD)", "Everyone may change the files in it"},
        {L"O:BUD:P(A;OICI;FA;;;SY)", "it is owned by Users, who may change who can write it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.sddl));
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1,
                                                                         &descriptor, nullptr));
        const UniqueLocal owned(descriptor);
        EXPECT_EQ(access_refusal(descriptor), c.refusal);
    }
    // No access list at all (which Wine's SDDL reader does not make from "D:NO_ACCESS_CONTROL").
    SECURITY_DESCRIPTOR open_to_all{};
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    DWORD sid_size = sizeof administrators;
    ASSERT_TRUE(
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sid_size));
    ASSERT_TRUE(InitializeSecurityDescriptor(&open_to_all, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&open_to_all, administrators, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open_to_all, TRUE, nullptr, FALSE));
    EXPECT_EQ(access_refusal(&open_to_all),
              std::optional<std::string>("it has no access list, so everyone may change it"));

    // Wine makes every folder the user's own, an account that is none of the system's
    // administrator accounts, and keeps no access list that is set on one.
    const std::wstring folder = fresh_folder(L"service-module-folder");
    const auto refusal = folder_refusal(folder);
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->starts_with("it is owned by S-1-5-21-")) << *refusal;
    EXPECT_EQ(folder_refusal(folder + L"\\missing"),
              std::optional<std::string>("its access list cannot be read (error 2)"));
}

TEST(ServiceDevice, TheClockThatTimesBiosCallsSeesFarLessThanAMillisecond) {
    // A clock with millisecond steps or coarser never moves by less than 1000 us at once.
    std::uint64_t step = 0;
    const bool fine = eventually(3000, [&] {
        const std::uint64_t first = precise_clock_us();
        std::uint64_t next = first;
        while (next == first)
            next = precise_clock_us();
        step = next - first;
        return next > first && step < 1000;
    });
    EXPECT_TRUE(fine) << "smallest step seen last: " << step << " us";
}

// Sets the BIOS maker value for one test and puts the old one back after it.
struct BiosMaker {
    UniqueKey key;
    std::optional<std::vector<BYTE>> old;
    DWORD old_type = 0;
    BiosMaker() {
        HKEY k = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\BIOS", 0, nullptr,
                            0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &k,
                            nullptr) != ERROR_SUCCESS)
            return;
        key.reset(k);
        DWORD size = 0;
        if (RegQueryValueExW(k, L"SystemManufacturer", nullptr, &old_type, nullptr, &size) ==
            ERROR_SUCCESS) {
            old.emplace(size);
            RegQueryValueExW(k, L"SystemManufacturer", nullptr, &old_type, old->data(), &size);
        }
    }
    ~BiosMaker() {
        if (!key) return;
        if (old) {
            RegSetValueExW(key.get(), L"SystemManufacturer", 0, old_type, old->data(),
                           static_cast<DWORD>(old->size()));
        } else {
            RegDeleteValueW(key.get(), L"SystemManufacturer");
        }
    }
    bool set(DWORD type, const std::wstring& text) {
        return RegSetValueExW(key.get(), L"SystemManufacturer", 0, type,
                              reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) ==
               ERROR_SUCCESS;
    }
};

TEST(ServiceDevice, BiosMakerIsAStringOfAtMost127Characters) {
    BiosMaker maker;
    ASSERT_TRUE(maker.key);
    SetEnvironmentVariableW(L"BRIM_TEST_MAKER", L"Dell");
    const struct {
        DWORD type;
        std::wstring text;
        std::optional<std::u16string> read;
    } cases[] = {
        {REG_SZ, L"Dell Inc.", u"Dell Inc."},
        {REG_SZ, std::wstring(127, L'd'), std::u16string(127, u'd')},
        {REG_SZ, std::wstring(128, L'd'), std::nullopt},
        {REG_EXPAND_SZ, L"%BRIM_TEST_MAKER% Inc.", u"Dell Inc."},  // read expanded, as a string
        {REG_MULTI_SZ, L"Dell Inc.", std::nullopt},
        {REG_BINARY, L"Dell Inc.", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.text.size());
        ASSERT_TRUE(maker.set(c.type, c.text));
        EXPECT_EQ(bios_manufacturer(), c.read);
    }
    RegDeleteValueW(maker.key.get(), L"SystemManufacturer");
    EXPECT_EQ(bios_manufacturer(), std::nullopt);
}

}  // namespace
}  // namespace brim::test
