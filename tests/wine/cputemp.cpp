// The CPU temperature client against a stand-in service registered under the real service's
// name: crafted replies decode as whatever complete fields they carry, and the failures come back
// as the system's codes: no server (2), a busy pipe (231), and a pipe served by a process that is
// not the service (5). A dock held off the pipe by another client shows no temperature once the
// last reply is too old.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "core/gauges.hpp"
#include "core/names.hpp"
#include "core/wire.hpp"
#include "support/files.hpp"
#include "support/localdock.hpp"
#include "support/processes.hpp"
#include "support/service.hpp"
#include "support/windows.hpp"
#include "dock/metrics.hpp"
#include "dock/panel.hpp"

namespace brim::test {
namespace {

// The stand-in service, registered under the real service's name and running in the given mode
// for the test's duration.
struct FakeService {
    explicit FakeService(const std::wstring& mode) {
        error = install_service(L"\"" + program_path(L"fake_cpu_temp_service.exe") + L"\" " + mode);
        created = error == ERROR_SUCCESS;
        if (!created) return;
        error = start_service();
        if (error != ERROR_SUCCESS) return;
        running = eventually(service_wait_ms, [] {
            const auto status = service_status();
            return status && status->dwCurrentState == SERVICE_RUNNING && status->dwProcessId != 0;
        });
        if (running && mode != L"nopipe")
            running = eventually(service_wait_ms, service_pipe_exists);
    }
    ~FakeService() { remove_service(); }
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;
    bool created = false;
    bool running = false;
    DWORD error = 0;  // of the failed create or start
};

std::vector<FanReading> fans_from(std::initializer_list<FanReading> list) {
    return list;
}

TEST(CpuTempClient, DecodesTheCraftedRepliesOfTheService) {
    std::vector<FanReading> sixteen;
    for (std::uint8_t i = 0; i < 16; ++i)
        sixteen.push_back({i, static_cast<std::uint16_t>(1000 + i)});
    const struct {
        const wchar_t* mode;
        CpuTempReply expected;
    } cases[] = {
        {L"full", {47.25, fans_from({{0x00, 1200}, {0x41, 870}, {0xC0, 3100}})}},
        {L"nan9", {std::nullopt, {}}},                                // still a reply
        {L"cutfan", {50.0, fans_from({{0x00, 1200}, {0x41, 870}})}},  // third fan cut off
        {L"count20", {61.0, sixteen}},                                // as many as arrived
    };
    for (const auto& c : cases) {
        FakeService service(c.mode);
        ASSERT_TRUE(service.created) << "creating the service failed, error " << service.error;
        ASSERT_TRUE(service.running)
            << "the stand-in service did not start, error " << service.error;
        const CpuTempQuery query = query_cpu_temp_service();
        ASSERT_TRUE(query.reply.has_value()) << "error " << query.error;
        EXPECT_EQ(*query.reply, c.expected);
    }
}

TEST(CpuTempClient, AServiceThatHangsUpWithoutAByteGivesNoReplyButTheClosingError) {
    FakeService service(L"empty");
    ASSERT_TRUE(service.running) << "error " << service.error;
    const CpuTempQuery query = query_cpu_temp_service();
    EXPECT_FALSE(query.reply.has_value());
    EXPECT_EQ(query.error, DWORD{ERROR_NO_DATA});
}

TEST(CpuTempClient, NoServerIsErrorTwo) {
    remove_service();
    const CpuTempQuery query = query_cpu_temp_service();
    EXPECT_FALSE(query.reply.has_value());
    EXPECT_EQ(query.error, 2u);
}

TEST(CpuTempClient, ABusyPipeIsError231AndTheNextClientIsServedAgain) {
    FakeService service(L"full");
    ASSERT_TRUE(service.running) << "error " << service.error;
    {
        // Another client holds the one pipe instance and has not read its reply yet.
        UniqueHandle other = owned_file(CreateFileW(wide(cpu_temp_pipe_name).c_str(), GENERIC_READ,
                                                    0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(other);
        const CpuTempQuery query = query_cpu_temp_service();
        EXPECT_FALSE(query.reply.has_value());
        EXPECT_EQ(query.error, 231u);
    }
    EXPECT_TRUE(eventually(5000, [] { return query_cpu_temp_service().reply.has_value(); }));
}

// This test program takes the pipe name and serves a perfectly good reply.
struct ImpostorPipe {
    UniqueHandle pipe = owned_file(CreateNamedPipeW(
        wide(cpu_temp_pipe_name).c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64, 64, 0, nullptr));
    std::thread server;
    std::atomic<bool> reply_read{false};  // the flush came back: the client took the reply
    ImpostorPipe() {
        if (!pipe) return;
        server = std::thread([this, h = pipe.get()] {
            if (!ConnectNamedPipe(h, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
            const std::vector<std::uint8_t> reply = encode_reply(42.0, {});
            DWORD written = 0;
            WriteFile(h, reply.data(), static_cast<DWORD>(reply.size()), &written, nullptr);
            reply_read = FlushFileBuffers(h) != FALSE;
            DisconnectNamedPipe(h);
        });
    }
    ~ImpostorPipe() {
        if (server.joinable()) {
            // Make sure the server is not left waiting for a client.
            UniqueHandle wake =
                owned_file(CreateFileW(wide(cpu_temp_pipe_name).c_str(), GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
            wake.reset();
            server.join();
        }
    }
};

TEST(CpuTempClient, APipeServedByAnotherProcessIsRefusedWithErrorFive) {
    {
        remove_service();  // the service is not even installed
        ImpostorPipe impostor;
        ASSERT_TRUE(impostor.pipe);
        const CpuTempQuery query = query_cpu_temp_service();
        EXPECT_FALSE(query.reply.has_value());
        EXPECT_EQ(query.error, 5u);
    }
    {
        FakeService service(L"nopipe");  // the service runs, but someone else holds its pipe
        ASSERT_TRUE(service.running) << "error " << service.error;
        ImpostorPipe impostor;
        ASSERT_TRUE(impostor.pipe);
        const CpuTempQuery query = query_cpu_temp_service();
        EXPECT_FALSE(query.reply.has_value());
        EXPECT_EQ(query.error, 5u);
    }
}

TEST(CpuTempClient, TheReplyIsReadBeforeTheServiceManagerIsAskedWhoServes) {
    // Asking the service manager first would leave the real service waiting for a reader for as
    // long as that takes; here the impostor sees its reply taken, and the client still refuses it.
    remove_service();
    ImpostorPipe impostor;
    ASSERT_TRUE(impostor.pipe);
    const CpuTempQuery query = query_cpu_temp_service();
    EXPECT_EQ(query.error, 5u);
    impostor.server.join();
    EXPECT_TRUE(impostor.reply_read.load());
}

TEST(CpuTempClient, AServerThatNeverWritesIsRefusedAfterAShortWait) {
    remove_service();
    UniqueHandle squatter = owned_file(CreateNamedPipeW(
        wide(cpu_temp_pipe_name).c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64, 64, 0, nullptr));
    ASSERT_TRUE(squatter);
    std::atomic<bool> returned{false};
    CpuTempQuery query;
    std::thread client([&] {
        query = query_cpu_temp_service();
        returned = true;
    });
    const bool in_time = eventually(10000, [&] { return returned.load(); });
    DisconnectNamedPipe(squatter.get());  // lets a client go that would wait for ever
    client.join();
    EXPECT_TRUE(in_time) << "the dock's thread must not wait on a silent server";
    EXPECT_EQ(query.error, 5u);
}

TEST(CpuTempClient, AThousandExchangesLeakNoHandle) {
    FakeService service(L"full");
    ASSERT_TRUE(service.running) << "error " << service.error;
    ASSERT_TRUE(query_cpu_temp_service().reply.has_value());
    const std::size_t before = open_handles();
    int replies = 0;
    for (int i = 0; i < 1000; ++i) {
        // The service serves one client at a time; a busy answer is fine, a leak is not.
        if (query_cpu_temp_service().reply) ++replies;
    }
    EXPECT_EQ(open_handles(), before);
    EXPECT_GT(replies, 0);
}

// A client of the pipe that never reads: it connects, holds the connection until the server lets
// it go, and connects again at once, so that every other client finds the one instance busy.
struct PipeHolder {
    UniqueHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> holding{false};
    std::thread client;
    PipeHolder() {
        client = std::thread([this] {
            while (WaitForSingleObject(stop.get(), 0) == WAIT_TIMEOUT) {
                UniqueHandle pipe =
                    owned_file(CreateFileW(wide(cpu_temp_pipe_name).c_str(), GENERIC_READ, 0,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
                if (!pipe) {
                    WaitNamedPipeW(wide(cpu_temp_pipe_name).c_str(), 100);
                    continue;
                }
                holding = true;
                DWORD waiting = 0;
                while (PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &waiting, nullptr) &&
                       WaitForSingleObject(stop.get(), 10) == WAIT_TIMEOUT) {
                }
            }
        });
    }
    ~PipeHolder() { end(); }
    PipeHolder(const PipeHolder&) = delete;
    PipeHolder& operator=(const PipeHolder&) = delete;
    void end() {
        SetEvent(stop.get());
        if (client.joinable()) client.join();
    }
};

std::string cpu_temp_gauge_text(const MetricsSnapshot& metrics) {
    for (const Gauge& gauge : build_gauges(metrics)) {
        if (gauge.key == "cpu_temp") return gauge.value_text;
    }
    return "no cpu_temp gauge";
}

TEST(CpuTempClient, ADockHeldOffThePipeShowsNoTemperatureOnceTheLastReplyIsTooOld) {
    FakeService service(L"full");
    ASSERT_TRUE(service.running) << "error " << service.error;
    LocalDock dock;
    ASSERT_TRUE(dock.hwnd);
    const MetricsSnapshot& metrics = dock.state().metrics;
    // The dock's own timer, started as start-up starts it, runs the refresh while this thread
    // pumps; the slow group comes every 4.5 s, on the next tick after that.
    set_refresh_timer(dock.hwnd, false);
    constexpr DWORD slow_group_wait_ms = 20000;
    ASSERT_TRUE(pump_until(slow_group_wait_ms, [&] { return metrics.cpu_temp == 47.25; }));
    const std::string warm = cpu_temp_gauge_text(metrics);
    EXPECT_NE(warm, absent_text);

    PipeHolder holder;
    ASSERT_TRUE(eventually(5000, [&] { return holder.holding.load(); }));
    const auto asked_again = [&] {
        const std::optional<std::uint64_t> before = metrics.last_cpu_temp_try_ms;
        return pump_until(slow_group_wait_ms,
                          [&] { return metrics.last_cpu_temp_try_ms != before; });
    };
    ASSERT_TRUE(asked_again());
    EXPECT_EQ(cpu_temp_gauge_text(metrics), warm) << "a busy answer soon after a reply keeps it";
    EXPECT_FALSE(metrics.fans.empty());

    // Rather than hold the pipe for half a minute, the last reply is made that much older.
    ASSERT_TRUE(metrics.last_cpu_temp_reply_ms.has_value());
    dock.state().metrics.last_cpu_temp_reply_ms = GetTickCount64() - cpu_temp_held_limit_ms - 1000;
    ASSERT_TRUE(asked_again());
    EXPECT_EQ(cpu_temp_gauge_text(metrics), absent_text);
    EXPECT_TRUE(metrics.fans.empty());
    EXPECT_TRUE(metrics.cpu_temp_service_up) << "the service is still asked on every slow group";

    holder.end();
    EXPECT_TRUE(pump_until(slow_group_wait_ms, [&] { return metrics.cpu_temp == 47.25; }));
    EXPECT_EQ(cpu_temp_gauge_text(metrics), warm);
}

}  // namespace
}  // namespace brim::test
