// Splitting the dock's command line as the Windows shell does, and deciding whether "--probe" was
// given: only a whole, exact, well-formed argument selects it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmdline.hpp"
#include "core/text.hpp"

namespace brim {
namespace {

using Args = std::vector<std::u16string>;

std::string show(const Args& args) {
    std::string out;
    for (const auto& a : args)
        out += "[" + to_utf8(a) + "]";
    return out;
}

TEST(CommandLine, SplitsLikeTheWindowsShell) {
    const struct {
        std::u16string line;
        Args args;
    } cases[] = {
        {u"", {}},
        {u"brimlight.exe", {u"brimlight.exe"}},
        {u"brimlight.exe --probe", {u"brimlight.exe", u"--probe"}},
        {u"\"C:\\Program Files\\Brimlight\\brimlight.exe\" --probe",
         {u"C:\\Program Files\\Brimlight\\brimlight.exe", u"--probe"}},
        // The program path takes backslashes literally and ends at the next quote or blank.
        {u"\"C:\\dir\\\" x", {u"C:\\dir\\", u"x"}},
        {u"C:\\a\\\"b c", {u"C:\\a\\\"b", u"c"}},
        {u"\"a b\"c d", {u"a b", u"c", u"d"}},
        {u"\"\"--probe", {u"", u"--probe"}},
        {u"\"unterminated program", {u"unterminated program"}},
        {u"  p x", {u"", u"p", u"x"}},
        {u"p\t a \t b   ", {u"p", u"a", u"b"}},
        {u"p \"a b\" c", {u"p", u"a b", u"c"}},
        {u"p \"a\tb\"", {u"p", u"a\tb"}},
        {u"p a\"b\"c", {u"p", u"abc"}},
        {u"p \"\"", {u"p", u""}},
        {u"p \"\" \"\"", {u"p", u"", u""}},
        {u"p \"unterminated arg", {u"p", u"unterminated arg"}},
        // Backslashes: literal unless they precede a quote.
        {u"p a\\\\b c\\", {u"p", u"a\\\\b", u"c\\"}},
        {u"p a\\\"b", {u"p", u"a\"b"}},
        {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},
        {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
        {u"p \"a\\\"b\"", {u"p", u"a\"b"}},
        // A doubled quote inside a quoted part is a literal quote that also ends the part.
        {u"p \"a\"\"b\" c", {u"p", u"a\"b c"}},
        {u"p \"a\"\"b c", {u"p", u"a\"b", u"c"}},
        {u"p \"\"\"a\"\"\" b", {u"p", u"\"a\"", u"b"}},
        {u"p \"\"\"\" x\"", {u"p", u"\" x"}},
        {u"p --probe=1 --Probe", {u"p", u"--probe=1", u"--Probe"}},
        {u"p \xD83D\xDE00 \xD800", {u"p", u"\xD83D\xDE00", u"\xD800"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_command_line(c.line), c.args)
            << to_utf8(c.line) << " gave " << show(split_command_line(c.line));
    }
}

TEST(CommandLine, OnlyAnExactWellFormedArgumentMatches) {
    const struct {
        Args args;
        const char* wanted;
        bool found;
    } cases[] = {
        {{u"p", u"--probe"}, "--probe", true},
        {{u"--probe"}, "--probe", true},  // the program path counts too
        {{u"p", u"x", u"--probe"}, "--probe", true},
        {{u"p", u"--Probe"}, "--probe", false},
        {{u"p", u"--probe=1"}, "--probe", false},
        {{u"p", u"--probe "}, "--probe", false},
        {{u"p", u"-probe"}, "--probe", false},
        {{u"p", u"--probe\xD800"}, "--probe", false},
        // An unpaired surrogate must not pass for the U+FFFD it would be shown as.
        {{u"p", u"\xD800"}, "\xEF\xBF\xBD", false},
        {{u"p", u"caf\u00E9"}, "caf\xC3\xA9", true},
        {{u"p", u"\xD83D\xDE00"}, "\xF0\x9F\x98\x80", true},
        {{}, "--probe", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(has_exact_argument(c.args, c.wanted), c.found) << show(c.args);
    }
    EXPECT_TRUE(
        has_exact_argument(split_command_line(u"\"C:\\x y\\b.exe\" \"--probe\""), "--probe"));
    EXPECT_FALSE(has_exact_argument(split_command_line(u"b.exe \"--probe \""), "--probe"));
}

}  // namespace
}  // namespace brim
