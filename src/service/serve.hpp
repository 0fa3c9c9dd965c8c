// The serve loop: one pipe client after another, each answered from a reading at most a second
// old. It runs against a small pipe contract, so the service (with its named pipe) and the tests
// (with a scripted one) drive the same code. The service runs one loop on each instance of its
// pipe, all answering from the same readings.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "service/cpusensor.hpp"
#include "service/fans.hpp"
#include "core/number.hpp"
#include "core/wire.hpp"

namespace brim {

// The hardware handles, opened once per service start (or once for "--once").
struct Hardware {
    std::optional<CpuSensor> cpu;
    FanSource fans;
};

Hardware open_hardware();

struct Reading {
    double temperature_c = 0.0;  // NaN when there is no valid reading
    std::vector<FanReading> fans;
};

// Reads the CPU sensor and the fan source once.
Reading take_reading(Hardware& hardware, std::uint64_t now);

struct ReadingCache {
    std::optional<Reading> reading;
    std::uint64_t taken_at = 0;
};

inline constexpr std::uint64_t reading_max_age_ms = 1000;

// The cached reading, read anew first when there is none or it is a second old.
const Reading& current_reading(ReadingCache& cache, Hardware& hardware, std::uint64_t now);

// The readings that the loops of several pipe instances share: the hardware is read by one loop
// at a time, and at most once a second whichever loop asks.
class SharedReadings {
public:
    explicit SharedReadings(Hardware& hardware) : hardware_(hardware) {}
    // The reply for a client now.
    std::vector<std::uint8_t> reply(std::uint64_t now);

private:
    std::mutex lock_;
    Hardware& hardware_;
    ReadingCache cache_;
};

// Errors of the pipe contract's connect that the loop tells apart.
inline constexpr std::uint32_t pipe_connected_already = 535;

// What the loop needs of its pipe:
//   connect()     waits for a client; 0 or a system error code
//   send(bytes)   writes the reply and waits, for a bounded time, until the client has it
//   disconnect()  ends this client's connection, so the instance can take the next one
//   now()         the tick count in milliseconds
template <typename P>
concept ServePipe = requires(P& pipe, std::span<const std::uint8_t> bytes) {
    { pipe.connect() } -> std::convertible_to<std::uint32_t>;
    pipe.send(bytes);
    pipe.disconnect();
    { pipe.now() } -> std::convertible_to<std::uint64_t>;
};

// Serves clients until the stop flag is set. A stop is noticed before each wait and after each
// wake-up; a connection made on the stop's behalf wakes a waiting loop.
template <ServePipe Pipe>
void serve(Pipe& pipe, SharedReadings& readings, const std::atomic<bool>& stop) {
    while (!stop.load()) {
        const std::uint32_t error = pipe.connect();
        if (error != 0 && error != pipe_connected_already) {
            // Some failures (a client that came and went before the wait) stay until the
            // instance is disconnected; waiting again without that would spin.
            pipe.disconnect();
            continue;
        }
        if (stop.load()) break;
        pipe.send(readings.reply(pipe.now()));
        pipe.disconnect();
    }
}

// The same loop as the only one on its hardware.
template <ServePipe Pipe>
void serve(Pipe& pipe, Hardware& hardware, const std::atomic<bool>& stop) {
    SharedReadings readings(hardware);
    serve(pipe, readings, stop);
}

// The pauses between tries to make the pipe while another program owns its name: a second after
// the first try, then twice the pause before, at most a minute.
inline constexpr std::uint32_t pipe_retry_first_ms = 1000;
inline constexpr std::uint32_t pipe_retry_longest_ms = 60000;
constexpr std::uint32_t next_pipe_retry_ms(std::uint32_t pause_ms) {
    if (pause_ms < pipe_retry_first_ms) return pipe_retry_first_ms;
    return pause_ms >= pipe_retry_longest_ms / 2 ? pipe_retry_longest_ms : 2 * pause_ms;
}

// The service-specific exit code the service stops with (under ERROR_SERVICE_SPECIFIC_ERROR), a
// failure that the service manager's failure actions retry. A name that another program owns
// stops it no longer (it waits for the name), so 1, which said that, is not used again.
inline constexpr std::uint32_t exit_pipe_failed = 2;  // the pipe could not be made

inline constexpr char pawnio_unavailable_line[] =
    "PawnIO unavailable (driver not installed, not admin, module missing, or an unsupported CPU: "
    "Intel or AMD Zen only)";

// The "--once" line for a reading, without the line break.
std::string once_line(std::optional<double> temperature_c,
                      const std::optional<std::vector<FanReading>>& fans);

// Everything "--once" prints: opens the hardware, reads it once, releases it.
std::string run_once(std::uint64_t now);

}  // namespace brim
