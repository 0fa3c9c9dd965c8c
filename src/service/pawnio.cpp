// Encoding of PawnIO execute requests and decoding of their replies.
#include "service/pawnio.hpp"

#include <algorithm>

namespace brim {

// Packs a driver call into bytes and unpacks its answer, shifting byte by byte so the word layout
// does not depend on the machine's own byte order.
std::optional<std::vector<std::uint8_t>> pawnio_request(std::string_view function,
                                                        std::span<const std::uint64_t> args) {
    if (function.size() >= pawnio_function_name_bytes) return std::nullopt;
    // The zero fill supplies the padding behind the name, so only its own characters are copied.
    std::vector<std::uint8_t> request(pawnio_function_name_bytes + 8 * args.size(), 0);
    std::copy(function.begin(), function.end(), request.begin());
    for (std::size_t i = 0; i < args.size(); ++i) {
        for (std::size_t b = 0; b < 8; ++b)
            request[pawnio_function_name_bytes + 8 * i + b] =
                static_cast<std::uint8_t>(args[i] >> (8 * b));
    }
    return request;
}

bool pawnio_results(std::span<const std::uint8_t> returned, std::span<std::uint64_t> results) {
    if (returned.size() != 8 * results.size()) return false;
    for (std::size_t i = 0; i < results.size(); ++i) {
        std::uint64_t v = 0;
        // Each byte is widened to 64 bits before its shift, which reaches 56; bytes A3 02 and six
        // zeros give 0x02A3.
        for (std::size_t b = 0; b < 8; ++b)
            v |= std::uint64_t{returned[8 * i + b]} << (8 * b);
        results[i] = v;
    }
    return true;
}

}  // namespace brim
