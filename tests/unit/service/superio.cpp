// The Super I/O probe and fan reads against emulated Nuvoton, ITE and Fintek chips: which chip is
// found where, the lock after every probe path, the ISA bus mutex, each family's fan count and rpm
// limits, and the banked Nuvoton registers.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/superio.hpp"
#include "emulated/machine.hpp"

namespace brim {
namespace {

using emulated::Chip;

// What a successful probe must report. The base is the address after its low bits are cleared, not
// the raw value given to the emulated chip.
struct Found {
    SuperIoFamily family;
    std::uint16_t id;
    int fans;
    std::uint16_t base;
};

class SuperIo : public ::testing::Test {
protected:
    // Refers to the one emulated machine. The case loops below reset it through fresh_machine()
    // and go on using this reference.
    emulated::Machine& m = emulated::fresh_machine();

    // Every path of the probe leaves every chip locked, the mutex free and, without a chip,
    // the module closed.
    void expect_left_clean(bool chip_found) {
        for (const auto& [port, chip] : m.chips) {
            EXPECT_FALSE(chip.unlocked) << "chip on port " << port << " left unlocked";
        }
        EXPECT_FALSE(m.bus_ours);
        // A found chip holds the module for its later fan reads, so the caller must keep the
        // result of detect_super_io() alive until this check has run.
        EXPECT_EQ(m.open_modules.size(), chip_found ? 1u : 0u);
    }

