// The emulated machine that the service's tests link in place of the driver: processor, Super I/O
// chips as register files, Dell BIOS, ISA bus mutex, BIOS maker and simulated clocks. A chip fails
// the test on any write but to the unlock, lock, select, index and bank registers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brim::emulated {

struct Processor {
    std::string vendor = "GenuineIntel";         // the 12 characters of identification leaf 0
    std::string brand;                           // brand bytes, padded with zero bytes to 48
    bool has_brand_leaves = true;                // highest extended leaf at least 0x80000004
    std::map<std::uint32_t, std::uint64_t> msr;  // a missing MSR fails the read
    std::map<std::uint32_t, std::uint32_t> smn;  // a missing address fails the read
};

// The entry key a chip answers on its config port.
enum class Key { nuvoton_fintek, ite };

struct Chip {
    Key key = Key::nuvoton_fintek;
    std::uint16_t id = 0xFFFF;                          // config registers 0x20, 0x21
    std::uint16_t vendor_id = 0xFFFF;                   // config registers 0x23, 0x24
    std::map<std::uint8_t, std::uint16_t> device_base;  // logical device -> registers 0x60, 0x61
    std::uint16_t monitor_base = 0;  // where the hardware monitor answers (index +5, data +6)
    bool banked = false;             // Nuvoton: registers banked through index 0x4E
    std::map<std::uint16_t, std::uint8_t> monitor;  // (bank << 8) | register -> value

    // State seen by the tests.
    bool unlocked = false;
    int unlocks = 0;  // times a key unlocked it
    std::uint8_t bank = 0;
    std::vector<std::uint16_t> monitor_reads;  // (bank << 8) | register, in order
    int accesses = 0;                          // every port access that reached this chip

    // Inner state of the config interface.
    std::size_t key_progress = 0;
    std::uint8_t index = 0;
    std::uint8_t device = 0;
    std::uint8_t monitor_index = 0;
};

Chip nuvoton_chip(std::uint16_t id, std::uint16_t base);
Chip ite_chip(std::uint16_t id, std::uint16_t base);
Chip fintek_chip(std::uint16_t id, std::uint16_t base, std::uint16_t vendor_id = 0x1934);

struct DellBios {
    std::map<std::uint64_t, std::uint16_t> nominal;  // fan index -> nominal speed at level 2
    std::map<std::uint64_t, std::uint16_t> current;  // fan index -> current speed
    // A fan index missing from a map leaves EAX as the command, as a BIOS does that has no
    // such fan.
    std::uint64_t latency_us = 2000;
    std::map<int, std::uint64_t> latency_of_call;  // call number (from 0) -> its latency, in us
    int calls = 0;
};

struct PortWrite {
    std::uint16_t port;
    std::uint8_t value;
    friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

struct Machine {
    std::uint64_t now = 1'000'000;           // simulated milliseconds of the tick count
    std::uint64_t clock_us = 7'000'000'000;  // the simulated performance counter, in microseconds

    Processor processor;
    bool driver_installed = true;
    std::set<std::string> module_files = {"IntelMSR.bin", "AMDFamily17.bin", "LpcIO.bin",
                                          "DellSMM.bin"};
    std::map<std::uintptr_t, std::string> open_modules;  // id -> module file
    std::uintptr_t next_module = 1;
    std::map<std::string, int> opens;  // module file -> times opened
    // A call for which this answers true fails without any effect.
    std::function<bool(std::string_view function, std::span<const std::uint64_t> args)> fails;
    // A call for which this answers true takes effect and then reports failure, as a driver may
    // when the port access went through but the answer did not come back.
    std::function<bool(std::string_view function, std::span<const std::uint64_t> args)>
        fails_after_effect;
    std::map<std::string, int> calls;  // module function -> times called

    // Every open and function call the service asked of the driver, in order, so that a test can
    // make any one of them fail by its place in a run.
    struct DriverCall {
        std::string module;    // the module file
        std::string function;  // empty for the open of the module
        std::vector<std::uint64_t> args;
    };
    std::vector<DriverCall> driver_calls;
    // The driver call at this place in driver_calls fails: an open finds no module (whether the
    // file, the driver or the load failed looks the same to the service), a function call fails
    // without effect or, with failing_call_takes_effect, after it.
    std::optional<std::size_t> failing_call;
    bool failing_call_takes_effect = false;

    std::map<std::uint16_t, Chip> chips;  // config port (0x2E, 0x4E) -> chip
    std::vector<PortWrite> writes;        // every port write, in order
    std::uint16_t selected_port = 0;
    std::map<std::uint16_t, std::uint8_t> last_index;  // config port -> last byte written

    std::optional<std::uint64_t> bus_held_by_other_until;  // tick at which the other lets go
    // The other owner ends while it holds the mutex, at bus_held_by_other_until or, without that,
    // before the next take: that take finds the mutex abandoned and ours.
    bool bus_abandoned_by_other = false;
    bool bus_ours = false;
    int bus_takes = 0;            // every take, those that gave up included
    int bus_timeouts = 0;         // takes that gave up after 200 ms
    int bus_abandoned_takes = 0;  // takes that found the mutex abandoned
    int bus_releases = 0;

    std::optional<std::u16string> manufacturer;
    DellBios dell;
};

// A fresh machine for the test that calls it; the service's code then talks to it.
Machine& fresh_machine();
Machine& machine();

}  // namespace brim::emulated
