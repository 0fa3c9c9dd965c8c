// The emulated machine behind the service's device interface: module opens and function calls,
// the Super I/O port traffic, the Dell BIOS, the ISA bus mutex and the simulated clocks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "service/device.hpp"
#include "emulated/machine.hpp"

namespace brim::emulated {
namespace {

// One static machine holds the state that the test sets up and the service's calls change, and
// every function here reaches it through this accessor. A driver call enters through
// pawnio_execute, which logs it, applies any injected failure and passes it by module file to
// lpc_call, smm_call or processor_call. Super I/O calls then become single port reads and writes,
// which go to a chip's config interface or its hardware monitor. Port calls expect the bus taken
// first, and a module must be open before it is called. Misuse is recorded as a test failure,
// while absent hardware answers as 0xFF or as a failed call.
Machine& current() {
    static Machine m;
    return m;
}

// Digits are inserted at the front, lowest first: 0x2E yields "E", then "2E". The loop body runs
// before the test, so zero prints as "0x0" and not as a bare prefix.
std::string hex(std::uint64_t v) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return "0x" + s;
}

// The returned span points into static arrays, so it stays valid after the return. An ITE key
// depends on the port it is sent to: its fourth byte is 0x55 at 0x2E and 0xAA otherwise.
std::span<const std::uint8_t> key_of(const Chip& chip, std::uint16_t config_port) {
    static constexpr std::uint8_t nuvoton_fintek[] = {0x87, 0x87};
    static constexpr std::uint8_t ite_2e[] = {0x87, 0x01, 0x55, 0x55};
    static constexpr std::uint8_t ite_4e[] = {0x87, 0x01, 0x55, 0xAA};
    if (chip.key == Key::nuvoton_fintek) return nuvoton_fintek;
    return config_port == 0x2E ? std::span<const std::uint8_t>(ite_2e) : ite_4e;
}

Chip* chip_at_config(std::uint16_t config_port) {
    auto it = current().chips.find(config_port);
    return it == current().chips.end() ? nullptr : &it->second;
}

// With a monitor base of 0x290 the chip answers on 0x295 and 0x296. A base of 0 means no monitor,
// so such a chip must not claim ports 5 and 6.
Chip* chip_with_monitor_port(std::uint16_t port) {
    for (auto& [config, chip] : current().chips) {
        if (chip.monitor_base != 0 &&
            (port == chip.monitor_base + 5 || port == chip.monitor_base + 6))
            return &chip;
    }
    return nullptr;
}

bool is_config_port(std::uint16_t port) {
    return port == 0x2E || port == 0x4E;
}
bool is_config_data_port(std::uint16_t port) {
    return port == 0x2F || port == 0x4F;
}

void config_index_write(std::uint16_t port, std::uint8_t value) {
    // Recorded before the chip lookup, so config_data_write can judge a data write by its register
    // even where no chip is present or the chip is still locked.
    current().last_index[port] = value;
    Chip* chip = chip_at_config(port);
    if (!chip) return;
    ++chip->accesses;
    if (chip->unlocked) {
        // For an ITE chip 0xAA is an ordinary index, since that kind locks through register 0x02
        // in config_data_write.
        if (chip->key == Key::nuvoton_fintek && value == 0xAA) {
            chip->unlocked = false;
        } else {
            chip->index = value;
        }
        return;
    }
    // While locked, bytes count only towards the key and never reach chip->index. key_progress
    // returns to 0 on completion, so it stays below key.size() and the lookup below is in range.
    const auto key = key_of(*chip, port);
    if (value == key[chip->key_progress]) {
        if (++chip->key_progress == key.size()) {
            chip->unlocked = true;
            ++chip->unlocks;
            chip->key_progress = 0;
        }
    } else {
        // A wrong byte may itself start a new attempt. At 0x2E an ITE chip sent 87 01 87 01 55 55
        // goes through progress 1, 2, 1, 2, 3 and then unlocks.
        chip->key_progress = value == key[0] ? 1 : 0;
    }
}

void config_data_write(std::uint16_t port, std::uint8_t value) {
    const std::uint16_t config = port - 1;
    // The index comes from the last byte sent to the port, not from chip->index, which a locked
    // chip does not update. The forbidden-register check therefore covers locked and absent chips
    // too.
    const std::uint8_t index =
        current().last_index.count(config) ? current().last_index[config] : 0;
    const bool select = index == 0x07;
    // This pair passes the check for every chip, because the check runs before the chip is known,
    // but it has an effect on ITE chips alone.
    const bool ite_lock = index == 0x02 && value == 0x02;
    if (!select && !ite_lock) {
        ADD_FAILURE() << "write of " << hex(value) << " to config register " << hex(index)
                      << " through port " << hex(port);
        return;
    }
    Chip* chip = chip_at_config(config);
    if (!chip) return;
    ++chip->accesses;
    if (!chip->unlocked) return;
    // The selected logical device decides which base address registers 0x60 and 0x61 show in
    // config_data_read.
    if (select) chip->device = value;
    if (ite_lock && chip->key == Key::ite) chip->unlocked = false;
}

// A locked chip reads as 0xFF, just like an empty port, so the caller must unlock it to tell the
// two apart. The access is still counted, which lets a test see that a locked chip was touched.
std::uint8_t config_data_read(std::uint16_t port) {
    Chip* chip = chip_at_config(port - 1);
    if (!chip) return 0xFF;
    ++chip->accesses;
    if (!chip->unlocked) return 0xFF;
    const auto base = chip->device_base.find(chip->device);
    switch (chip->index) {
        case 0x07:
            return chip->device;
        case 0x20:
            return static_cast<std::uint8_t>(chip->id >> 8);
        case 0x21:
            return static_cast<std::uint8_t>(chip->id & 0xFF);
        case 0x23:
            return static_cast<std::uint8_t>(chip->vendor_id >> 8);
        case 0x24:
            return static_cast<std::uint8_t>(chip->vendor_id & 0xFF);
        // A selected device with no entry in device_base reads as base 0 in both halves.
        case 0x60:
            return base == chip->device_base.end() ? 0
                                                   : static_cast<std::uint8_t>(base->second >> 8);
        case 0x61:
            return base == chip->device_base.end() ? 0
                                                   : static_cast<std::uint8_t>(base->second & 0xFF);
        default:
            return 0xFF;
    }
}

void port_write(std::uint16_t port, std::uint8_t value) {
    // Logged before any check, so a write that fails the test or reaches no chip still appears in
    // the record.
    current().writes.push_back({port, value});
    if (is_config_port(port)) return config_index_write(port, value);
    if (is_config_data_port(port)) return config_data_write(port, value);
    Chip* chip = chip_with_monitor_port(port);
    if (!chip) {
        ADD_FAILURE() << "write of " << hex(value) << " to port " << hex(port)
                      << " where no chip listens";
        return;
    }
    ++chip->accesses;
    if (port == chip->monitor_base + 5) {
        chip->monitor_index = value;
    } else if (chip->banked && chip->monitor_index == 0x4E) {
        chip->bank = value;
    } else {
        ADD_FAILURE() << "write of " << hex(value) << " to hardware-monitor register "
                      << hex(chip->monitor_index);
    }
}

std::uint8_t port_read(std::uint16_t port) {
    if (is_config_data_port(port)) return config_data_read(port);
    Chip* chip = chip_with_monitor_port(port);
    if (!chip) return 0xFF;
    ++chip->accesses;
    if (port != chip->monitor_base + 6) return 0xFF;
    // Bank 1 with index 0x50 gives 0x0150, the form of key used in chip->monitor. An unbanked chip
    // keeps the high byte 0.
    const std::uint16_t reg =
        static_cast<std::uint16_t>((chip->banked ? chip->bank << 8 : 0) | chip->monitor_index);
    // The read is noted before the lookup, so a register the test never filled in is listed too,
    // although it reads as 0.
    chip->monitor_reads.push_back(reg);
    const auto it = chip->monitor.find(reg);
    return it == chip->monitor.end() ? 0 : it->second;
}

struct Shape {
    std::size_t args, results;
};

// Callers must return on false before they index the spans, since a wrong count fails the test but
// does not stop it.
bool shape_is(std::string_view function, std::span<const std::uint64_t> args,
              std::span<std::uint64_t> results, Shape shape) {
    if (args.size() == shape.args && results.size() == shape.results) return true;
    ADD_FAILURE() << function << " called with " << args.size() << " arguments and "
                  << results.size() << " results";
    return false;
}

bool lpc_call(std::string_view f, std::span<const std::uint64_t> a, std::span<std::uint64_t> r) {
    Machine& m = current();
    // The failure is recorded and the call goes on, so the service still sees a normal answer.
    if (!m.bus_ours) ADD_FAILURE() << f << " called without holding the ISA bus mutex";
    const auto u8 = [](std::uint64_t v) { return static_cast<std::uint8_t>(v); };
    const auto u16 = [](std::uint64_t v) { return static_cast<std::uint16_t>(v); };
    if (f == "ioctl_select_slot") {
        if (!shape_is(f, a, r, {1, 0}) || a[0] > 1) return false;
        m.selected_port = a[0] == 0 ? 0x2E : 0x4E;
        return true;
    }
    if (f == "ioctl_superio_outb") {
        // A selected_port of 0 means no slot has been chosen yet. The call then fails as a driver
        // error, without a test failure.
        if (!shape_is(f, a, r, {2, 0}) || m.selected_port == 0) return false;
        port_write(m.selected_port, u8(a[0]));
        port_write(m.selected_port + 1, u8(a[1]));
        return true;
    }
    if (f == "ioctl_superio_inb") {
        if (!shape_is(f, a, r, {1, 1}) || m.selected_port == 0) return false;
        port_write(m.selected_port, u8(a[0]));
        r[0] = port_read(m.selected_port + 1);
        return true;
    }
    if (f == "ioctl_superio_inw") {
        if (!shape_is(f, a, r, {1, 1}) || m.selected_port == 0) return false;
        // The 16-bit read is two indexed byte reads, high byte first. For id 0xD428, register 0x20
        // gives 0xD4 and 0x21 gives 0x28, joined as 0xD428. Both index writes go through
        // port_write and so appear in the log.
        port_write(m.selected_port, u8(a[0]));
        const std::uint8_t high = port_read(m.selected_port + 1);
        port_write(m.selected_port, u8(a[0] + 1));
        const std::uint8_t low = port_read(m.selected_port + 1);
        r[0] = std::uint64_t{high} << 8 | low;
        return true;
    }
    if (f == "ioctl_find_bars") return shape_is(f, a, r, {0, 0});
    if (f == "ioctl_pio_outb") {
        if (!shape_is(f, a, r, {2, 0})) return false;
        port_write(u16(a[0]), u8(a[1]));
        return true;
    }
    if (f == "ioctl_pio_inb") {
        if (!shape_is(f, a, r, {1, 1})) return false;
        r[0] = port_read(u16(a[0]));
        return true;
    }
    ADD_FAILURE() << "LpcIO.bin has no function " << f;
    return false;
}

bool smm_call(std::string_view f, std::span<const std::uint64_t> a, std::span<std::uint64_t> r) {
    Machine& m = current();
    if (f != "ioctl_query_smm") {
        ADD_FAILURE() << "DellSMM.bin has no function " << f;
        return false;
    }
    if (!shape_is(f, a, r, {6, 6})) return false;
    if (a[1] != 0 || a[2] != 0 || a[4] != 0 || a[5] != 0)
        ADD_FAILURE() << "SMM call with arguments other than (command, 0, 0, argument, 0, 0)";
    // The counter is read before it is raised, so the first call is number 0, as latency_of_call
    // expects. Calls that pawnio_execute fails without effect never get here and use up no number.
    const int call = m.dell.calls++;
    const auto latency = m.dell.latency_of_call.find(call);
    const std::uint64_t us =
        latency == m.dell.latency_of_call.end() ? m.dell.latency_us : latency->second;
    // Time passes whether or not the BIOS knows the fan. The tick count gains whole milliseconds:
    // 2000 us adds 2, and 1500 us adds 1.
    m.clock_us += us;
    m.now += us / 1000;
    const std::uint64_t command = a[0];
    std::uint64_t eax = command;  // left unchanged unless the BIOS knows the fan
    const auto answer = [&](const std::map<std::uint64_t, std::uint16_t>& speeds,
                            std::uint64_t fan) {
        if (const auto it = speeds.find(fan); it != speeds.end()) eax = it->second;
    };
    // The argument carries the fan index on top of 0x200, so 0x201 asks for fan 1. The lower bound
    // keeps the unsigned subtraction from wrapping.
    if (command == 0x04A3 && a[3] >= 0x200) answer(m.dell.nominal, a[3] - 0x200);
    if (command == 0x02A3) answer(m.dell.current, a[3]);
    for (auto& v : r)
        v = 0;
    r[0] = eax;
    return true;
}

// Every module other than the LPC and Dell ones ends up here, and any name but IntelMSR.bin is
// treated as the SMN reader. An address missing from the map is a plain driver failure, not a test
// failure, so tests can leave registers out on purpose.
bool processor_call(std::string_view f, std::span<const std::uint64_t> a,
                    std::span<std::uint64_t> r, std::string_view module) {
    Machine& m = current();
    const bool intel = module == "IntelMSR.bin";
    if (f != (intel ? "ioctl_read_msr" : "ioctl_read_smn")) {
        ADD_FAILURE() << module << " has no function " << f;
        return false;
    }
    if (!shape_is(f, a, r, {1, 1})) return false;
    if (intel) {
        const auto it = m.processor.msr.find(static_cast<std::uint32_t>(a[0]));
        if (it == m.processor.msr.end()) return false;
        r[0] = it->second;
    } else {
        const auto it = m.processor.smn.find(static_cast<std::uint32_t>(a[0]));
        if (it == m.processor.smn.end()) return false;
        r[0] = it->second;
    }
    return true;
}

}  // namespace

