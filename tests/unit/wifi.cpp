// Wi-Fi rules: the network list from raw entries, access and security, the menu and its commands,
// the profile text, the end of a connection attempt, the prompt's geometry and secret text.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/layout.hpp"
#include "core/quick_menu.hpp"
#include "core/prompt.hpp"
#include "core/secret.hpp"
#include "core/wifi.hpp"

namespace brim {
namespace {

// One entry of the system's list, with arrays of the system's sizes behind the views.
struct Entry {
    // The defaults describe an ordinary WPA2 network with a password, so a row names only what it
    // is about. The order of the parameters matters to the brace lists in the tables: flags,
    // quality, profile, authentication, cipher, network type, reported length.
    Entry(std::string ssid, std::uint32_t flags = 0, std::uint32_t quality = 50,
          std::u16string profile = {}, std::uint32_t auth = dot11::auth_rsna_psk,
          std::uint32_t cipher = dot11::cipher_ccmp, std::uint32_t bss = dot11::bss_infrastructure,
          std::optional<std::uint32_t> length = std::nullopt)
        : ssid(std::move(ssid)),
          flags(flags),
          quality(quality),
          profile(std::move(profile)),
          auth(auth),
          cipher(cipher),
          bss(bss),
          length(length) {}
    // Raw octets, not necessarily text. Names with a NUL inside need the string literal suffix s,
    // or they would end at that NUL.
    std::string ssid;
    std::uint32_t flags;
    std::uint32_t quality;
    // Giving a name here does not make the network a saved one; the has-profile flag must be set
    // as well.
    std::u16string profile;
    std::uint32_t auth;
    std::uint32_t cipher;
    std::uint32_t bss;
    std::optional<std::uint32_t> length;  // the reported SSID length, when not the text's
};

// The raw entries look into the two arrays beside them, so those must stay alive and in place for
// as long as the entries are used. Moving the whole struct keeps the vectors' storage; a copy's
// entries would still look into the original.
struct RawEntries {
    std::vector<std::array<std::uint8_t, 32>> ssids;
    std::vector<std::array<char16_t, 256>> names;
    std::vector<RawWifiEntry> raw;
};

RawEntries raw_entries(const std::vector<Entry>& entries) {
    RawEntries r;
    // Both vectors get their full size before any view is taken, because growing them later would
    // move the arrays away from under the views.
    r.ssids.resize(entries.size());
    r.names.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        r.ssids[i].fill(0);
        r.names[i].fill(0);
        // Anything past 32 octets is cut and the rest of the array stays zero, like the fixed-size
        // field that the system fills.
        std::copy_n(e.ssid.begin(), std::min<std::size_t>(e.ssid.size(), 32), r.ssids[i].begin());
        std::copy_n(e.profile.begin(), std::min<std::size_t>(e.profile.size(), 256),
                    r.names[i].begin());
        // The reported length is passed apart from the stored octets, so a row can claim 200 for
        // an array of 32. The profile name's view covers all 256 units, zeros included, so finding
        // its end is left to the code under test.
        r.raw.push_back({r.ssids[i], e.length.value_or(static_cast<std::uint32_t>(e.ssid.size())),
                         e.bss, e.flags, e.quality, e.auth, e.cipher,
                         std::u16string_view(r.names[i].data(), r.names[i].size())});
    }
    return r;
}

std::vector<WifiNetwork> list_of(const std::vector<Entry>& entries) {
    // The arrays have to outlive the call that reads them, hence the named local. The networks
    // returned own their text.
    const RawEntries r = raw_entries(entries);
    return wifi_networks(r.raw);
}

std::vector<std::uint8_t> octets(std::string_view s) {
    return {s.begin(), s.end()};
}

WifiNetwork network(std::string ssid, std::uint32_t signal = 50, bool connected = false,
                    std::optional<std::string> profile = std::nullopt,
                    std::uint32_t auth = dot11::auth_rsna_psk,
                    std::uint32_t cipher = dot11::cipher_ccmp) {
    // The octets are taken before the name is moved into the result; the other way round they
    // would be read from a moved-from string.
    std::vector<std::uint8_t> bytes = octets(ssid);
    return {std::move(ssid), std::move(bytes), std::move(profile), signal, auth, cipher, connected};
}

constexpr std::uint32_t connected = wifi_flag_connected;
constexpr std::uint32_t has_profile = wifi_flag_has_profile;

TEST(WifiList, EntriesBecomeOneRecordPerSsid) {
    using namespace std::string_literals;
    // Entries are merged when their octets are equal, not their shown names: 0xFF and 0xFE both
    // read as U+FFFD and stay two networks. In a merged record the name and security come from the
    // first entry, the signal is the highest, and connected holds if it held for any of the
    // entries.
    const struct {
        const char* name;
        std::vector<Entry> entries;
        std::vector<WifiNetwork> expected;
    } cases[] = {
        {"a network seen with and without its profile is one record with the profile, connected "
         "if either was, with the higher signal",
         {{"Home", 0, 40, u"", dot11::auth_rsna_psk, dot11::cipher_ccmp},
          {"Home", connected | has_profile, 70, u"Home profile", dot11::auth_wpa3_sae}},
         {network("Home", 70, true, "Home profile")}},
        {"the first entry's name and security stay",
         {{"Cafe", 0, 90, u"", dot11::auth_open, dot11::cipher_none},
          {"Cafe", 0, 20, u"", dot11::auth_rsna_psk, dot11::cipher_ccmp}},
         {network("Cafe", 90, false, std::nullopt, dot11::auth_open, dot11::cipher_none)}},
        {"a later profile replaces a kept one only from the connected entry",
         {{"Lab", has_profile, 10, u"first"},
          {"Lab", has_profile, 10, u"second"},
          {"Lab", connected | has_profile, 10, u"third"},
          {"Lab", has_profile, 10, u"fourth"}},
         {network("Lab", 10, true, "third")}},
        {"two SSIDs whose octets differ but read the same stay two records",
         {{"\xFF", 0, 30}, {"\xFE", 0, 20}},
         {{"\uFFFD", octets("\xFF"), std::nullopt, 30, dot11::auth_rsna_psk, dot11::cipher_ccmp,
           false},
          {"\uFFFD", octets("\xFE"), std::nullopt, 20, dot11::auth_rsna_psk, dot11::cipher_ccmp,
           false}}},
        {"NUL octets at the end are not shown but are kept",
         {{"Attic\0\0"s, 0, 50}},
         {{"Attic", octets("Attic\0\0"s), std::nullopt, 50, dot11::auth_rsna_psk,
           dot11::cipher_ccmp, false}}},
        {"a NUL inside the name stays; white space is not trimmed",
         {{" a\0b "s, 0, 50}},
         {{" a\0b "s, octets(" a\0b "s), std::nullopt, 50, dot11::auth_rsna_psk, dot11::cipher_ccmp,
           false}}},
        {"hidden networks (empty or NUL-only SSID) and ad hoc ones are not listed",
         {{"", 0, 90}, {"\0\0\0"s, 0, 90}, {"Peer", 0, 90, u"", 7, 4, 2}, {"Shown", 0, 10}},
         {network("Shown", 10)}},
        {"a quality above 100 shows as 100", {{"Loud", 0, 4000000000u}}, {network("Loud", 100)}},
        {"a profile name without the has-profile flag, or an empty one with it, is no profile",
         {{"Flagless", 0, 50, u"Flagless"}, {"Empty", has_profile, 50, u""}},
         {network("Flagless", 50), network("Empty", 50)}},
        {"only the first 32 octets count, whatever length is reported",
         {{std::string(32, 'x'), 0, 50, u"", 7, 4, 1, 200}},
         {network(std::string(32, 'x'), 50)}},
        {"the profile name ends at its first NUL, and a lone surrogate in it becomes U+FFFD",
         {{"Odd", has_profile, 50,
           u"a\xD800"
           u"b\0junk"s}},
         {network("Odd", 50, false, "a\uFFFDb")}},
        {"nothing in range is an empty list", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison covers the order too, and the list is sorted by signal, which is why the
        // two unreadable names are expected as 30 and then 20.
        EXPECT_EQ(list_of(c.entries), c.expected);
    }
}

TEST(WifiList, AProfileNameFillingItsWholeArrayIsTakenWhole) {
    // With all 256 units in use there is no NUL to end the name, so the search for one has to stop
    // at the end of the array.
    const std::u16string name(256, u'p');
    const auto list = list_of({{"Full", has_profile, 50, name}});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].profile, std::string(256, 'p'));
}

