// Super I/O chip identification and fan reads. What differs between the families (IDs, fan
// counts, logical devices, fan registers, decoding limits) is in the tables; the code below only
// walks them in the access order the chips expect.
#include "service/superio.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace brim {
namespace {

struct ChipModel {
    std::uint16_t id;
    std::uint8_t fans;
};

// Nuvoton IDs are compared with their low four bits (the revision) cleared.
constexpr std::uint16_t nuvoton_ids[] = {0xC560, 0xC800, 0xC910, 0xD120,
                                         0xD350, 0xD420, 0xD450, 0xD800};
constexpr ChipModel fintek_models[] = {{0x0507, 3}, {0x0601, 3}, {0x0814, 3},
                                       {0x1007, 3}, {0x0541, 4}, {0x1005, 3},
                                       {0x0909, 3}, {0x0723, 3}, {0x0901, 3}};
constexpr ChipModel ite_models[] = {{0x8613, 5}, {0x8620, 6}, {0x8625, 5}, {0x8628, 6},
                                    {0x8631, 5}, {0x8655, 6}, {0x8665, 6}, {0x8686, 6},
                                    {0x8688, 6}, {0x8689, 6}, {0x8695, 5}, {0x8696, 6},
                                    {0x8721, 5}, {0x8728, 5}, {0x8771, 5}, {0x8772, 5}};
constexpr std::uint16_t fintek_vendor_id = 0x1934;

struct FanRegisters {
    std::uint16_t high, low;  // Nuvoton: bank in the high byte, register in the low byte
};

// How a slot's 16-bit value becomes rpm: value itself when dividend is 0, else
// dividend / (count_factor * value); kept only inside both ranges.
struct FanDecoding {
    std::uint32_t dividend, count_factor;
    std::uint32_t min_count, max_count;
    std::uint32_t min_rpm, max_rpm;
};

struct FamilyLayout {
    SuperIoFamily family;
    FanTagSource tag_source;      // what its fans' tags name as their source
    std::uint8_t monitor_device;  // logical device holding the hardware monitor's base
    bool banked;                  // registers selected through the bank register 0x4E
    std::array<FanRegisters, 7> fans;
    std::size_t slots;  // 0: as many as the chip model has
    FanDecoding decoding;
};

// Family, tag source, monitor's logical device, banked, fan registers by slot, slots, decoding.
constexpr FamilyLayout layouts[] = {
    {SuperIoFamily::nuvoton,
     FanTagSource::nuvoton,
     0x0B,
     true,
     {{{0x4C0, 0x4C1},
       {0x4C2, 0x4C3},
       {0x4C4, 0x4C5},
       {0x4C6, 0x4C7},
       {0x4C8, 0x4C9},
       {0x4CA, 0x4CB},
       {0x4CE, 0x4CF}}},
     7,
     {0, 1, 0, 0xFFFF, 1, 19999}},
    {SuperIoFamily::ite,
     FanTagSource::ite,
     0x04,
     false,
     {{{0x18, 0x0D}, {0x19, 0x0E}, {0x1A, 0x0F}, {0x81, 0x80}, {0x83, 0x82}, {0x4D, 0x4C}}},
     0,
     {1350000, 2, 64, 65534, 0, 0xFFFF}},
    {SuperIoFamily::fintek,
     FanTagSource::fintek,
     0x04,
     false,
     {{{0xA0, 0xA1}, {0xB0, 0xB1}, {0xC0, 0xC1}, {0xD0, 0xD1}}},
     0,
     {1500000, 1, 1, 4094, 1, 19999}},
};

const FamilyLayout& layout_of(SuperIoFamily family) {
    return *std::find_if(std::begin(layouts), std::end(layouts),
                         [&](const FamilyLayout& l) { return l.family == family; });
}

const ChipModel* find_model(std::span<const ChipModel> models, std::uint16_t id) {
    const auto it =
        std::find_if(models.begin(), models.end(), [&](const ChipModel& m) { return m.id == id; });
    return it == models.end() ? nullptr : &*it;
}

bool is_nuvoton(std::uint16_t id) {
    return std::ranges::find(nuvoton_ids, static_cast<std::uint16_t>(id & 0xFFF0)) !=
           std::end(nuvoton_ids);
}

constexpr std::uint16_t config_ports[] = {0x2E, 0x4E};
constexpr std::uint8_t nuvoton_fintek_key[] = {0x87, 0x87};
constexpr std::uint8_t nuvoton_fintek_lock = 0xAA;
constexpr std::uint8_t bank_register = 0x4E;

// The LpcIO module's functions, each call one step of the sequences below.
struct Lpc {
    const Module& module;

