// The Unicode lower-case form of a text, for orderings that ignore letter case the way people
// expect across scripts (not only A to Z).
#pragma once

#include <string>
#include <string_view>

namespace brim {

// Each character's lower-case form, independent of the language and the neighbouring characters
// (so a final capital sigma becomes the ordinary small sigma). Bytes that are not UTF-8 become
// U+FFFD.
std::string lowercase(std::string_view utf8);

}  // namespace brim
