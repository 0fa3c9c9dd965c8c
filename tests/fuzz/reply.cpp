// The pipe reply comes from another process: any bytes must decode to a temperature inside its
// range and no more fans than the bytes hold; an encoded reply decodes to itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const brim::CpuTempReply reply = brim::decode_reply(std::span(data, size));
    if (reply.temperature_c && !(*reply.temperature_c > 0.0 && *reply.temperature_c < 150.0))
        std::abort();
    if (size < brim::reply_header_bytes ? !reply.fans.empty()
                                        : reply.fans.size() > (size - brim::reply_header_bytes) / 3)
        std::abort();
    const auto again = brim::encode_reply(reply.temperature_c.value_or(NAN), reply.fans);
    if (!(brim::decode_reply(again) == reply) && reply.fans.size() <= brim::reply_max_fans)
        std::abort();
    return 0;
}
