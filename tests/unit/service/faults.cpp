// The service under faults, through its serve loop against emulated machines: a driver call that
// fails, at every place of the start-up and of a reading, with and without effect; the ISA bus
// mutex held past the wait or abandoned by a program that died holding it. Whatever happens the
// service goes on serving, never serves a wrong temperature or fan speed, and leaves no chip
// unlocked, no mutex held while it talks to a client and no module open once it stops.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "service/serve.hpp"
#include "emulated/machine.hpp"

namespace brim {
namespace {

using emulated::Chip;
using emulated::Machine;

// Fan slots of each family as an emulated chip keeps them: high and low register, Nuvoton's with
// its bank in the high byte.
struct SlotRegisters {
    std::uint16_t high, low;
};
constexpr SlotRegisters ite_slots[] = {{0x18, 0x0D}, {0x19, 0x0E}, {0x1A, 0x0F},
                                       {0x81, 0x80}, {0x83, 0x82}, {0x4D, 0x4C}};
constexpr SlotRegisters fintek_slots[] = {{0xA0, 0xA1}, {0xB0, 0xB1}, {0xC0, 0xC1}, {0xD0, 0xD1}};
constexpr SlotRegisters nuvoton_slots[] = {{0x4C0, 0x4C1}, {0x4C2, 0x4C3}, {0x4C4, 0x4C5},
                                           {0x4C6, 0x4C7}, {0x4C8, 0x4C9}, {0x4CA, 0x4CB},
                                           {0x4CE, 0x4CF}};

template <std::size_t N>
void set_counts(Chip& chip, const SlotRegisters (&slots)[N], std::vector<std::uint16_t> counts) {
    for (std::size_t i = 0; i < counts.size() && i < N; ++i) {
        chip.monitor[slots[i].high] = static_cast<std::uint8_t>(counts[i] >> 8);
        chip.monitor[slots[i].low] = static_cast<std::uint8_t>(counts[i] & 0xFF);
    }
}

void intel_readout(Machine& m, std::uint64_t readout) {
    m.processor.msr[0x1B1] = readout << 16;
}
void amd_count(Machine& m, std::uint32_t count) {
    m.processor.smn[0x00059800] = count << 21;  // degrees are count / 8
}

// What one reading of a machine is, by source.
struct Truth {
    double temperature_c;
    std::vector<FanReading> chip_fans;  // its Super I/O chip's
    std::vector<FanReading> dell_fans;  // its BIOS's, the fan source when the probe finds no chip
};

enum class Source { none, chip, dell };

// A machine whose every sensor reads something else at each of the three readings, so that a
// value kept from an earlier reading shows.
struct Rig {
    const char* name;
    Source source;  // what a start-up without faults finds
    std::function<void(Machine&)> build;
    std::function<Truth(Machine&, int reading)> at;
};

const Rig rigs[] = {
    {"Intel; on 0x2E a Fintek ID of another maker, on 0x4E an ITE chip of 6 fans; a Dell BIOS",
     Source::chip,
     [](Machine& m) {
         m.processor.msr[0x1A2] = 100u << 16;
         m.chips[0x2E] = emulated::fintek_chip(0x0541, 0x2A0, 0x1935);
         m.chips[0x4E] = emulated::ite_chip(0x8620, 0xA40);
         m.manufacturer = u"Dell Inc.";
         m.dell.nominal = {{0, 166}, {2, 4900}};
     },
     [](Machine& m, int reading) {
         Chip& ite = m.chips[0x4E];
         const std::uint16_t dell_0[] = {100, 90, 80}, dell_2[] = {2400, 2200, 2000};
         m.dell.current = {{0, dell_0[reading]}, {2, dell_2[reading]}};
         const std::vector<FanReading> dell = {{0xC0, std::uint16_t(30 * dell_0[reading])},
                                               {0xC2, dell_2[reading]}};
         switch (reading) {
             case 0:
                 intel_readout(m, 38);
                 set_counts(ite, ite_slots, {675, 1350, 0xFFFF, 900, 0, 450});
                 return Truth{62.0, {{0x40, 1000}, {0x41, 500}, {0x43, 750}, {0x45, 1500}}, dell};
             case 1:
                 intel_readout(m, 40);
                 set_counts(ite, ite_slots, {1350, 900, 0xFFFF, 675, 0, 750});
                 return Truth{60.0, {{0x40, 500}, {0x41, 750}, {0x43, 1000}, {0x45, 900}}, dell};
             default:
                 intel_readout(m, 45);
                 set_counts(ite, ite_slots, {450, 675, 1350, 0xFFFF, 900, 0});
                 return Truth{55.0, {{0x40, 1500}, {0x41, 1000}, {0x42, 500}, {0x44, 750}}, dell};
         }
     }},
    {"AMD; a Nuvoton chip on 0x2E; not a Dell", Source::chip,
     [](Machine& m) {
         m.processor.vendor = "AuthenticAMD";
         m.processor.brand = "AMD Ryzen 9 5950X 16-Core Processor";
         m.chips[0x2E] = emulated::nuvoton_chip(0xD42B, 0x290);
         m.manufacturer = u"ASUSTeK COMPUTER INC.";
     },
     [](Machine& m, int reading) {
         Chip& nuvoton = m.chips[0x2E];
         switch (reading) {
             case 0:
                 amd_count(m, 360);
                 set_counts(nuvoton, nuvoton_slots, {1200, 0, 850, 640, 0, 0, 1500});
                 return Truth{45.0, {{0x00, 1200}, {0x02, 850}, {0x03, 640}, {0x06, 1500}}, {}};
             case 1:
                 amd_count(m, 400);
                 set_counts(nuvoton, nuvoton_slots, {1100, 900, 0, 700, 0, 0, 1450});
                 return Truth{50.0, {{0x00, 1100}, {0x01, 900}, {0x03, 700}, {0x06, 1450}}, {}};
             default:
                 amd_count(m, 417);
                 set_counts(nuvoton, nuvoton_slots, {1000, 950, 0, 0, 20000, 1, 1400});
                 return Truth{52.125, {{0x00, 1000}, {0x01, 950}, {0x05, 1}, {0x06, 1400}}, {}};
         }
     }},
    {"AMD; nothing on 0x2E, a Fintek chip of 4 fans on 0x4E; a Dell BIOS", Source::chip,
     [](Machine& m) {
         m.processor.vendor = "AuthenticAMD";
         m.processor.brand = "AMD Ryzen 7 7700X 8-Core Processor";
         m.chips[0x4E] = emulated::fintek_chip(0x0541, 0x2A0);
         m.manufacturer = u"Dell Inc.";
         m.dell.nominal = {{1, 4900}};
     },
     [](Machine& m, int reading) {
         Chip& fintek = m.chips[0x4E];
         const std::uint16_t dell_1[] = {1800, 1900, 2000};
         m.dell.current = {{1, dell_1[reading]}};
         const std::vector<FanReading> dell = {{0xC1, dell_1[reading]}};
         switch (reading) {
             case 0:
                 amd_count(m, 440);
                 set_counts(fintek, fintek_slots, {1500, 1000, 0x0FFF, 2500});
                 return Truth{55.0, {{0x80, 1000}, {0x81, 1500}, {0x83, 600}}, dell};
             case 1:
                 amd_count(m, 480);
                 set_counts(fintek, fintek_slots, {1000, 2000, 1500, 0x0FFF});
                 return Truth{60.0, {{0x80, 1500}, {0x81, 750}, {0x82, 1000}}, dell};
             default:
                 amd_count(m, 400);
                 set_counts(fintek, fintek_slots, {2500, 1500, 1000, 2000});
                 return Truth{50.0, {{0x80, 600}, {0x81, 1000}, {0x82, 1500}, {0x83, 750}}, dell};
         }
     }},
    {"Intel; no Super I/O chip; a Dell BIOS of three fans", Source::dell,
     [](Machine& m) {
         m.processor.msr[0x1A2] = 100u << 16;
         m.manufacturer = u"Dell Inc.";
         m.dell.nominal = {{0, 166}, {1, 4900}, {3, 200}};
     },
     [](Machine& m, int reading) {
         switch (reading) {
             case 0:
                 intel_readout(m, 30);
                 m.dell.current = {{0, 100}, {1, 2400}, {3, 50}};
                 return Truth{70.0, {}, {{0xC0, 3000}, {0xC1, 2400}, {0xC3, 1500}}};
             case 1:
                 intel_readout(m, 35);
                 m.dell.current = {{0, 110}, {1, 2300}, {3, 60}};
                 return Truth{65.0, {}, {{0xC0, 3300}, {0xC1, 2300}, {0xC3, 1800}}};
             default:
                 intel_readout(m, 50);
                 m.dell.current = {{0, 90}, {1, 0}, {3, 40}};
                 return Truth{50.0, {}, {{0xC0, 2700}, {0xC3, 1200}}};
         }
     }},
};

// Whether got is what want lists, with some entries left out.
bool is_part_of(const std::vector<FanReading>& got, const std::vector<FanReading>& want) {
    std::size_t at = 0;
    for (const FanReading& fan : got) {
        while (at < want.size() && !(want[at] == fan))
            ++at;
        if (at == want.size()) return false;
        ++at;
    }
    return true;
}

std::string text_of(const std::vector<FanReading>& fans) {
    std::string text = "[";
    for (const FanReading& fan : fans)
        text += "(" + std::to_string(fan.tag) + ", " + std::to_string(fan.rpm) + ")";
    return text + "]";
}

std::string describe(const Machine::DriverCall& call) {
    if (call.function.empty()) return "open " + call.module;
    std::string text = call.module + " " + call.function + "(";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "%s0x%llX", i ? ", " : "",
                      static_cast<unsigned long long>(call.args[i]));
        text += hex;
    }
    return text + ")";
}

