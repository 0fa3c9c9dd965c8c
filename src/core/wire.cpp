// Encoding and decoding of the CPU temperature service's reply.
#include "core/wire.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace brim {

// Packs and unpacks the reply with shifts rather than memory copies, so the byte order is the same
// on any host. The encoder sizes its buffer from the capped fan count. The decoder treats
// temperature and fans independently, so a missing or rejected temperature does not discard the
// fans.
std::vector<std::uint8_t> encode_reply(double temperature_c, std::span<const FanReading> fans) {
    const std::size_t n = std::min(fans.size(), reply_max_fans);
    std::vector<std::uint8_t> out(reply_header_bytes + 3 * n);
    const auto bits = std::bit_cast<std::uint64_t>(temperature_c);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    out[8] = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[9 + 3 * i] = fans[i].tag;
        out[10 + 3 * i] = static_cast<std::uint8_t>(fans[i].rpm & 0xFF);
        out[11 + 3 * i] = static_cast<std::uint8_t>(fans[i].rpm >> 8);
    }
    return out;
}

CpuTempReply decode_reply(std::span<const std::uint8_t> bytes) {
    CpuTempReply reply;
    if (bytes.size() >= 8) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= std::uint64_t{bytes[i]} << (8 * i);
        const double t = std::bit_cast<double>(bits);
        // NaN, the sender's mark for no reading, fails isfinite and leaves the optional empty.
        if (std::isfinite(t) && t > 0.0 && t < 150.0) reply.temperature_c = t;
    }
    if (bytes.size() >= reply_header_bytes && bytes[8] != 0) {
        // The claimed count is capped by the whole entries received: 16 bytes claiming 3 fans give
        // (16 - 9) / 3 = 2. The size check above keeps the subtraction from wrapping.
        const std::size_t n =
            std::min<std::size_t>(bytes[8], (bytes.size() - reply_header_bytes) / 3);
        reply.fans.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = reply_header_bytes + 3 * i;
            reply.fans.push_back(
                {bytes[at], static_cast<std::uint16_t>(bytes[at + 1] | (bytes[at + 2] << 8))});
        }
    }
    return reply;
}

}  // namespace brim