// The base goes into device_base unchanged, as the config registers report it, while the monitor
// answers at the base with its low three bits cleared. A base of 0x0295 thus gives monitor_base
// 0x0290, with index port 0x295 and data port 0x296.
Chip nuvoton_chip(std::uint16_t id, std::uint16_t base) {
    Chip chip;
    chip.key = Key::nuvoton_fintek;
    chip.id = id;
    chip.vendor_id = 0x5CA3;
    chip.device_base[0x0B] = base;
    chip.monitor_base = static_cast<std::uint16_t>(base & 0xFFF8);
    chip.banked = true;
    return chip;
}

// The chip stays unbanked, so its monitor map is keyed by the bare register number.
Chip ite_chip(std::uint16_t id, std::uint16_t base) {
    Chip chip;
    chip.key = Key::ite;
    chip.id = id;
    chip.vendor_id = 0x9000;
    chip.device_base[0x04] = base;
    chip.monitor_base = static_cast<std::uint16_t>(base & 0xFFF8);
    return chip;
}

Chip fintek_chip(std::uint16_t id, std::uint16_t base, std::uint16_t vendor_id) {
    Chip chip;
    chip.key = Key::nuvoton_fintek;
    chip.id = id;
    chip.vendor_id = vendor_id;
    chip.device_base[0x04] = base;
    chip.monitor_base = static_cast<std::uint16_t>(base & 0xFFF8);
    return chip;
}