// Something done to the machine just before one stage of a run: 0 is the start-up, 1 to 3 the
// reading for each of the three clients.
struct Disturbance {
    int stage = 0;
    std::function<void(Machine&)> apply;
    // A lock write that the driver refused can leave its chip unlocked; the service cannot
    // help that.
    std::optional<std::uint16_t> may_stay_unlocked;
};

// A pipe whose clients come at set times, the machine moved on before each. At every call the
// loop makes of it, nothing may be held: no mutex, no unlocked chip.
struct StagedPipe {
    Machine& m;
    std::atomic<bool>& stop;
    std::vector<std::uint64_t> arrivals = {};
    std::function<void(std::size_t client)> before = {};
    std::function<void(const char* step)> check = {};
    std::size_t next = 0;
    std::vector<std::vector<std::uint8_t>> replies = {};

    std::uint32_t connect() {
        check("waiting for a client");
        if (next == arrivals.size()) {
            stop.store(true);
            return 0;  // the stop handler's own wake-up
        }
        m.now = arrivals[next];
        before(next++);
        return 0;
    }
    void send(std::span<const std::uint8_t> reply) {
        check("replying");
        replies.emplace_back(reply.begin(), reply.end());
    }
    void disconnect() { check("hanging up"); }
    std::uint64_t now() const { return m.now; }
};
static_assert(ServePipe<StagedPipe>);

