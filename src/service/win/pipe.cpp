// The service's named pipe: creation with its access list, the blocking waits of the serve loop,
// a reply whose wait for the client is bounded, and the stop handler's wake-up connection.
#include "service/win/pipe.hpp"

#include <sddl.h>

#include "service/win/syscalls.hpp"
#include "service/serve.hpp"
#include "core/names.hpp"
#include "win/pipe_client.hpp"

namespace brim {
namespace {

constexpr wchar_t pipe_access[] = L"D:P(A;;GA;;;SY)(A;;GR;;;AU)";
constexpr DWORD cancel_again_ms = 100;
constexpr int wake_attempts = 3;
constexpr DWORD wake_wait_ms = 1000;

// The serve loop's copy of the system's "client connected before the wait" error.
static_assert(pipe_connected_already == ERROR_PIPE_CONNECTED);

// Timer callback: ends the serve thread's blocked write or flush. It repeats until the timer is
// disarmed, in case the first one came before the thread was inside the call.
VOID CALLBACK cancel_blocked_io(PTP_CALLBACK_INSTANCE, PVOID thread, PTP_TIMER) {
    CancelSynchronousIo(thread);
}

// Stops the timer and waits for a callback that is running, so that no cancel can reach a later
// call of the serve thread.
void disarm(PTP_TIMER timer) {
    SetThreadpoolTimer(timer, nullptr, 0, 0);
    WaitForThreadpoolTimerCallbacks(timer, TRUE);
}

}  // namespace

void close_reply_timer(PTP_TIMER timer) {
    disarm(timer);
    CloseThreadpoolTimer(timer);
}

namespace {

std::optional<ServicePipe> create_instance(DWORD first, DWORD* error) {
    const auto failed = [error] {
        if (error) *error = GetLastError();
        return std::nullopt;
    };
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(pipe_access, SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return failed();
    const UniqueLocal owned_descriptor(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    UniqueHandle pipe = owned_file(service_syscalls().create_named_pipe(
        wide(cpu_temp_pipe_name).c_str(), PIPE_ACCESS_OUTBOUND | first,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        pipe_instances, 64, 0, 0, &attributes));
    if (!pipe) return failed();
    ServicePipe served;
    served.handle = std::move(pipe);
    return served;
}

}  // namespace

std::optional<ServicePipe> create_service_pipe(DWORD* error) {
    // Only while nobody has the name: an instance beside somebody else's would serve clients
    // from a name they control.
    return create_instance(FILE_FLAG_FIRST_PIPE_INSTANCE, error);
}

std::optional<ServicePipe> add_service_pipe_instance(DWORD* error) {
    // Nobody else can add an instance to ours: its access list gives nobody but the system the
    // right to.
    return create_instance(0, error);
}

bool pipe_name_taken(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY;
}

std::uint32_t ServicePipe::connect() {
    if (ConnectNamedPipe(handle.get(), nullptr)) return 0;
    return GetLastError();
}

void ServicePipe::send(std::span<const std::uint8_t> reply) {
    // The flush returns once the client has read everything. A client that connects and never
    // reads would keep the only instance for ever, so the wait is cancelled after a second.
    if (!reply_timer || serving_thread_id != GetCurrentThreadId()) {
        reply_timer.reset();
        HANDLE self = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0,
                        FALSE, DUPLICATE_SAME_ACCESS);
        serving_thread = UniqueHandle(self);
        serving_thread_id = GetCurrentThreadId();
        if (serving_thread)
            reply_timer = UniqueReplyTimer(
                CreateThreadpoolTimer(cancel_blocked_io, serving_thread.get(), nullptr));
    }
    const bool bounded = static_cast<bool>(reply_timer);
    if (bounded) {
        // Relative due times are negative, in 100 ns units.
        ULARGE_INTEGER due{};
        due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(reply_wait_ms) * 10000);
        FILETIME due_time{due.LowPart, due.HighPart};
        SetThreadpoolTimer(reply_timer.get(), &due_time, cancel_again_ms, 0);
    }
    DWORD written = 0;
    WriteFile(handle.get(), reply.data(), static_cast<DWORD>(reply.size()), &written, nullptr);
    FlushFileBuffers(handle.get());
    if (bounded) disarm(reply_timer.get());
}

void ServicePipe::disconnect() {
    DisconnectNamedPipe(handle.get());
}

std::uint64_t ServicePipe::now() const {
    return GetTickCount64();
}

bool wake_one_instance() {
    return static_cast<bool>(open_cpu_temp_pipe());
}

void wake_service_pipe() {
    const std::wstring name = wide(cpu_temp_pipe_name);
    for (int attempt = 0; attempt < wake_attempts; ++attempt) {
        // Between two tries another program may have taken the name; the connection it gets is
        // one it cannot act through, since the handler runs as the system account.
        const UniqueHandle client = open_cpu_temp_pipe();
        if (client || GetLastError() != ERROR_PIPE_BUSY) return;
        // Busy: a client is being served, or the loop is between two clients and would miss a
        // wake-up that came now. Try again once the instance listens.
        WaitNamedPipeW(name.c_str(), wake_wait_ms);
    }
}

}  // namespace brim
