// Short hardware names: the worked processor and graphics examples, the adapter list's skip,
// de-duplication and discrete-first order, and the cleaning of the raw UTF-16 names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/labels.hpp"

namespace brim {
namespace {

// A full hardware name and the short label expected for it.
struct Example {
    const char* name;
    const char* label;
};

// The name is cut first and its words are filtered afterwards. Trademark marks vanish without
// leaving a space, so "Core(TM)2" becomes the one word "Core2", which is not the noise word "Core"
// and survives. If filtering would leave nothing, the words are kept, as in "AMD CPU"; a blank
// name gives "CPU".
TEST(Labels, ProcessorNames) {
    const Example cases[] = {
        {"Intel(R) Core(TM) i7-12700H", "i7-12700H"},
        {"12th Gen Intel(R) Core(TM) i7-1255U", "i7-1255U"},
        {"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", "i7-8700"},
        {"Intel(R) Xeon(R) Gold 6248R CPU @ 3.00GHz", "Xeon Gold 6248R"},
        {"AMD Ryzen 7 5800X 8-Core Processor", "Ryzen 7 5800X"},
        {"AMD Ryzen 5 PRO 4650U with Radeon Graphics", "Ryzen 5 PRO 4650U"},
        {"Intel(R) Core(TM)2 Duo CPU     E8400  @ 3.00GHz", "Core2 Duo E8400"},
        {"AMD CPU", "AMD CPU"},
        {"", "CPU"},
        {"   ", "CPU"},
        {"intel core i5", "intel core i5"},  // noise words are case-sensitive here
        {"AMD Ryzen 9 7950X 16-Core Processor", "Ryzen 9 7950X"},
        {"AMD Ryzen Threadripper Six-Core", "Ryzen Threadripper"},
        {"-Core Phenom", "Phenom"},                // five bytes are enough
        {"1st 2nd 3rd 2th Celeron", "Celeron"},    // digits and an ordinal suffix
        {"th Celeron 12thx", "th Celeron 12thx"},  // a suffix needs digits, and nothing after
        {"Intel\u00AE Pentium\u2122 Gold 7505", "Pentium Gold 7505"},
        {"Intel(tm) Atom(TM)\u00A0x5-Z8350", "Atom x5-Z8350"},  // no-break space splits words
        {"Core @ Intel", "Core"},                // only noise before the cut: keep it
        {"AMD Athlon with @ x", "Athlon with"},  // cut at the at sign first, then at " with "
    };
    for (const Example& c : cases)
        EXPECT_EQ(processor_label(c.name), c.label) << c.name;
}

// The rules differ from those for processors: there is no cut at " with ", so "RTX 2080 with"
// keeps that word once "Max-Q" and "Design" are gone. Lower-case "nvidia" and "geforce" are
// dropped, lower-case "radeon" is not. "NVIDIA GeForce" has nothing left and falls back to "GPU",
// while "AMD Radeon(TM) Graphics" still yields "Radeon".
TEST(Labels, GraphicsNames) {
    const Example cases[] = {
        {"NVIDIA GeForce RTX 3060 Laptop GPU", "RTX 3060"},
        {"AMD Radeon RX 7900 XTX", "RX 7900 XTX"},
        {"AMD Radeon(TM) Graphics", "Radeon"},
        {"Intel(R) UHD Graphics 630", "UHD 630"},
        {"Intel(R) Iris(R) Xe Graphics", "Iris Xe"},
        {"NVIDIA GeForce RTX 2080 with Max-Q Design", "RTX 2080 with"},
        {"nvidia geforce gtx 1050", "gtx 1050"},
        {"NVIDIA Quadro P2000", "Quadro P2000"},
        {"AMD Radeon Pro W6800", "Pro W6800"},
        {"radeon RX 580", "radeon RX 580"},  // only an exact "Radeon" is dropped
        {"Microsoft Basic Display Adapter", "Microsoft Basic Display"},
        {"NVIDIA GeForce", "GPU"},
        {"", "GPU"},
        {"Wine Adapter", "Wine"},
        {"ATI Radeon HD 5450 @ 1 GHz", "HD 5450 @ 1 GHz"},  // no cut at the at sign
    };
    for (const Example& c : cases)
        EXPECT_EQ(graphics_label(c.name), c.label) << c.name;
}

// Filtering and de-duplication happen while names are added, ordering happens afterwards. The
// order is stable in both groups: the RTX stays ahead of the Arc, and the Radeon ahead of the UHD,
// just as they were enumerated.
TEST(Labels, AdapterListSkipsVirtualAndDuplicateAdaptersAndPutsDiscreteFirst) {
    const struct {
        const char* name;
        std::vector<std::string> enumerated;
        std::vector<std::string> expected;
        // The short label of the first name after sorting, or "GPU" for an empty list.
        const char* gpu_label;
    } cases[] = {
        {"integrated listed before discrete",
         {"Intel(R) UHD Graphics 620", "NVIDIA GeForce MX150"},
         {"NVIDIA GeForce MX150", "Intel(R) UHD Graphics 620"},
         "MX150"},
        {"one entry per output",
         {"Intel(R) UHD Graphics 620", "Intel(R) UHD Graphics 620", "Intel(R) UHD Graphics 620"},
         {"Intel(R) UHD Graphics 620"},
         "UHD 620"},
        {"basic, remote and virtual adapters never enter",
         {"Microsoft Basic Display Adapter", "Parsec Virtual Display Adapter",
          "Microsoft Remote Display Adapter", "Citrix Indirect Display", "DisplayLink USB Device",
          "Mirage Driver", ""},
         {},
         "GPU"},
        {"the discrete group keeps the enumeration order",
         {"AMD Radeon(TM) Graphics", "NVIDIA RTX A2000", "Intel(R) Arc(TM) A770 Graphics",
          "Intel(R) UHD Graphics"},
         {"NVIDIA RTX A2000", "Intel(R) Arc(TM) A770 Graphics", "AMD Radeon(TM) Graphics",
          "Intel(R) UHD Graphics"},
         "RTX A2000"},
        {"skip words are case-sensitive", {"virtual gpu"}, {"virtual gpu"}, "virtual"},
        {"Wine's one adapter", {"Wine Adapter"}, {"Wine Adapter"}, "Wine"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        // Names go in one at a time, since a duplicate is recognised against the list built so
        // far: three equal outputs leave one entry.
        for (const std::string& n : c.enumerated)
            add_adapter_name(names, n);
        // Sorting has to precede the label: in the first case the Intel adapter would otherwise
        // still be first and give its name to the gauge.
        sort_adapters(names);
        EXPECT_EQ(names, c.expected) << c.name;
        EXPECT_EQ(gpu_label_for(names), c.gpu_label) << c.name;
    }
}

TEST(Labels, RawNamesAreCleaned) {
    EXPECT_EQ(processor_name_from_units(u"  Intel(R) Core(TM) i7-12700H \0\0"),
              "Intel(R) Core(TM) i7-12700H");
    // The explicit length, nine letters and two NULs, keeps the NULs inside the view; a view made
    // from the bare literal would end before the first one.
    EXPECT_EQ(processor_name_from_units(std::u16string_view(u"AMD Ryzen\0\0", 11)), "AMD Ryzen");
    // Trimming covers more than the ASCII space: the ideographic space in front and the tab behind
    // both go.
    EXPECT_EQ(processor_name_from_units(u"\u3000Xeon\t"), "Xeon");
    // A surrogate without its partner becomes U+FFFD and the text after it is kept. The literal is
    // split because "B" is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(processor_name_from_units(std::u16string_view(u"A\xD800"
                                                            u"B",
                                                            3)),
              "A\uFFFDB");
    EXPECT_EQ(processor_name_from_units(u""), "");

    // A fixed-size field: the name ends at the first NUL, so the leftover "xy" is ignored, and the
    // spaces around the rest are trimmed.
    const char16_t device[8] = {u' ', u'G', u'P', u'U', u' ', u'\0', u'x', u'y'};
    EXPECT_EQ(adapter_name_from_units(std::u16string_view(device, 8)), "GPU");
    // A name may fill its field completely, so the reader has to stop at the field's length and
    // not search on for a terminator.
    const char16_t full[3] = {u'R', u'T', u'X'};  // no NUL inside the field
    EXPECT_EQ(adapter_name_from_units(std::u16string_view(full, 3)), "RTX");
}

}  // namespace
}  // namespace brim