// Far enough apart that every client's reading is taken anew, the Dell BIOS's (kept 5 s) too.
constexpr std::uint64_t client_gap_ms = 6000;
constexpr int client_count = 3;

// What one run served and where each stage's driver calls begin.
struct Served {
    Source source = Source::none;
    bool cpu = false;
    std::vector<double> temperatures;
    std::vector<std::vector<FanReading>> fans;
    std::vector<Truth> truths;
    // At the start of each stage and, last, of the stop: the driver calls made so far and the
    // port accesses that reached a chip.
    std::size_t stage_begins[client_count + 2] = {};
    int chip_accesses[client_count + 2] = {};
};

class ServiceFaults : public ::testing::Test {
protected:
    Machine& m = emulated::fresh_machine();
    std::atomic<bool> stop{false};

    int chip_accesses() const {
        int sum = 0;
        for (const auto& [port, chip] : m.chips)
            sum += chip.accesses;
        return sum;
    }

    void expect_nothing_held(const char* step, std::optional<std::uint16_t> may_stay_unlocked) {
        EXPECT_FALSE(m.bus_ours) << "ISA bus mutex held " << step;
        EXPECT_EQ(m.bus_takes - m.bus_timeouts, m.bus_releases) << step;
        for (const auto& [port, chip] : m.chips) {
            if (port == may_stay_unlocked) continue;
            EXPECT_FALSE(chip.unlocked) << "chip on port " << port << " unlocked " << step;
        }
    }