// The new state is assigned into the same object, so Machine references taken earlier stay valid
// and see the reset. Pointers or references to chips inside the old map do not survive it.
Machine& fresh_machine() {
    current() = Machine{};
    return current();
}

Machine& machine() {
    return current();
}

}  // namespace brim::emulated

namespace brim {

using emulated::current;

ModuleId pawnio_open(std::string_view module_file) {
    emulated::Machine& m = current();
    const std::string name(module_file);
    ++m.opens[name];
    // The place is taken before the push, so it equals this entry's index in driver_calls. Failed
    // opens take up a place too, and an empty failing_call matches none.
    const std::size_t place = m.driver_calls.size();
    m.driver_calls.push_back({name, {}, {}});
    if (m.failing_call == place) return ModuleId{};
    if (!m.driver_installed || !m.module_files.count(name)) return ModuleId{};
    // Ids only count up within one machine, so the id of a closed module is not handed out again
    // and later use of it is caught in pawnio_execute.
    const std::uintptr_t id = m.next_module++;
    m.open_modules[id] = name;
    return static_cast<ModuleId>(id);
}

bool pawnio_execute(ModuleId module, std::string_view function, std::span<const std::uint64_t> args,
                    std::span<std::uint64_t> results) {
    emulated::Machine& m = current();
    const auto it = m.open_modules.find(static_cast<std::uintptr_t>(module));
    if (it == m.open_modules.end()) {
        ADD_FAILURE() << "call of " << function << " on a module that is not open";
        return false;
    }
    ++m.calls[std::string(function)];
    const std::string& name = it->second;
    // Must be worked out before the push below, while the size is still this call's index.
    const bool failing_here = m.failing_call == m.driver_calls.size();
    m.driver_calls.push_back({name, std::string(function), {args.begin(), args.end()}});
    if (failing_here && !m.failing_call_takes_effect) return false;
    // Returning here skips the emulation, so no port, clock or chip state changes, though the call
    // has already been counted and logged.
    if (m.fails && m.fails(function, args)) return false;
    // Decided before the call runs, so fails_after_effect sees the machine as it was beforehand.
    const bool report_failure =
        failing_here || (m.fails_after_effect && m.fails_after_effect(function, args));
    bool ok = false;
    if (name == "LpcIO.bin") {
        ok = emulated::lpc_call(function, args, results);
    } else if (name == "DellSMM.bin") {
        ok = emulated::smm_call(function, args, results);
    } else {
        ok = emulated::processor_call(function, args, results, name);
    }
    // In a failure after the effect, the results may already be filled in although false is
    // returned.
    return ok && !report_failure;
}

// The id given back by a failed open is not in the map either, so closing it fails the test as
// well.
void pawnio_close(ModuleId module) {
    if (current().open_modules.erase(static_cast<std::uintptr_t>(module)) == 0)
        ADD_FAILURE() << "a module closed twice or never opened";
}

BusId isa_bus_take() {
    emulated::Machine& m = current();
    if (m.bus_ours) ADD_FAILURE() << "the ISA bus mutex taken again while held";
    ++m.bus_takes;
    if (m.bus_held_by_other_until && *m.bus_held_by_other_until > m.now) {
        // Waiting is simulated by moving the tick count. If the other owner has 250 ms left, this
        // take uses up 200 and gives up, and the next one waits the last 50 and succeeds. Exactly
        // 200 ms left still succeeds.
        if (*m.bus_held_by_other_until - m.now > 200) {
            m.now += 200;
            ++m.bus_timeouts;
            return BusId{};
        }
        m.now = *m.bus_held_by_other_until;
    }
    if (m.bus_abandoned_by_other) {
        // Only the first owner after the dead one is told; from then on it is a mutex as before.
        m.bus_abandoned_by_other = false;
        ++m.bus_abandoned_takes;
    }
    m.bus_ours = true;
    return static_cast<BusId>(1);
}

// The handle is ignored; bus_ours alone tells whether the mutex is held. The release is counted
// even when it fails the test, so compare bus_releases with the takes that succeeded.
void isa_bus_release(BusId) {
    if (!current().bus_ours) ADD_FAILURE() << "the ISA bus mutex released but not held";
    current().bus_ours = false;
    ++current().bus_releases;
}

CpuidResult processor_identification(std::uint32_t leaf) {
    const emulated::Processor& p = current().processor;
    // Packs four bytes with the first one lowest, as CPUID registers hold text. Positions past the
    // end give 0, which pads a short brand string without the test having to do so.
    const auto word = [](std::string_view bytes, std::size_t at) {
        std::uint32_t w = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t k = at + i;
            const auto b = k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u;
            w |= static_cast<std::uint32_t>(b) << (8 * i);
        }
        return w;
    };
    // The vendor text runs through EBX, EDX and ECX, hence the offsets 0, 8, 4 in register order:
    // "Genu", "ntel", "ineI".
    if (leaf == 0) return {0x16, word(p.vendor, 0), word(p.vendor, 8), word(p.vendor, 4)};
    if (leaf == 0x80000000) return {p.has_brand_leaves ? 0x80000008u : 0x80000001u, 0, 0, 0};
    if (leaf >= 0x80000002 && leaf <= 0x80000004) {
        // Each brand leaf covers 16 bytes, so leaf 0x80000003 starts at byte 16.
        const std::size_t at = (leaf - 0x80000002) * 16;
        return {word(p.brand, at), word(p.brand, at + 4), word(p.brand, at + 8),
                word(p.brand, at + 12)};
    }
    return {};
}

std::optional<std::u16string> bios_manufacturer() {
    return current().manufacturer;
}

// Within this file smm_call alone moves this clock, so a measured interval equals the latency of
// the Dell calls made in it, unless the test changes clock_us itself.
std::uint64_t precise_clock_us() {
    return current().clock_us;
}

}  // namespace brim
