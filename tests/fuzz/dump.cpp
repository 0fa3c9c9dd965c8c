// The probe report prints text from drivers, the registry and the devices themselves: any bytes
// print as one quoted form that holds no raw control character, escapes only as the notation
// defines them, and reads back to the text (with U+FFFD for bytes that are not UTF-8). Any double
// prints as a number that reads back to the same value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/dump.hpp"
#include "core/text.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Reads a quoted form back; nothing when it is not one.
std::optional<std::string> read_quoted(std::string_view q) {
    if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
    const std::string_view body = q.substr(1, q.size() - 2);
    if (!brim::is_valid_utf8(body)) return std::nullopt;
    std::string text;
    for (std::size_t pos = 0; pos < body.size();) {
        const brim::Utf8Step step = brim::decode_utf8_at(body, pos);
        if (control(step.code_point) || body[pos] == '"') return std::nullopt;
        if (body[pos] != '\\') {
            text.append(body.substr(pos, step.length));
            pos += step.length;
            continue;
        }
        if (++pos == body.size()) return std::nullopt;
        const char e = body[pos++];
        if (e == '"' || e == '\\') {
            text += e;
        } else if (e == 't' || e == 'r' || e == 'n') {
            text += e == 't' ? '\t' : e == 'r' ? '\r' : '\n';
        } else if (e == 'u') {
            if (pos == body.size() || body[pos] != '{') return std::nullopt;
            const std::size_t close = body.find('}', pos);
            if (close == std::string_view::npos || close == pos + 1 || close - pos > 7)
                return std::nullopt;
            if (body[pos + 1] == '0' && close != pos + 2) return std::nullopt;  // leading zero
            char32_t c = 0;
            for (std::size_t i = pos + 1; i < close; ++i) {
                const int d = hex_digit(body[i]);
                if (d < 0) return std::nullopt;
                c = c * 16 + static_cast<char32_t>(d);
            }
            // Only control characters without a short escape take this form.
            if (!control(c) || c == '\t' || c == '\r' || c == '\n') return std::nullopt;
            brim::append_utf8(text, c);
            pos = close + 1;
        } else {
            return std::nullopt;
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string meant;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const brim::Utf8Step step = brim::decode_utf8_at(bytes, pos);
        brim::append_utf8(meant, step.code_point);
        pos += step.length;
    }
    const auto back = read_quoted(brim::dump(bytes));
    check(back && *back == meant);

    if (size >= sizeof(double)) {
        double v;
        std::memcpy(&v, data, sizeof v);
        const std::string printed = brim::dump(v);
        if (std::isfinite(v)) {
            char* end = nullptr;
            const double read = std::strtod(printed.c_str(), &end);
            check(end == printed.c_str() + printed.size() && read == v &&
                  std::signbit(read) == std::signbit(v));
        } else {
            check(!printed.empty() && printed.find_first_of("\"\\\n") == std::string::npos);
        }
    }
    return 0;
}
