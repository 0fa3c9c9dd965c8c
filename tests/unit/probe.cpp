// The probe report's text from readers' results: the whole report of a busy machine and of a bare
// one, each line's notation as a table, and the lines that repeat or drop out (drives, Bluetooth
// devices, Wi-Fi networks, the memory label).
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "core/probe.hpp"

namespace brim {
namespace {

// Builds reader results by hand, passes them to probe_report and compares the text it returns. Two
// tests compare whole reports, one for a machine where everything answers and one where nothing
// does. The others start from the busy machine, change one part of the input, and use
// lines_starting, which splits the report with lines_of, to look at just the lines that part shows
// up in. No real reader runs, so the results don't depend on the machine running the tests.
std::vector<std::string> lines_of(const std::string& report) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The step puts start just past the line feed, so two line feeds in a row yield an empty line
    // instead of being merged.
    for (std::size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(report.substr(start, end - start));
    // A report that ends in a line feed leaves start at its size and adds nothing. Otherwise the
    // rest is kept with a marker, which makes a comparison fail and shows the reason in the
    // output.
    if (start != report.size()) lines.push_back(report.substr(start) + "<no line feed>");
    return lines;
}

// Keeps report order and returns each match, so an extra or doubled line fails the comparison too.
// A short prefix such as "bluetooth" catches both the device lines and the error line
// "bluetooth=".
std::vector<std::string> lines_starting(const std::string& report, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& l : lines_of(report))
        if (l.starts_with(prefix)) found.push_back(l);
    return found;
}

// The connected flag and the profile stay at their defaults, which the report shows as
// connected=false saved=false. Callers set them afterwards where a case needs them.
WifiNetwork network(std::string ssid, std::uint32_t signal, std::uint32_t auth,
                    std::uint32_t cipher) {
    WifiNetwork n;
    n.ssid = std::move(ssid);
    n.signal = signal;
    n.auth = auth;
    n.cipher = cipher;
    return n;
}

// A desktop with two drives, an NVIDIA card, a radio with two devices and three networks.
ProbeInput busy_machine() {
    ProbeInput in;
    in.cpu_load = 12.5;
    // Used bytes come before the total: 8 GiB of 16 GiB, which gives the label 8.0/16.0 GB.
    in.memory = MemoryUse{8589934592, 17179869184};
    // Total bytes come before free bytes. For C: 107374182400 bytes are 100 GiB free of about 466,
    // so 78.5 percent is used and the label reads 366/466 GB.
    in.drives = {{500107862016, 107374182400, "NVMe", 'C'},
                 {2000398934016, 1073741824, "HDD", 'D'}};
    // 310.15 K less 273.15 is the 37.0 in the report.
    in.thermal_kelvin = 310.15;
    in.gpu_3d_sum = 7.25;
    in.net_rate = NetRate{1536.0, 0.5};
    in.battery = Battery{80, true};
    in.drive_temps = {{0, 38.0}, {1, 41.0}};
    // Fan tags are written in hex here but come out in decimal: 0x40 as 64 and 0x41 as 65.
    in.cpu_temp.reply = CpuTempReply{52.125, {{0x40, 1150}, {0x41, 870}}};
    in.adapter_names = {"NVIDIA GeForce RTX 3060 Laptop GPU", "Intel(R) UHD Graphics 630"};
    // A default-made library object is enough, since its type decides the source name while the
    // temperature and fan text come from their own fields.
    in.gpu_vendor.library = NvmlLibrary{};
    in.gpu_temp = 45.0;
    in.gpu_fan_text = "37%";
    // The first flag is connected and the second paired, the reverse of the order they are printed
    // in. The keyboard's class 0x2540 also shows the padding to six digits, 0x002540.
    in.bluetooth.devices = {{"Headset", 0xA1, 0x240404, true, true},
                            {"Keyboard", 0xB2, 0x2540, false, true}};
    WifiNetwork home = network("Home", 88, dot11::auth_rsna_psk, dot11::cipher_ccmp);
    home.connected = true;
    home.profile = "Home";
    WifiNetwork cafe = network("Cafe", 64, dot11::auth_open, dot11::cipher_none);
    // The profile name differs from the network name on purpose: having a profile is what makes
    // saved=true, while the ssid printed is still "Cafe".
    cafe.profile = "Cafe 2";
    in.wifi.networks = {home, cafe,
                        network("Office", 40, dot11::auth_wpa3_enterprise, dot11::cipher_ccmp)};
    in.cpu_name = "12th Gen Intel(R) Core(TM) i7-1255U";
    return in;
}

// Nothing answers: no drives, readers, battery, service, adapters, library, radio or Wi-Fi.
ProbeInput bare_machine() {
    // Fields left alone mean no reading. The Bluetooth and Wi-Fi errors must be set, because an
    // empty list without an error prints no line and the two would vanish from the report.
    ProbeInput in;
    in.cpu_temp.error = 2;
    in.bluetooth.error = BluetoothListError::no_radio;
    in.wifi.error = WifiListError::no_adapter;
    return in;
}

TEST(Probe, ABusyMachinesReportHasEveryKindOfLineInOrder) {
    // Comparing the whole text also fixes the order of the lines and the final line feed. Each
    // drive appears twice, with its usage near the top and its kind and label at the end.
    EXPECT_EQ(probe_report(busy_machine()),
              "cpu_pct=Some(12.5)\n"
              "ram_used_total=Some((8589934592, 17179869184))\n"
              "disk C: used_pct=78.5 free_gb=100.0\n"
              "disk D: used_pct=99.9 free_gb=1.0\n"
              "thermal_c=Some(37.0)\n"
              "gpu3d_pct=Some(7.25)\n"
              "net_bytes_per_s=Some((1536.0, 0.5))\n"
              "battery=Some(Battery { percent: 80, on_ac: true })\n"
              "drive_temps_c=[(0, 38.0), (1, 41.0)]\n"
              "cpu_package_c_and_fans=Ok((Some(52.125), [(64, 1150), (65, 870)]))\n"
              "gpus=[\"NVIDIA GeForce RTX 3060 Laptop GPU\", \"Intel(R) UHD Graphics 630\"] "
              "short=[\"RTX 3060\", \"UHD 630\"]\n"
              "gpu_temp_c=Some(45.0) gpu_fan=Some(\"37%\") source=NVIDIA\n"
              "bluetooth paired=true connected=true class=0x240404 name=\"Headset\"\n"
              "bluetooth paired=true connected=false class=0x002540 name=\"Keyboard\"\n"
              "wifi connected=true saved=true signal=88 kind=Password ssid=\"Home\"\n"
              "wifi connected=false saved=true signal=64 kind=Open ssid=\"Cafe\"\n"
              "wifi connected=false saved=false signal=40 kind=Unsupported ssid=\"Office\"\n"
              "cpu_name=Some(\"12th Gen Intel(R) Core(TM) i7-1255U\") short=\"i7-1255U\"\n"
              "ram_label=8.0/16.0 GB\n"
              "disk C: kind=Some(\"NVMe\") label=366/466 GB\n"
              "disk D: kind=Some(\"HDD\") label=1.8/1.8 TB\n");
}

TEST(Probe, ABareMachinesReportKeepsOneLinePerReaderAndDropsTheRest) {
    // Single readings keep their line and say None, while the drive lines and ram_label have
    // nothing to describe and drop out. The short processor name falls back to "CPU".
    EXPECT_EQ(probe_report(bare_machine()),
              "cpu_pct=None\n"
              "ram_used_total=None\n"
              "thermal_c=None\n"
              "gpu3d_pct=None\n"
              "net_bytes_per_s=None\n"
              "battery=None\n"
              "drive_temps_c=[]\n"
              "cpu_package_c_and_fans=Err(2)\n"
              "gpus=[] short=[]\n"
              "gpu_temp_c=None (no NVIDIA or AMD driver library)\n"
              "bluetooth=Bluetooth is off or this PC has no Bluetooth adapter.\n"
              "wifi=Wi-Fi is off or this PC has no Wi-Fi adapter.\n"
              "cpu_name=None short=\"CPU\"\n");
}

// One reading changed on the busy machine, and the one line it shows in.
TEST(Probe, EachReadingInItsLinesNotation) {
    const struct {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so a case has to spell out
        // its values inside its own body.
        void (*change)(ProbeInput&);
        // The prefix decides how much a case proves. "ram_" covers both memory lines, so the case
        // without a memory reading also shows that ram_label is gone.
        const char* prefix;
        std::vector<std::string> lines;
    } cases[] = {
        {"no battery", [](ProbeInput& in) { in.battery.reset(); }, "battery=", {"battery=None"}},
        {"battery on its own power",
         [](ProbeInput& in) {
             in.battery = Battery{7, false};
         },
         "battery=",
         {"battery=Some(Battery { percent: 7, on_ac: false })"}},
        {"service not running",
         [](ProbeInput& in) {
             // Replacing the whole query removes the busy machine's reply as well, leaving the
             // error number to be printed as Err(2).
             in.cpu_temp = CpuTempQuery{{}, 2};
         },
         "cpu_package_c_and_fans=",
         {"cpu_package_c_and_fans=Err(2)"}},
        {"service busy",
         [](ProbeInput& in) {
             in.cpu_temp = CpuTempQuery{{}, 231};
         },
         "cpu_package_c_and_fans=",
         {"cpu_package_c_and_fans=Err(231)"}},
        {"service without a reading",
         [](ProbeInput& in) {
             // A reply that holds nothing is still an answer, so it prints as Ok with None and an
             // empty list and not as an error.
             in.cpu_temp = CpuTempQuery{CpuTempReply{}, 0};
         },
         "cpu_package_c_and_fans=",
         {"cpu_package_c_and_fans=Ok((None, []))"}},
        {"Dell fan tag",
         [](ProbeInput& in) {
             // 0xC0 prints as 192, and 65535 shows that the largest 16-bit speed doesn't turn
             // negative.
             in.cpu_temp.reply = CpuTempReply{61.0, {{0xC0, 65535}}};
         },
         "cpu_package_c_and_fans=",
         {"cpu_package_c_and_fans=Ok((Some(61.0), [(192, 65535)]))"}},
        {"no vendor library",
         [](ProbeInput& in) { in.gpu_vendor = GpuVendor{}; },
         "gpu_temp_c=",
         {"gpu_temp_c=None (no NVIDIA or AMD driver library)"}},
        {"AMD library without readings",
         [](ProbeInput& in) {
             // With a library present the line keeps its normal form and both readings say None.
             // The text about a missing driver library belongs to the case without one.
             in.gpu_vendor.library = AdlLibrary{};
             in.gpu_temp.reset();
             in.gpu_fan_text.reset();
         },
         "gpu_temp_c=",
         {"gpu_temp_c=None gpu_fan=None source=AMD"}},
        {"AMD library with an rpm",
         [](ProbeInput& in) {
             in.gpu_vendor.library = AdlLibrary{};
             in.gpu_temp = 61.5;
             in.gpu_fan_text = "1450";
         },
         "gpu_temp_c=",
         {"gpu_temp_c=Some(61.5) gpu_fan=Some(\"1450\") source=AMD"}},
        {"1 GiB free",
         [](ProbeInput& in) {
             // 3 of 4 GiB used gives 75.0 percent. Sizes this small keep one decimal in the label,
             // unlike the 366/466 GB of the larger drive, and an empty kind prints as None.
             in.drives = {{4294967296, 1073741824, {}, 'E'}};
         },
         "disk E: ",
         {"disk E: used_pct=75.0 free_gb=1.0", "disk E: kind=None label=3.0/4.0 GB"}},
        {"more free than total",
         [](ProbeInput& in) {
             // 1000 - 5000 would wrap around in unsigned arithmetic to a huge used size. The
             // expected result is 0 bytes used, hence 0.0 percent.
             in.drives = {{1000, 5000, "USB", 'F'}};
         },
         "disk F: ",
         {"disk F: used_pct=0.0 free_gb=0.0", "disk F: kind=Some(\"USB\") label=0.0/0.0 GB"}},
        {"drive of total 0",
         [](ProbeInput& in) {
             // The share of a drive with no size is 0 divided by 0, and the report shows that as
             // NaN instead of hiding it behind a 0.
             in.drives = {{0, 0, {}, 'G'}};
         },
         "disk G: ",
         {"disk G: used_pct=NaN free_gb=0.0", "disk G: kind=None label=0.0/0.0 GB"}},
        {"drive of total 0 with free bytes",
         [](ProbeInput& in) {
             // free_gb comes straight from the free bytes, 3221225472 being 3 GiB, even though the
             // total is 0. The label is built from used and total and stays at 0.0/0.0.
             in.drives = {{0, 3221225472, {}, 'H'}};
         },
         "disk H: ",
         {"disk H: used_pct=NaN free_gb=3.0", "disk H: kind=None label=0.0/0.0 GB"}},
        {"hot zone",
         [](ProbeInput& in) { in.thermal_kelvin = 373.15; },
         "thermal_c=",
         {"thermal_c=Some(100.0)"}},
        {"zone at 200 K is junk",
         [](ProbeInput& in) { in.thermal_kelvin = 200.0; },
         "thermal_c=",
         {"thermal_c=None"}},
        {"zone at 450 K is junk",
         [](ProbeInput& in) { in.thermal_kelvin = 450.0; },
         "thermal_c=",
         {"thermal_c=None"}},
        {"GPU engines over 100 are not clamped",
         [](ProbeInput& in) { in.gpu_3d_sum = 187.5; },
         "gpu3d_pct=",
         {"gpu3d_pct=Some(187.5)"}},
        {"GPU engines not a number",
         [](ProbeInput& in) { in.gpu_3d_sum = std::numeric_limits<double>::quiet_NaN(); },
         "gpu3d_pct=",
         {"gpu3d_pct=Some(NaN)"}},
        {"rates in exponent form",
         [](ProbeInput& in) {
             // Rates use the shortest notation, so infinity is written inf and 2.5e-5, being below
             // 1e-4, keeps its exponent.
             in.net_rate = NetRate{std::numeric_limits<double>::infinity(), 2.5e-5};
         },
         "net_bytes_per_s=",
         {"net_bytes_per_s=Some((inf, 2.5e-5))"}},
        {"whole CPU percent",
         [](ProbeInput& in) { in.cpu_load = 100.0; },
         "cpu_pct=",
         {"cpu_pct=Some(100.0)"}},
        {"adapter that filters to nothing",
         [](ProbeInput& in) { in.adapter_names = {"NVIDIA GeForce Graphics"}; },
         "gpus=",
         {"gpus=[\"NVIDIA GeForce Graphics\"] short=[\"GPU\"]"}},
        {"escapes in adapter names",
         [](ProbeInput& in) { in.adapter_names = {"Radeon \"X\"\\\t"}; },
         "gpus=",
         {"gpus=[\"Radeon \\\"X\\\"\\\\\\t\"] short=[\"\\\"X\\\"\\\\\"]"}},
        {"no processor name",
         [](ProbeInput& in) { in.cpu_name.reset(); },
         "cpu_name=",
         {"cpu_name=None short=\"CPU\""}},
        {"escapes in the processor name",
         [](ProbeInput& in) { in.cpu_name = "AMD Ryzen 7 5800X\n\x01"; },
         "cpu_name=",
         {"cpu_name=Some(\"AMD Ryzen 7 5800X\\n\\u{1}\") short=\"Ryzen 7 5800X \\u{1}\""}},
        {"escapes in device names",
         [](ProbeInput& in) {
             // Names come from outside and may hold quotes or control characters. Escaping the
             // carriage return keeps the device on one line of the report.
             in.bluetooth.devices = {{"Mouse \"M\"\r", 1, 0x580, false, false}};
         },
         "bluetooth",
         {"bluetooth paired=false connected=false class=0x000580 name=\"Mouse \\\"M\\\"\\r\""}},
        {"class wider than six digits",
         [](ProbeInput& in) {
             // Six digits are the least width and not a limit, so a larger class is printed in
             // full.
             in.bluetooth.devices = {{"Odd", 1, 0x1234ABCD, false, true}};
         },
         "bluetooth",
         {"bluetooth paired=true connected=false class=0x1234abcd name=\"Odd\""}},
        {"escapes in network names",
         [](ProbeInput& in) { in.wifi.networks = {network("a\\b\"c", 5, dot11::auth_open, 0)}; },
         "wifi",
         {"wifi connected=false saved=false signal=5 kind=Open ssid=\"a\\\\b\\\"c\""}},
        {"Wi-Fi location off",
         [](ProbeInput& in) {
             // The expected text is taken from wifi_error_text, so rewording the message needs no
             // change here. This case is about the "wifi=" line standing alone.
             in.wifi = WifiList{{}, WifiListError::location_denied};
         },
         "wifi",
         {"wifi=" + std::string(wifi_error_text(WifiListError::location_denied))}},
        {"no memory reading",
         [](ProbeInput& in) { in.memory.reset(); },
         "ram_",
         {"ram_used_total=None"}},
    };
    for (const auto& c : cases) {
        // Adds the case name to a failure message from the loop body, which would otherwise show
        // just the line lists.
        SCOPED_TRACE(c.name);
        // Build the machine anew for each case, or one change would leak into the next.
        ProbeInput in = busy_machine();
        c.change(in);
        EXPECT_EQ(lines_starting(probe_report(in), c.prefix), c.lines);
    }
}

TEST(Probe, TwelveNetworksGiveTheFirstEightLines) {
    ProbeInput in = busy_machine();
    // Remove the three networks of the busy machine first, as they would take up places among the
    // eight.
    in.wifi.networks.clear();
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        const std::string ssid = "Net " + std::to_string(i);
        // Signals fall from 90 to 79 in list order, so the eight expected lines end with "Net 7"
        // at 83.
        in.wifi.networks.push_back(network(ssid, 90 - i, dot11::auth_rsna_psk, dot11::cipher_ccmp));
        if (i < 8)
            expected.push_back("wifi connected=false saved=false signal=" + std::to_string(90 - i) +
                               " kind=Password ssid=\"" + ssid + "\"");
    }
    // The whole list is compared, so a ninth line or a note about the networks left out would fail
    // as well.
    EXPECT_EQ(lines_starting(probe_report(in), "wifi"), expected);
}

