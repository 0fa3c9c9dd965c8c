// The service's pipe throughput: sequential clients per second, each one connecting, reading the
// reply to its end and closing, against two servers of the same pipe in turn: a bare loop that
// writes the 9 bytes of a reading without hardware and does nothing else, and the service's own
// serve loop over its own pipe. Both servers create the pipe the same way and run on a thread of
// this program; the client runs on the main thread. It prints both rates and their ratio.
//   pipe_bench.exe [CLIENTS]       (default 2000 clients per server)
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/serve.hpp"
#include "service/win/pipe.hpp"
#include "core/names.hpp"
#include "core/wire.hpp"

namespace {

using namespace brim;

// The bare server: connect, write, wait until the client has read, disconnect.
void serve_bare(ServicePipe& pipe, const std::atomic<bool>& stop) {
    const std::vector<std::uint8_t> reply =
        encode_reply(std::numeric_limits<double>::quiet_NaN(), {});
    while (!stop.load()) {
        if (!ConnectNamedPipe(pipe.handle.get(), nullptr) &&
            GetLastError() != ERROR_PIPE_CONNECTED) {
            DisconnectNamedPipe(pipe.handle.get());
            continue;
        }
        if (stop.load()) break;
        DWORD written = 0;
        WriteFile(pipe.handle.get(), reply.data(), static_cast<DWORD>(reply.size()), &written,
                  nullptr);
        FlushFileBuffers(pipe.handle.get());
        DisconnectNamedPipe(pipe.handle.get());
    }
}

// One client: the bytes it read, or -1 when it could not connect at all.
int one_client(const std::wstring& name) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        HANDLE client = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (client == INVALID_HANDLE_VALUE) {
            if (GetLastError() != ERROR_PIPE_BUSY) return -1;
            WaitNamedPipeW(name.c_str(), 1000);
            continue;
        }
        std::array<std::uint8_t, 64> buffer{};
        int received = 0;
        DWORD got = 0;
        while (received < static_cast<int>(buffer.size()) &&
               ReadFile(client, buffer.data() + received,
                        static_cast<DWORD>(buffer.size()) - received, &got, nullptr) &&
               got > 0) {
            received += static_cast<int>(got);
        }
        CloseHandle(client);
        return received;
    }
    return -1;
}

struct Run {
    double clients_per_second = 0.0;
    int short_replies = 0;  // replies of fewer than 9 bytes
};

Run run_clients(int clients) {
    const std::wstring name = wide(cpu_temp_pipe_name);
    Run run;
    LARGE_INTEGER frequency{}, start{}, end{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < clients; ++i) {
        if (one_client(name) < 9) ++run.short_replies;
    }
    QueryPerformanceCounter(&end);
    const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) /
                           static_cast<double>(frequency.QuadPart);
    run.clients_per_second = seconds > 0 ? clients / seconds : 0.0;
    return run;
}

// Serves with `server` on a thread while the client loop runs, then stops it.
template <typename Server>
Run measure(int clients, Server server) {
    std::optional<ServicePipe> pipe = create_service_pipe();
    if (!pipe) {
        std::fputs("pipe_bench: cannot create the pipe (is the service running?)\n", stderr);
        return {};
    }
    std::atomic<bool> stop{false};
    std::thread thread([&] { server(*pipe, stop); });
    (void)run_clients(clients / 10 + 1);  // warm-up
    const Run run = run_clients(clients);
    stop.store(true);
    wake_service_pipe();
    thread.join();
    return run;
}

std::string fixed(double value, int digits) {
    std::array<char, 32> text{};
    auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, digits);
    return error == std::errc() ? std::string(text.data(), end) : std::string("?");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int clients = 2000;
    if (argc > 1) clients = std::max(1, _wtoi(argv[1]));
    const Run bare = measure(clients, serve_bare);
    const Run service = measure(clients, [](ServicePipe& pipe, const std::atomic<bool>& stop) {
        Hardware hardware = open_hardware();
        serve(pipe, hardware, stop);
    });
    const double ratio =
        bare.clients_per_second > 0 ? service.clients_per_second / bare.clients_per_second : 0.0;
    const std::string report = "clients=" + std::to_string(clients) +
                               "\nbare_clients_per_s=" + fixed(bare.clients_per_second, 0) +
                               " short=" + std::to_string(bare.short_replies) +
                               "\nservice_clients_per_s=" + fixed(service.clients_per_second, 0) +
                               " short=" + std::to_string(service.short_replies) +
                               "\nratio=" + fixed(ratio, 2) + "\n";
    std::fputs(report.c_str(), stdout);
    return 0;
}
