// The pipe reply comes from another process: any bytes must decode to a temperature inside its
// range and no more fans than the bytes hold; an encoded reply decodes to itself. The other way:
// any reading (any double, any number of fans) encodes to at most the reply's size and decodes to
// the temperature when it is finite and in range, else none, and to its first 16 fans.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "core/wire.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const brim::CpuTempReply reply = brim::decode_reply(std::span(data, size));
    check(!reply.temperature_c || (*reply.temperature_c > 0.0 && *reply.temperature_c < 150.0));
    check(size < brim::reply_header_bytes
              ? reply.fans.empty()
              : reply.fans.size() <= (size - brim::reply_header_bytes) / 3);
    const auto again = brim::encode_reply(reply.temperature_c.value_or(NAN), reply.fans);
    check(brim::decode_reply(again) == reply || reply.fans.size() > brim::reply_max_fans);

    // The same bytes as a reading: a double, then fans of three bytes each, as many as there are.
    if (size < sizeof(double)) return 0;
    double temperature;
    std::memcpy(&temperature, data, sizeof temperature);
    std::vector<brim::FanReading> fans;
    for (std::size_t pos = sizeof temperature; pos + 3 <= size; pos += 3)
        fans.push_back({data[pos], static_cast<std::uint16_t>(data[pos + 1] | data[pos + 2] << 8)});
    const std::vector<std::uint8_t> encoded = brim::encode_reply(temperature, fans);
    const std::size_t kept = std::min(fans.size(), brim::reply_max_fans);
    check(encoded.size() == brim::reply_header_bytes + 3 * kept &&
          encoded.size() <= brim::reply_max_bytes);
    const brim::CpuTempReply decoded = brim::decode_reply(encoded);
    const bool in_range = std::isfinite(temperature) && temperature > 0.0 && temperature < 150.0;
    check(decoded.temperature_c == (in_range ? std::optional(temperature) : std::nullopt));
    check(std::equal(decoded.fans.begin(), decoded.fans.end(), fans.begin(), fans.begin() + kept));
    check(decoded.fans.size() == kept);
    return 0;
}