TEST(Probe, EmptyListingsPrintNothingAndFailedOnesOneLineOfTheirText) {
    ProbeInput in = busy_machine();
    // Default-made lists have no entries and no error. That means the reader worked and found
    // nothing, which the report passes over in silence.
    in.bluetooth = BluetoothList{};
    in.wifi = WifiList{};
    const std::string quiet = probe_report(in);
    EXPECT_TRUE(lines_starting(quiet, "bluetooth").empty()) << quiet;
    EXPECT_TRUE(lines_starting(quiet, "wifi").empty()) << quiet;

    // Both lists carry an entry next to the error to show that the error wins: the headset and the
    // network must not appear, and one line of error text stands in their place.
    in.bluetooth =
        BluetoothList{{{"Headset", 1, 0x240404, true, true}}, BluetoothListError::no_radio};
    in.wifi = WifiList{{network("Home", 88, dot11::auth_open, 0)}, WifiListError::no_list};
    const std::string failed = probe_report(in);
    EXPECT_EQ(lines_starting(failed, "bluetooth"),
              std::vector<std::string>{
                  "bluetooth=Bluetooth is off or this PC has no Bluetooth adapter."});
    EXPECT_EQ(lines_starting(failed, "wifi"),
              std::vector<std::string>{"wifi=Windows did not return the Wi-Fi network list."});
}

}  // namespace
}  // namespace brim