    bool run(std::string_view function, std::initializer_list<std::uint64_t> args) const {
        return module.call(function, std::span(args.begin(), args.size()), {});
    }
    std::optional<std::uint64_t> get(std::string_view function,
                                     std::initializer_list<std::uint64_t> args) const {
        std::uint64_t result[1] = {};
        if (!module.call(function, std::span(args.begin(), args.size()), result))
            return std::nullopt;
        return result[0];
    }

    bool select_slot(std::size_t slot) const { return run("ioctl_select_slot", {slot}); }
    bool outb(std::uint16_t port, std::uint8_t value) const {
        return run("ioctl_pio_outb", {port, value});
    }
    std::optional<std::uint8_t> inb(std::uint16_t port) const {
        const auto v = get("ioctl_pio_inb", {port});
        if (!v) return std::nullopt;
        return static_cast<std::uint8_t>(*v & 0xFF);
    }
    bool config_write(std::uint8_t reg, std::uint8_t value) const {
        return run("ioctl_superio_outb", {reg, value});
    }
    std::optional<std::uint8_t> config_read(std::uint8_t reg) const {
        const auto v = get("ioctl_superio_inb", {reg});
        if (!v) return std::nullopt;
        return static_cast<std::uint8_t>(*v & 0xFF);
    }
    // Two config registers read as one big-endian word.
    std::optional<std::uint16_t> config_word(std::uint8_t high_reg, std::uint8_t low_reg) const {
        const auto high = config_read(high_reg);
        if (!high) return std::nullopt;
        const auto low = config_read(low_reg);
        if (!low) return std::nullopt;
        return static_cast<std::uint16_t>(*high << 8 | *low);
    }

    bool send(std::uint16_t port, std::span<const std::uint8_t> bytes) const {
        for (std::uint8_t b : bytes) {
            if (!outb(port, b)) return false;
        }
        return true;
    }

    // The hardware monitor's base of a logical device (chip unlocked, slot selected).
    std::optional<std::uint16_t> monitor_base(std::uint8_t logical_device) const {
        if (!config_write(0x07, logical_device)) return std::nullopt;
        const auto value = get("ioctl_superio_inw", {0x60});
        if (!value) return std::nullopt;
        if (!run("ioctl_find_bars", {})) return std::nullopt;
        const std::uint64_t base = *value & 0xFFF8;
        if (base < 0x100 || base > 0xFFF0) return std::nullopt;
        return static_cast<std::uint16_t>(base);
    }

    // One byte of the hardware monitor; Nuvoton registers go through the bank register first.
    std::optional<std::uint8_t> monitor_read(std::uint16_t base, bool banked,
                                             std::uint16_t reg) const {
        const std::uint16_t index = base + 5, data = base + 6;
        if (banked &&
            !(outb(index, bank_register) && outb(data, static_cast<std::uint8_t>(reg >> 8))))
            return std::nullopt;
        if (!outb(index, static_cast<std::uint8_t>(reg & 0xFF))) return std::nullopt;
        return inb(data);
    }
};

SuperIoChip found(SuperIoFamily family, std::uint16_t id, int fans, std::uint16_t base,
                  Module& module) {
    return SuperIoChip{family, id, fans, base, std::move(module)};
}

}  // namespace

std::optional<std::uint16_t> super_io_rpm(SuperIoFamily family, std::uint8_t high,
                                          std::uint8_t low) {
    const FanDecoding& d = layout_of(family).decoding;
    const std::uint32_t value = std::uint32_t{high} << 8 | low;
    if (value < d.min_count || value > d.max_count) return std::nullopt;
    const std::uint32_t rpm = d.dividend == 0 ? value : d.dividend / (d.count_factor * value);
    if (rpm < d.min_rpm || rpm > d.max_rpm) return std::nullopt;
    return static_cast<std::uint16_t>(rpm);
}

