// Readings for the serve loop and the "--once" console line.
#include "service/serve.hpp"

#include <limits>

namespace brim {

Hardware open_hardware() {
    Hardware hardware;
    hardware.cpu = open_cpu_sensor();
    hardware.fans = detect_fan_source();
    return hardware;
}

// A missing sensor or a failed temperature read doesn't stop the fans from being read.
Reading take_reading(Hardware& hardware, std::uint64_t now) {
    Reading reading;
    // Replaces the default 0.0, which would pass for a real temperature if no sensor value
    // follows.
    reading.temperature_c = std::numeric_limits<double>::quiet_NaN();
    if (hardware.cpu) {
        if (const auto t = read_temperature(*hardware.cpu)) reading.temperature_c = *t;
    }
    reading.fans = read_fans(hardware.fans, now);
    return reading;
}

// The reference points into the cache, so a later call that reads anew changes what it shows.
const Reading& current_reading(ReadingCache& cache, Hardware& hardware, std::uint64_t now) {
    if (!cache.reading || elapsed_at_least(now, cache.taken_at, reading_max_age_ms)) {
        cache.reading = take_reading(hardware, now);
        // This is the caller's time from before the read, so the time spent reading counts towards
        // the reading's age.
        cache.taken_at = now;
    }
    return *cache.reading;
}

std::vector<std::uint8_t> SharedReadings::reply(std::uint64_t now) {
    // Held until the reply is encoded, because the reading still lives in the shared cache, which
    // another loop could refill.
    const std::lock_guard hold(lock_);
    const Reading& reading = current_reading(cache_, hardware_, now);
    return encode_reply(reading.temperature_c, reading.fans);
}

// Two fans give, for example, "fans=Some([(1, 900), (2, 1200)])"; an empty list gives "Some([])",
// and no list gives "None".
std::string once_line(std::optional<double> temperature_c,
                      const std::optional<std::vector<FanReading>>& fans) {
    std::string line = "cpu_package_c=";
    line += temperature_c ? "Some(" + format_shortest(*temperature_c) + ")" : "None";
    line += " fans=";
    if (!fans) {
        line += "None";
        return line;
    }
    line += "Some([";
    for (std::size_t i = 0; i < fans->size(); ++i) {
        if (i > 0) line += ", ";
        line += "(" + format_int((*fans)[i].tag) + ", " + format_int((*fans)[i].rpm) + ")";
    }
    line += "])";
    return line;
}

std::string run_once(std::uint64_t now) {
    const std::optional<CpuSensor> cpu = open_cpu_sensor();
    // Without a CPU sensor the fans are not probed at all.
    if (!cpu) return std::string(pawnio_unavailable_line) + "\n";
    const std::optional<double> temperature = read_temperature(*cpu);
    FanSource source = detect_fan_source();
    std::optional<std::vector<FanReading>> fans;
    // Left unset without a source, so the line tells "None" from a source that returned no fans.
    if (has_fan_source(source)) fans = read_fans(source, now);
    return once_line(temperature, fans) + "\n";
}

}  // namespace brim