    // Starts the service on the rig, serves three clients and stops it. Each reading must be
    // the truth of that moment or, where something was disturbed, leave values out rather than
    // serve others.
    Served run(const Rig& rig, const std::optional<Disturbance>& disturbance = std::nullopt) {
        emulated::fresh_machine();
        stop = false;
        rig.build(m);
        std::vector<Truth> truths = {rig.at(m, 0)};
        const std::optional<std::uint16_t> exempt =
            disturbance ? disturbance->may_stay_unlocked : std::nullopt;
        const auto disturb = [&](int stage) {
            if (disturbance && disturbance->stage == stage) disturbance->apply(m);
        };

        Served served;
        {
            disturb(0);
            Hardware hardware = open_hardware();
            expect_nothing_held("after the start-up", exempt);
            served.cpu = hardware.cpu.has_value();
            std::set<std::uint8_t> dell_fans;  // the fans the Dell detection kept
            if (std::holds_alternative<SuperIoChip>(hardware.fans)) served.source = Source::chip;
            if (const auto* smm = std::get_if<DellSmm>(&hardware.fans)) {
                served.source = Source::dell;
                for (const DellFan& fan : smm->fans)
                    dell_fans.insert(fan_tag(FanTagSource::dell_smm, fan.index));
            }

            StagedPipe pipe{m, stop};
            for (int i = 0; i < client_count; ++i)
                pipe.arrivals.push_back(m.now + 100 + i * client_gap_ms);
            served.chip_accesses[1] = chip_accesses();
            pipe.before = [&](std::size_t client) {
                served.stage_begins[client + 1] = m.driver_calls.size();
                served.chip_accesses[client + 1] = chip_accesses();
                if (client > 0) truths.push_back(rig.at(m, static_cast<int>(client)));
                disturb(static_cast<int>(client) + 1);
            };
            pipe.check = [&](const char* step) { expect_nothing_held(step, exempt); };
            serve(pipe, hardware, stop);
            served.stage_begins[client_count + 1] = m.driver_calls.size();
            served.chip_accesses[client_count + 1] = chip_accesses();

            EXPECT_EQ(pipe.replies.size(), std::size_t{client_count}) << "every client served";
            for (std::size_t i = 0; i < pipe.replies.size() && i < truths.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "reading " << i);
                const bool disturbed = disturbance && disturbance->stage == int(i) + 1;
                const auto& reply = pipe.replies[i];
                EXPECT_GE(reply.size(), reply_header_bytes);
                if (reply.size() < reply_header_bytes) continue;
                double t = 0;
                std::memcpy(&t, reply.data(), sizeof t);
                served.temperatures.push_back(t);
                served.fans.push_back(decode_reply(reply).fans);

                const Truth& truth = truths[i];
                if (!served.cpu) {
                    EXPECT_TRUE(std::isnan(t)) << t;
                } else if (disturbed) {
                    EXPECT_TRUE(std::isnan(t) || t == truth.temperature_c) << t;
                } else {
                    EXPECT_EQ(t, truth.temperature_c);
                }

                std::vector<FanReading> expected;
                if (served.source == Source::chip) expected = truth.chip_fans;
                for (const FanReading& fan : truth.dell_fans) {
                    if (served.source == Source::dell && dell_fans.count(fan.tag))
                        expected.push_back(fan);
                }
                const auto& fans = served.fans.back();
                if (disturbed) {
                    EXPECT_TRUE(is_part_of(fans, expected))
                        << text_of(fans) << " not part of " << text_of(expected);
                } else {
                    EXPECT_EQ(text_of(fans), text_of(expected));
                }
            }
        }
        EXPECT_TRUE(m.open_modules.empty()) << "a module left open at the stop";
        expect_nothing_held("after the stop", exempt);
        served.truths = truths;
        return served;
    }
};