std::optional<SuperIoChip> detect_super_io() {
    Module module = Module::open("LpcIO.bin");
    if (!module) return std::nullopt;
    const IsaBusLock bus;
    if (!bus) return std::nullopt;
    const Lpc lpc{module};

    for (std::size_t slot = 0; slot < std::size(config_ports); ++slot) {
        const std::uint16_t port = config_ports[slot];
        if (!lpc.select_slot(slot)) return std::nullopt;

        // Nuvoton and Fintek share the entry key and the exit byte. Whatever fails after the
        // key was sent, the chip is locked again before we give up.
        const auto lock_nuvoton_fintek = [&] { lpc.outb(port, nuvoton_fintek_lock); };
        if (!lpc.send(port, nuvoton_fintek_key)) {
            lock_nuvoton_fintek();
            return std::nullopt;
        }
        const auto id = lpc.config_word(0x20, 0x21);
        if (!id) {
            lock_nuvoton_fintek();
            return std::nullopt;
        }
        if (is_nuvoton(*id)) {
            const auto base = lpc.monitor_base(layout_of(SuperIoFamily::nuvoton).monitor_device);
            lock_nuvoton_fintek();
            if (base) return found(SuperIoFamily::nuvoton, *id, 7, *base, module);
        } else {
            const auto vendor = lpc.config_word(0x23, 0x24);
            if (!vendor) {
                lock_nuvoton_fintek();
                return std::nullopt;
            }
            const ChipModel* model =
                *vendor == fintek_vendor_id ? find_model(fintek_models, *id) : nullptr;
            const auto base =
                model ? lpc.monitor_base(layout_of(SuperIoFamily::fintek).monitor_device)
                      : std::nullopt;
            lock_nuvoton_fintek();
            if (base) return found(SuperIoFamily::fintek, *id, model->fans, *base, module);
        }

        // ITE: its own key, whose last byte names the port, and its exit through config
        // register 0x02.
        const auto lock_ite = [&] { lpc.config_write(0x02, 0x02); };
        const std::uint8_t ite_key[] = {0x87, 0x01, 0x55,
                                        port == 0x2E ? std::uint8_t{0x55} : std::uint8_t{0xAA}};
        if (!lpc.send(port, ite_key)) {
            lock_ite();
            return std::nullopt;
        }
        const auto ite_id = lpc.config_word(0x20, 0x21);
        if (!ite_id) {
            lock_ite();
            return std::nullopt;
        }
        const ChipModel* model = find_model(ite_models, *ite_id);
        const auto base =
            model ? lpc.monitor_base(layout_of(SuperIoFamily::ite).monitor_device) : std::nullopt;
        lock_ite();
        if (base) return found(SuperIoFamily::ite, *ite_id, model->fans, *base, module);
    }
    return std::nullopt;
}

std::vector<FanReading> read_super_io_fans(const SuperIoChip& chip) {
    std::vector<FanReading> fans;
    const IsaBusLock bus;
    if (!bus) return fans;
    const Lpc lpc{chip.module};
    const FamilyLayout& layout = layout_of(chip.family);
    const std::size_t slots =
        std::min<std::size_t>(layout.slots ? layout.slots : chip.fan_count, layout.fans.size());
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const FanRegisters regs = layout.fans[slot];
        const auto high = lpc.monitor_read(chip.base, layout.banked, regs.high);
        if (!high) continue;
        const auto low = lpc.monitor_read(chip.base, layout.banked, regs.low);
        if (!low) continue;
        if (const auto rpm = super_io_rpm(chip.family, *high, *low)) {
            fans.push_back({fan_tag(layout.tag_source, static_cast<unsigned>(slot)), *rpm});
        }
    }
    // Leave the chip on bank 0, where the firmware and other programs expect it. When the index
    // write failed the index may still name a fan register, and a zero would land in that.
    if (layout.banked && lpc.outb(chip.base + 5, bank_register)) lpc.outb(chip.base + 6, 0);
    return fans;
}

}  // namespace brim
