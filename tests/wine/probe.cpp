// The real brimlight.exe --probe under Wine, its standard output in a file: without the CPU
// temperature service and with the real one, with the stand-in GPU, Wi-Fi and Bluetooth
// libraries (whose answers show in the report as they gave them), and beside a running dock,
// which it must leave alone.
#include "support/probe_report.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/names.hpp"
#include "dock/probe.hpp"
#include "core/wifi.hpp"
#include "support/standin_dock.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"
#include "support/dock.hpp"
#include "support/service.hpp"

namespace brim::test {
namespace {

const std::string no_gpu_line = "gpu_temp_c=None (no NVIDIA or AMD driver library)";
const std::string wine_bluetooth_line =
    "bluetooth=Bluetooth is off or this PC has no Bluetooth adapter.";
const std::string wine_wifi_line = "wifi=Wi-Fi is off or this PC has no Wi-Fi adapter.";

// The lines Wine's own libraries and a machine without vendor GPU libraries give.
void expect_wine_listings(const std::string& report) {
    // Each comparison takes the whole list of matching lines, so a second line with the same start
    // fails as surely as a missing one. The prefixes "bluetooth" and "wifi" carry no "=", so
    // device and network lines such as "bluetooth paired=..." would be caught too.
    EXPECT_EQ(lines_starting(report, "gpu_temp_c="), std::vector<std::string>{no_gpu_line});
    EXPECT_EQ(lines_starting(report, "bluetooth"), std::vector<std::string>{wine_bluetooth_line});
    EXPECT_EQ(lines_starting(report, "wifi"), std::vector<std::string>{wine_wifi_line});
}

TEST(Probe, WithoutTheServiceTheReportIsWholeAndTheServiceLineIsErrTwo) {
    // The prefix is shared, so a service left installed there would answer the probe and change
    // the line checked below.
    remove_service();
    const ProbeRun run = run_probe(program_path(L"brimlight.exe"));
    // An empty optional differs from 0 as well, so a run that gave no exit code stops the test
    // here, before its report is read.
    ASSERT_EQ(run.exit_code, std::optional<DWORD>(0));
    EXPECT_EQ(report_fault(run.report), std::nullopt) << run.report;
    EXPECT_EQ(lines_starting(run.report, "cpu_package_c_and_fans="),
              std::vector<std::string>{"cpu_package_c_and_fans=Err(2)"});
    expect_wine_listings(run.report);
}

// The CPU load line is the load over about a second: the probe's two readings of the CPU times
// lie at least that far apart (a lower bound only; the whole probe may take longer).
TEST(Probe, TheCpuLoadIsMeasuredOverAboutASecond) {
    ProbeCpuReadings readings;
    (void)read_probe_input(&readings);
    // The frequency is the divisor below, so a zero must end the test first.
    ASSERT_GT(readings.frequency, 0);
    // The span runs from after the first reading to before the second, so the time the readings
    // themselves take does not count. With a frequency of 10,000,000, readings 9,500,000 ticks
    // apart give 0.95 and pass; the bound of 0.9 leaves a tenth of a second for inexact waiting.
    EXPECT_GE(static_cast<double>(readings.before_second - readings.after_first) /
                  static_cast<double>(readings.frequency),
              0.9);
}

TEST(Probe, TheRealServiceWithoutPawnIoGivesAnEmptyReading) {
    remove_service();
    // Creating the object installs the service and its destructor removes it, so the ASSERT lines
    // below can return early without leaving it in the prefix for other tests.
    struct Installed {
        // The quotes keep the path one piece in the service's command line when a folder name has
        // a space.
        DWORD error = install_service(L"\"" + program_path(L"brimlight_cpu_temp.exe") + L"\"");
        ~Installed() { remove_service(); }
    } service;
    ASSERT_EQ(service.error, DWORD{ERROR_SUCCESS});
    ASSERT_EQ(start_service(), DWORD{ERROR_SUCCESS});
    // A successful start does not yet mean the service can answer, so the probe waits until it is
    // both running and has its pipe.
    ASSERT_TRUE(eventually(service_wait_ms, [] {
        return service_in_state(SERVICE_RUNNING) && service_pipe_exists();
    }));

    const ProbeRun run = run_probe(program_path(L"brimlight.exe"));
    ASSERT_EQ(run.exit_code, std::optional<DWORD>(0));
    EXPECT_EQ(report_fault(run.report), std::nullopt) << run.report;
    // Ok shows that the service was reached, unlike Err(2) without it; inside are no package
    // temperature and an empty list of fans.
    EXPECT_EQ(lines_starting(run.report, "cpu_package_c_and_fans="),
              std::vector<std::string>{"cpu_package_c_and_fans=Ok((None, []))"});
}

// A file copied somewhere for one test, and deleted again when the test ends, even when it fails
// (the prefix is shared by every Wine test).
struct PlacedFile {
    std::wstring path;
    bool placed = false;
    PlacedFile(const std::wstring& from, std::wstring to) : path(std::move(to)) {
        // FALSE lets the copy replace a file already at that path, such as one left by a run that
        // was cut short.
        placed = CopyFileW(from.c_str(), path.c_str(), FALSE) != FALSE;
    }
    ~PlacedFile() {
        // A program that just ended may still hold the file for a moment.
        eventually(5000, [&] {
            // A file that is already gone counts as deleted, so a copy that never succeeded does
            // not use up the five seconds.
            return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
        });
    }
    // A copy of this object would delete the file when it ended, while the first still needed it.
    PlacedFile(const PlacedFile&) = delete;
    PlacedFile& operator=(const PlacedFile&) = delete;
};

std::wstring system_folder() {
    wchar_t buffer[MAX_PATH];
    // On success the count leaves out the terminating null, so it is the string's length; a
    // failure returns 0 and gives an empty string.
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    return std::wstring(buffer, n);
}

TEST(Probe, TheStandInLibrariesAnswersShowInTheirLines) {
    const std::wstring folder = fresh_folder(L"probe-standins");
    const std::wstring exe = folder + L"\\brimlight.exe";
    ASSERT_TRUE(CopyFileW(program_path(L"brimlight.exe").c_str(), exe.c_str(), FALSE));
    const SystemStandin wlanapi(L"wlanapi.dll"), bthprops(L"bthprops.cpl");
    ASSERT_TRUE(wlanapi.placed() && bthprops.placed());
    const NativeBthprops native;
    // The destructor takes the library out of the system folder again. Left there, it would break
    // the tests that expect the line for a machine without a GPU library.
    const PlacedFile nvml(program_path(L"standin\\nvml.dll"), system_folder() + L"\\nvml.dll");
    ASSERT_TRUE(nvml.placed);

    // Twelve networks: the connected one first, then by signal; only the first eight are shown.
    std::string networks = network_line("Home", wifi_flag_connected | wifi_flag_has_profile, 30,
                                        dot11::auth_rsna_psk, dot11::cipher_ccmp, "Home");
    // The name has a two-byte UTF-8 letter and quotation marks: the report must pass the letter
    // through unchanged and put a backslash before each mark.
    networks += network_line("Caf\xC3\xA9 \"5G\"", 0, 90, dot11::auth_open, dot11::cipher_none);
    networks += network_line("Office", 0, 85, dot11::auth_wpa3_enterprise, dot11::cipher_ccmp);
    // The signals fall from 80 to 72. Three networks come before these, so Net 0 to Net 4 fill the
    // eight places and Net 5 to Net 8 are left out. Only Net 0 has a profile, which makes it saved
    // but not connected.
    for (int i = 0; i < 9; ++i)
        networks +=
            network_line("Net " + std::to_string(i), i == 0 ? wifi_flag_has_profile : 0, 80 - i,
                         dot11::auth_rsna_psk, dot11::cipher_ccmp, i == 0 ? "Net 0" : "");
    write_file(folder + L"\\wlan.txt", networks);
    // Two known devices; the unknown one would show only after an inquiry, which the report
    // never asks for.
    write_file(folder + L"\\bt.txt",
               "device=A1|240404|cr|Headset\n"
               "device=B2|2540|r|Key\\board \"K\"\n"
               "device=C3|240414||Speaker\n");
    // The GPU log's path stands in the scenario itself, while the Wi-Fi and Bluetooth logs are
    // named through the environment below.
    write_file(folder + L"\\gpu.txt",
               "log=" + narrow(folder) + "\\gpu.log\nnvml.temperature=0 45\nnvml.fan=0 37\n");

    const ProbeRun run =
        run_probe(exe, {{L"APPDATA", folder},
                        {L"BRIM_WLAN_SCENARIO", folder + L"\\wlan.txt"},
                        {L"BRIM_WLAN_LOG", folder + L"\\wlan.log"},
                        {L"BRIM_BT_SCENARIO", folder + L"\\bt.txt"},
                        {L"BRIM_BT_LOG", folder + L"\\bt.log"},
                        {L"BRIM_GPU_SCENARIO", folder + L"\\gpu.txt"},
                        {L"WINEDLLOVERRIDES", L"mscoree,mshtml=;winedbg.exe=d;wlanapi=n"}});
    ASSERT_EQ(run.exit_code, std::optional<DWORD>(0));
    EXPECT_EQ(report_fault(run.report), std::nullopt) << run.report;

    EXPECT_EQ(
        lines_starting(run.report, "gpu_temp_c="),
        std::vector<std::string>{"gpu_temp_c=Some(45.0) gpu_fan=Some(\"37%\") source=NVIDIA"});
    // The class 2540 is padded to six digits, and the backslash and quotation marks in the second
    // name are escaped. Speaker has no flags in the scenario and must not appear.
    EXPECT_EQ(lines_starting(run.report, "bluetooth"),
              (std::vector<std::string>{
                  "bluetooth paired=true connected=true class=0x240404 name=\"Headset\"",
                  "bluetooth paired=true connected=false class=0x002540 name=\"Key\\\\board "
                  "\\\"K\\\"\""}));
    // Home leads with the weakest signal, 30, because it is connected; the others follow from 90
    // down to 76. An enterprise network is still listed, as Unsupported.
    EXPECT_EQ(lines_starting(run.report, "wifi"),
              (std::vector<std::string>{
                  "wifi connected=true saved=true signal=30 kind=Password ssid=\"Home\"",
                  "wifi connected=false saved=false signal=90 kind=Open ssid=\"Caf\xC3\xA9 "
                  "\\\"5G\\\"\"",
                  "wifi connected=false saved=false signal=85 kind=Unsupported ssid=\"Office\"",
                  "wifi connected=false saved=true signal=80 kind=Password ssid=\"Net 0\"",
                  "wifi connected=false saved=false signal=79 kind=Password ssid=\"Net 1\"",
                  "wifi connected=false saved=false signal=78 kind=Password ssid=\"Net 2\"",
                  "wifi connected=false saved=false signal=77 kind=Password ssid=\"Net 3\"",
                  "wifi connected=false saved=false signal=76 kind=Password ssid=\"Net 4\""}));

    const std::string wlan_log = read_file(folder + L"\\wlan.log").value_or("");
    EXPECT_NE(wlan_log.find("WlanGetAvailableNetworkList"), std::string::npos) << wlan_log;
    EXPECT_EQ(wlan_log.find("WlanScan"), std::string::npos) << "no scan: " << wlan_log;
    const std::string bt_log = read_file(folder + L"\\bt.log").value_or("");
    EXPECT_NE(bt_log.find("BluetoothFindFirstDevice"), std::string::npos) << bt_log;
    // This too means something only because the line before found the device search in the log.
    EXPECT_EQ(bt_log.find("inquiry=1"), std::string::npos) << "no inquiry: " << bt_log;
    EXPECT_EQ(GetFileAttributesW((folder + L"\\Brimlight").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the report writes no settings";
}

TEST(Probe, ADockRunningBesideItKeepsRunningWithItsWindowUnchanged) {
    remove_service();
    // The dock and the probe share this folder, so a write by the probe would change the very ini
    // compared at the end.
    AppDataFolder appdata;
    const DockProcess dock = start_dock(appdata.path);
    ASSERT_NE(dock.hwnd, nullptr);
    RECT before{};
    GetWindowRect(dock.hwnd, &before);
    const LONG_PTR style = GetWindowLongPtrW(dock.hwnd, GWL_STYLE);
    const LONG_PTR ex_style = GetWindowLongPtrW(dock.hwnd, GWL_EXSTYLE);
    // A missing ini becomes "(none)", so a file that appears during the run counts as a change
    // too.
    const std::string ini_before = appdata.read_ini().value_or("(none)");

    bool own_window = false;
    const ProbeRun run =
        run_probe(program_path(L"brimlight.exe"), {{L"APPDATA", appdata.path}}, [&](DWORD pid) {
            // The search is limited to the probe's process, since the running dock has a window of
            // the same class. The flag is set and never cleared, so one sighting is enough.
            if (wait_for_window(dock_class(), pid, 0)) own_window = true;
        });
    ASSERT_EQ(run.exit_code, std::optional<DWORD>(0));
    EXPECT_EQ(report_fault(run.report), std::nullopt) << run.report;
    EXPECT_FALSE(own_window) << "the report made a dock window of its own";

    EXPECT_FALSE(dock.process.wait(0)) << "the dock must keep running";
    EXPECT_TRUE(dock_caught_up(dock.hwnd));
    // The list must hold exactly the handle from the start: a second dock window, or a new one in
    // place of the first, fails.
    EXPECT_EQ(windows_of_class(dock_class()), std::vector<HWND>{dock.hwnd});
    RECT after{};
    GetWindowRect(dock.hwnd, &after);
    EXPECT_TRUE(EqualRect(&before, &after)) << "the dock was moved or its panel opened";
    EXPECT_EQ(GetWindowLongPtrW(dock.hwnd, GWL_STYLE), style);
    EXPECT_EQ(GetWindowLongPtrW(dock.hwnd, GWL_EXSTYLE), ex_style);
    EXPECT_EQ(appdata.read_ini().value_or("(none)"), ini_before);
    // Closing comes last because the checks above need the dock's window alive.
    EXPECT_EQ(dock.close(), std::optional<DWORD>(0));
}

TEST(Probe, WhileItRunsTheSingleInstanceMutexStaysFree) {
    AppDataFolder appdata;
    const std::wstring mutex_name = wide(single_instance_mutex);
    bool taken = false;
    const ProbeRun run =
        run_probe(program_path(L"brimlight.exe"), {{L"APPDATA", appdata.path}}, [&](DWORD) {
            // OpenMutexW opens an existing mutex and never creates one, so looking cannot take the
            // name. The handle closes at once, so the test does not keep the mutex alive either.
            UniqueHandle m(OpenMutexW(SYNCHRONIZE, FALSE, mutex_name.c_str()));
            if (m) taken = true;
        });
    ASSERT_EQ(run.exit_code, std::optional<DWORD>(0));
    EXPECT_EQ(report_fault(run.report), std::nullopt) << run.report;
    // A mutex of this name held by any process would count, so no dock may be running beside this
    // test.
    EXPECT_FALSE(taken) << "the report created the dock's mutex";
    EXPECT_EQ(GetFileAttributesW(appdata.ini_path().c_str()), INVALID_FILE_ATTRIBUTES)
        << "the report writes no settings";
}

}  // namespace
}  // namespace brim::test
