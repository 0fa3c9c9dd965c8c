// The PawnIO execute call's bytes: the name field and its padding, the little-endian arguments,
// and a reply that counts only with exactly the words asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/pawnio.hpp"

namespace brim {
namespace {

// The 32-byte name field for a name: its characters, then zero bytes.
std::vector<std::uint8_t> name_field(std::string_view name) {
    // The field starts as 32 zeros and the name overwrites its front, so padding and closing zero
    // need no step of their own. The copy has no length check: a name over 32 characters would run
    // past the end, and the longest one passed here has 31.
    std::vector<std::uint8_t> field(32, 0);
    std::copy(name.begin(), name.end(), field.begin());
    return field;
}

// The first part is taken by value because it is extended and handed back; the second part follows
// it unchanged.
std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PawnIo, RequestIsThePaddedNameThenLittleEndianArguments) {
    // 31 characters plus one zero byte fill the 32-byte field exactly.
    const std::string longest(31, 'f');
    const struct {
        const char* name;
        std::string function;
        std::vector<std::uint64_t> args;
        // Empty when the request must be refused instead of built with a cut-off name.
        std::optional<std::vector<std::uint8_t>> bytes;
    } cases[] = {
        {"no arguments", "ioctl_find_bars", {}, name_field("ioctl_find_bars")},
        {"one word, low byte first",
         "ioctl_read_msr",
         {0x1A2},
         joined(name_field("ioctl_read_msr"), {0xA2, 0x01, 0, 0, 0, 0, 0, 0})},
        {"every byte of a word in its place",
         "ioctl_read_smn",
         {0x0102030405060708},
         joined(name_field("ioctl_read_smn"), {8, 7, 6, 5, 4, 3, 2, 1})},
        {"the six words of an SMM call, in order",
         "ioctl_query_smm",
         {0x02A3, 0, 0, 0x0201, 0, 0xFFFFFFFFFFFFFFFF},
         joined(name_field("ioctl_query_smm"),
                {0xA3, 0x02, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0,    0,    0,    0,
                 0,    0,    0, 0, 0, 0, 0, 0, 0x01, 0x02, 0,    0,    0,    0,    0,    0,
                 0,    0,    0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"a name of 31 characters keeps its closing zero", longest, {}, name_field(longest)},
        {"a name of 32 characters has no room for it", std::string(32, 'f'), {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the optionals checks two things at once: whether a request was built, and its
        // bytes.
        EXPECT_EQ(pawnio_request(c.function, c.args), c.bytes);
    }
}

TEST(PawnIo, ReplyCountsOnlyWithExactlyTheWordsAskedFor) {
    // Two words, low byte first: 08 07 ... 01 reads as 0x0102030405060708, and FF 0 ... 80 as
    // 0x80000000000000FF, which shows that the top bit survives.
    const std::vector<std::uint8_t> two_words = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                                                 0xFF, 0,    0,    0,    0,    0,    0,    0x80};
    const struct {
        const char* name;
        std::vector<std::uint8_t> returned;
        std::size_t asked;
        // Empty when the reply must be refused. An empty vector is different: zero words asked for
        // and zero received is a success.
        std::optional<std::vector<std::uint64_t>> results;
    } cases[] = {
        {"two words for two", two_words, 2,
         std::vector<std::uint64_t>{0x0102030405060708, 0x80000000000000FF}},
        {"one word for one",
         {two_words.begin(), two_words.begin() + 8},
         1,
         std::vector<std::uint64_t>{0x0102030405060708}},
        {"nothing for nothing", {}, 0, std::vector<std::uint64_t>{}},
        {"a byte short", {two_words.begin(), two_words.end() - 1}, 2, std::nullopt},
        {"a word short", {two_words.begin(), two_words.begin() + 8}, 2, std::nullopt},
        {"a word more than asked", two_words, 1, std::nullopt},
        {"nothing when a word was asked", {}, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is filled with a recognisable pattern first, so that a refused reply which
        // still wrote some words is noticed.
        std::vector<std::uint64_t> results(c.asked, 0x5A5A5A5A5A5A5A5A);
        const bool ok = pawnio_results(c.returned, results);
        EXPECT_EQ(ok, c.results.has_value());
        // After a refusal the expected value is the fill itself: the reply's size must be judged
        // before the first word is stored.
        EXPECT_EQ(results,
                  c.results.value_or(std::vector<std::uint64_t>(c.asked, 0x5A5A5A5A5A5A5A5A)));
    }
}

}  // namespace
}  // namespace brim
