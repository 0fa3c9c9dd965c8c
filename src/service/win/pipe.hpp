// The service's named pipe "\\.\pipe\Brimlight.CpuTemp": a few outbound instances for local
// clients, readable by every authenticated user and by nobody else but the system, so that a
// client that connects and never reads holds one instance while the others answer. Each
// fulfils the serve loop's pipe contract.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "win/win32.hpp"

namespace brim {

// How long a reply waits for its client to read it before the client is dropped.
inline constexpr DWORD reply_wait_ms = 1000;

// The instances the pipe has, each served by a loop of its own.
inline constexpr DWORD pipe_instances = 4;

// The timer that ends a reply's blocked wait: disarmed, waited for and closed.
void close_reply_timer(PTP_TIMER timer);
using UniqueReplyTimer = Owned<PTP_TIMER, close_reply_timer>;

struct ServicePipe {
    UniqueHandle handle;
    // The thread that sends and the timer that cancels its blocked wait, made on its first reply
    // and kept, so that a reply only arms and disarms the timer: making and deleting a timer
    // and a thread handle for every client cost about a third of the pipe's throughput.
    DWORD serving_thread_id = 0;
    UniqueHandle serving_thread;
    UniqueReplyTimer reply_timer;

    std::uint32_t connect();
    void send(std::span<const std::uint8_t> reply);
    void disconnect();
    std::uint64_t now() const;
};

// The first instance of the pipe; nothing when the security descriptor cannot be built or the
// name is already taken (we never serve from a pipe somebody else controls), and then the
// system's error in *error when one is asked for.
std::optional<ServicePipe> create_service_pipe(DWORD* error = nullptr);

// One more instance of the pipe whose first instance we hold; nothing when all are made.
std::optional<ServicePipe> add_service_pipe_instance(DWORD* error = nullptr);

// Whether a failed creation's error means that another program already owns the name: an
// instance of another open mode or of a first instance (access denied), or every instance it
// allows taken (busy).
bool pipe_name_taken(DWORD error);

// Connects to the pipe and hangs up at once, which wakes one loop waiting for a client: false
// when no instance listened. The service's main thread makes one for each loop on a stop.
bool wake_one_instance();

// The same for a single loop driven on its own: while every instance is busy, tries again once
// one listens (three times, a second each).
void wake_service_pipe();

}  // namespace brim
