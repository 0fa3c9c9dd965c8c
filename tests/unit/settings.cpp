// The dock.ini text: what each file gives (forgiving per key, all-or-nothing for bytes that are not
// UTF-8), the exact written form, and that what is written reads back the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/settings.hpp"

namespace brim {

// Sits outside the unnamed namespace so that googletest finds it by argument-dependent lookup and
// prints a failing Settings as the file text, not as raw bytes. The text leaves out coordinates
// while the position is unknown, so two values that differ only there print alike.
void PrintTo(const Settings& s, std::ostream* os) {
    *os << render_settings(s);
}

namespace {

// The ends of the range a coordinate may have. The tables use both as good values, and 2147483648,
// one past the upper end, as a bad one that drops the position.
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();

// Expected settings: the defaults with the named changes.
struct Make {
    // Starts as the defaults, so a chain names just what differs from them and a row stays right
    // for every key it does not mention.
    Settings s;
    // Sets the flag together with both numbers, because a position counts as known only when x and
    // y are both good. Assigning x alone would describe settings the reader does not give: "x=5"
    // without a y line yields plain defaults.
    Make& at(std::int32_t x, std::int32_t y) {
        s.position_known = true;
        s.x = x;
        s.y = y;
        return *this;
    }
    // Replaces the whole list, as a later hidden line in the file does, and keeps order and
    // duplicates as given.
    Make& hidden(std::vector<std::string> keys) {
        s.hidden = std::move(keys);
        return *this;
    }
    Make& pinned() {
        s.pinned = true;
        return *this;
    }
    Make& not_topmost() {
        s.topmost = false;
        return *this;
    }
    Make& not_hiding_over_fullscreen() {
        s.hide_fullscreen = false;
        return *this;
    }
    Make& flow(Flow f) {
        s.flow = f;
        return *this;
    }
    Make& quiet() {
        s.notify = false;
        return *this;
    }
    // The implicit conversion lets a chain stand directly where a row or an argument needs
    // Settings. It returns a copy, so the result does not depend on the temporary Make, which ends
    // with the full expression.
    operator Settings() const { return s; }
};

// Short form for rows whose only change is a position; it converts the chain to Settings on
// return.
Settings at(std::int32_t x, std::int32_t y) {
    return Make().at(x, y);
}

// One file text with the settings it must give. The name is printed with a failure, since the text
// itself may hold control characters or broken bytes.
struct ParseCase {
    const char* name;
    std::string text;
    Settings expected;
};

// Lines are read in order and the last line of a key decides, even when it is bad: "x=bad, y=2,
// x=7" gives (7, 2), while "x=7, y=2, x=bad" gives no position at all. The switches lean toward
// their defaults: pinned turns on for exactly "1", whereas topmost, notify and hide_fullscreen
// turn off for exactly "0", so "00", "no" and an empty value change nothing. An expected
// Settings{} therefore often means that a line was understood and refused, not that it was
// skipped.
const ParseCase parse_cases[] = {
    {"empty file", "", Settings{}},
    {"the complete file of a docked handle",
     "x=1848\ny=968\npinned=0\ntopmost=1\nflow=vertical\nhidden=battery,net_up\n",
     Make().at(1848, 968).hidden({"battery", "net_up"})},
    {"carriage returns before line feeds",
     "x=1848\r\ny=968\r\npinned=1\r\ntopmost=0\r\nflow=rtl\r\nhidden=cpu\r\n",
     Make().at(1848, 968).hidden({"cpu"}).pinned().not_topmost().flow(Flow::row_rtl)},
    {"a last line without a line feed", "topmost=1\npinned=1", Make().pinned()},
    {"a carriage return alone does not end a line", "pinned=1\rtopmost=0\n", Settings{}},
    {"blank and white-space lines", "\n\n  \t \r\n\npinned=1\n\n", Make().pinned()},
    // Coordinates
    {"a y line without an x line", "y=968\n", Settings{}},
    {"an x line without a y line", "x=5\n", Settings{}},
    {"signs", "x=+12\ny=-0\n", at(12, 0)},
    {"negative screens, trimmed values", "x = -1280 \ny=\t-1080\t\n", at(-1280, -1080)},
    {"the 32-bit limits", "x=-2147483648\ny=2147483647\n", at(i32_min, i32_max)},
    {"a unit after the number", "x=12px\ny=3\n", Settings{}},
    {"an empty value", "x=\ny=3\n", Settings{}},
    {"one past the range", "x=2147483648\ny=3\n", Settings{}},
    {"a lone sign", "x=3\ny=-\n", Settings{}},
    {"a later good line wins", "x=bad\ny=2\nx=7\n", at(7, 2)},
    {"a later bad line wins", "x=7\ny=2\nx=bad\n", Settings{}},
    {"a bad coordinate leaves the other keys", "x=1.5\ny=2\npinned=1\n", Make().pinned()},
    // pinned / topmost
    {"spaces around key and value", "  pinned  =  1  \n", Make().pinned()},
    {"Unicode white space around key and value",
     "\xE3\x80\x80pinned\xC2\xA0=\xE2\x80\xA8"
     "1\xC2\x85\n",
     Make().pinned()},
    {"keys are case-sensitive", "Pinned=1\nTOPMOST=0\n", Settings{}},
    {"pinned only for exactly 1", "pinned=true\n", Settings{}},
    {"pinned=01 is not 1", "pinned=01\n", Settings{}},
    {"a later pinned line wins", "pinned=1\npinned=0\n", Settings{}},
    {"topmost=false keeps topmost", "topmost=false\n", Settings{}},
    {"an empty topmost keeps topmost", "topmost=\n", Settings{}},
    {"topmost=00 keeps topmost", "topmost=00\n", Settings{}},
    {"only 0 clears topmost", "topmost= 0\n", Make().not_topmost()},
    // flow
    {"flow ltr", "flow=ltr\n", Make().flow(Flow::row_ltr)},
    {"flow names are case-sensitive", "flow=LTR\n", Settings{}},
    {"an unknown flow is the column", "flow=rtl\nflow=horizontal\n", Settings{}},
    {"flow vertical after another", "flow=ltr\nflow=vertical\n", Settings{}},
    // notify: on unless exactly 0, like topmost
    {"a file without notify notifies", "x=1\ny=2\npinned=0\ntopmost=1\nflow=vertical\nhidden=\n",
     at(1, 2)},
    {"notify=0 turns notifications off", "notify=0\n", Make().quiet()},
    {"notify=1", "notify=1\n", Settings{}},
    {"notify=no keeps notifications", "notify=no\n", Settings{}},
    {"a later notify line wins", "notify=0\nnotify=1\n", Settings{}},
    {"Notify is another key", "Notify=0\n", Settings{}},
    // hidden
    {"hidden pieces are trimmed and empty ones dropped", "hidden= cpu ,  , gpu_temp , \n",
     Make().hidden({"cpu", "gpu_temp"})},
    {"hidden duplicates kept in order", "hidden=net_up,cpu,net_up\n",
     Make().hidden({"net_up", "cpu", "net_up"})},
    {"Unicode white space inside hidden pieces",
     "hidden=fan0\xC2\xA0,\xE3\x80\x80"
     "drive1\n",
     Make().hidden({"fan0", "drive1"})},
    {"a later empty hidden clears the list", "hidden=cpu\nhidden=\n", Settings{}},
    {"only commas", "hidden=,,\n", Settings{}},
    // hide_fullscreen: on unless exactly 0, like topmost
    {"hide_fullscreen=0 turns it off", "hide_fullscreen=0\n", Make().not_hiding_over_fullscreen()},
    {"hide_fullscreen=1 keeps it on", "hide_fullscreen=1\n", Settings{}},
    {"an unknown hide_fullscreen keeps it on", "hide_fullscreen=no\n", Settings{}},
    {"a later hide_fullscreen line wins", "hide_fullscreen=0\nhide_fullscreen=1\n", Settings{}},
    {"hide_fullscreen among the other keys",
     "x=4\ny=5\npinned=1\ntopmost=1\nflow=ltr\nhidden=cpu\nhide_fullscreen= 0\n",
     Make().at(4, 5).pinned().flow(Flow::row_ltr).hidden({"cpu"}).not_hiding_over_fullscreen()},
    // line shapes
    {"split at the first equals sign", "hidden=a=b,c\npinned=1=1\n", Make().hidden({"a=b", "c"})},
    {"a coordinate with a second equals sign", "x==5\ny=1\n", Settings{}},
    {"a line without an equals sign is skipped", "pinned\ntopmost=0\n", Make().not_topmost()},
    {"unknown and empty keys are ignored", "volume=3\n=1\n x y =2\n", Settings{}},
    {"a byte-order mark becomes part of the first key", "\xEF\xBB\xBFpinned=1\ntopmost=0\n",
     Make().not_topmost()},
    // bytes that are not UTF-8 anywhere: nothing of the file is used
    {"a stray byte at the end", "pinned=1\ntopmost=0\nflow=ltr\nx=1\ny=2\nhidden=cpu\n\xFF",
     Settings{}},
    {"an overlong form in a value", "pinned=1\nhidden=cpu\xC0\xAF\n", Settings{}},
    {"an encoded surrogate in an unknown line", "pinned=1\nnote=\xED\xA0\x80\n", Settings{}},
    {"a cut-off sequence in the first line", "x=1\xE2\x82\ny=2\npinned=1\n", Settings{}},
};

// Runs every row through the reader and compares whole Settings, so a line that wrongly touches
// another key fails as well. EXPECT rather than ASSERT lets the remaining rows run after a
// failure.
TEST(SettingsText, ParsingFollowsTheFileRules) {
    for (const auto& c : parse_cases)
        EXPECT_EQ(parse_settings(c.text), c.expected) << c.name;
}

TEST(SettingsText, WrittenFormIsExact) {
    // Pairs settings with the exact bytes expected, including key order and the final line feed.
    // The first row fixes the minimum file: four keys are written even at their defaults, and the
    // hidden line stays when its list is empty.
    const struct {
        Settings s;
        const char* text;
    } cases[] = {
        {Settings{}, "pinned=0\ntopmost=1\nflow=vertical\nhidden=\n"},
        {Make().at(1848, 968).hidden({"battery", "net_up"}),
         "x=1848\ny=968\npinned=0\ntopmost=1\nflow=vertical\nhidden=battery,net_up\n"},
        {Make().at(-1280, i32_min).hidden({"cpu"}).pinned().not_topmost().flow(Flow::row_rtl),
         "x=-1280\ny=-2147483648\npinned=1\ntopmost=0\nflow=rtl\nhidden=cpu\n"},
        // Coordinates without a known position are not written.
        {[] {
             // Built by hand because Make::at would also set position_known. Here x and y hold 5
             // and 6 while the flag stays false, so neither line may appear in the text.
             Settings s;
             s.x = 5;
             s.y = 6;
             s.flow = Flow::row_ltr;
             return s;
         }(),
         "pinned=0\ntopmost=1\nflow=ltr\nhidden=\n"},
        // Notifications on are the default and not written; off is written after the described
        // keys.
        {Make().at(3, 4).hidden({"cpu"}).quiet(),
         "x=3\ny=4\npinned=0\ntopmost=1\nflow=vertical\nhidden=cpu\nnotify=0\n"},
        // Hiding over full-screen programs is written after every other key, and only when off.
        {Make().at(1, 2).hidden({"cpu"}).not_hiding_over_fullscreen(),
         "x=1\ny=2\npinned=0\ntopmost=1\nflow=vertical\nhidden=cpu\nhide_fullscreen=0\n"},
        // Both off: notify first, then hide_fullscreen.
        {Make().quiet().not_hiding_over_fullscreen(),
         "pinned=0\ntopmost=1\nflow=vertical\nhidden=\nnotify=0\nhide_fullscreen=0\n"},
    };
    // Compares text with text, so a changed key order or a missing line feed fails here even if
    // the reader would accept it.
    for (const auto& c : cases)
        EXPECT_EQ(render_settings(c.s), c.text);

    // A file an older version wrote, with no notify key, is written again byte for byte.
    for (const char* older : {"pinned=0\ntopmost=1\nflow=vertical\nhidden=\n",
                              "x=-1280\ny=40\npinned=1\ntopmost=0\nflow=rtl\nhidden=cpu,ram\n"})
        EXPECT_EQ(render_settings(parse_settings(older)), older);
}

// Uses the expected values of the parse table as input, so each new parse row also tests the
// writer. Hidden keys such as "a=b" survive because the reader splits a line at its first equals
// sign, and duplicates survive because neither side drops them.
TEST(SettingsText, WhatIsWrittenReadsBackTheSame) {
    for (const auto& c : parse_cases) {
        const std::string written = render_settings(c.expected);
        EXPECT_EQ(parse_settings(written), c.expected) << c.name;
        // The second pass compares text rather than Settings: writing, reading and writing again
        // must settle on the same bytes.
        EXPECT_EQ(render_settings(parse_settings(written)), written) << c.name;
    }
}

// A key matches a list element as a whole. "gpu" does not match "gpu_temp", "cpu " with its space
// is not trimmed, and "disk_c" differs from "disk_C" by case. The empty key is not found either.
TEST(SettingsText, HiddenContainsComparesWholeKeysExactly) {
    const Settings s = Make().hidden({"cpu", "gpu_temp", "disk_C"});
    const struct {
        const char* key;
        bool found;
    } cases[] = {{"cpu", true},  {"gpu_temp", true}, {"disk_C", true},  {"CPU", false},
                 {"gpu", false}, {"cpu ", false},    {"disk_c", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(hidden_contains(s, c.key), c.found) << c.key;
    // With the default, empty list nothing is hidden.
    EXPECT_FALSE(hidden_contains(Settings{}, "cpu"));
}

}  // namespace
}  // namespace brim
