// The machine as the service's hardware readers see it: PawnIO modules and their functions, the
// system-wide ISA bus mutex, processor identification, the BIOS maker and a fine clock.
// The program links the Windows definitions (win/pawnio_device.cpp); the tests link an emulated
// machine.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/owned.hpp"

namespace brim {

// One PawnIO device handle with one module loaded; ModuleId{} is none.
enum class ModuleId : std::uintptr_t {};

// Reads the module file beside the running executable, opens the driver and loads the module.
// ModuleId{} when any step fails.
ModuleId pawnio_open(std::string_view module_file);

// Runs one module function. True only when the call succeeded and returned exactly
// results.size() values, which are then in results.
bool pawnio_execute(ModuleId module, std::string_view function, std::span<const std::uint64_t> args,
                    std::span<std::uint64_t> results);

void pawnio_close(ModuleId module);

// The mutex "Global\Access_ISABUS.HTP.Method" that hardware monitors share; BusId{} is none.
enum class BusId : std::uintptr_t {};

// Waits up to 200 ms for the mutex (an abandoned one counts as ours); BusId{} when it stays busy.
BusId isa_bus_take();
void isa_bus_release(BusId bus);

struct CpuidResult {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};
// Processor identification leaf (sub-leaf 0).
CpuidResult processor_identification(std::uint32_t leaf);

// The BIOS "SystemManufacturer" registry string as stored (UTF-16 units, no terminator); nothing
// when it is missing, not a string or longer than 127 units.
std::optional<std::u16string> bios_manufacturer();

// Microseconds on the machine's fine monotonic clock, the performance counter. The tick count
// moves in steps of 10 to 16 ms, too coarse to time a call against a limit of 50 ms.
std::uint64_t precise_clock_us();

// An open module, closed when it goes.
class Module {
public:
    Module() = default;
    explicit Module(ModuleId id) : id_(id) {}

    static Module open(std::string_view module_file) { return Module(pawnio_open(module_file)); }
    explicit operator bool() const { return static_cast<bool>(id_); }

    bool call(std::string_view function, std::span<const std::uint64_t> args,
              std::span<std::uint64_t> results) const {
        return id_ && pawnio_execute(id_.get(), function, args, results);
    }

private:
    Owned<ModuleId, pawnio_close> id_;
};

// The ISA bus mutex while we hold it.
class IsaBusLock {
public:
    IsaBusLock() : bus_(isa_bus_take()) {}
    explicit operator bool() const { return static_cast<bool>(bus_); }

private:
    Owned<BusId, isa_bus_release> bus_;
};

}  // namespace brim
