// Command-line splitting with the rules of the Windows shell, so that what the dock sees as an
// argument is what the user's shortcut or script meant to pass.
#include "core/cmdline.hpp"

#include <cstddef>

#include "core/text.hpp"

namespace brim {
namespace {

bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

std::vector<std::u16string> split_command_line(std::u16string_view line) {
    std::vector<std::u16string> args;
    if (line.empty()) return args;

    std::size_t i = 0;
    std::u16string program;
    if (line[0] == u'"') {
        // The path ends at the next quote, whatever comes after it.
        for (i = 1; i < line.size() && line[i] != u'"'; ++i)
            program += line[i];
        if (i < line.size()) ++i;
    } else {
        for (; i < line.size() && !is_blank(line[i]); ++i)
            program += line[i];
    }
    args.push_back(std::move(program));

    bool in_argument = false;
    bool quoted = false;
    std::u16string current;
    while (i < line.size()) {
        const char16_t c = line[i];
        if (is_blank(c) && !quoted) {
            if (in_argument) args.push_back(std::move(current));
            current.clear();
            in_argument = false;
            ++i;
            continue;
        }
        in_argument = true;
        if (c == u'\\') {
            std::size_t run = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++run;
                ++i;
            }
            if (i < line.size() && line[i] == u'"') {
                current.append(run / 2, u'\\');
                if (run % 2 == 1) {
                    current += u'"';
                    ++i;
                }
                // With an even run the quote is handled below as an ordinary quote.
            } else {
                current.append(run, u'\\');
            }
            continue;
        }
        if (c == u'"') {
            ++i;
            if (!quoted) {
                quoted = true;
            } else if (i < line.size() && line[i] == u'"') {
                // "" inside a quoted part: one literal quote, and the part ends there.
                current += u'"';
                quoted = false;
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        current += c;
        ++i;
    }
    if (in_argument) args.push_back(std::move(current));
    return args;
}

bool has_exact_argument(const std::vector<std::u16string>& args, std::string_view wanted) {
    for (const auto& arg : args) {
        if (is_valid_utf16(arg) && to_utf8(arg) == wanted) return true;
    }
    return false;
}

}  // namespace brim