TEST_F(ServiceFaults, EveryRigServesItsTruthWithoutFaults) {
    for (const Rig& rig : rigs) {
        SCOPED_TRACE(rig.name);
        const Served served = run(rig);
        EXPECT_EQ(served.source, rig.source);
        EXPECT_TRUE(served.cpu);
    }
}

// The lock writes of the probe: the Nuvoton and Fintek exit byte to the config port, the ITE exit
// through config register 0x02.
bool is_lock_write(const Machine::DriverCall& call) {
    return (call.function == "ioctl_pio_outb" && call.args.size() == 2 &&
            (call.args[0] == 0x2E || call.args[0] == 0x4E) && call.args[1] == 0xAA) ||
           (call.function == "ioctl_superio_outb" && call.args == std::vector<std::uint64_t>{2, 2});
}

// The config port a probe call went to: the one of the last slot selected before it.
std::optional<std::uint16_t> config_port_at(const std::vector<Machine::DriverCall>& calls,
                                            std::size_t place) {
    for (std::size_t i = place + 1; i-- > 0;) {
        if (calls[i].function == "ioctl_select_slot")
            return calls[i].args[0] == 0 ? std::uint16_t{0x2E} : std::uint16_t{0x4E};
    }
    return std::nullopt;
}

TEST_F(ServiceFaults, AFailureAtAnyDriverCallOfTheStartUpOrOfAReading) {
    // The stages swept: the start-up (with the probe and the Dell detection) and the middle
    // reading, which comes after one reading and before another.
    const struct {
        const char* name;
        int stage;
    } stages[] = {{"start-up", 0}, {"reading", 2}};
    std::set<std::string> swept;  // every module open and function the sweep made fail
    for (const Rig& rig : rigs) {
        SCOPED_TRACE(rig.name);
        const Served clean = run(rig);
        const std::vector<Machine::DriverCall> recorded = m.driver_calls;
        for (const auto& stage : stages) {
            const std::size_t begin = clean.stage_begins[stage.stage];
            const std::size_t end = clean.stage_begins[stage.stage + 1];
            ASSERT_LT(begin, end) << stage.name << " makes no driver call";
            for (std::size_t k = 0; k < end - begin; ++k) {
                const Machine::DriverCall& call = recorded[begin + k];
                swept.insert(call.function.empty() ? "open " + call.module : call.function);
                for (const bool takes_effect : {false, true}) {
                    if (takes_effect && call.function.empty()) continue;  // an open is no effect
                    SCOPED_TRACE(testing::Message()
                                 << stage.name << " call " << k << ": " << describe(call)
                                 << (takes_effect ? " fails after its effect" : " fails"));
                    Disturbance fault;
                    fault.stage = stage.stage;
                    fault.apply = [k, takes_effect](Machine& machine) {
                        machine.failing_call = machine.driver_calls.size() + k;
                        machine.failing_call_takes_effect = takes_effect;
                    };
                    if (!takes_effect && is_lock_write(call))
                        fault.may_stay_unlocked = config_port_at(recorded, begin + k);
                    const Served served = run(rig, fault);
                    // The run went as recorded up to the failing call.
                    ASSERT_GT(m.driver_calls.size(), begin + k);
                    EXPECT_EQ(describe(m.driver_calls[begin + k]), describe(call));
                    if (stage.stage > 0) {
                        EXPECT_EQ(served.source, clean.source) << "the fan source is kept";
                    }
                    if (HasFailure()) return;  // one failing place says enough
                }
            }
        }
    }
    // The sweep reached every module and every function the service calls.
    const std::set<std::string> all = {
        "open IntelMSR.bin",  "open AMDFamily17.bin", "open LpcIO.bin",    "open DellSMM.bin",
        "ioctl_read_msr",     "ioctl_read_smn",       "ioctl_select_slot", "ioctl_superio_inb",
        "ioctl_superio_outb", "ioctl_superio_inw",    "ioctl_find_bars",   "ioctl_pio_outb",
        "ioctl_pio_inb",      "ioctl_query_smm",
    };
    EXPECT_EQ(swept, all);
}

