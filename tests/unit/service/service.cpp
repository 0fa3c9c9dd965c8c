// The serve loop over a scripted pipe and the emulated machine: one reading a second for any
// number of clients, the reply record, the stop flag, connect failures that must not spin, and
// the "--once" console line.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "service/serve.hpp"
#include "emulated/machine.hpp"

namespace brim {
namespace {

// What ConnectNamedPipe reports when the client has already closed its end. The instance stays in
// that state until it is disconnected, which is why the scripted pipe makes this error stick.
constexpr std::uint32_t error_no_data = 232;
// Stands for any other connect failure. The scripted pipe returns it once and does not hold on to
// it, yet the loop is still expected to disconnect before it waits again.
constexpr std::uint32_t error_operation_aborted = 995;

// A pipe whose clients arrive as scripted. When the script is done it plays the stop handler:
// sets the stop flag and connects to wake the loop.
struct ScriptedPipe {
    struct Client {
        // The emulated clock is set to this value when the client connects, so a script may also
        // move time backwards.
        std::uint64_t arrives_at;
        std::uint32_t connect_error = 0;  // 232: came and went; stays until disconnected
    };
    std::vector<Client> clients;
    // Borrowed, like the machine below: both must be set before the first connect, and both must
    // outlive the pipe. The fixture's pipe_with fills them in.
    std::atomic<bool>* stop = nullptr;
    emulated::Machine* machine = nullptr;

    std::size_t next = 0;
    bool stale = false;  // an error that persists until disconnect
    std::uint32_t stale_error = 0;
    int connects = 0;
    // Counted over the pipe's whole life, since disconnect does not clear it. The fourth connect
    // on an instance that was not reset fails the test and ends the loop, so a spinning loop
    // cannot hang the run.
    int connects_while_stale = 0;
    std::vector<std::string> log;
    std::vector<std::vector<std::uint8_t>> replies;

    // Answers in a fixed order: first a persisting error, then the end of the script, then the
    // next client. While the error persists no client is used up, so the loop reaches the next one
    // only after a disconnect.
    std::uint32_t connect() {
        ++connects;
        log.push_back("connect");
        if (stale) {
            // A loop that keeps waiting on a broken instance would never get out: stop it.
            if (++connects_while_stale > 3) {
                ADD_FAILURE() << "the loop waits again and again on an instance it never reset";
                stop->store(true);
            }
            return stale_error;
        }
        if (next == clients.size()) {
            // The end of the script returns 0 like a real connection, with the stop flag already
            // set. The loop has to look at the flag after the wait, or it would send a reply to
            // the wake-up.
            stop->store(true);
            return 0;
        }
        const Client& c = clients[next++];
        machine->now = c.arrives_at;
        // Only 232 persists. 535 and 995 are handed back once, and the next connect goes on with
        // the script.
        if (c.connect_error == error_no_data) {
            stale = true;
            stale_error = c.connect_error;
        }
        return c.connect_error;
    }
    void send(std::span<const std::uint8_t> bytes) {
        log.push_back("send");
        // Keeps a copy, because the span only looks at bytes that belong to the loop and may not
        // outlast the call.
        replies.emplace_back(bytes.begin(), bytes.end());
    }
    void disconnect() {
        log.push_back("disconnect");
        stale = false;
    }
    std::uint64_t now() const { return machine->now; }
};

// Ties the script to the concept that the serve loop requires, so a change to the concept fails
// here with one clear error.
static_assert(ServePipe<ScriptedPipe>);

class Service : public ::testing::Test {
protected:
    // Some tests call fresh_machine again for each table row and go on using this reference, so
    // they rely on the call resetting the same object and not making another.
    emulated::Machine& m = emulated::fresh_machine();
    std::atomic<bool> stop{false};

    // The pipe points at the fixture's stop flag and machine, so it must not outlive the test that
    // asked for it.
    ScriptedPipe pipe_with(std::vector<ScriptedPipe::Client> clients) {
        ScriptedPipe pipe;
        pipe.clients = std::move(clients);
        pipe.stop = &stop;
        pipe.machine = &m;
        return pipe;
    }