TEST(WifiList, ConnectedFirstThenStrongerAndEqualsKeepTheirOrder) {
    // 22 records: beyond the size where a sort falls back to simple insertion, so that an
    // unstable sort would show.
    std::vector<Entry> entries;
    for (int i = 0; i < 22; ++i) {
        // Entries 0, 4, 8, 12, 16 and 20 get 80 and the others 40. The connected one, 13, has the
        // weaker signal, so it can come first only because connection outranks strength.
        const std::uint32_t quality = i % 4 == 0 ? 80 : 40;
        entries.push_back({"n" + std::to_string(i), i == 13 ? connected : 0u, quality});
    }
    std::string order;
    for (const WifiNetwork& n : list_of(entries))
        order += n.ssid + " ";
    EXPECT_EQ(order,
              "n13 n0 n4 n8 n12 n16 n20 n1 n2 n3 n5 n6 n7 n9 n10 n11 n14 n15 n17 n18 n19 n21 ");
}

TEST(WifiList, ErrorsAndTheConnectedFlag) {
    // Only 5, access denied, points to the location setting. Other codes, and even 0, give the
    // general error.
    EXPECT_EQ(network_list_error(5), WifiListError::location_denied);
    EXPECT_EQ(network_list_error(1168), WifiListError::no_list);
    EXPECT_EQ(network_list_error(0), WifiListError::no_list);
    EXPECT_EQ(wifi_error_text(WifiListError::no_adapter),
              "Wi-Fi is off or this PC has no Wi-Fi adapter.");
    EXPECT_EQ(wifi_error_text(WifiListError::no_list),
              "Windows did not return the Wi-Fi network list.");
    EXPECT_EQ(wifi_error_text(WifiListError::location_denied),
              "Windows needs location access to list Wi-Fi networks. Allow it in Settings \u203A "
              "Privacy & security \u203A Location.");

    EXPECT_TRUE(any_network_connected({{network("a"), network("b", 50, true)}}));
    EXPECT_FALSE(any_network_connected({{network("a")}}));
    EXPECT_FALSE(any_network_connected({}));
}

TEST(WifiList, ACountPastAnyRealListIsNotBelieved) {
    const struct {
        std::uint32_t claimed;
        // The limit itself is still accepted: 1024 passes and 1025 does not. A count above it is
        // refused as a whole and not cut down, since a count that cannot be true says nothing
        // about how many entries really follow.
        std::size_t most;
        std::optional<std::size_t> count;
    } cases[] = {
        {0, max_wifi_networks, 0},
        {5, max_wifi_networks, 5},
        {1024, max_wifi_networks, 1024},
        {1025, max_wifi_networks, std::nullopt},
        {2000, max_wifi_networks, std::nullopt},
        {4000000000u, max_wifi_networks, std::nullopt},
        {0xFFFFFFFFu, max_wifi_networks, std::nullopt},
        {1, max_wifi_interfaces, 1},
        {64, max_wifi_interfaces, 64},
        {65, max_wifi_interfaces, std::nullopt},
        {4000000000u, max_wifi_interfaces, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claimed);
        EXPECT_EQ(wifi_list_count(c.claimed, c.most), c.count);
    }
    EXPECT_EQ(max_wifi_networks, 1024u);
    EXPECT_EQ(max_wifi_interfaces, 64u);
}

TEST(WifiAccess, AuthenticationAndCipherDecideAccessAndProfileSecurity) {
    using A = WifiAccess;
    const struct {
        // The raw numbers that Windows reports. For authentication, 1 is open, 4 is WPA with a
        // password, 7 is WPA2 with a password and 9 is WPA3-SAE; for the cipher, 0 is none, 2 is
        // TKIP and 4 is AES.
        std::uint32_t auth, cipher;
        A access;
        // The last member tells whether the profile needs a shared key. With authentication 4 and
        // 7 the cipher chooses between TKIP and AES, and WPA3-SAE gets AES even when 2 is
        // reported. An open network with any cipher but 0 is not supported.
        std::optional<WifiSecurity> security;
    } rows[] = {
        {1, 0, A::open, WifiSecurity{"open", "none", false}},
        {1, 1, A::unsupported, std::nullopt},  // WEP is not offered
        {1, 5, A::unsupported, std::nullopt},
        {4, 4, A::password, WifiSecurity{"WPAPSK", "AES", true}},
        {4, 2, A::password, WifiSecurity{"WPAPSK", "TKIP", true}},
        {4, 0, A::password, WifiSecurity{"WPAPSK", "TKIP", true}},
        {7, 2, A::password, WifiSecurity{"WPA2PSK", "TKIP", true}},
        {7, 4, A::password, WifiSecurity{"WPA2PSK", "AES", true}},
        {7, 0x100, A::password, WifiSecurity{"WPA2PSK", "AES", true}},
        {9, 2, A::password, WifiSecurity{"WPA3SAE", "AES", true}},
        {0, 0, A::unsupported, std::nullopt},
        {2, 1, A::unsupported, std::nullopt},
        {3, 2, A::unsupported, std::nullopt},
        {5, 0, A::unsupported, std::nullopt},
        {6, 4, A::unsupported, std::nullopt},
        {8, 4, A::unsupported, std::nullopt},
        {10, 4, A::unsupported, std::nullopt},
        {11, 4, A::unsupported, std::nullopt},
        {12, 4, A::unsupported, std::nullopt},
        {0x80000000u, 0, A::unsupported, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "auth " << r.auth << " cipher " << r.cipher);
        // Both functions are run over the same rows because they must agree: a network whose
        // access is unsupported has no security to write into a profile, and any other has.
        EXPECT_EQ(wifi_access(r.auth, r.cipher), r.access);
        EXPECT_EQ(wifi_security(r.auth, r.cipher), r.security);
    }
    EXPECT_EQ(wifi_access_name(A::open), "Open");
    EXPECT_EQ(wifi_access_name(A::password), "Password");
    EXPECT_EQ(wifi_access_name(A::unsupported), "Unsupported");
}

// The disabled lines with id 0 are headings and messages. 0 is also what a dismissed menu returns,
// so no such line can be mistaken for a command.
QuickMenuItem text(std::string t, std::uint32_t id, bool disabled = false) {
    return {QuickMenuItem::Kind::text, std::move(t), id, disabled, false};
}
// Marked stands for the connected network. An entry stays enabled even then; wifi_choice is what
// turns a click on it into nothing.
QuickMenuItem entry(std::string t, std::uint32_t id, bool marked = false) {
    return {QuickMenuItem::Kind::entry, std::move(t), id, false, marked};
}
const QuickMenuItem separator{QuickMenuItem::Kind::separator, {}, 0, false, false};
QuickMenuItem submenu(std::string t) {
    return {QuickMenuItem::Kind::submenu, std::move(t), 0, false, false};
}
// Closes the submenu opened before it: the items form one flat list, and everything between the
// two belongs to the submenu.
const QuickMenuItem submenu_end{QuickMenuItem::Kind::submenu_end, {}, 0, false, false};