TEST_F(ServiceFaults, TheIsaBusMutexHeldPastTheWaitOrAbandonedByAProgramThatDied) {
    const Rig& ite_and_dell = rigs[0];
    const Rig& nuvoton = rigs[1];
    // What the other program does with the mutex before a stage; dies: it ends while holding it,
    // which may be in the middle of its own sequence on a chip.
    const auto hold = [](std::uint64_t ms, bool dies, std::function<void(Machine&)> left = {}) {
        return [=](Machine& m) {
            m.bus_held_by_other_until = m.now + ms;
            m.bus_abandoned_by_other = dies;
            if (left) left(m);
        };
    };
    const auto unlocked = [](std::uint16_t port) {
        return [=](Machine& m) { m.chips[port].unlocked = true; };
    };
    const auto off_bank_zero = [](Machine& m) {
        m.chips[0x2E].bank = 5;
        m.chips[0x2E].monitor_index = 0x33;
    };
    enum class Fans { whole, none };
    const struct {
        const char* name;
        const Rig& rig;
        Disturbance disturbance;
        Source source;
        Fans fans;           // of the disturbed stage's reading, or of the first after start-up
        bool chips_touched;  // in the disturbed stage
        int timeouts, abandoned_takes;
    } cases[] = {
        {"held 150 ms at the start-up: the probe waits",
         nuvoton,
         {0, hold(150, false), {}},
         Source::chip,
         Fans::whole,
         true,
         0,
         0},
        {"held past the wait at the start-up: no probe, the Dell BIOS instead",
         ite_and_dell,
         {0, hold(5000, false), {}},
         Source::dell,
         Fans::whole,
         false,
         1,
         0},
        {"held past the wait at the start-up of a machine that is not a Dell",
         nuvoton,
         {0, hold(5000, false), {}},
         Source::none,
         Fans::none,
         false,
         1,
         0},
        {"held past the wait at a reading: no fans then, all of them at the next",
         nuvoton,
         {2, hold(5000, false), {}},
         Source::chip,
         Fans::none,
         false,
         1,
         0},
        {"held 200 ms at a reading: it waits",
         nuvoton,
         {2, hold(200, false), {}},
         Source::chip,
         Fans::whole,
         true,
         0,
         0},
        {"abandoned at the start-up with an ITE chip left unlocked",
         ite_and_dell,
         {0, hold(120, true, unlocked(0x4E)), {}},
         Source::chip,
         Fans::whole,
         true,
         0,
         1},
        {"abandoned at the start-up with a Nuvoton chip left unlocked",
         nuvoton,
         {0, hold(0, true, unlocked(0x2E)), {}},
         Source::chip,
         Fans::whole,
         true,
         0,
         1},
        {"abandoned at a reading with the Nuvoton chip off bank 0",
         nuvoton,
         {2, hold(50, true, off_bank_zero), {}},
         Source::chip,
         Fans::whole,
         true,
         0,
         1},
        {"held past the wait, then abandoned, at a reading",
         nuvoton,
         {2, hold(300, true), {}},
         Source::chip,
         Fans::none,
         false,
         1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Served served = run(c.rig, c.disturbance);
        EXPECT_EQ(served.source, c.source);
        const int stage = c.disturbance.stage;
        const std::size_t reading = stage == 0 ? 0 : static_cast<std::size_t>(stage - 1);
        ASSERT_EQ(served.fans.size(), std::size_t{client_count});
        const Truth& truth = served.truths[reading];
        const auto& whole = c.source == Source::dell ? truth.dell_fans : truth.chip_fans;
        EXPECT_EQ(text_of(served.fans[reading]),
                  text_of(c.fans == Fans::whole ? whole : std::vector<FanReading>{}));
        EXPECT_EQ(served.temperatures[reading], truth.temperature_c) << "the CPU needs no mutex";
        EXPECT_EQ(served.chip_accesses[stage] != served.chip_accesses[stage + 1], c.chips_touched);
        EXPECT_EQ(m.bus_timeouts, c.timeouts);
        EXPECT_EQ(m.bus_abandoned_takes, c.abandoned_takes);
        for (const auto& [port, chip] : m.chips)
            EXPECT_EQ(chip.bank, 0) << "port " << port;
    }
}

}  // namespace
}  // namespace brim
