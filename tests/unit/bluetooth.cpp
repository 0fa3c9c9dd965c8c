// Bluetooth rules: the device list from raw records, its names and order, the menu and its
// commands, the services a reconnection cycles, and the messages that end a pairing.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/bluetooth.hpp"
#include "core/lowercase.hpp"

namespace brim {
namespace {

// A raw record with a name array of the system's size behind its view.
struct Record {
    // May be longer than the system's array: list_of copies at most 248 units, so a name of 248 or
    // more fills its array and has no terminating zero behind it.
    std::u16string name;
    std::uint64_t address = 0;
    bool connected = false;
    // Either this or authenticated makes the listed device paired; the two stay separate here so
    // that a test can set one without the other.
    bool remembered = false;
    bool authenticated = false;
    std::uint32_t class_of_device = 0;
};

// Turns the records into raw ones the way a system search would hand them over, then runs the real
// listing on them. Names go through fixed arrays, so cutting at the terminator is exercised by
// each test that uses this helper.
std::vector<BluetoothDevice> list_of(const std::vector<Record>& records) {
    // Sized once, before any view is taken: the views in raw point into these arrays, and a vector
    // that grew while they were being filled would move the arrays and leave the views dangling.
    std::vector<std::array<char16_t, 248>> names(records.size());
    std::vector<RawBluetoothDevice> raw;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The zeros behind a short name are its terminator. "Mouse" fills 5 units and leaves 243
        // zeros, all of which the view below still covers.
        names[i].fill(u'\0');
        std::copy_n(records[i].name.begin(), std::min<std::size_t>(records[i].name.size(), 248),
                    names[i].begin());
        // The view spans all 248 units rather than the name's own length, so bluetooth_devices has
        // to find the end itself. The flags go in as connected, remembered, authenticated, the
        // order in which Record declares them too.
        raw.push_back({records[i].address, records[i].class_of_device, records[i].connected,
                       records[i].remembered, records[i].authenticated,
                       std::u16string_view(names[i].data(), names[i].size())});
    }
    // The call has to happen here, while names is still alive, since raw holds only views of it.
    return bluetooth_devices(raw);
}

std::vector<std::string> names_of(const std::vector<BluetoothDevice>& devices) {
    std::vector<std::string> names;
    for (const BluetoothDevice& d : devices)
        names.push_back(d.name);
    return names;
}

// The parameters take paired before connected, but BluetoothDevice stores connected first, so the
// two bools change places in the return. Both orders compile; a swap would quietly turn paired
// devices into connected ones.
BluetoothDevice device(std::string name, std::uint64_t address, bool paired,
                       bool connected = false) {
    // The class is the same for each device made here, because the menu and connection tests that
    // use them do not turn on it.
    return {std::move(name), address, 0x240404, connected, paired};
}

// The name ends at the first zero unit, then loses white space at both ends, including wide and
// no-break spaces; if nothing is left, a fixed text stands in. "Pad", a zero and "old name" give
// "Pad", while a zero in front gives the fixed text even though letters follow it. A lone
// surrogate becomes U+FFFD, and 250 units without a zero are cut to 248.
TEST(BluetoothList, NamesAreCutAtTheirEndTrimmedAndNeverEmpty) {
    const struct {
        std::u16string units;
        std::string name;
    } cases[] = {
        {u"Headphones", "Headphones"},
        {u"", "Unnamed device"},
        {u" \t\u3000\u00A0 ", "Unnamed device"},
        {u"\u2003Desk mouse\u00A0\n", "Desk mouse"},
        {std::u16string(u"Pad\0old name", 12), "Pad"},
        {std::u16string(u"\0Pad", 4), "Unnamed device"},
        {u"Caf\u00E9 \U0001F3A7", "Caf\u00E9 \U0001F3A7"},
        {std::u16string(u"Bad ") + char16_t(0xD800) + u" pair", "Bad \uFFFD pair"},
        {std::u16string(250, u'x'), std::string(248, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bluetooth_device_name(c.units), c.name);
    }
}

// The address 0xA1 comes twice with a different name, class and connection state. The whole first
// report has to win, with nothing merged in from the second one.
TEST(BluetoothList, ADeviceReportedTwiceKeepsItsFirstReport) {
    const auto devices = list_of({
        {u"Speaker", 0xA1, false, true, false, 0x240414},
        {u"Keyboard", 0xB2, false, false, true},
        {u"Speaker (2)", 0xA1, true, false, true, 0x000000},
    });
    ASSERT_EQ(devices.size(), 2u);
    // Speaker stands second because neither device is connected and "keyboard" sorts before
    // "speaker". Had the later report's connected flag been taken over, Speaker would have moved
    // to the front.
    EXPECT_EQ(devices[1], (BluetoothDevice{"Speaker", 0xA1, 0x240414, false, true}));
}

// A stack that hands out records without end: the search ends at 256 records, whether they are
// all different or one device seen again and again, so the window thread's listing never stalls.
TEST(BluetoothList, AListingTakesAtMost256Records) {
    const std::u16string name(248, u'\0');
    // Holds a view of name, as do all copies made of it below, so name has to stay a variable that
    // outlives them.
    const RawBluetoothDevice same{0xA1, 0x240404, false, true, false, name};
    const struct {
        const char* what;
        bool distinct;
        std::size_t devices;
    } cases[] = {{"a new device every time", true, 256}, {"one device over and over", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BluetoothRecords records;
        // Counts the calls to take, including the one that returns false, because the loop still
        // increments after it. So 256 means that the 256th call was the one that ended the search.
        std::size_t offered = 0;
        // The bound of 10000 only keeps the test from running forever if take never returned
        // false.
        for (bool more = true; more && offered < 10000; ++offered) {
            RawBluetoothDevice raw = same;
            // Addresses tell devices apart, so a new address is enough to make a new device
            // although the name and flags stay the same.
            if (c.distinct) raw.address = 0x1000 + offered;
            more = records.take(raw);
        }
        EXPECT_EQ(offered, 256u) << "the search goes on until the 256th record only";
        // The limit counts records offered, not devices kept: 256 reports of one address end the
        // search with a single device in the list.
        EXPECT_EQ(records.devices.size(), c.devices);
        // In the first case 0xA1 is an address not yet in the list, so the refusal comes from the
        // limit and not from the check for duplicates.
        EXPECT_FALSE(records.take(same)) << "nothing more is taken";
        EXPECT_EQ(records.devices.size(), c.devices);

        // The same limit has to hold when a finished list of 1000 records is passed in at once,
        // without a caller that stops when told to.
        std::vector<RawBluetoothDevice> many(1000, same);
        // The condition on c.distinct skips the loop entirely in the second case, which leaves
        // 1000 equal addresses.
        for (std::size_t i = 0; c.distinct && i < many.size(); ++i)
            many[i].address = 0x1000 + i;
        const std::vector<BluetoothDevice> listed = bluetooth_devices(many);
        EXPECT_EQ(listed.size(), c.devices);
        if (c.distinct) {
            // All names and states are equal, so sorting keeps the order of arrival and the last
            // device is the 256th offered, at 0x1000 + 255. This shows that the first 256 were
            // kept, not just some 256.
            EXPECT_EQ(listed.back().address, 0x1000u + 255);
        }
    }
}

TEST(BluetoothList, RememberedOrAuthenticatedCountsAsPaired) {
    const struct {
        bool remembered, authenticated, paired;
    } cases[] = {
        {false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto& c : cases) {
        // A single record that is not connected, so only the two flags under test can change the
        // result.
        const auto devices = list_of({{u"D", 1, false, c.remembered, c.authenticated}});
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].paired, c.paired) << c.remembered << c.authenticated;
    }
}

// The order has three keys: connected before not connected, then the lower-case name, then the
// place in the input. Names compare byte by byte as UTF-8, not by a language's rules: "élan"
// follows "Zebra" because its first byte, 0xC3, is above "z", and Greek precedes Cyrillic because
// 0xCF is below 0xD0.
TEST(BluetoothList, ConnectedFirstThenByLowerCaseNameEqualsKeepingTheirOrder) {
    const struct {
        const char* what;
        std::vector<std::pair<std::u16string, bool>> in;  // name, connected
        std::vector<std::string> out;
    } cases[] = {
        {"lower-case a before upper-case B",
         {{u"Buds", false}, {u"alpha", false}},
         {"alpha", "Buds"}},
        {"case-only differences keep list order",
         {{u"mouse", false}, {u"MOUSE", false}, {u"Mouse", false}, {u"Apple", false}},
         {"Apple", "mouse", "MOUSE", "Mouse"}},
        {"connected before every name",
         {{u"Aardvark", false}, {u"Zed", true}, {u"aa", false}, {u"Yak", true}},
         {"Yak", "Zed", "aa", "Aardvark"}},
        {"a prefix comes first", {{u"Pad 2", false}, {u"Pad", false}}, {"Pad", "Pad 2"}},
        {"beyond ASCII: lower-case forms compared as UTF-8 bytes",
         {{u"\u00C9mile", false}, {u"Zebra", false}, {u"\u00E9lan", false}, {u"eve", false}},
         {"eve", "Zebra", "\u00E9lan", "\u00C9mile"}},
        {"Greek and Cyrillic capitals meet their small letters",
         {{u"\u03C9mega", false},
          {u"\u0411\u0430\u0441", false},
          {u"\u03A9mega", false},
          {u"\u0430\u0443\u0434\u0438\u043E", false}},
         {"\u03C9mega", "\u03A9mega", "\u0430\u0443\u0434\u0438\u043E", "\u0411\u0430\u0441"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Record> records;
        // Addresses start at 1 and differ, so no record is dropped as a duplicate, even where
        // names differ only in case.
        for (std::size_t i = 0; i < c.in.size(); ++i)
            records.push_back({c.in[i].first, i + 1, c.in[i].second, true, false});
        EXPECT_EQ(names_of(list_of(records)), c.out);
    }
}

TEST(BluetoothList, ALongListKeepsTheOrderOfEqualNames) {
    // Enough devices that a sort which is not stable would show it.
    const std::u16string spellings[] = {u"mouse", u"MOUSE", u"Mouse", u"mOUSE"};
    // Multiples of 3 are keyboards and the rest are mice in changing spellings; multiples of 5 are
    // connected. That makes four groups of equal sort keys: 4 connected keyboards, 8 connected
    // mice, 16 other keyboards and 32 other mice.
    std::vector<Record> records;
    for (std::uint64_t i = 0; i < 60; ++i)
        records.push_back({i % 3 == 0 ? u"Keyboard" : spellings[i % 4], i, i % 5 == 0, true});
    const auto devices = list_of(records);
    ASSERT_EQ(devices.size(), records.size());
    for (std::size_t i = 1; i < devices.size(); ++i) {
        const BluetoothDevice &a = devices[i - 1], &b = devices[i];
        // Neighbours on either side of a group's border are skipped, since their addresses may
        // fall there: the last connected keyboard has address 45 and the first connected mouse 5.
        const bool same_group =
            a.connected == b.connected && lowercase(a.name) == lowercase(b.name);
        if (same_group) {
            // The address is the record's input position, so within a group it has to rise from
            // one device to the next.
            EXPECT_LT(a.address, b.address) << "at " << i;
        }
    }
}

// The mapping goes character by character without looking at the neighbours: the last sigma of a
// word becomes the ordinary small sigma, not the final form. The result can differ in length from
// the input, and a byte that is not valid UTF-8 becomes U+FFFD instead of being passed through.
TEST(BluetoothList, LowerCaseFormsFollowUnicode) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ABC xyz 09", "abc xyz 09"},
        {"\u00C0\u00DE\u00D7", "\u00E0\u00FE\u00D7"},  // the multiplication sign has no case
        {"\u0100\u0101\u0178", "\u0101\u0101\u00FF"},
        {"\u0130", "i\u0307"},  // capital I with dot: two characters
        {"\u03A3\u039F\u03A3", "\u03C3\u03BF\u03C3"},
        {"\u0401\u042F", "\u0451\u044F"},
        {"\u1E9E", "\u00DF"},
        {"\u2160\u24B6", "\u2170\u24D0"},          // Roman numeral, circled letter
        {"\uFF21\U00010400", "\uFF41\U00010428"},  // fullwidth, Deseret
        {"\xFF", "\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lowercase(c.in), c.out) << c.in;
}

TEST(BluetoothList, ConnectedMeansAListedDeviceIsConnected) {
    EXPECT_FALSE(any_device_connected({}));
    // Being paired is not enough: this device is paired but not connected.
    EXPECT_FALSE(any_device_connected({{device("A", 1, true)}, BluetoothListError::none}));
    EXPECT_TRUE(any_device_connected({{device("A", 1, true, true)}, BluetoothListError::none}));
    EXPECT_FALSE(any_device_connected({{}, BluetoothListError::no_radio}));
    EXPECT_EQ(bluetooth_error_text(BluetoothListError::no_radio),
              "Bluetooth is off or this PC has no Bluetooth adapter.");
}

// ---- The menu ----

QuickMenuItem text(std::string t, std::uint32_t id = 0, bool disabled = false) {
    return {QuickMenuItem::Kind::text, std::move(t), id, disabled, false};
}
// A line that cannot be chosen: disabled, and with id 0, which bluetooth_choice maps to no action.
QuickMenuItem header(std::string t) {
    return text(std::move(t), 0, true);
}
// The mark is set for the connected device, whose text also says so.
QuickMenuItem entry(std::string t, std::uint32_t id, bool marked = false) {
    return {QuickMenuItem::Kind::entry, std::move(t), id, false, marked};
}
const QuickMenuItem separator{QuickMenuItem::Kind::separator, {}, 0, false, false};
const QuickMenuItem wizard = text("Windows Add a device wizard\u2026", 1);

// In list order: a connected paired headset, an unpaired speaker, a paired keyboard, an unpaired
// mouse; so the ids of paired and unpaired devices interleave.
const BluetoothList mixed{{device("Headset", 0x11, true, true), device("Speaker", 0x22, false),
                           device("Keyboard", 0x33, true), device("Mouse", 0x44, false)},
                          BluetoothListError::none};

// A device's id is 100 plus its index in the whole list, not its place in a section. In mixed,
// Speaker has index 1 and so 101 even though it appears below Keyboard, which has 102. Before a
// scan the ids 101 and 103 are simply absent.
TEST(BluetoothMenu, ShowsTheSectionsOfEachState) {
    const BluetoothList unpaired_only{{device("Speaker", 0x22, false)}, BluetoothListError::none};
    const BluetoothList paired_only{{device("Keyboard", 0x33, true)}, BluetoothListError::none};
    const struct {
        const char* what;
        // A reference, so the cases can share mixed. Where a case writes its list in braces, the
        // temporary list lives as long as the array, because the array is itself initialised with
        // braces.
        const BluetoothList& list;
        bool after_scan;
        std::vector<QuickMenuItem> items;
    } cases[] = {
        {"before a scan: paired devices only",
         mixed,
         false,
         {header("Paired devices"), entry("Headset \u00B7 connected", 100, true),
          entry("Keyboard", 102), separator, text("Scan for new devices", 2), separator, wizard}},
        {"after a scan: nearby devices too",
         mixed,
         true,
         {header("Paired devices"), entry("Headset \u00B7 connected", 100, true),
          entry("Keyboard", 102), separator, header("Nearby devices"), entry("Pair Speaker", 101),
          entry("Pair Mouse", 103), separator, text("Scan again", 2), separator, wizard}},
        {"nothing paired yet",
         unpaired_only,
         false,
         {header("Paired devices"), header("    None yet"), separator,
          text("Scan for new devices", 2), separator, wizard}},
        {"a scan that found nothing new",
         paired_only,
         true,
         {header("Paired devices"), entry("Keyboard", 100), separator, header("Nearby devices"),
          header("    None found. Put the device in pairing mode."), separator,
          text("Scan again", 2), separator, wizard}},
        {"an error: neither section nor scan",
         {{}, BluetoothListError::no_radio},
         true,
         {header("Bluetooth is off or this PC has no Bluetooth adapter."), separator, wizard}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bluetooth_menu(c.list, c.after_scan), c.items);
    }
}

// bluetooth_choice has to agree with bluetooth_menu for the same list and after_scan. An id that
// this menu would not show gives an empty choice, even if it is valid in another state: 101 acts
// after a scan but not before one, and 2 does nothing in the error menu.
TEST(BluetoothMenu, EachShownCommandActsOnItsOwnRecordAndNothingElseActs) {
    using A = BluetoothChoice::Action;
    const struct {
        const char* what;
        const BluetoothList& list;
        bool after_scan;
        std::uint32_t id;
        // The number is the index into the list, which is the id less 100: 102 gives 2, the
        // keyboard. With four devices 103 is the last id, so 104 gives nothing. Wizard and scan
        // carry 0.
        BluetoothChoice choice;
    } cases[] = {
        {"wizard", mixed, false, 1, {A::wizard, 0}},
        {"scan", mixed, false, 2, {A::scan, 0}},
        {"scan again", mixed, true, 2, {A::scan, 0}},
        {"a paired device is reconnected", mixed, false, 102, {A::pair, 2}},
        {"an unpaired device after a scan is paired", mixed, true, 101, {A::pair, 1}},
        {"the last unpaired device", mixed, true, 103, {A::pair, 3}},
        {"the connected device does nothing", mixed, true, 100, {}},
        {"an unpaired device is not shown before a scan", mixed, false, 101, {}},
        {"past the list", mixed, true, 104, {}},
        {"a header line", mixed, true, 0, {}},
        {"an id below the devices", mixed, true, 99, {}},
        {"the error menu has no scan", {{}, BluetoothListError::no_radio}, true, 2, {}},
        {"the error menu keeps the wizard",
         {{}, BluetoothListError::no_radio},
         false,
         1,
         {A::wizard, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bluetooth_choice(c.list, c.after_scan, c.id), c.choice);
    }
}

// ---- Services and outcomes ----

std::vector<ServiceUuid> uuids(std::initializer_list<std::uint16_t> classes) {
    std::vector<ServiceUuid> out;
    for (std::uint16_t c : classes)
        out.push_back(bluetooth_service_uuid(c));
    return out;
}

// The 16-bit class goes into data1 alone; the other three parts are the same for every class.
TEST(BluetoothServices, ServiceClassesSitOnTheBaseUuid) {
    // 0000110B-0000-1000-8000-00805F9B34FB
    const ServiceUuid sink = bluetooth_service_uuid(0x110B);
    EXPECT_EQ(sink.data1, 0x0000110Bu);
    EXPECT_EQ(sink.data2, 0x0000u);
    EXPECT_EQ(sink.data3, 0x1000u);
    EXPECT_EQ(sink.data4,
              (std::array<std::uint8_t, 8>{0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB}));
}

// The major class is bits 8 to 12 of the class of device, so the bits around it must not matter:
// 0x240404 and 0xFFE4FF both give 4 when masked with 0x1F00 and shifted, and get the same
// services. A class without a known set gets no services and the hint as its failure.
TEST(BluetoothServices, WithoutReportedServicesTheMajorClassChooses) {
    const std::string hint =
        "Windows does not know which services this device offers. Use the Windows Add a device "
        "wizard.";
    const struct {
        const char* what;
        std::uint32_t class_of_device;
        std::vector<ServiceUuid> services;
        std::optional<std::string> failure;
    } cases[] = {
        {"headset (audio/video)", 0x240404, uuids({0x110B, 0x110E, 0x111E, 0x1108}), {}},
        {"audio/video with other bits", 0xFFE4FF, uuids({0x110B, 0x110E, 0x111E, 0x1108}), {}},
        {"keyboard (peripheral)", 0x002540, uuids({0x1124}), {}},
        {"phone", 0x5A020C, {}, hint},
        {"uncategorised", 0x001F00, {}, hint},
        {"no class at all", 0, {}, hint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Code 0 with a count of 0 is a query that succeeded and reported nothing, which leaves
        // the choice to the class.
        const ServicePlan plan = services_to_cycle(0, {}, 0, c.class_of_device);
        EXPECT_EQ(plan.services, c.services);
        EXPECT_EQ(plan.failure, c.failure);
    }
}

TEST(BluetoothServices, ReportedServicesComeFirstAtMostThirtyTwo) {
    std::array<ServiceUuid, 32> buffer{};
    // Each entry differs, from 0x1200 to 0x121F, so a comparison shows both how many services were
    // taken and in which order. None equals 0x1124, the keyboard's own service, so the fallback
    // cannot be mistaken for a reported one.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = bluetooth_service_uuid(static_cast<std::uint16_t>(0x1200 + i));
    const std::uint32_t keyboard = 0x002540;
    // The first n entries of the buffer; n must not exceed its 32.
    const auto reported = [&](std::size_t n) {
        return std::vector<ServiceUuid>(buffer.begin(), buffer.begin() + n);
    };
    const struct {
        const char* what;
        std::uint32_t code;
        std::uint32_t count;
        // For codes 0 and 234 this is the smaller of count and buffer size: 40 with a buffer of 5
        // gives 5, and 3 with a buffer of 32 gives 3. A count of 0, or any other code tried here,
        // leaves the buffer unread and gives the class's services.
        std::vector<ServiceUuid> services;
        std::size_t buffer_size = 32;
    } cases[] = {
        {"two reported", 0, 2, reported(2)},
        {"all the buffer holds", 0, 32, reported(32)},
        {"a count past the buffer is cut to it", 0, 40, reported(32)},
        {"a count past a smaller buffer is cut to it", 0, 40, reported(5), 5},
        {"none reported: the class's services", 0, 0, uuids({0x1124})},
        // 234: more installed than the buffer holds; the count is the number needed.
        {"buffer too small (234): the buffer's services", 234, 40, reported(32)},
        {"buffer too small by one (234)", 234, 33, reported(32)},
        {"buffer too small (234), a smaller buffer", 234, 40, reported(5), 5},
        {"buffer too small (234) with a count within it", 234, 3, reported(3)},
        {"buffer too small (234) but no count: the class's services", 234, 0, uuids({0x1124})},
        {"another failure: the class's services", 5, 3, uuids({0x1124})},
        {"the code after 234: the class's services", 235, 40, uuids({0x1124})},
        {"the code before 234: the class's services", 233, 40, uuids({0x1124})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ServicePlan plan =
            services_to_cycle(c.code, std::span(buffer).first(c.buffer_size), c.count, keyboard);
        EXPECT_EQ(plan.services, c.services);
        // No case may fail, because a keyboard's class has a service to fall back on.
        EXPECT_FALSE(plan.failure);
    }
}

// The argument is the number of services that came back on. Only 0 is a failure, so a device that
// refuses some of its services still counts as connected.
TEST(BluetoothServices, OneServiceBackOnIsEnough) {
    EXPECT_EQ(services_failure(0),
              "The device did not accept the connection. Make sure it is on and nearby.");
    EXPECT_EQ(services_failure(1), std::nullopt);
    EXPECT_EQ(services_failure(4), std::nullopt);
}

// Code 0 is success and gives no text. Two different timeout codes share one message, and a code
// without a message of its own is shown as an unsigned decimal: 0x80070005 appears as 2147942405,
// and the highest value as 4294967295, not as -1.
TEST(BluetoothPairing, ReturnCodesGiveTheirOutcomes) {
    const struct {
        std::uint32_t code;
        std::optional<std::string> failure;
    } cases[] = {
        {0, std::nullopt},
        {121, "The device did not answer. Put it in pairing mode and try again."},
        {1460, "The device did not answer. Put it in pairing mode and try again."},
        {1223, "Pairing was cancelled."},
        {5, "Pairing failed (Windows error 5)."},
        {0x80070005, "Pairing failed (Windows error 2147942405)."},
        {4294967295u, "Pairing failed (Windows error 4294967295)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pairing_failure(c.code), c.failure) << c.code;
    EXPECT_EQ(unknown_device_text(), "Windows no longer knows this device. Pair it again.");
}

}  // namespace
}  // namespace brim
