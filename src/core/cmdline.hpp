// Splitting the process command line into arguments the way Windows' shell does it, and the
// exact-match test for a switch such as "--probe".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brim {

// The program path (first argument) runs to the next quote when it starts with one, else to the
// first space or tab, and takes backslashes literally. Later arguments are separated by spaces and
// tabs outside quotes; 2n backslashes before a quote give n backslashes and the quote opens or
// closes a quoted part, 2n+1 give n backslashes and a literal quote; other backslashes are
// literal; inside a quoted part "" gives a literal quote and ends the part. An empty line gives
// no arguments at all.
std::vector<std::u16string> split_command_line(std::u16string_view line);

// True when some argument is exactly `wanted` (UTF-8; case-sensitive, whole argument). An argument
// holding an unpaired surrogate is not valid text and never matches.
bool has_exact_argument(const std::vector<std::u16string>& args, std::string_view wanted);

}  // namespace brim