    // An Intel processor at 100 - 38 degrees and an ITE chip with two running fans.
    void intel_with_ite_fans() {
        // Intel keeps the temperature limit in MSR 0x1A2 and the distance below that limit in MSR
        // 0x1B1, both from bit 16 up. 100 - 38 gives the 62 degrees that the replies carry.
        m.processor.msr[0x1A2] = 100u << 16;
        m.processor.msr[0x1B1] = 38u << 16;
        emulated::Chip ite = emulated::ite_chip(0x8721, 0x290);
        // Each fan count is split into a high and a low byte: 675 is 0x2A3, so 0x02 goes to
        // register 0x18 and 0xA3 to 0x0D. The speeds expected elsewhere fit 1,350,000 / (2 x
        // count): 675 gives 1000, and 775 gives 870.9, cut to 870.
        ite.monitor[0x18] = 675 >> 8;
        ite.monitor[0x0D] = 675 & 0xFF;
        ite.monitor[0x19] = 775 >> 8;
        ite.monitor[0x0E] = 775 & 0xFF;
        m.chips[0x2E] = ite;
    }
    // Leaves neither a CPU sensor nor a fan source to find, as long as the machine was fresh; it
    // removes no chips that were added before.
    void bare_machine() {
        m.processor.vendor = "CyrixInstead";
        m.manufacturer = u"Wine";
    }
    // One reading reads both MSRs.
    int readings() { return m.calls["ioctl_read_msr"] / 2; }
};

TEST_F(Service, ClientsWithinASecondShareOneReading) {
    intel_with_ite_fans();
    Hardware hardware = open_hardware();
    const std::uint64_t t = m.now;
    // The first three clients fall within a second of the reading at t. The one at t + 1000 takes
    // the second reading, which also serves t + 1500. The last goes back to t + 900: an unsigned
    // difference to the stamp would wrap to a huge age and cause a third reading.
    auto pipe = pipe_with({{t}, {t + 400}, {t + 999}, {t + 1000}, {t + 1500}, {t + 900}});
    // The hook returns false throughout, so no call is made to fail; it serves only to change the
    // temperature midway. A reading makes two MSR calls, so a count above 2 means that the second
    // reading has begun.
    m.fails = [&](std::string_view, auto) {
        // The temperature moves after the first reading; only a new reading can see it.
        if (m.calls["ioctl_read_msr"] > 2) m.processor.msr[0x1B1] = 40u << 16;
        return false;
    };
    serve(pipe, hardware, stop);

    const std::vector<FanReading> fans = {{0x40, 1000}, {0x41, 870}};
    const auto at_62 = encode_reply(62.0, fans);
    const auto at_60 = encode_reply(60.0, fans);
    ASSERT_EQ(pipe.replies.size(), 6u);
    EXPECT_EQ(pipe.replies[0], at_62);
    EXPECT_EQ(pipe.replies[1], at_62);
    EXPECT_EQ(pipe.replies[2], at_62);
    EXPECT_EQ(pipe.replies[3], at_60) << "a second after the reading a new one is taken";
    EXPECT_EQ(pipe.replies[4], at_60);
    EXPECT_EQ(pipe.replies[5], at_60) << "a tick count below the stamp is no time";
    EXPECT_EQ(readings(), 2);
}

TEST_F(Service, TheLoopsOfSeveralInstancesShareOneReadingASecond) {
    intel_with_ite_fans();
    Hardware hardware = open_hardware();
    // Holds the reading that both loops use. The loops run one after the other here: the first
    // reads at t, the second finds t + 300 and t + 999 still covered, and t + 1000 takes the
    // second reading.
    SharedReadings shared(hardware);
    const std::uint64_t t = m.now;
    auto first = pipe_with({{t}, {t + 600}});
    auto second = pipe_with({{t + 300}, {t + 999}, {t + 1000}});
    serve(first, shared, stop);
    stop = false;  // the first script's end stopped its loop only
    serve(second, shared, stop);
    EXPECT_EQ(first.replies.size(), 2u);
    EXPECT_EQ(second.replies.size(), 3u);
    EXPECT_EQ(readings(), 2) << "one reading for the first second, whichever instance asked";
}

TEST(ServiceRules, TriesForATakenPipeNameComeLaterEachTimeUpToAMinute) {
    const struct {
        // The pause doubles, starting from 1000 after 0 and never passing 60000: 29999 still
        // becomes 59998, while 32000 would give 64000 and is cut.
        std::uint32_t pause_ms, next_ms;
    } cases[] = {
        {0, 1000},      {1000, 2000},   {2000, 4000},   {16000, 32000},
        {29999, 59998}, {30000, 60000}, {32000, 60000}, {60000, 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pause_ms);
        EXPECT_EQ(next_pipe_retry_ms(c.pause_ms), c.next_ms);
    }
}

TEST_F(Service, ABurstOf200ClientsReadsTheHardwareAtMostOnceASecond) {
    intel_with_ite_fans();
    Hardware hardware = open_hardware();
    // Opening the hardware takes the bus as well while it looks for chips. That number is
    // subtracted below, so that only the readings count.
    const int probe_takes = m.bus_takes;
    std::vector<ScriptedPipe::Client> clients;
    for (int i = 0; i < 200; ++i)
        clients.push_back({m.now + 12u * i});  // 2.4 s
    auto pipe = pipe_with(clients);
    serve(pipe, hardware, stop);

    ASSERT_EQ(pipe.replies.size(), 200u);
    const auto expected = encode_reply(62.0, std::vector<FanReading>{{0x40, 1000}, {0x41, 870}});
    for (const auto& reply : pipe.replies)
        EXPECT_EQ(reply, expected);
    // The clients come 12 ms apart. The first reads at 0, the next reading is due from 1000 and
    // falls to the client at 1008, the one after that is due from 2008 and falls to 2016. The last
    // client, at 2388, is still covered.
    EXPECT_EQ(readings(), 3);
    EXPECT_EQ(m.bus_takes - probe_takes, 3) << "one fan read per reading";
}

TEST_F(Service, WithoutSensorAndFansEveryReplyIsNineBytesOfNanAndZero) {
    bare_machine();
    Hardware hardware = open_hardware();
    EXPECT_FALSE(hardware.cpu);
    EXPECT_FALSE(has_fan_source(hardware.fans));
    // The second client comes 5 seconds later, so it gets a reading of its own and not a repeat of
    // the first.
    auto pipe = pipe_with({{m.now}, {m.now + 5000}});
    serve(pipe, hardware, stop);
    ASSERT_EQ(pipe.replies.size(), 2u);
    for (const auto& reply : pipe.replies) {
        ASSERT_EQ(reply.size(), 9u);
        // The first eight bytes are the temperature as a double and the ninth is the number of
        // fans. NaN is unequal even to itself, so it has to be tested with isnan.
        double t = 0;
        std::memcpy(&t, reply.data(), 8);
        EXPECT_TRUE(std::isnan(t));
        EXPECT_EQ(reply[8], 0);
    }
}

TEST_F(Service, AFailedTemperatureReadIsNanForThatReading) {
    intel_with_ite_fans();
    Hardware hardware = open_hardware();
    // Removed only after the hardware was opened: the sensor has been found, and it is the later
    // read that fails. The fans must still come through in the same reply.
    m.processor.msr.erase(0x1B1);
    auto pipe = pipe_with({{m.now}});
    serve(pipe, hardware, stop);
    ASSERT_EQ(pipe.replies.size(), 1u);
    const CpuTempReply reply = decode_reply(pipe.replies[0]);
    EXPECT_FALSE(reply.temperature_c);
    EXPECT_EQ(reply.fans.size(), 2u);
}

TEST_F(Service, StopIsNoticedBeforeTheWaitAndAfterTheWakeUp) {
    bare_machine();
    Hardware hardware = open_hardware();
    auto pipe = pipe_with({});
    // With the flag set beforehand the loop may not even begin a wait, hence the empty log. The
    // second run sets the flag inside connect, so its log holds that one connect, with neither a
    // send nor a disconnect after it.
    stop = true;
    serve(pipe, hardware, stop);
    EXPECT_TRUE(pipe.log.empty());

    stop = false;
    serve(pipe, hardware, stop);  // the script is done: the handler's wake-up connection
    EXPECT_EQ(pipe.log, std::vector<std::string>{"connect"}) << "no reply to the wake-up";
}

TEST_F(Service, ConnectResults) {
    const struct {
        const char* name;
        std::uint32_t error;
        // The last connect in each log is the wake-up at the end of the script. 535 means that the
        // client connected before the wait began, so it is served like a plain success.
        std::vector<std::string> log;
    } cases[] = {
        {"connected", 0, {"connect", "send", "disconnect", "connect"}},
        {"connected between two waits", 535, {"connect", "send", "disconnect", "connect"}},
        {"client came and went: reset before waiting again",
         error_no_data,
         {"connect", "disconnect", "connect", "send", "disconnect", "connect"}},
        {"other failure: reset before waiting again",
         error_operation_aborted,
         {"connect", "disconnect", "connect", "send", "disconnect", "connect"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emulated::fresh_machine();
        bare_machine();
        stop = false;
        Hardware hardware = open_hardware();
        std::vector<ScriptedPipe::Client> clients = {{m.now, c.error}};
        // A failed connect sends no reply, so those rows get a second client to prove that the
        // loop goes on serving after the reset.
        if (c.error != 0 && c.error != 535) clients.push_back({m.now + 10});
        auto pipe = pipe_with(clients);
        serve(pipe, hardware, stop);
        EXPECT_EQ(pipe.log, c.log);
    }
}

TEST(ServiceRules, OnceLineNotation) {
    const struct {
        std::optional<double> t;
        // No value means that there is no fan source and prints None; an empty list means that no
        // fan is turning and prints Some([]). Fan numbers print in decimal, so 0xC3 becomes 195,
        // and a whole temperature keeps its ".0".
        std::optional<std::vector<FanReading>> fans;
        const char* line;
    } cases[] = {
        {52.125, std::vector<FanReading>{{64, 1150}, {65, 870}},
         "cpu_package_c=Some(52.125) fans=Some([(64, 1150), (65, 870)])"},
        {48.0, std::nullopt, "cpu_package_c=Some(48.0) fans=None"},
        {std::nullopt, std::vector<FanReading>{}, "cpu_package_c=None fans=Some([])"},
        {47.125, std::vector<FanReading>{{0xC3, 19999}},
         "cpu_package_c=Some(47.125) fans=Some([(195, 19999)])"},
        {0.0, std::vector<FanReading>{{0x00, 1}}, "cpu_package_c=Some(0.0) fans=Some([(0, 1)])"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(once_line(c.t, c.fans), c.line);
    }
}

TEST_F(Service, OncePrintsOneReadingAndReleasesTheHardware) {
    const struct {
        const char* name;
        std::function<void(emulated::Machine&)> machine;
        const char* text;
    } cases[] = {
        {"no driver", [](emulated::Machine& m) { m.driver_installed = false; },
         "PawnIO unavailable (driver not installed, not admin, module missing, or an "
         "unsupported CPU: Intel or AMD Zen only)\n"},
        {"unsupported processor", [](emulated::Machine& m) { m.processor.vendor = "HygonGenuine"; },
         "PawnIO unavailable (driver not installed, not admin, module missing, or an "
         "unsupported CPU: Intel or AMD Zen only)\n"},
        {"AMD with two ITE fans",
         [](emulated::Machine& m) {
             m.processor.vendor = "AuthenticAMD";
             m.processor.brand = "AMD Ryzen 9 5950X 16-Core Processor";
             // The temperature sits in the register's top bits, from bit 21 up, in steps of an
             // eighth of a degree: 417 x 0.125 = 52.125.
             m.processor.smn[0x59800] = 417u << 21;
             emulated::Chip ite = emulated::ite_chip(0x8721, 0x290);
             ite.monitor = {
                 {0x18, 675 >> 8}, {0x0D, 675 & 0xFF}, {0x19, 775 >> 8}, {0x0E, 775 & 0xFF}};
             m.chips[0x4E] = ite;
         },
         "cpu_package_c=Some(52.125) fans=Some([(64, 1000), (65, 870)])\n"},
        {"Intel without fan source",
         [](emulated::Machine& m) {
             m.processor.msr = {{0x1A2, 100u << 16}, {0x1B1, 52u << 16}};
         },
         "cpu_package_c=Some(48.0) fans=None\n"},
        {"Intel reading fails, Nuvoton fans all stopped",
         [](emulated::Machine& m) { m.chips[0x2E] = emulated::nuvoton_chip(0xD42B, 0x290); },
         "cpu_package_c=None fans=Some([])\n"},
        {"Dell",
         [](emulated::Machine& m) {
             m.processor.msr = {{0x1A2, 100u << 16}, {0x1B1, 38u << 16}};
             m.manufacturer = u"Dell Inc.";
             // The printed 3000 is thirty times the current value 100, and the fan's number 193 is
             // 0xC1.
             m.dell.nominal = {{1, 166}};
             m.dell.current = {{1, 100}};
         },
         "cpu_package_c=Some(62.0) fans=Some([(193, 3000)])\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emulated::fresh_machine();
        c.machine(m);
        EXPECT_EQ(run_once(m.now), c.text);
        // Whatever the outcome, the driver modules have to be closed and the bus given back by the
        // time run_once returns.
        EXPECT_TRUE(m.open_modules.empty());
        EXPECT_FALSE(m.bus_ours);
        // Without a usable CPU sensor the run has to end before the fan search, so the module for
        // the fan chips must not have been opened at all.
        if (std::string(c.text).starts_with("PawnIO")) {
            EXPECT_EQ(m.opens["LpcIO.bin"], 0) << "no fan search without a CPU sensor";
        }
    }
}

}  // namespace
}  // namespace brim
