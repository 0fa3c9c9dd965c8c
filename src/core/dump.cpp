// The dump notation's leaves: booleans, floating-point, quoted text and the hex form; the
// containers are templates in the header.
#include "core/dump.hpp"

#include <charconv>

#include "core/text.hpp"

namespace brim {
namespace {

// Leaf values become text here, and quoted text runs through one loop that decodes a code point,
// picks an escape, the source bytes or a replacement, then advances. The string overloads forward
// to that loop. The escape and the padded form share one hex digit helper.
bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string hex(std::uint32_t v) {
    // Eight digits hold the largest value, ffffffff; to_chars writes no terminator, so r.ptr marks
    // the end.
    char buffer[8];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, 16);
    return std::string(buffer, r.ptr);
}

}  // namespace

std::string dump(bool v) {
    return v ? "true" : "false";
}

std::string dump(double v) {
    return format_shortest(v);
}

std::string dump(float v) {
    return format_shortest_f32(v);
}

std::string dump(std::string_view text) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        const char32_t c = step.code_point;
        switch (c) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            default:
                if (is_control(c)) {
                    out += "\\u{" + hex(c) + "}";
                } else if (step.valid) {
                    out.append(text.substr(pos, step.length));
                } else {
                    append_utf8(out, replacement_character);
                }
        }
        pos += step.length;
    }
    out += "\"";
    return out;
}

std::string dump(const std::string& text) {
    // The explicit view selects the escaping overload; passing text itself would call this
    // function again without end.
    return dump(std::string_view(text));
}

std::string dump(const char* text) {
    // Without this overload a literal would convert to bool and print true. The pointer must not
    // be null.
    return dump(std::string_view(text));
}

std::string dump_ok(std::string inner) {
    return "Ok(" + std::move(inner) + ")";
}

std::string dump_err(std::string inner) {
    return "Err(" + std::move(inner) + ")";
}

std::string dump_hex8(std::uint32_t v) {
    std::string digits = hex(v);
    // 0x1f gives "1f", gains four zeros and becomes 0x00001f. The size test keeps the unsigned
    // subtraction from wrapping at seven or eight digits.
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
    return "0x" + digits;
}

}  // namespace brim