TEST(WifiMenu, LinesForEachKindOfListing) {
    // One network for each wording. Neighbour uses enterprise security but has a profile, so it
    // must read "saved" and not "Windows sign-in".
    const WifiList five{{
        network("Home", 88, true, "Home"),
        network("Neighbour", 71, false, "Neighbour", dot11::auth_rsna, dot11::cipher_ccmp),
        network("Cafe", 64, false, std::nullopt, dot11::auth_open, dot11::cipher_none),
        network("Flat 3", 52),
        network("Office", 40, false, std::nullopt, dot11::auth_wpa3_enterprise, 4),
    }};
    const struct {
        const char* name;
        WifiList list;
        // Turns "Scan for networks" into "Scan again". An error menu offers no scan, so there the
        // flag changes nothing.
        bool after_scan;
        // Ids carry positions: networks count from 100 and the lines for forgetting them from 200,
        // both by place in the listing. A saved second network is therefore 201 even when the
        // first has nothing to forget. The fixed commands are 1 network list, 2 scan, 3 location
        // settings and 4 disconnect.
        std::vector<QuickMenuItem> items;
    } cases[] = {
        {"connected, saved (whatever its security), open, password and sign-in networks",
         five,
         false,
         {text("Wi-Fi networks", 0, true), entry("Home  88% \u00B7 connected", 100, true),
          entry("Neighbour  71% \u00B7 saved", 101), entry("Cafe  64% \u00B7 open", 102),
          entry("Flat 3  52% \u00B7 password", 103),
          entry("Office  40% \u00B7 Windows sign-in", 104), separator, text("Scan for networks", 2),
          text("Disconnect", 4), submenu("Forget a network"), text("Home", 200),
          text("Neighbour", 201), submenu_end, separator, text("Windows network list\u2026", 1)}},
        {"nothing connected and nothing saved: as it always was",
         {{network("Cafe", 64, false, std::nullopt, dot11::auth_open, dot11::cipher_none),
           network("Flat 3", 52)}},
         false,
         {text("Wi-Fi networks", 0, true), entry("Cafe  64% \u00B7 open", 100),
          entry("Flat 3  52% \u00B7 password", 101), separator, text("Scan for networks", 2),
          separator, text("Windows network list\u2026", 1)}},
        {"connected without a saved profile: Disconnect, nothing to forget",
         {{network("Cafe", 64, true, std::nullopt, dot11::auth_open, dot11::cipher_none)}},
         false,
         {text("Wi-Fi networks", 0, true), entry("Cafe  64% \u00B7 connected", 100, true),
          separator, text("Scan for networks", 2), text("Disconnect", 4), separator,
          text("Windows network list\u2026", 1)}},
        {"saved but not connected: no Disconnect; a markup name stays as it is",
         {{network("Flat 3", 52), network("<A&B>", 40, false, "<A&B>")}},
         true,
         {text("Wi-Fi networks", 0, true), entry("Flat 3  52% \u00B7 password", 100),
          entry("<A&B>  40% \u00B7 saved", 101), separator, text("Scan again", 2),
          submenu("Forget a network"), text("<A&B>", 201), submenu_end, separator,
          text("Windows network list\u2026", 1)}},
        {"nothing in range, after a scan",
         {},
         true,
         {text("Wi-Fi networks", 0, true), text("    None in range", 0, true), separator,
          text("Scan again", 2), separator, text("Windows network list\u2026", 1)}},
        {"no adapter: the error and the network list, no scan",
         {{}, WifiListError::no_adapter},
         true,
         {text("Wi-Fi is off or this PC has no Wi-Fi adapter.", 0, true), separator,
          text("Windows network list\u2026", 1)}},
        {"no list",
         {{}, WifiListError::no_list},
         false,
         {text("Windows did not return the Wi-Fi network list.", 0, true), separator,
          text("Windows network list\u2026", 1)}},
        {"location access off: its settings above the network list",
         {{}, WifiListError::location_denied},
         false,
         {text("Windows needs location access to list Wi-Fi networks. Allow it in Settings "
               "\u203A Privacy & security \u203A Location.",
               0, true),
          separator, text("Location settings\u2026", 3), text("Windows network list\u2026", 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wifi_menu(c.list, c.after_scan), c.items);
    }
}

WifiList sixteen() {
    WifiList list;
    // The signal falls from 90 to 75, so the networks are already in list order, and the first is
    // the connected one.
    for (int i = 0; i < 16; ++i)
        list.networks.push_back(network("net" + std::to_string(i), 90 - i, i == 0));
    return list;
}

TEST(WifiMenu, SixteenNetworksShowFifteen) {
    const auto items = wifi_menu(sixteen(), false);
    std::vector<std::uint32_t> ids;
    for (const QuickMenuItem& item : items)
        if (item.kind == QuickMenuItem::Kind::entry) ids.push_back(item.id);
    ASSERT_EQ(ids.size(), 15u);
    EXPECT_EQ(ids.front(), 100u);
    EXPECT_EQ(ids.back(), 114u);
    // Item 0 is the heading, so the first network stands at index 1.
    EXPECT_TRUE(items[1].marked) << "the connected network comes first, marked";
}

TEST(WifiMenu, WhatEachCommandDoes) {
    using A = WifiChoice::Action;
    const WifiList list{{
        network("Home", 88, true, "Home"),
        network("Saved office", 70, false, "Office", dot11::auth_wpa3_enterprise, 4),
        network("Cafe", 64, false, std::nullopt, dot11::auth_open, dot11::cipher_none),
        network("Flat", 52),
        network("Campus", 40, false, std::nullopt, dot11::auth_rsna, dot11::cipher_ccmp),
    }};
    // The same networks with none connected, to show that the disconnect command depends on the
    // state of the listing and not just on its id.
    WifiList no_home = list;
    no_home.networks[0].connected = false;
    const WifiList location{{}, WifiListError::location_denied};
    const WifiList no_adapter{{}, WifiListError::no_adapter};
    const struct {
        const char* name;
        // A reference, so the lists above have to stay alive until the loop is done.
        const WifiList& list;
        std::uint32_t id;
        // A default choice means do nothing. Otherwise the number is the position of the network
        // that the action is for, and 0 where the action concerns none.
        WifiChoice choice;
    } cases[] = {
        {"dismissed", list, 0, {}},
        {"network list", list, 1, {A::network_list, 0}},
        {"scan", list, 2, {A::scan, 0}},
        {"the connected network does nothing", list, 100, {}},
        {"a saved network connects with its profile, even an enterprise one",
         list,
         101,
         {A::connect, 1}},
        {"an open network connects", list, 102, {A::connect, 2}},
        {"a password network asks", list, 103, {A::ask_password, 3}},
        {"an enterprise network without a profile opens the network list",
         list,
         104,
         {A::network_list, 4}},
        {"an id past the shown networks", list, 105, {}},
        {"an id between the commands and the networks", list, 50, {}},
        {"location settings only from the location error", location, 3, {A::location_settings, 0}},
        {"location id in a plain menu", list, 3, {}},
        {"the network list from an error menu", no_adapter, 1, {A::network_list, 0}},
        {"no scan from an error menu", no_adapter, 2, {}},
        {"no location settings for other errors", no_adapter, 3, {}},
        {"disconnect while connected", list, 4, {A::disconnect, 0}},
        {"no disconnect with nothing connected", no_home, 4, {}},
        {"no disconnect from an error menu", no_adapter, 4, {}},
        {"forget the connected network's profile", list, 200, {A::forget, 0}},
        {"forget a saved network in range", list, 201, {A::forget, 1}},
        {"nothing to forget without a profile", list, 202, {}},
        {"forget past the listing", list, 205, {}},
        {"no forgetting from an error menu", no_adapter, 200, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An id is checked again against the listing: one that this menu would not have offered,
        // such as a scan from an error menu, has to give nothing even though it is a known
        // command.
        EXPECT_EQ(wifi_choice(c.list, c.id), c.choice);
    }
    // The sixteenth network is not shown and cannot be chosen; the fifteenth can.
    EXPECT_EQ(wifi_choice(sixteen(), 114), (WifiChoice{A::ask_password, 14}));
    // Index 15 exists in the listing, but the menu stops after fifteen networks. Accepting it
    // would act on a network that the user never saw.
    EXPECT_EQ(wifi_choice(sixteen(), 115), WifiChoice{});
    // Only shown networks can be forgotten.
    WifiList saved = sixteen();
    // Gives each network a profile, so that only the limit on shown networks can be what refuses
    // 215.
    for (WifiNetwork& n : saved.networks)
        n.profile = n.ssid;
    EXPECT_EQ(wifi_choice(saved, 214), (WifiChoice{A::forget, 14}));
    EXPECT_EQ(wifi_choice(saved, 215), WifiChoice{});
}

TEST(WifiMenu, SavedProfilesOfNoShownNetworkCanBeForgotten) {
    using A = WifiChoice::Action;
    const WifiList list{{network("Home", 88, true, "Home"), network("Flat", 52)}};
    // Home's profile is listed with its network; the others are out of range.
    const std::vector<WifiProfile> profiles{{"Away"}, {"Home"}, {"Hotel & <Spa>"}};
    const std::vector<QuickMenuItem> items = wifi_menu(list, false, profiles);
    // The last eight items hold all that the profile list affects; the network lines before them
    // are covered above.
    const std::vector<QuickMenuItem> tail(items.end() - 8, items.end());
    // Ids from 300 count by place in the whole profile list, also across the profiles that are not
    // shown there. Home has place 1 and is listed as 200 with its network, so the two others are
    // 300 and 302, with no 301.
    EXPECT_EQ(tail, (std::vector<QuickMenuItem>{text("Disconnect", 4), submenu("Forget a network"),
                                                text("Home", 200), text("Away", 300),
                                                text("Hotel & <Spa>", 302), submenu_end, separator,
                                                text("Windows network list\u2026", 1)}));
    EXPECT_EQ(wifi_choice(list, 300, profiles), (WifiChoice{A::forget_profile, 0}));
    EXPECT_EQ(wifi_choice(list, 302, profiles), (WifiChoice{A::forget_profile, 2}));
    EXPECT_EQ(wifi_choice(list, 301, profiles), WifiChoice{}) << "shown with its network";
    EXPECT_EQ(wifi_choice(list, 303, profiles), WifiChoice{}) << "past the list";
    EXPECT_EQ(wifi_choice(list, 300), WifiChoice{}) << "no profile list";

    // Only saved profiles up to the menu's length are listed and can be chosen.
    std::vector<WifiProfile> many;
    // One more than the fifteen that the menu has room for.
    for (int i = 0; i < 16; ++i)
        many.push_back({"p" + std::to_string(i)});
    std::size_t listed = 0;
    // The list passed in saves a profile for Home only as a network; none of these names belongs
    // to a shown network, so each id from 300 up is one of the new lines.
    for (const QuickMenuItem& item : wifi_menu(list, false, many))
        listed += item.id >= 300 ? 1 : 0;
    EXPECT_EQ(listed, 15u);
    EXPECT_EQ(wifi_choice(list, 314, many), (WifiChoice{A::forget_profile, 14}));
    EXPECT_EQ(wifi_choice(list, 315, many), WifiChoice{});
}

// Windows refuses to delete a group-policy profile: Forget offers none, neither with its
// network nor after the networks, and the places after the networks go to profiles it offers.
TEST(WifiMenu, GroupPolicyProfilesAreNotOfferedToForget) {
    using A = WifiChoice::Action;
    const WifiList list{{network("Corp", 88, true, "Corp"), network("Home", 60, false, "Home")}};
    // The second member marks a group-policy profile. Corp is one and its network is in range,
    // Guest is one without a network in sight; Home and Away are ordinary.
    const std::vector<WifiProfile> profiles{{"Corp", true}, {"Home"}, {"Guest", true}, {"Away"}};
    const std::vector<QuickMenuItem> items = wifi_menu(list, false, profiles);
    const std::vector<QuickMenuItem> tail(items.end() - 7, items.end());
    EXPECT_EQ(tail, (std::vector<QuickMenuItem>{text("Disconnect", 4), submenu("Forget a network"),
                                                text("Home", 201), text("Away", 303), submenu_end,
                                                separator, text("Windows network list\u2026", 1)}));
    // The network does have a profile attached, so the refusal must come from looking its name up
    // in the profile list. Without that list the same id still forgets it.
    EXPECT_EQ(wifi_choice(list, 200, profiles), WifiChoice{}) << "Corp's policy profile";
    EXPECT_EQ(wifi_choice(list, 201, profiles), (WifiChoice{A::forget, 1}));
    EXPECT_EQ(wifi_choice(list, 302, profiles), WifiChoice{}) << "Guest's policy profile";
    EXPECT_EQ(wifi_choice(list, 303, profiles), (WifiChoice{A::forget_profile, 3}));
    // Without the profile list the shown networks' profiles are offered as before.
    EXPECT_EQ(wifi_choice(list, 200), (WifiChoice{A::forget, 0}));

    // Policy profiles take none of the places after the networks.
    std::vector<WifiProfile> many{{"policy", true}};
    // The policy profile holds place 0, so the fifteen ordinary ones hold places 1 to 15 and the
    // last has id 315. In the list of sixteen ordinary profiles above, that same id was past the
    // limit.
    for (int i = 0; i < 15; ++i)
        many.push_back({"p" + std::to_string(i)});
    EXPECT_EQ(wifi_choice(list, 315, many), (WifiChoice{A::forget_profile, 15}));
}

TEST(WifiMenu, LeavingAndForgettingTexts) {
    // The name appears exactly as it is: these are plain texts for a message box, so no character
    // is escaped as it would be in the profile.
    EXPECT_EQ(forget_confirm_text("Caf\u00E9 & <Bar>"),
              "Forget \u201CCaf\u00E9 & <Bar>\u201D? Windows will no longer join it on its own.");
    EXPECT_EQ(std::string(forget_confirm_title), "Forget network");
    EXPECT_EQ(disconnect_refused_text(1168),
              "Windows could not disconnect from the network (error 1168).");
    EXPECT_EQ(forget_refused_text(5), "Windows could not forget the network (error 5).");
    EXPECT_EQ(disconnect_not_started_text(8),
              "Windows could not start leaving the network (error 8).");
    EXPECT_EQ(forget_not_started_text(8),
              "Windows could not start forgetting the network (error 8).");
}

TEST(WifiProfile, EscapingHexAndCharacterCounts) {
    const struct {
        std::string_view in, out;
    } escapes[] = {
        {"plain", "plain"},
        {"&", "&amp;"},
        {"&amp;", "&amp;amp;"},  // each ampersand of the input once, entities or not
        {"a<b>c", "a&lt;b&gt;c"},
        {"\"'", "&quot;&apos;"},
        {"&<>\"'&", "&amp;&lt;&gt;&quot;&apos;&amp;"},
        {"", ""},
    };
    for (const auto& e : escapes)
        EXPECT_EQ(xml_escape(e.in), e.out) << e.in;

    EXPECT_EQ(hex_ssid(octets("Home")), "486F6D65");
    // Two upper-case digits for each octet, with the leading zero kept: 0x0F gives 0F. A zero
    // octet does not end the text.
    EXPECT_EQ(hex_ssid(std::vector<std::uint8_t>{0x00, 0xAB, 0xFF, 0x0f}), "00ABFF0F");
    EXPECT_EQ(hex_ssid({}), "");

    const struct {
        std::string_view text;
        // Counts characters and not bytes, since the password length is judged in characters. A
        // broken sequence counts as the replacement characters it would turn into.
        std::size_t count;
    } counts[] = {
        {"", 0},
        {"password", 8},
        {"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9", 8},  // 16 bytes
        {"\U0001F600x", 2},                                       // 4 bytes, two UTF-16 units
        {"\xFF\xFE", 2},                                          // two broken bytes, two U+FFFD
        {"\xE2\x82", 1},                                          // one truncated sequence
    };
    for (const auto& c : counts)
        EXPECT_EQ(scalar_count(c.text), c.count) << c.text;
}

TEST(WifiProfile, TheSsidElementCarriesOnlyWhatXmlCan) {
    using namespace std::string_literals;
    const struct {
        // XML 1.0 allows tab, line feed and carriage return among the control characters below 32,
        // and it allows 0x7F. The other control characters there, and U+FFFE and U+FFFF, are
        // replaced one for one.
        std::string ssid, name;
    } names[] = {
        {"Home", "Home"},
        {" a\0b "s, " a\uFFFDb "},  // a NUL would end the profile text early
        {"\x01\x1F\x7F", "\uFFFD\uFFFD\x7F"},
        {"tab\there\r\n", "tab\there\r\n"},
        {"\uFFFE\uFFFF\uFFFD\U0010FFFF", "\uFFFD\uFFFD\uFFFD\U0010FFFF"},
    };
    for (const auto& n : names) {
        WifiNetwork net = network(n.ssid);
        EXPECT_EQ(wifi_ssid_name(net), n.name) << n.ssid;
    }
    const WifiNetwork nul = network(" a\0b "s);
    const SecretText password("password");
    const WifiConnectPlan plan = plan_wifi_connect(nul, &password);
    // The name has two spaces before the bracket: the first is the SSID's own last character, the
    // second separates the added octets.
    EXPECT_EQ(plan.profile_name, " a\uFFFDb  (2061006220)");
    ASSERT_TRUE(plan.profile_xml);
    // The hex element carries the octets unchanged, including 00. That keeps the network exactly
    // identified although its readable name had to be altered.
    EXPECT_NE(plan.profile_xml->view().find("<name> a\uFFFDb  (2061006220)</name><SSIDConfig><SSID>"
                                            "<hex>2061006220</hex><name> a\uFFFDb </name>"),
              std::string_view::npos);
}

// A network as the list builds it from these octets.
WifiNetwork from_octets(const std::string& bytes) {
    // Starts from an empty network and fills in the octets and the text made from them, because
    // network() would take the octets for the shown name as they are.
    WifiNetwork n = network("");
    n.ssid_bytes = octets(bytes);
    n.ssid = wifi_display_name(n.ssid_bytes);
    return n;
}

TEST(WifiProfile, AProfileNameBelongsToOneSsidAlone) {
    using namespace std::string_literals;
    const struct {
        // Octets that read cleanly as text give the plain name. As soon as something is replaced
        // or left out, the octets follow in brackets, since the readable part alone could belong
        // to several networks.
        std::string octets, name;
    } names[] = {
        {"Home", "Home"},
        {"Caf\xC3\xA9 \"5G\"", "Caf\u00E9 \"5G\""},
        {"\U0001F600", "\U0001F600"},
        {"Caf\xE9", "Caf\uFFFD (436166E9)"},              // Latin-1, not UTF-8
        {"Caf\xEF\xBF\xBD", "Caf\uFFFD (436166EFBFBD)"},  // the replacement character itself
        {"Home\0"s, "Home\uFFFD (486F6D6500)"},           // shown as "Home"
        {"tab\there", "tab\uFFFDhere (7461620968657265)"},
        {"del\x7F", "del\uFFFD (64656C7F)"},
        {"c1\xC2\x85", "c1\uFFFD (6331C285)"},  // U+0085, a control character
        {"\xEF\xBF\xBE", "\uFFFD (EFBFBE)"},    // U+FFFE, which XML cannot carry
    };
    std::vector<std::string> seen;
    for (const auto& n : names) {
        const WifiNetwork net = from_octets(n.octets);
        EXPECT_EQ(wifi_profile_name(net), n.name) << n.octets;
        seen.push_back(wifi_profile_name(net));
    }
    // Networks the menu shows with the same text still get names of their own.
    for (const auto& [a, b] : {std::pair{"Caf\xE9"s, "Caf\xEF\xBF\xBD"s},
                               {"Caf\xE9"s, "Caf\xE8"s},
                               {"Home"s, "Home\0"s}}) {
        // The first line proves that each pair looks the same in the menu; without it, the
        // different profile names below would show nothing special.
        EXPECT_EQ(from_octets(a).ssid, from_octets(b).ssid);
        EXPECT_NE(wifi_profile_name(from_octets(a)), wifi_profile_name(from_octets(b)));
    }
}

TEST(WifiProfile, ANewProfileNeverTakesTheNameOfOneThereBefore) {
    const struct {
        const char* base;
        // The first free number from 2 up is taken, so a gap is filled: with Home and Home 3 saved
        // the result is Home 2. Letter case counts, so a saved home does not block Home.
        std::vector<std::string> taken;
        std::string name;
    } cases[] = {
        {"Home", {}, "Home"},
        {"Home", {"Office", "home"}, "Home"},
        {"Home", {"Home"}, "Home 2"},
        {"Home", {"Home 2", "Home"}, "Home 3"},
        {"Home", {"Home", "Home 3"}, "Home 2"},
        {"Home 2", {"Home 2"}, "Home 2 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unused_profile_name(c.base, c.taken), c.name) << c.base;

    // The plan writes its profile under the free name, and names the SSID as it is.
    const WifiNetwork flat = network("Flat 3", 50);
    const SecretText password("password");
    const std::vector<std::string> taken{"Flat 3"};
    const WifiConnectPlan plan = plan_wifi_connect(flat, &password, taken);
    // The number is added to the profile's name only. The SSID and its hex form must stay Flat 3,
    // or Windows would look for a network that does not exist.
    EXPECT_EQ(plan.profile_name, "Flat 3 2");
    ASSERT_TRUE(plan.profile_xml);
    EXPECT_NE(plan.profile_xml->view().find("<name>Flat 3 2</name><SSIDConfig><SSID><hex>"
                                            "466C61742033</hex><name>Flat 3</name>"),
              std::string_view::npos);
    // A network with its profile attached joins with that one, whatever else is saved.
    const WifiNetwork saved = network("Flat 3", 50, false, "Flat 3");
    // Its own profile's name is in the taken list, yet no number is added and no text is written:
    // the attached profile is used and not made anew.
    EXPECT_EQ(plan_wifi_connect(saved, &password, taken).profile_name, "Flat 3");
    EXPECT_FALSE(plan_wifi_connect(saved, &password, taken).profile_xml);
}

// The opening that the expected texts share, up to and including the first name tag, so each of
// them continues with the profile's name.
constexpr char profile_head[] =
    "<?xml version=\"1.0\"?><WLANProfile "
    "xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\"><name>";

TEST(WifiProfile, TheOneLineProfileText) {
    // An ampersand, an apostrophe and angle brackets in one name, which appears twice in the text
    // and has to be escaped in both places. The hex form needs no escaping.
    const WifiNetwork tricky = network("Tom & Jerry's <5G>", 60, false, std::nullopt,
                                       dot11::auth_rsna_psk, dot11::cipher_tkip);
    const auto security = wifi_security(tricky.auth, tricky.cipher);
    ASSERT_TRUE(security);
    // The quotation mark and the apostrophe in the key are escaped too. The comparison is of the
    // entire text, so the order of the elements is pinned as well.
    EXPECT_EQ(wifi_profile_xml(tricky, *security, "a&b<c>\"d'e").view(),
              std::string(profile_head) +
                  "Tom &amp; Jerry&apos;s &lt;5G&gt;</name><SSIDConfig><SSID><hex>"
                  "546F6D2026204A657272792773203C35473E</hex><name>Tom &amp; Jerry&apos;s "
                  "&lt;5G&gt;</name></SSID></SSIDConfig><connectionType>ESS</connectionType>"
                  "<connectionMode>auto</connectionMode><MSM><security><authEncryption>"
                  "<authentication>WPA2PSK</authentication><encryption>TKIP</encryption>"
                  "<useOneX>false</useOneX></authEncryption><sharedKey><keyType>passPhrase"
                  "</keyType><protected>false</protected><keyMaterial>a&amp;b&lt;c&gt;&quot;d"
                  "&apos;e</keyMaterial></sharedKey></security></MSM></WLANProfile>");

    // 64 hexadecimal digits are the raw key: the same block, another key type.
    const WifiNetwork loft = network("Loft", 60, false, std::nullopt, dot11::auth_rsna_psk, 4);
    // Upper and lower case are mixed on purpose: the key has to reach the profile digit for digit,
    // without a change of case.
    const std::string raw_key = "9F86d081884C7d659A2FEAA0c55AD015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    EXPECT_EQ(wifi_profile_xml(loft, *wifi_security(loft.auth, loft.cipher), raw_key).view(),
              std::string(profile_head) +
                  "Loft</name><SSIDConfig><SSID><hex>4C6F6674</hex><name>Loft</name></SSID>"
                  "</SSIDConfig><connectionType>ESS</connectionType><connectionMode>auto"
                  "</connectionMode><MSM><security><authEncryption><authentication>WPA2PSK"
                  "</authentication><encryption>AES</encryption><useOneX>false</useOneX>"
                  "</authEncryption><sharedKey><keyType>networkKey</keyType><protected>false"
                  "</protected><keyMaterial>9F86d081884C7d659A2FEAA0c55AD015a3bf4f1b2b0b822cd15d6c"
                  "15b0f00a08</keyMaterial></sharedKey></security></MSM></WLANProfile>");

    const WifiNetwork cafe =
        network("Cafe", 60, false, std::nullopt, dot11::auth_open, dot11::cipher_none);
    // An open network's security has no shared key, so the password passed in must not show up
    // anywhere in the text.
    EXPECT_EQ(wifi_profile_xml(cafe, *wifi_security(1, 0), "ignored").view(),
              std::string(profile_head) +
                  "Cafe</name><SSIDConfig><SSID><hex>43616665</hex><name>Cafe</name></SSID>"
                  "</SSIDConfig><connectionType>ESS</connectionType><connectionMode>auto"
                  "</connectionMode><MSM><security><authEncryption><authentication>open"
                  "</authentication><encryption>none</encryption><useOneX>false</useOneX>"
                  "</authEncryption></security></MSM></WLANProfile>");
}

TEST(WifiProfile, WhatAConnectionDoesBeforeItConnects) {
    // The lengths on both sides of the two limits, 8 and 63. A text of 64 is too long only because
    // k is not a hexadecimal digit.
    const std::string too_short(7, 'k'), shortest(8, 'k'), longest(63, 'k'), too_long(64, 'k');
    // Eight letters of two bytes each. The length is accepted by characters, so the refusal has to
    // be the one about ASCII.
    const std::string accented = "\u00E9\u00E8\u00EA\u00EB\u00E0\u00E2\u00EE\u00EF";
    // Raw keys: 64 hexadecimal digits in either case.
    const std::string lower_key =
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    const std::string upper_key =
        "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    const std::string mixed_key = "00aAbBcCdDeEfF99" + std::string(48, 'f');
    // One wrong character among 64 makes the text a passphrase that is too long. The strings below
    // put the direct neighbours of the digit and letter ranges in that place, to catch a range
    // check that is off by one.
    const std::string one_not_hex = std::string(63, 'a') + "g";
    const std::string slash_in_key = "/" + std::string(63, '0');  // '0' - 1
    const std::string colon_in_key = std::string(63, '9') + ":";  // '9' + 1
    const std::string at_in_key = "@" + std::string(63, 'A');     // 'A' - 1
    const std::string g_upper_in_key = std::string(63, 'F') + "G";
    const std::string backtick_in_key = "`" + std::string(63, 'a');  // 'a' - 1
    // One digit too many for a raw key, although each character is a valid digit.
    const std::string hex_65(65, 'a');
    // This one and the next show the order of the checks, length in characters first and ASCII
    // second: 64 characters fail on length, while 63 characters pass that test and fail on the
    // accent, although they fill 64 bytes.
    const std::string accent_after_63_hex = std::string(63, 'a') + "\u00E9";  // 64 characters
    const std::string accent_after_62_hex = std::string(62, 'a') + "\u00E9";  // 63 in 64 bytes
    // Thirty-nine characters, within the allowed length, with both ends of the printable range:
    // the space (32) and the tilde (126). It also contains the five characters that the profile
    // has to escape.
    const std::string printable = " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~";
    // Nine characters, so the length is fine and only the control character can be the reason for
    // the refusal. The same goes for the delete character below.
    const std::string tab_inside = "pass\tword";
    const std::string del_inside = "pass\x7Fword";
    const std::string umlauts = "K\u00E4se und Br\u00F6tchen";
    const WifiNetwork flat = network("Flat", 50);
    const WifiNetwork wpa = network("Loft", 50, false, std::nullopt, dot11::auth_wpa_psk, 2);
    // WPA3-SAE has no raw key form: the same 64 digits that are a networkKey for WPA and WPA2 are
    // written as a passPhrase here, although they are longer than 63.
    const WifiNetwork sae = network("Loft", 50, false, std::nullopt, dot11::auth_wpa3_sae, 4);
    const WifiNetwork enterprise_saved =
        network("Campus", 50, false, "Campus profile", dot11::auth_wpa3_enterprise, 4);
    const WifiNetwork enterprise =
        network("Campus", 50, false, std::nullopt, dot11::auth_wpa3_enterprise, 4);
    const WifiNetwork cafe =
        network("Cafe", 50, false, std::nullopt, dot11::auth_open, dot11::cipher_none);
    const char* length_text = "Wi-Fi passwords are 8 to 63 characters.";
    const char* ascii_text =
        "Wi-Fi passwords can hold only unaccented letters, digits, spaces and the symbols of an "
        "English keyboard (ASCII 32 to 126).";
    constexpr std::string_view phrase = "passPhrase";
    constexpr std::string_view raw = "networkKey";
    const struct {
        const char* name;
        const WifiNetwork& network;
        // No value stands for no password at all, which reaches the plan as a null pointer. An
        // empty password is a different input, but it is refused with the same text.
        std::optional<std::string> password;
        // With a failure the plan holds neither a profile name nor a profile text. A saved network
        // has a name but no text, because nothing new is written.
        std::optional<std::string> failure;
        std::string profile_name;
        bool writes_profile;
        std::string_view key_type;  // empty: no shared key
    } cases[] = {
        {"a saved profile is used as it is, whatever the security",
         enterprise_saved,
         "secret",
         std::nullopt,
         "Campus profile",
         false,
         {}},
        {"enterprise without a profile is refused",
         enterprise,
         "whatever12",
         "This network needs a user name or certificate. Use Windows' network list.",
         "",
         false,
         {}},
        {"7 characters", flat, too_short, length_text, "", false, {}},
        {"8 characters", flat, shortest, std::nullopt, "Flat", true, phrase},
        {"63 characters", flat, longest, std::nullopt, "Flat", true, phrase},
        {"64 characters, not hexadecimal", flat, too_long, length_text, "", false, {}},
        {"64 lower-case hexadecimal digits", flat, lower_key, std::nullopt, "Flat", true, raw},
        {"64 upper-case hexadecimal digits", flat, upper_key, std::nullopt, "Flat", true, raw},
        {"64 hexadecimal digits of both cases", flat, mixed_key, std::nullopt, "Flat", true, raw},
        {"64 with one 'g'", flat, one_not_hex, length_text, "", false, {}},
        {"64 with one '/'", flat, slash_in_key, length_text, "", false, {}},
        {"64 with one ':'", flat, colon_in_key, length_text, "", false, {}},
        {"64 with one '@'", flat, at_in_key, length_text, "", false, {}},
        {"64 with one 'G'", flat, g_upper_in_key, length_text, "", false, {}},
        {"64 with one '`'", flat, backtick_in_key, length_text, "", false, {}},
        {"65 hexadecimal digits", flat, hex_65, length_text, "", false, {}},
        {"63 digits and an accent", flat, accent_after_63_hex, length_text, "", false, {}},
        {"62 digits and an accent: 63 characters in 64 bytes",
         flat,
         accent_after_62_hex,
         ascii_text,
         "",
         false,
         {}},
        {"8 accented letters (16 bytes)", flat, accented, ascii_text, "", false, {}},
        {"umlauts", flat, umlauts, ascii_text, "", false, {}},
        {"a tab", flat, tab_inside, ascii_text, "", false, {}},
        {"a delete", flat, del_inside, ascii_text, "", false, {}},
        {"every kind of printable ASCII", flat, printable, std::nullopt, "Flat", true, phrase},
        {"a raw key for WPA-PSK", wpa, lower_key, std::nullopt, "Loft", true, raw},
        {"64 hexadecimal digits are a passphrase for WPA3-SAE", sae, lower_key, std::nullopt,
         "Loft", true, phrase},
        {"an accent for WPA3-SAE", sae, accented, ascii_text, "", false, {}},
        {"an empty password", flat, "", length_text, "", false, {}},
        {"no password at all", flat, std::nullopt, length_text, "", false, {}},
        {"an open network needs none", cafe, std::nullopt, std::nullopt, "Cafe", true, {}},
        {"an open network ignores a raw key", cafe, lower_key, std::nullopt, "Cafe", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<SecretText> password;
        // Built in place only when the row has a password, so that the pointer passed below is
        // null exactly for the rows without one.
        if (c.password) password.emplace(*c.password);
        const WifiConnectPlan plan = plan_wifi_connect(c.network, password ? &*password : nullptr);
        EXPECT_EQ(plan.failure, c.failure);
        EXPECT_EQ(plan.profile_name, c.profile_name);
        EXPECT_EQ(plan.profile_xml.has_value(), c.writes_profile);
        // Refused plans and saved profiles end here; the rest looks at the key inside the text.
        if (!plan.profile_xml) continue;
        const std::string_view xml = plan.profile_xml->view();
        if (c.key_type.empty()) {
            EXPECT_EQ(xml.find("sharedKey"), std::string_view::npos);
        } else {
            // The key is expected in its escaped form, which matters for the row with all kinds of
            // symbols. The password is read without a check, so any row with a key type must have
            // one.
            EXPECT_NE(xml.find("<sharedKey><keyType>" + std::string(c.key_type) +
                               "</keyType><protected>false</protected><keyMaterial>" +
                               xml_escape(*c.password) + "</keyMaterial></sharedKey>"),
                      std::string_view::npos);
        }
    }
    const WifiConnectPlan open = plan_wifi_connect(cafe, nullptr);
    ASSERT_TRUE(open.profile_xml);
    EXPECT_EQ(open.profile_xml->view().find("sharedKey"), std::string_view::npos);

    // The reason is a 32-bit unsigned number and has to be printed as one: the highest value must
    // not turn into -1.
    EXPECT_EQ(profile_refused_text(1206, 4294967295u),
              "Windows did not accept the network settings (error 1206, reason 4294967295).");
    EXPECT_EQ(connect_refused_text(87), "Windows could not start the connection (error 87).");
}

TEST(WifiConnect, HowAnAttemptEnds) {
    const WifiNetwork flat = network("Flat", 50);
    WifiNetwork same_name_other_octets = network("Flat", 50, true);
    // The extra zero octet makes it another network that looks the same. Being connected to it
    // must not count as success.
    same_name_other_octets.ssid_bytes.push_back(0);
    const struct {
        const char* name;
        WifiList listing;
        // No value means that the poll goes on. On success the text is the network's name, on
        // failure the message for the user.
        std::optional<WifiConnectEnd> end;
    } rounds[] = {
        {"not yet connected", {{network("Flat", 50), network("Other", 80, true)}}, std::nullopt},
        {"connected to it",
         {{network("Other", 80), network("Flat", 50, true)}},
         WifiConnectEnd{true, "Flat"}},
        {"connected to a network that only reads the same",
         {{same_name_other_octets}},
         std::nullopt},
        {"the listing failed",
         {{}, WifiListError::no_list},
         WifiConnectEnd{false, "Windows did not return the Wi-Fi network list."}},
        {"the listing was refused",
         {{}, WifiListError::location_denied},
         WifiConnectEnd{false, std::string(wifi_error_text(WifiListError::location_denied))}},
    };
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(wifi_poll_round(r.listing, flat), r.end);
    }

    const WifiNetwork saved = network("Home", 50, false, "Home");
    const WifiNetwork cafe =
        network("Cafe", 50, false, std::nullopt, dot11::auth_open, dot11::cipher_none);
    const std::string wrong = "Could not connect. Check the password and try again.";
    const std::string away = "Could not connect. Make sure the network is in range.";
    // The flag tells whether a new profile with a password was written. Only then can a wrong
    // password be the cause; a saved or an open network is told about the range instead.
    EXPECT_EQ(wifi_connect_timeout(flat, true), (WifiConnectEnd{false, wrong}));
    EXPECT_EQ(wifi_connect_timeout(saved, false), (WifiConnectEnd{false, away}));
    EXPECT_EQ(wifi_connect_timeout(cafe, false), (WifiConnectEnd{false, away}));
}

// The poll after the connect call, with a listing that answers from a script of rounds and a
// pause that only writes itself down.
TEST(WifiConnect, ThePollPausesThenListsForTwentyRoundsAtMost) {
    const WifiNetwork flat = network("Flat", 50);
    const WifiNetwork saved = network("Home", 50, false, "Home");
    const WifiNetwork cafe =
        network("Cafe", 50, false, std::nullopt, dot11::auth_open, dot11::cipher_none);
    // Another network is connected in the meantime, for instance the one used before. Neither that
    // nor merely seeing the target in range may end the poll.
    const WifiList waiting{{network("Flat", 50), network("Other", 80, true)}};
    const WifiList joined{{network("Other", 80), network("Flat", 50, true)}};
    const WifiList failed{{}, WifiListError::no_list};
    const std::string wrong = "Could not connect. Check the password and try again.";
    const std::string away = "Could not connect. Make sure the network is in range.";
    const std::string no_list = "Windows did not return the Wi-Fi network list.";
    const struct {
        const char* name;
        const WifiNetwork& target;
        bool password;
        std::size_t answering_round;  // the listing of this round (from 1) is `answer`; 0: none
        const WifiList& answer;
        // The round in which the poll must end. A result in round 20 still counts, and without one
        // the poll gives up after round 20 with the text for a timeout.
        std::size_t rounds;  // pauses and listings the poll makes
        WifiConnectEnd end;
    } cases[] = {
        {"never connected, new profile with a password", flat, true, 0, joined, 20, {false, wrong}},
        {"never connected, saved profile", saved, false, 0, joined, 20, {false, away}},
        {"never connected, open network", cafe, false, 0, joined, 20, {false, away}},
        {"connected in the first round", flat, true, 1, joined, 1, {true, "Flat"}},
        {"connected in the seventh round", flat, true, 7, joined, 7, {true, "Flat"}},
        {"connected in the last round", flat, true, 20, joined, 20, {true, "Flat"}},
        {"the listing fails in the fifth round", flat, true, 5, failed, 5, {false, no_list}},
        {"the listing fails in the last round", flat, true, 20, failed, 20, {false, no_list}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> steps;
        std::size_t listings = 0;
        const auto list = [&] {
            steps.emplace_back("list");
            // The counter is raised before the comparison, so rounds start at 1 and a row with 0
            // never matches.
            return ++listings == c.answering_round ? c.answer : waiting;
        };
        // Only records the wait, so twenty rounds of a second each take no time here.
        const auto pause = [&](std::uint32_t ms) {
            steps.push_back("pause " + std::to_string(ms));
        };
        EXPECT_EQ(poll_wifi_connection(list, pause, c.target, c.password), c.end);
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < c.rounds; ++i) {
            expected.emplace_back("pause 1000");
            expected.emplace_back("list");
        }
        // Comparing the full sequence shows that each listing follows a pause, the first one too,
        // and that nothing more is done once the answer is known.
        EXPECT_EQ(steps, expected);
    }
}

TEST(WifiPrompt, SizeAndControlsFollowTheDpi) {
    // At 144 DPI all sizes grow by half: 340 x 150 becomes 510 x 225. The window is centred on
    // 1000, which gives 745 to 1255, and its bottom lies 30 above the pointer at 800, which gives
    // 770 and a top of 545.
    EXPECT_EQ(prompt_window_rect(144, 1000, 800, std::nullopt), (Rect{745, 545, 1255, 770}));
    EXPECT_EQ(prompt_control_rect(144, prompt_controls[0]), (Rect{18, 18, 483, 45}))
        << "the label at (18, 18), 465 x 27";
    EXPECT_EQ(prompt_control_rect(96, prompt_controls[4]), (Rect{240, 80, 322, 108}));
    const struct {
        // The DPI reported for the window and the one to use. Anything below 96 is raised to 96,
        // including the 0 of a failed query, which would otherwise shrink everything to nothing.
        std::uint32_t window_dpi, dpi;
    } dpis[] = {{0, 96}, {72, 96}, {96, 96}, {97, 97}, {120, 120}, {288, 288}};
    for (const auto& d : dpis)
        EXPECT_EQ(prompt_dpi(d.window_dpi), d.dpi) << d.window_dpi;
    // 97 DPI truncates: 340 x 97 / 96 = 343.5.
    EXPECT_EQ(prompt_scaled(97, 340), 343);
    EXPECT_EQ(prompt_label("Tom's"), "Password for \u201CTom's\u201D");
    // The box takes the longest key a connection accepts (a raw key) and nothing longer.
    EXPECT_EQ(passphrase_box_limit, raw_key_digits);
    // The buffer for reading the box needs room beyond its longest text, at least for the ending
    // NUL.
    EXPECT_GT(passphrase_read_units, passphrase_box_limit);
}

TEST(WifiPrompt, TheWindowStaysInsideThePointersWorkArea) {
    const Rect primary{0, 0, 1920, 1040};       // a taskbar at the bottom
    // Its coordinates are negative, so limiting the window to zero or above would push it onto the
    // wrong monitor.
    const Rect left_monitor{-1280, 0, 0, 984};  // left of the primary monitor
    const Rect top_bar{0, 40, 1920, 1080};      // a taskbar at the top
    const struct {
        const char* name;
        std::int32_t x, y;
        Rect work;
        // The wanted place is 170 to the left of the pointer and 170 above it, half the width and
        // the height plus 20. At 900, 600 that is 730, 430. At -1275 it would be -1445, which is
        // raised to the monitor's left edge at -1280.
        Rect window;  // 340 x 150 at 96 DPI
    } cases[] = {
        {"room around the pointer: centred, 20 px above", 900, 600, primary, {730, 430, 1070, 580}},
        {"top-left corner", 2, 3, primary, {0, 0, 340, 150}},
        {"top-right corner", 1918, 3, primary, {1580, 0, 1920, 150}},
        {"bottom-left corner", 2, 1038, primary, {0, 868, 340, 1018}},
        {"bottom-right corner, where the dock starts",
         1918,
         1038,
         primary,
         {1580, 868, 1920, 1018}},
        {"a monitor left of the primary one", -1275, 900, left_monitor, {-1280, 730, -940, 880}},
        {"its right edge", -3, 5, left_monitor, {-340, 0, 0, 150}},
        {"below a taskbar at the top", 500, 60, top_bar, {330, 40, 670, 190}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prompt_window_rect(96, c.x, c.y, c.work), c.window);
    }
    // A work area smaller than the window keeps its top-left corner on it.
    EXPECT_EQ(prompt_window_rect(96, 50, 50, Rect{10, 20, 200, 100}), (Rect{10, 20, 350, 170}));
    // Without a work area only negative coordinates are raised.
    EXPECT_EQ(prompt_window_rect(96, 2, 3, std::nullopt), (Rect{0, 0, 340, 150}));
    // With no work area known there is no right or lower limit either, so a far point is used as
    // it is: 5000 - 170 = 4830.
    EXPECT_EQ(prompt_window_rect(96, 5000, 3000, std::nullopt), (Rect{4830, 2830, 5170, 2980}));
}

TEST(QuickMenu, OpensAboveItsButtonOrTheHandle) {
    // The window is in screen coordinates, while the handle and the panel are measured from the
    // window's own corner.
    const Rect window{1000, 500, 1240, 856};
    const Rect handle{96, 308, 144, 356};
    const Rect panel{0, 0, 240, 300};
    // The button's centre is relative to the window, so the expected anchor adds the window's
    // corner and drops the fraction.
    const PointF c = button_centre(Flow::column, 1.0f, panel, DockButton::wifi);
    EXPECT_EQ(
        quick_menu_anchor(window, handle, true, panel, Flow::column, 1.0f, DockButton::wifi),
        (MenuAnchor{1000 + static_cast<std::int32_t>(c.x), 500 + static_cast<std::int32_t>(c.y)}));
    // With the panel closed the anchor is the middle of the handle: 1000 + 24 and 500 + 24.
    EXPECT_EQ(quick_menu_anchor({1000, 500, 1048, 548}, {0, 0, 48, 48}, false, {}, Flow::column,
                                1.0f, DockButton::wifi),
              (MenuAnchor{1024, 524}));
    // The half is taken of the size, before the corner is added: 47 / 2 is 23, and -200 + 23 =
    // -177. Halving the sum of both edges would give -176 on this negative side.
    EXPECT_EQ(quick_menu_anchor({-200, -100, -152, -52}, {0, 0, 47, 47}, false, {}, Flow::row_ltr,
                                1.0f, DockButton::bluetooth),
              (MenuAnchor{-177, -77}))
        << "halves of odd sizes round toward zero";
}

TEST(SecretText, GrowsMovesAndConverts) {
    SecretText s;
    EXPECT_TRUE(s.empty());
    // An empty text must still give a readable, ended string and not a null pointer.
    EXPECT_EQ(*s.c_str(), '\0');
    std::string expected;
    // Three hundred characters in small steps, so that the text has to outgrow its storage on the
    // way; each move to a larger block has to keep what was there.
    for (int i = 0; i < 100; ++i) {
        s.append("abc");
        expected += "abc";
    }
    EXPECT_EQ(s.view(), expected) << "growing keeps the text";
    EXPECT_EQ(s.c_str()[s.size()], '\0');

    SecretText moved(std::move(s));
    EXPECT_EQ(moved.view(), expected);
    EXPECT_TRUE(s.empty());  // NOLINT: the moved-from text is empty and usable
    // Assigning to the object that was just moved from shows that it is still usable and not
    // merely empty.
    s = std::move(moved);
    EXPECT_EQ(s.view(), expected);
    // Cuts in the middle of the second abc, so the length has to be followed exactly.
    s.truncate(4);
    EXPECT_EQ(s.view(), "abca");

    // The way a buffer for a system call is used: full size first, written through the pointer,
    // then cut to the length really filled, so that the zeros behind it are not part of the text.
    SecretUnits buffer = SecretUnits::zeroed(128);
    EXPECT_EQ(buffer.size(), 128u);
    buffer.data()[0] = u'h';
    buffer.data()[1] = u'i';
    buffer.truncate(2);
    EXPECT_EQ(buffer.view(), u"hi");

    // A surrogate pair for one character outside the basic range, followed by a surrogate without
    // a partner. The pair has to become one character and the lone half U+FFFD, without swallowing
    // the x after it.
    const std::u16string units = u"p\u00E4ss\U0001F600\xD800x";
    EXPECT_EQ(secret_utf8(units).view(), "p\u00E4ss\U0001F600\uFFFDx");
    // The other direction has the same rule: a byte that is not UTF-8 becomes one U+FFFD and the x
    // behind it is kept.
    EXPECT_EQ(secret_utf16("p\u00E4ss\U0001F600\xFFx").view(), u"p\u00E4ss\U0001F600\uFFFDx");
}

}  // namespace
}  // namespace brim
