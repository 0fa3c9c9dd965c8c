// Where the dock takes its system libraries from. A file named like one of them lying beside
// brimlight.exe (in a Downloads folder the zip was unpacked into, say) is never loaded, even where
// Wine would prefer such a file to its own: the dock still reads the stand-ins in the system
// directory, and the planted files never write down that they were loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wifi.hpp"
#include "support/files.hpp"
#include "support/probe_report.hpp"
#include "support/processes.hpp"
#include "support/standin_dock.hpp"

namespace brim::test {
namespace {

TEST(SystemLibraries, FilesOfTheirNamesBesideTheDockAreNeverLoaded) {
    const std::wstring folder = fresh_folder(L"planted");
    const std::wstring exe = folder + L"\\brimlight.exe";
    ASSERT_TRUE(CopyFileW(program_path(L"brimlight.exe").c_str(), exe.c_str(), FALSE));
    const std::wstring planted = program_path(L"..\\standin\\planted.dll");
    for (const wchar_t* name : {L"wlanapi.dll", L"bthprops.cpl", L"pdh.dll", L"iphlpapi.dll"})
        ASSERT_TRUE(CopyFileW(planted.c_str(), (folder + L"\\" + name).c_str(), FALSE)) << name;
    const SystemStandin wlanapi(L"wlanapi.dll"), bthprops(L"bthprops.cpl");
    ASSERT_TRUE(wlanapi.placed() && bthprops.placed());
    const NativeBthprops native;
    write_file(folder + L"\\wlan.txt", network_line("Home", wifi_flag_connected, 30,
                                                    dot11::auth_rsna_psk, dot11::cipher_ccmp));
    write_file(folder + L"\\bt.txt", "device=A1|240404|cr|Headset\n");
    const std::wstring planted_log = folder + L"\\planted.log";

    // Native first for every one of them: Wine would take a file beside the program if the dock
    // looked there, and the stand-ins in the system directory where it looks there.
    const ProbeRun run = run_probe(
        exe, {{L"APPDATA", folder},
              {L"BRIM_WLAN_SCENARIO", folder + L"\\wlan.txt"},
              {L"BRIM_BT_SCENARIO", folder + L"\\bt.txt"},
              {L"BRIM_PLANTED_LOG", planted_log},
              {L"WINEDLLOVERRIDES", L"mscoree,mshtml=;winedbg.exe=d;wlanapi=n;pdh,iphlpapi=n,b"}});
    EXPECT_EQ(run.exit_code, std::optional<DWORD>(0)) << run.report;
    EXPECT_EQ(read_file(planted_log).value_or(""), "") << "loaded from beside the program";
    EXPECT_EQ(lines_starting(run.report, "wifi"),
              std::vector<std::string>{
                  "wifi connected=true saved=false signal=30 kind=Password ssid=\"Home\""})
        << run.report;
    EXPECT_EQ(lines_starting(run.report, "bluetooth"),
              std::vector<std::string>{
                  "bluetooth paired=true connected=true class=0x240404 name=\"Headset\""})
        << run.report;
}

// A file of the system directory moved aside for one test, and put back after it.
class MovedAside {
public:
    explicit MovedAside(const std::wstring& file) {
        wchar_t system[MAX_PATH];
        const UINT n = GetSystemDirectoryW(system, MAX_PATH);
        path_ = std::wstring(system, n) + L"\\" + file;
        moved_ = MoveFileW(path_.c_str(), (path_ + L".aside").c_str()) != FALSE;
    }
    ~MovedAside() {
        if (moved_) MoveFileW((path_ + L".aside").c_str(), path_.c_str());
    }
    MovedAside(const MovedAside&) = delete;
    MovedAside& operator=(const MovedAside&) = delete;
    bool moved() const { return moved_; }

private:
    std::wstring path_;
    bool moved_ = false;
};

// Without the libraries (no file in the system directory and named native only, so that Wine
// takes its own neither) the dock still starts and runs; the readers they serve have nothing.
// Wine's own system libraries have loaded iphlpapi before the dock asks for it, so its absence
// cannot be shown here.
TEST(SystemLibraries, MissingOnesLeaveOnlyTheirReadingsOut) {
    const MovedAside wlanapi(L"wlanapi.dll"), pdh(L"pdh.dll");
    ASSERT_TRUE(wlanapi.moved() && pdh.moved());
    const std::wstring folder = fresh_folder(L"nolibraries");
    const std::wstring exe = folder + L"\\brimlight.exe";
    ASSERT_TRUE(CopyFileW(program_path(L"brimlight.exe").c_str(), exe.c_str(), FALSE));
    const ProbeRun run =
        run_probe(exe, {{L"APPDATA", folder},
                        {L"WINEDLLOVERRIDES", L"mscoree,mshtml=;winedbg.exe=d;wlanapi,pdh=n"}});
    ASSERT_EQ(run.exit_code, std::optional<DWORD>(0)) << run.report;
    EXPECT_EQ(report_fault(run.report), std::nullopt) << run.report;
    EXPECT_EQ(lines_starting(run.report, "wifi"),
              std::vector<std::string>{"wifi=Wi-Fi is off or this PC has no Wi-Fi adapter."});
    EXPECT_EQ(lines_starting(run.report, "gpu3d_pct="), std::vector<std::string>{"gpu3d_pct=None"});
}

}  // namespace
}  // namespace brim::test