    // Keeps the order of the writes, so a test can compare a whole key and index sequence. Writes
    // to other ports are left out, even those that came in between.
    std::vector<std::uint8_t> values_written_to(std::uint16_t port) const {
        std::vector<std::uint8_t> values;
        for (const auto& w : m.writes) {
            if (w.port == port) values.push_back(w.value);
        }
        return values;
    }
};

// The two registers are given separately because they need not be neighbours: the ITE pair 0x18
// and 0x0D is far apart, the Fintek pair 0xA0 and 0xA1 is not. A count of 675 is 0x02A3, stored as
// 0x02 and 0xA3.
void set_count(Chip& chip, std::uint16_t high_reg, std::uint16_t low_reg, std::uint16_t value) {
    chip.monitor[high_reg] = static_cast<std::uint8_t>(value >> 8);
    chip.monitor[low_reg] = static_cast<std::uint8_t>(value & 0xFF);
}

TEST_F(SuperIo, DetectFindsTheChipOnItsPort) {
    const struct {
        const char* name;
        // An empty optional leaves that port without a chip.
        std::optional<Chip> port_2e, port_4e;
        // Empty when no chip may be reported. Nuvoton ids match without their last digit (0xD42B
        // as 0xD420), ITE ids only in full. The base loses its low 3 bits, 0x295 becoming 0x290,
        // and is then held to a range: 0x00F8 and 0xFFF8 are refused, 0xFFF0 still passes.
        std::optional<Found> found;
    } cases[] = {
        {"Nuvoton 0xD42B matches 0xD420",
         emulated::nuvoton_chip(0xD42B, 0x290),
         {},
         Found{SuperIoFamily::nuvoton, 0xD42B, 7, 0x290}},
        {"Nuvoton base has its low 3 bits cleared",
         emulated::nuvoton_chip(0xC562, 0x295),
         {},
         Found{SuperIoFamily::nuvoton, 0xC562, 7, 0x290}},
        {"Nuvoton on port 0x4E",
         {},
         emulated::nuvoton_chip(0xD80A, 0xA00),
         Found{SuperIoFamily::nuvoton, 0xD80A, 7, 0xA00}},
        {"Nuvoton family not in the table", emulated::nuvoton_chip(0xD430, 0x290), {}, {}},
        {"Fintek 0x0541 has 4 fans",
         {},
         emulated::fintek_chip(0x0541, 0x2A0),
         Found{SuperIoFamily::fintek, 0x0541, 4, 0x2A0}},
        {"Fintek 0x0723 has 3 fans",
         emulated::fintek_chip(0x0723, 0x225),
         {},
         Found{SuperIoFamily::fintek, 0x0723, 3, 0x220}},
        {"Fintek ID without the Fintek vendor ID",
         emulated::fintek_chip(0x0541, 0x2A0, 0x1935),
         {},
         {}},
        {"Fintek ID without the vendor ID falls through to ITE on the next port",
         emulated::fintek_chip(0x0541, 0x2A0, 0x0000), emulated::ite_chip(0x8721, 0x290),
         Found{SuperIoFamily::ite, 0x8721, 5, 0x290}},
        {"ITE 0x8620 has 6 fans",
         emulated::ite_chip(0x8620, 0xA40),
         {},
         Found{SuperIoFamily::ite, 0x8620, 6, 0xA40}},
        {"ITE 0x8686 on port 0x4E",
         {},
         emulated::ite_chip(0x8686, 0xA45),
         Found{SuperIoFamily::ite, 0x8686, 6, 0xA40}},
        {"ITE 0x8772 has 5 fans",
         emulated::ite_chip(0x8772, 0x290),
         {},
         Found{SuperIoFamily::ite, 0x8772, 5, 0x290}},
        {"ITE IDs match exactly", emulated::ite_chip(0x8622, 0x290), {}, {}},
        {"base below 0x100", emulated::nuvoton_chip(0xD42B, 0x00F8), {}, {}},
        {"base 0xFFF0 is the highest",
         emulated::ite_chip(0x8628, 0xFFF0),
         {},
         Found{SuperIoFamily::ite, 0x8628, 6, 0xFFF0}},
        {"base above 0xFFF0", emulated::ite_chip(0x8628, 0xFFF8), {}, {}},
        {"a Nuvoton chip without base, an ITE chip on the next port",
         emulated::nuvoton_chip(0xD42B, 0), emulated::ite_chip(0x8655, 0x290),
         Found{SuperIoFamily::ite, 0x8655, 6, 0x290}},
        {"no chip at all", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a fresh machine the chips and call counts of the case before would still be
        // there.
        emulated::fresh_machine();
        if (c.port_2e) m.chips[0x2E] = *c.port_2e;
        if (c.port_4e) m.chips[0x4E] = *c.port_4e;
        const auto chip = detect_super_io();
        // Asserted, because the comparisons below read the expected chip, which is there only when
        // one was to be found.
        ASSERT_EQ(chip.has_value(), c.found.has_value());
        if (chip) {
            EXPECT_EQ(chip->family, c.found->family);
            EXPECT_EQ(chip->chip_id, c.found->id);
            EXPECT_EQ(chip->fan_count, c.found->fans);
            EXPECT_EQ(chip->base, c.found->base);
            // The open module travels with the chip; the fan reads go through it.
            EXPECT_TRUE(chip->module);
        }
        expect_left_clean(chip.has_value());
        // One take covers both ports, so no other program can get in between the two halves of the
        // probe. It is one as well when no chip is found.
        EXPECT_EQ(m.bus_takes, 1);
    }
}

TEST_F(SuperIo, WhenBothPortsAnswerTheChipOn2EWinsAnd4EIsNotTouched) {
    // An ITE chip answers only to the second key tried on a port. It still wins over a Nuvoton
    // chip on the other port, so the probe finishes one port with both keys before it goes on.
    m.chips[0x2E] = emulated::ite_chip(0x8721, 0x290);
    m.chips[0x4E] = emulated::nuvoton_chip(0xD42B, 0xA00);
    const auto chip = detect_super_io();
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->family, SuperIoFamily::ite);
    // Not one access, so the second port does not even get a key once the first has given a chip.
    EXPECT_EQ(m.chips[0x4E].accesses, 0);
    expect_left_clean(true);
}

TEST_F(SuperIo, FintekIdWithoutVendorIsTriedAsIte) {
    // The id belongs to Fintek but the vendor id does not, so the first key's round must be given
    // up and the port locked before the ITE key is sent.
    m.chips[0x2E] = emulated::fintek_chip(0x0541, 0x2A0, 0xFFFF);
    EXPECT_FALSE(detect_super_io());
    // Both keys and both locks went to port 0x2E, each in its place.
    const std::vector<std::uint8_t> expected_2e = {0x87, 0x87, 0x20, 0x21, 0x23, 0x24, 0xAA,
                                                   0x87, 0x01, 0x55, 0x55, 0x20, 0x21, 0x02};
    // In order: the key 0x87 0x87, the index of each id byte, the index of each vendor id byte,
    // the lock 0xAA, then the ITE key of four bytes, the id again, and the index 0x02 for the ITE
    // lock.
    EXPECT_EQ(values_written_to(0x2E), expected_2e);
    // The data port gets a single write, the value of the ITE lock. The ids are only read, so
    // nothing else may be written there.
    EXPECT_EQ(values_written_to(0x2F), std::vector<std::uint8_t>{0x02});
    // This port has no chip and still gets the same rounds. Its ITE key ends in 0xAA instead of
    // 0x55; that byte is part of the key here, while the 0xAA before it is the first round's lock.
    const std::vector<std::uint8_t> expected_4e = {0x87, 0x87, 0x20, 0x21, 0x23, 0x24, 0xAA,
                                                   0x87, 0x01, 0x55, 0xAA, 0x20, 0x21, 0x02};
    EXPECT_EQ(values_written_to(0x4E), expected_4e);
    expect_left_clean(false);
}

TEST_F(SuperIo, EveryUnlockedChipIsLockedAgainWhenACallFails) {
    using Args = std::span<const std::uint64_t>;
    // A key byte that fails after it went through leaves the chip unlocked: the driver may have
    // written the port and lost only the answer.
    const struct {
        const char* name;
        Chip chip;
        bool takes_effect;  // the failing call still reaches the chip
        // Returns true for the call that is to fail. The arguments are port and value for a port
        // write, and the register index first for a config access.
        std::function<bool(std::string_view, Args)> fails;
    } cases[] = {
        {"second key byte", emulated::nuvoton_chip(0xD42B, 0x290), true,
         [n = 0](std::string_view f, Args a) mutable {
             // The first key is 0x87 twice, so the second match is its last byte. The counter
             // moves only when the tests before it hold, because of the short circuit.
             return f == "ioctl_pio_outb" && a[1] == 0x87 && ++n == 2;
         }},
        {"chip ID low byte", emulated::nuvoton_chip(0xD42B, 0x290), false,
         [](std::string_view f, Args a) { return f == "ioctl_superio_inb" && a[0] == 0x21; }},
        {"vendor ID", emulated::fintek_chip(0x0541, 0x2A0), false,
         [](std::string_view f, Args a) { return f == "ioctl_superio_inb" && a[0] == 0x23; }},
        {"base word", emulated::nuvoton_chip(0xD42B, 0x290), false,
         [](std::string_view f, Args) { return f == "ioctl_superio_inw"; }},
        {"bars", emulated::fintek_chip(0x0541, 0x2A0), false,
         [](std::string_view f, Args) { return f == "ioctl_find_bars"; }},
        {"logical device select", emulated::ite_chip(0x8721, 0x290), false,
         [](std::string_view f, Args a) { return f == "ioctl_superio_outb" && a[0] == 0x07; }},
        {"last ITE key byte", emulated::ite_chip(0x8721, 0x290), true,
         [n = 0](std::string_view f, Args a) mutable {
             // On port 0x2E the ITE key is 0x87 0x01 0x55 0x55, so the second 0x55 completes it.
             return f == "ioctl_pio_outb" && a[1] == 0x55 && ++n == 2;
         }},
        {"ITE chip ID", emulated::ite_chip(0x8721, 0x290), false,
         [n = 0](std::string_view f, Args a) mutable {
             // Register 0x20 is read once after the first key and once after the ITE key; the
             // second read is the one wanted here.
             return f == "ioctl_superio_inb" && a[0] == 0x20 && ++n == 2;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emulated::fresh_machine();
        // The chip sits on the first port. The case's function then goes into one of two hooks:
        // one fails the call before it reaches the chip, the other afterwards.
        m.chips[0x2E] = c.chip;
        (c.takes_effect ? m.fails_after_effect : m.fails) = c.fails;
        EXPECT_FALSE(detect_super_io());
        // Without this a case whose failure came too early would pass without testing any lock.
        EXPECT_GT(m.chips[0x2E].unlocks, 0) << "the case must reach an unlocked chip";
        expect_left_clean(false);
    }
}

TEST_F(SuperIo, AFailedSlotSelectEndsTheProbeBeforeTheChipIsTouched) {
    const struct {
        const char* name;
        std::uint16_t chip_port;
        int failing_select;  // 1: the first, for port 0x2E; 2: the second, for 0x4E
    } cases[] = {
        {"port 0x2E", 0x2E, 1},
        {"port 0x4E, after an empty 0x2E", 0x4E, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emulated::fresh_machine();
        // The chip would be found if the select worked, so an empty result can only come from the
        // failure.
        m.chips[c.chip_port] = emulated::ite_chip(0x8721, 0x290);
        m.fails_after_effect = [n = 0, &c](std::string_view f, auto) mutable {
            // With a 2 the first select passes, port 0x2E turns out to be empty, and the select
            // for 0x4E fails.
            return f == "ioctl_select_slot" && ++n == c.failing_select;
        };
        EXPECT_FALSE(detect_super_io());
        // After a failed select it is not known which port the driver would address, so no key may
        // be sent.
        EXPECT_EQ(m.chips[c.chip_port].accesses, 0);
        expect_left_clean(false);
    }
}

TEST_F(SuperIo, ProbeWaitsAtMost200MsForTheIsaBus) {
    const struct {
        std::uint64_t held_ms;
        bool found;
        // The smaller of the holding time and the 200 ms limit. A mutex freed exactly at 200 ms is
        // still obtained, one freed at 201 ms is not.
        std::uint64_t waited_ms;
    } cases[] = {{150, true, 150}, {200, true, 200}, {201, false, 200}, {5000, false, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held_ms);
        emulated::fresh_machine();
        m.chips[0x2E] = emulated::ite_chip(0x8721, 0x290);
        const std::uint64_t start = m.now;
        // Time is the emulated clock, so the waits can be checked to the millisecond.
        m.bus_held_by_other_until = start + c.held_ms;
        const auto chip = detect_super_io();
        EXPECT_EQ(chip.has_value(), c.found);
        EXPECT_EQ(m.now - start, c.waited_ms);
        EXPECT_EQ(m.chips[0x2E].accesses > 0, c.found) << "no port access without the mutex";
        // A probe that gave up waiting must also have closed the module it had opened.
        expect_left_clean(c.found);
    }
}

TEST_F(SuperIo, NoModuleNoProbe) {
    // The chip is present but the module is not. The mutex count of zero below shows that the
    // module is opened before the bus is asked for.
    m.module_files.erase("LpcIO.bin");
    m.chips[0x2E] = emulated::ite_chip(0x8721, 0x290);
    EXPECT_FALSE(detect_super_io());
    EXPECT_EQ(m.bus_takes, 0);
    EXPECT_EQ(m.chips[0x2E].accesses, 0);
}

TEST(SuperIoRules, FanRegistersDecodePerFamily) {
    const struct {
        SuperIoFamily family;
        std::uint16_t value;
        // Empty for a fan that stands still or a value out of range. ITE is 675000 / count with 64
        // the smallest count accepted, Fintek is 1500000 / count, and Nuvoton gives the speed
        // itself. Results are rounded down: 1500000 / 76 is 19736. A speed of 20000 is already too
        // high.
        std::optional<std::uint16_t> rpm;
    } cases[] = {
        {SuperIoFamily::ite, 0xFFFF, {}},       {SuperIoFamily::ite, 65534, 10},
        {SuperIoFamily::ite, 64, 10546},        {SuperIoFamily::ite, 63, {}},
        {SuperIoFamily::ite, 675, 1000},        {SuperIoFamily::ite, 0, {}},
        {SuperIoFamily::fintek, 0x0FFF, {}},    {SuperIoFamily::fintek, 4094, 366},
        {SuperIoFamily::fintek, 1500, 1000},    {SuperIoFamily::fintek, 76, 19736},
        {SuperIoFamily::fintek, 75, {}},  // 20000 rpm
        {SuperIoFamily::fintek, 0, {}},         {SuperIoFamily::nuvoton, 0, {}},
        {SuperIoFamily::nuvoton, 1, 1},         {SuperIoFamily::nuvoton, 1234, 1234},
        {SuperIoFamily::nuvoton, 19999, 19999}, {SuperIoFamily::nuvoton, 20000, {}},
        {SuperIoFamily::nuvoton, 0xFFFF, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.family) << " " << c.value);
        // The high byte goes first. Swapping the two would turn 675 (0x02A3) into 0xA302.
        EXPECT_EQ(super_io_rpm(c.family, static_cast<std::uint8_t>(c.value >> 8),
                               static_cast<std::uint8_t>(c.value & 0xFF)),
                  c.rpm);
    }
}

TEST_F(SuperIo, IteFansUpToTheModelsCount) {
    const struct {
        std::uint16_t id;
        std::vector<FanReading> fans;
    } cases[] = {
        {0x8620, {{0x40, 1000}, {0x42, 10546}, {0x44, 870}, {0x45, 500}}},
        {0x8721, {{0x40, 1000}, {0x42, 10546}, {0x44, 870}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        emulated::fresh_machine();
        Chip ite = emulated::ite_chip(c.id, 0x290);
        // The six counts by fan index: 1000 rpm, no reading, 10546 rpm, a count too small, 870 rpm
        // and 500 rpm. Ids are 0x40 plus the index, and a dropped fan leaves a gap instead of
        // moving the later ones up.
        set_count(ite, 0x18, 0x0D, 675);
        set_count(ite, 0x19, 0x0E, 0xFFFF);
        set_count(ite, 0x1A, 0x0F, 64);
        set_count(ite, 0x81, 0x80, 63);
        set_count(ite, 0x83, 0x82, 775);
        // The sixth fan exists only on the larger model. The value is set for both, so a walk that
        // went too far would report 0x45.
        set_count(ite, 0x4D, 0x4C, 1350);
        m.chips[0x2E] = ite;
        const auto chip = detect_super_io();
        ASSERT_TRUE(chip);
        EXPECT_EQ(read_super_io_fans(*chip), c.fans);
        EXPECT_FALSE(m.bus_ours);
        const auto& reads = m.chips[0x2E].monitor_reads;
        // The result alone could hide a read that was thrown away. The register log shows that the
        // sixth fan is read once on the model with six fans and not at all on the one with five.
        EXPECT_EQ(std::count(reads.begin(), reads.end(), 0x4D), c.fans.size() == 4 ? 1 : 0);
    }
}

TEST_F(SuperIo, FintekFansUpToTheModelsCount) {
    const struct {
        std::uint16_t id;
        std::vector<FanReading> fans;
    } cases[] = {
        {0x0541, {{0x80, 1000}, {0x83, 500}}},
        {0x1007, {{0x80, 1000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        emulated::fresh_machine();
        Chip fintek = emulated::fintek_chip(c.id, 0x2A0);
        // 1500000 / 1500 is 1000 rpm; the next fan stands still, the third would be 20000 rpm and
        // is dropped.
        set_count(fintek, 0xA0, 0xA1, 1500);
        set_count(fintek, 0xB0, 0xB1, 0x0FFF);
        set_count(fintek, 0xC0, 0xC1, 75);
        // The fourth fan, 500 rpm, is reported under 0x83 by the model with four fans only. The
        // model with three must stop before it.
        set_count(fintek, 0xD0, 0xD1, 3000);
        m.chips[0x4E] = fintek;
        const auto chip = detect_super_io();
        ASSERT_TRUE(chip);
        EXPECT_EQ(read_super_io_fans(*chip), c.fans);
    }
}

TEST_F(SuperIo, NuvotonDropsStoppedFansSkips4CCAndLeavesBankZero) {
    Chip nuvoton = emulated::nuvoton_chip(0xD42B, 0x290);
    // The high registers in fan order. The seventh fan follows at 0x4CE, not 0x4CC, so the address
    // cannot be worked out from the index alone.
    const std::uint16_t highs[] = {0x4C0, 0x4C2, 0x4C4, 0x4C6, 0x4C8, 0x4CA, 0x4CE};
    // Fans 2 and 3 are dropped, for standing still and for reaching 20000. The values 19999 and 1
    // are the ends that still count.
    const std::uint16_t rpms[] = {1200, 850, 0, 20000, 19999, 1, 640};
    for (int i = 0; i < 7; ++i)
        set_count(nuvoton, highs[i], highs[i] + 1, rpms[i]);
    // A believable speed in the skipped pair: if the walk read it, it would appear in the result
    // as a fan.
    set_count(nuvoton, 0x4CC, 0x4CD, 777);
    nuvoton.monitor[0x4E] = 0x55;  // the bank register itself is never read
    m.chips[0x2E] = nuvoton;
    const auto chip = detect_super_io();
    ASSERT_TRUE(chip);

    const std::vector<FanReading> expected = {
        {0x00, 1200}, {0x01, 850}, {0x04, 19999}, {0x05, 1}, {0x06, 640}};
    // The gap at ids 2 and 3 shows that an id follows the fan's place in the walk, not its place
    // in the result.
    EXPECT_EQ(read_super_io_fans(*chip), expected);
    const Chip& after = m.chips[0x2E];
    EXPECT_EQ(after.bank, 0);
    // The index port is base + 5 and the data port base + 6. Selecting 0x4E and writing 0 puts the
    // chip back on bank 0, and nothing may be written after that.
    const std::vector<emulated::PortWrite> last_two(m.writes.end() - 2, m.writes.end());
    EXPECT_EQ(last_two, (std::vector<emulated::PortWrite>{{0x295, 0x4E}, {0x296, 0}}));
    // High byte, then low byte, for seven fans. Both bytes are read even when the speed is then
    // dropped, and 0x4CC and 0x4CD are missing.
    const std::vector<std::uint16_t> expected_reads = {0x4C0, 0x4C1, 0x4C2, 0x4C3, 0x4C4,
                                                       0x4C5, 0x4C6, 0x4C7, 0x4C8, 0x4C9,
                                                       0x4CA, 0x4CB, 0x4CE, 0x4CF};
    EXPECT_EQ(after.monitor_reads, expected_reads);
    EXPECT_FALSE(m.bus_ours);
}

TEST_F(SuperIo, NuvotonIsLeftOnBankZeroAfterAFailedRead) {
    using Args = std::span<const std::uint64_t>;
    const struct {
        const char* name;
        bool takes_effect;  // the failing call still reaches the chip
        std::function<bool(std::string_view, Args)> fails;
        std::vector<FanReading> fans;
    } cases[] = {
        {"the last fan's low byte",
         false,
         [n = 0](std::string_view f, Args) mutable { return f == "ioctl_pio_inb" && ++n == 14; },
         {{0x00, 1200}, {0x01, 850}}},
        {"the last bank select, after the chip took it",
         true,
         [n = 0](std::string_view f, Args a) mutable {
             // A bank is selected before each byte read, so the 14th write to the data port
             // belongs to the last fan's low byte. The way back to bank 0 would be the 15th.
             return f == "ioctl_pio_outb" && a[0] == 0x296 && ++n == 14;
         },
         {{0x00, 1200}, {0x01, 850}}},
        {"every read", false, [](std::string_view f, Args) { return f == "ioctl_pio_inb"; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emulated::fresh_machine();
        Chip nuvoton = emulated::nuvoton_chip(0xD42B, 0x290);
        // Fans 0, 1 and 6 run. The first two are read before the failures that come late in the
        // walk, so they must be kept.
        set_count(nuvoton, 0x4C0, 0x4C1, 1200);
        set_count(nuvoton, 0x4C2, 0x4C3, 850);
        set_count(nuvoton, 0x4CE, 0x4CF, 640);
        m.chips[0x2E] = nuvoton;
        const auto chip = detect_super_io();
        // The hook is set only after the chip has been found, so its counters start with the fan
        // walk.
        ASSERT_TRUE(chip);
        (c.takes_effect ? m.fails_after_effect : m.fails) = c.fails;
        EXPECT_EQ(read_super_io_fans(*chip), c.fans);
        // Holds even when no fan could be read, and when the failed bank select had in fact
        // switched the bank.
        EXPECT_EQ(m.chips[0x2E].bank, 0);
        const std::vector<emulated::PortWrite> last_two(m.writes.end() - 2, m.writes.end());
        EXPECT_EQ(last_two, (std::vector<emulated::PortWrite>{{0x295, 0x4E}, {0x296, 0}}));
        EXPECT_FALSE(m.bus_ours);
    }
}

TEST_F(SuperIo, AFailedBankIndexWriteSendsNoZeroToTheRegisterTheIndexStillNames) {
    Chip nuvoton = emulated::nuvoton_chip(0xD42B, 0x290);
    // Only the last fan runs, so the expected result has one entry and depends on the last reads
    // of the walk.
    set_count(nuvoton, 0x4CE, 0x4CF, 640);
    m.chips[0x2E] = nuvoton;
    const auto chip = detect_super_io();
    ASSERT_TRUE(chip);
    // The index write that leads back to bank 0, after the last of the 14 reads. The index then
    // still holds the last fan's low byte, 0x4CF, which the emulated chip refuses to have
    // written.
    m.fails = [&](std::string_view f, std::span<const std::uint64_t> a) {
        // The same index write also comes before each bank select during the walk. The count of 14
        // finished reads singles out the one that leads back to bank 0.
        return f == "ioctl_pio_outb" && a[0] == 0x295 && a[1] == 0x4E &&
               m.calls["ioctl_pio_inb"] == 14;
    };
    // The fan had been read in full by then, so the failed way back must not cost the reading.
    EXPECT_EQ(read_super_io_fans(*chip), (std::vector<FanReading>{{0x06, 640}}));
    // The last write that went through is the index of the last low byte, 0xCF. A zero sent to the
    // data port after it would have landed in that fan register.
    EXPECT_EQ(m.writes.back(), (emulated::PortWrite{0x295, 0xCF}));
    EXPECT_FALSE(m.bus_ours);
}

TEST_F(SuperIo, AFailedReadDropsOnlyThatFan) {
    Chip ite = emulated::ite_chip(0x8721, 0x290);
    // 675000 / 675 is 1000 rpm, 675000 / 1350 is 500 and 675000 / 2700 is 250.
    set_count(ite, 0x18, 0x0D, 675);
    set_count(ite, 0x19, 0x0E, 1350);
    set_count(ite, 0x1A, 0x0F, 2700);
    m.chips[0x2E] = ite;
    const auto chip = detect_super_io();
    ASSERT_TRUE(chip);
    // The third port read of the fan walk is fan 1's high byte.
    m.fails = [n = 0](std::string_view f, auto) mutable {
        return f == "ioctl_pio_inb" && ++n == 3;
    };
    // The 500 rpm of fan 1 is missing, and the fan after it is still read and keeps its id 0x42.
    EXPECT_EQ(read_super_io_fans(*chip), (std::vector<FanReading>{{0x40, 1000}, {0x42, 250}}));
}

TEST_F(SuperIo, BusHeldByAnotherProgramMakesAnEmptyReading) {
    Chip ite = emulated::ite_chip(0x8721, 0x290);
    set_count(ite, 0x18, 0x0D, 675);
    m.chips[0x2E] = ite;
    const auto chip = detect_super_io();
    ASSERT_TRUE(chip);
    // Finding the chip has already touched it, so the check below compares with this count and not
    // with zero.
    const int accesses = m.chips[0x2E].accesses;

    // Held far beyond the 200 ms limit, so the read gives up and returns an empty list without
    // touching the chip.
    m.bus_held_by_other_until = m.now + 1000;
    const std::uint64_t start = m.now;
    EXPECT_TRUE(read_super_io_fans(*chip).empty());
    EXPECT_EQ(m.now - start, 200u);
    EXPECT_EQ(m.chips[0x2E].accesses, accesses);

    // Counted from the clock after the failed wait. 100 ms is within the limit, so the same chip
    // object reads normally again: an empty reading does not spoil it.
    m.bus_held_by_other_until = m.now + 100;
    EXPECT_EQ(read_super_io_fans(*chip), (std::vector<FanReading>{{0x40, 1000}}));
    EXPECT_FALSE(m.bus_ours);
}

// Tests the emulation itself. The other tests rely on it to report a write to a register that must
// not be written, so that report has to be seen to work.
TEST_F(SuperIo, EmulatedChipRejectsWritesToHardwareRegisters) {
    m.chips[0x2E] = emulated::ite_chip(0x8721, 0x290);
    const Module lpc = Module::open("LpcIO.bin");
    // Held to the end of the test, as the port accesses below need the bus. It is declared after
    // the module, so it is released before the module closes.
    const IsaBusLock bus;
    const auto outb = [&](std::uint64_t port, std::uint64_t value) {
        const std::uint64_t args[] = {port, value};
        lpc.call("ioctl_pio_outb", args, {});
    };
    // Choosing the register through the index port is allowed; only the data write that follows
    // must be reported.
    outb(0x295, 0x13);
    // Passes only if the statement causes exactly one non-fatal failure whose message contains
    // this text, so the emulation's complaint does not fail the test.
    EXPECT_NONFATAL_FAILURE(outb(0x296, 0x00), "hardware-monitor register 0x13");
    // Slot 0 is port 0x2E, where the chip sits. It must be selected before the config write, which
    // names a register but no port.
    const std::uint64_t slot[] = {0};
    lpc.call("ioctl_select_slot", slot, {});
    // Register index and value. The base address register may be read by the probe but not
    // changed.
    const std::uint64_t args[] = {0x60, 0x02};
    EXPECT_NONFATAL_FAILURE(lpc.call("ioctl_superio_outb", args, {}), "config register 0x60");
}

}  // namespace
}  // namespace brim
