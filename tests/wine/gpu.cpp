// The GPU vendor libraries under Wine, which has neither: our stand-in nvml.dll and atiadlxx.dll
// are copied to where the drivers put theirs (or where no driver does), answer from a scenario
// file and log every call. Checked: where each library is found and where it is not, the calls
// and arguments the libraries get, the readings that come back, the dock's gauges in this process,
// and the real brimlight.exe colouring its handle by the stand-in's temperature.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/gauges.hpp"
#include "core/messages.hpp"
#include "dock/gpu.hpp"
#include "support/files.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"
#include "support/dock.hpp"
#include "support/pictures.hpp"
#include "dock/dock_state.hpp"
#include "support/localdock.hpp"

namespace brim::test {
namespace {

using Log = std::vector<std::string>;

// GetSystemDirectoryW returns the length without the terminating null when the path fits, so the
// string is built from that count. The result has no trailing separator; PlacedLibrary adds its
// own before the file name.
std::wstring system_folder() {
    wchar_t buffer[MAX_PATH];
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    return std::wstring(buffer, n);
}

// Cuts the program's path down to its bare folder, in the same form as system_folder(), so that
// both can go to PlacedLibrary.
std::wstring program_folder() {
    std::wstring self = program_path(L"");
    self.pop_back();  // the separator
    return self;
}

// Begins with its own separator, so it is appended directly to a Program Files folder that ends
// without one.
const std::wstring nvsmi = L"\\NVIDIA Corporation\\NVSMI";

// A stand-in library copied into a folder for one test, and gone again when the test ends, even
// when it fails: unloaded from this process (the program never unloads it), deleted, and the
// folders made for it removed. The prefix is shared by every Wine test.
class PlacedLibrary {
public:
    // Makes each missing folder from the drive downwards, then copies the library in. Only folders
    // that CreateDirectoryW really made are recorded, so the destructor leaves alone those that
    // were there before. A failed copy is kept in placed_ for the test to assert on.
    PlacedLibrary(const wchar_t* file, const std::wstring& folder) : file_(file) {
        // The search starts at 3 to skip "C:\". For "C:\Program Files\NVIDIA Corporation\NVSMI"
        // the parts are "C:\Program Files", then that with "\NVIDIA Corporation", and at npos the
        // whole path, after which the loop ends.
        for (std::size_t at = folder.find(L'\\', 3);; at = folder.find(L'\\', at + 1)) {
            const std::wstring part = folder.substr(0, at);
            if (CreateDirectoryW(part.c_str(), nullptr)) made_.push_back(part);
            if (at == std::wstring::npos) break;
        }
        path_ = folder + L"\\" + file;
        placed_ = CopyFileW(program_path((L"standin\\" + file_).c_str()).c_str(), path_.c_str(),
                            FALSE) != FALSE;
    }
    ~PlacedLibrary() {
        // Each load of a library adds a reference and GetModuleHandleW adds none, so the library
        // is freed until it is no longer found. The limit of 100 ends the loop for a module that
        // never goes. This has to come before the deletion, because Windows does not delete a
        // library that is still mapped.
        for (int i = 0; i < 100; ++i) {
            HMODULE loaded = GetModuleHandleW(file_.c_str());
            if (!loaded || !FreeLibrary(loaded)) break;
        }
        // A dock that just ended may still hold the file for a moment.
        eventually(5000, [&] {
            // A file that is not there counts as deleted, so a copy that failed does not cost the
            // full five seconds.
            return DeleteFileW(path_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
        });
        // Deepest folder first, since RemoveDirectoryW removes only empty folders; for the same
        // reason a folder that has gained other contents stays.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            RemoveDirectoryW(it->c_str());
    }
    PlacedLibrary(const PlacedLibrary&) = delete;
    PlacedLibrary& operator=(const PlacedLibrary&) = delete;
    bool placed() const { return placed_; }

private:
    std::wstring file_;
    std::wstring path_;
    std::vector<std::wstring> made_;
    bool placed_ = false;
};

// An environment variable of this process changed for one test (empty: removed).
class EnvironmentOverride {
public:
    // A variable that is not set gives a length of 0 and leaves old_ empty, which tells the
    // destructor to remove the variable again. The buffer holds the longest value Windows allows,
    // 32767 characters and the null.
    EnvironmentOverride(const wchar_t* name, const std::wstring& value) : name_(name) {
        wchar_t old[32768];
        const DWORD n = GetEnvironmentVariableW(name, old, 32768);
        if (n > 0 && n < 32768) old_ = std::wstring(old, n);
        SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
    }
    ~EnvironmentOverride() {
        SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

// The stand-ins' answers and their call log, in a folder of the test's own. The file is replaced
// whole, so that a library reading it meanwhile sees the old answers or the new ones.
struct Scenario {
    // The members are initialised in the order they are declared, and each needs the ones before
    // it: path and log are built from folder, and variable publishes path. Reordering them would
    // use strings that do not exist yet.
    std::wstring folder = fresh_folder(L"gpu");
    std::wstring path = folder + L"\\scenario.txt";
    std::wstring log = folder + L"\\calls.log";
    EnvironmentOverride variable{L"BRIM_GPU_SCENARIO", path};

    explicit Scenario(std::string_view answers) { set(answers); }
    void set(std::string_view answers) const {
        const std::wstring fresh = path + L".new";
        // Every set of answers starts with the same log line, so calls made before and after a
        // change of answers are gathered in one log.
        write_file(fresh, "log=" + narrow(log) + "\n" + std::string(answers));
        MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    // A log that was never written reads as no calls, which is what the cases that expect no
    // library to be used compare with. A final newline adds no empty entry: "a\nb\n" gives "a" and
    // "b", and a last line without a newline is kept too.
    Log calls() const {
        Log lines;
        const std::string text = read_file(log).value_or("");
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
    bool called(std::string_view prefix) const {
        const Log lines = calls();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.starts_with(prefix); });
    }
};

enum class Folder { system, program, nvsmi_of_w6432, nvsmi_of_program_files, nvsmi_of_prefix };
// What the test does to ProgramW6432 and ProgramFiles: leaves both as they are, points both at
// folders of its own, or removes the first and points only the second at its own folder.
enum class Roots { as_wine_sets_them, both_ours, program_files_only };

struct Placement {
    const wchar_t* file;
    Folder folder;
};

// The first two calls come from opening the library, the third from reading the temperature and
// the last from reading the fan. Logs are compared whole, so both the order and the text must
// match exactly.
const Log nvml_calls = {"nvmlInit_v2", "nvmlDeviceGetHandleByIndex_v2 index=0",
                        "nvmlDeviceGetTemperature device=gpu0 sensor=0",
                        "nvmlDeviceGetFanSpeed device=gpu0"};
// The two calls that begin every ADL log; adl_calls() puts them before the calls a case expects.
const std::string adl_opened[] = {"ADL2_Main_Control_Create connected=1 memory=callback",
                                  "ADL2_Adapter_NumberOfAdapters_Get context=ours"};

std::string pmlog_call(int adapter) {
    return "ADL2_New_QueryPMLogData_Get context=ours adapter=" + std::to_string(adapter) +
           " size=2052 zeroed=1";
}
std::string overdrive_n_call(int adapter) {
    return "ADL2_OverdriveN_Temperature_Get context=ours adapter=" + std::to_string(adapter) +
           " type=1";
}
std::string overdrive6_call(int adapter) {
    return "ADL2_Overdrive6_Temperature_Get context=ours adapter=" + std::to_string(adapter);
}

Log adl_calls(std::initializer_list<std::string> then) {
    Log log(std::begin(adl_opened), std::end(adl_opened));
    log.insert(log.end(), then);
    return log;
}

// Eighty adapters that read nothing: only the first 64 are asked, each by every method.
Log sixty_four_adapters_tried() {
    // With the two opening calls this makes 2 + 64 * 3 = 194 lines. Nothing follows them, since no
    // adapter was chosen for the later temperature and fan reads to ask.
    Log log = adl_calls({});
    for (int adapter = 0; adapter < 64; ++adapter) {
        log.push_back(pmlog_call(adapter));
        log.push_back(overdrive_n_call(adapter));
        log.push_back(overdrive6_call(adapter));
    }
    return log;
}

// Each case puts its libraries in place, opens the vendor, reads the temperature and then the fan,
// and compares the whole call log. The log therefore shows not only what was found but which
// methods were tried, in what order, and that nothing else was called.
TEST(GpuLibraries, FoundWhereTheDriversPutThemAndReadThroughTheirEntryPoints) {
    const std::wstring w6432 = fresh_folder(L"w6432");
    const std::wstring program_files = fresh_folder(L"programfiles");
    const auto folder_of = [&](Folder f) {
        switch (f) {
            case Folder::system:
                return system_folder();
            case Folder::program:
                return program_folder();
            case Folder::nvsmi_of_w6432:
                return w6432 + nvsmi;
            case Folder::nvsmi_of_program_files:
                return program_files + nvsmi;
            case Folder::nvsmi_of_prefix:
                return L"C:\\Program Files" + nvsmi;
        }
        return std::wstring();
    };
    // The first number of an answer is the call's result, 0 for success, and the second is the
    // reading: here 45 degrees and 37 percent.
    const std::string nvml_answers = "nvml.temperature=0 45\nnvml.fan=0 37\n";
    // In adl.pmlog the result is followed by a supported flag and value for the temperature, then
    // for the fan: "0 1 52 1 1450" is 52 degrees and 1450. The two Overdrive methods answer in
    // thousandths, so 61500 reads as 61.5. The ADL logs show one round of tries while opening,
    // then one call for the temperature by the method that worked and one performance log call for
    // the fan.
    const struct {
        const char* name;
        std::vector<Placement> placed;
        Roots roots;
        std::string answers;
        // Empty when no library is expected to be used; an empty temperature or fan likewise means
        // that no reading comes back.
        std::optional<std::string> vendor;
        std::optional<double> temp;
        std::optional<std::string> fan;
        Log calls;
    } cases[] = {
        {"nothing installed", {}, Roots::as_wine_sets_them, nvml_answers, {}, {}, {}, {}},
        {"nvml.dll in the system folder",
         {{L"nvml.dll", Folder::system}},
         Roots::as_wine_sets_them,
         nvml_answers,
         "NVIDIA",
         45.0,
         "37%",
         nvml_calls},
        {"nvml.dll beside the program is no driver's and is left alone",
         {{L"nvml.dll", Folder::program}},
         Roots::as_wine_sets_them,
         nvml_answers,
         {},
         {},
         {},
         {}},
        {"nvml.dll only in the prefix's NVSMI folder",
         {{L"nvml.dll", Folder::nvsmi_of_prefix}},
         Roots::as_wine_sets_them,
         nvml_answers,
         "NVIDIA",
         45.0,
         "37%",
         nvml_calls},
        {"the environment names other Program Files folders: the system's NVSMI folder is read",
         {{L"nvml.dll", Folder::nvsmi_of_prefix}},
         Roots::both_ours,
         nvml_answers,
         "NVIDIA",
         45.0,
         "37%",
         nvml_calls},
        {"NVSMI under the folder ProgramW6432 names is not looked at",
         {{L"nvml.dll", Folder::nvsmi_of_w6432}},
         Roots::both_ours,
         nvml_answers,
         {},
         {},
         {},
         {}},
        {"NVSMI under the folder ProgramFiles names is not looked at",
         {{L"nvml.dll", Folder::nvsmi_of_program_files}},
         Roots::program_files_only,
         nvml_answers,
         {},
         {},
         {},
         {}},
        {"both set: NVSMI under ProgramFiles is not looked at either",
         {{L"nvml.dll", Folder::nvsmi_of_program_files}},
         Roots::both_ours,
         nvml_answers,
         {},
         {},
         {},
         {}},
        {"NVIDIA and AMD libraries: NVML only",
         {{L"nvml.dll", Folder::system}, {L"atiadlxx.dll", Folder::system}},
         Roots::as_wine_sets_them,
         nvml_answers + "adl.pmlog=0 1 52 1 1450\n",
         "NVIDIA",
         45.0,
         "37%",
         nvml_calls},
        {"atiadlxx.dll read through the performance log",
         {{L"atiadlxx.dll", Folder::system}},
         Roots::as_wine_sets_them,
         "adl.pmlog=0 1 52 1 1450\n",
         "AMD",
         52.0,
         "1450",
         adl_calls({pmlog_call(0), pmlog_call(0), pmlog_call(0)})},
        {"ADL edge sensor unsupported: OverdriveN for the temperature, the log for the fan",
         {{L"atiadlxx.dll", Folder::system}},
         Roots::as_wine_sets_them,
         "adl.pmlog=0 0 0 1 1450\nadl.overdrive_n=0 45000\n",
         "AMD",
         45.0,
         "1450",
         adl_calls({pmlog_call(0), overdrive_n_call(0), overdrive_n_call(0), pmlog_call(0)})},
        {"ADL Overdrive6 on the second adapter, no fan",
         {{L"atiadlxx.dll", Folder::system}},
         Roots::as_wine_sets_them,
         "adl.adapters=0 2\nadl.overdrive6.1=0 61500\n",
         "AMD",
         61.5,
         {},
         adl_calls({pmlog_call(0), overdrive_n_call(0), overdrive6_call(0), pmlog_call(1),
                    overdrive_n_call(1), overdrive6_call(1), overdrive6_call(1), pmlog_call(1)})},
        {"ADL with 80 adapters that read nothing",
         {{L"atiadlxx.dll", Folder::system}},
         Roots::as_wine_sets_them,
         "adl.adapters=0 80\n",
         {},
         {},
         {},
         sixty_four_adapters_tried()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the libraries, so the answers are in place when they are loaded and the
        // scenario outlives them at the end of the case.
        const Scenario scenario(c.answers);
        std::optional<EnvironmentOverride> w6432_variable, program_files_variable;
        if (c.roots == Roots::both_ours) {
            w6432_variable.emplace(L"ProgramW6432", w6432);
            program_files_variable.emplace(L"ProgramFiles", program_files);
        } else if (c.roots == Roots::program_files_only) {
            // With ProgramW6432 gone, a search that preferred it and fell back on ProgramFiles
            // would reach the copy placed there, and the case would fail.
            w6432_variable.emplace(L"ProgramW6432", L"");
            program_files_variable.emplace(L"ProgramFiles", program_files);
        }
        // Held by pointer because a PlacedLibrary can be neither copied nor moved. They go before
        // the environment overrides and the scenario, so the next case starts with no library
        // loaded or left behind.
        std::vector<std::unique_ptr<PlacedLibrary>> placed;
        for (const Placement& p : c.placed) {
            placed.push_back(std::make_unique<PlacedLibrary>(p.file, folder_of(p.folder)));
            ASSERT_TRUE(placed.back()->placed());
        }

        // Declared after the libraries, so it is destroyed while they are still loaded.
        const GpuVendor vendor = open_gpu_vendor();
        EXPECT_EQ(gpu_vendor_name(vendor), c.vendor);
        if (c.vendor == "NVIDIA") {
            // Matters in the case that places both libraries: finding NVML must end the search. It
            // relies on the earlier cases having unloaded their copies from this process.
            EXPECT_EQ(GetModuleHandleW(L"atiadlxx.dll"), nullptr) << "ADL is not even loaded";
        }
        // The temperature is read before the fan because the expected logs list the calls in that
        // order.
        EXPECT_EQ(read_gpu_temp(vendor), c.temp);
        EXPECT_EQ(read_gpu_fan_text(vendor), c.fan);
        EXPECT_EQ(scenario.calls(), c.calls);
    }
}

// The in-process dock with what the GPU tests do to it.
struct GpuDock : LocalDock {
    GpuDock() : LocalDock(pinned(), L"gpudock") {}

    // The next timer tick is the first one a GPU period after the last GPU group.
    void tick_after_gpu_period() const {
        // Makes the last GPU group look long past, so the test need not wait out the period.
        state().metrics.last_gpu_ms = 0;
        // SendMessageW returns only after the window has handled the tick, so the gauges can be
        // checked straight afterwards.
        SendMessageW(hwnd, WM_TIMER, TIMER_REFRESH, 0);
    }
    // The GPU gauges the panel shows: "key value level" each.
    Log gpu_gauges() const {
        // The level is written as a number: in these tests 1 is a normal temperature, 3 a critical
        // one, and 255 a gauge without a level, such as the fan or a temperature still waiting for
        // its reading.
        Log shown;
        for (const Gauge& g : build_gauges(state().metrics)) {
            if (g.key == "gpu_temp" || g.key == "gpu_fan")
                shown.push_back(g.key + " " + g.value_text + " " + std::to_string(g.level));
        }
        return shown;
    }
};

// Before the first GPU group a found library shows only a waiting temperature gauge; the fan gauge
// appears once a reading exists. Without a library neither is shown, before or after the tick.
TEST(GpuDock, TheOpenPanelShowsTheLibrarysReadingsAndNoGpuGaugesWithoutOne) {
    const struct {
        const char* name;
        const wchar_t* library;  // in the system folder, or none
        std::string answers;
        Log opened;  // the GPU gauges when the panel has just opened
        Log read;    // after the first GPU group
    } cases[] = {
        {"no vendor library", nullptr, "", {}, {}},
        {"NVIDIA",
         L"nvml.dll",
         "nvml.temperature=0 45\nnvml.fan=0 37\n",
         {"gpu_temp \u2026 255"},
         {"gpu_temp 45\u00B0 1", "gpu_fan 37% 255"}},
        {"AMD",
         L"atiadlxx.dll",
         "adl.pmlog=0 1 52 1 1450\n",
         {"gpu_temp \u2026 255"},
         {"gpu_temp 52\u00B0 1", "gpu_fan 1450 255"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Scenario scenario(c.answers);
        std::optional<PlacedLibrary> library;
        if (c.library) {
            library.emplace(c.library, system_folder());
            ASSERT_TRUE(library->placed());
        }
        // Created after the library is in place and destroyed before it is removed, so the library
        // is there for the dock's whole life.
        const GpuDock dock;
        ASSERT_NE(dock.hwnd, nullptr);
        dock.open_panel();
        EXPECT_EQ(dock.gpu_gauges(), c.opened);
        dock.tick_after_gpu_period();
        EXPECT_EQ(dock.gpu_gauges(), c.read);
    }
}

// The answers change under one running dock, a single tick after each change. The temperature goes
// from level 1 to level 3 in one group, with no step between, and a reading that fails or is
// implausible replaces the earlier one instead of leaving it on show.
TEST(GpuDock, EachGpuGroupReadsAgainAndAHotGpuIsCriticalAtOnce) {
    const Scenario scenario("nvml.temperature=0 45\nnvml.fan=0 37\n");
    const PlacedLibrary library(L"nvml.dll", system_folder());
    ASSERT_TRUE(library.placed());
    const GpuDock dock;
    ASSERT_NE(dock.hwnd, nullptr);
    dock.open_panel();
    dock.tick_after_gpu_period();
    EXPECT_EQ(dock.gpu_gauges(), (Log{"gpu_temp 45\u00B0 1", "gpu_fan 37% 255"}));

    scenario.set("nvml.temperature=0 96\nnvml.fan=3 37\n");
    dock.tick_after_gpu_period();
    EXPECT_EQ(dock.gpu_gauges(), (Log{"gpu_temp 96\u00B0 3"})) << "a failed fan read: no fan";

    // Both calls succeed here, so it is the values 150 and 101 that are refused: the temperature
    // gauge goes back to waiting and the fan gauge is gone.
    scenario.set("nvml.temperature=0 150\nnvml.fan=0 101\n");
    dock.tick_after_gpu_period();
    EXPECT_EQ(dock.gpu_gauges(), (Log{"gpu_temp \u2026 255"}))
        << "implausible readings are no readings";
    // The log covers all three groups, so a single nvmlInit_v2 shows that later groups use the
    // library already opened.
    const Log calls = scenario.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "nvmlInit_v2"), 1) << "opened once";
}

// --- The real program ---

constexpr DWORD start_wait_ms = 10000;

// Every gauge hidden but the GPU temperature and fan, so that the handle's ring, which shows the
// worst level of the gauges shown, takes the GPU temperature's colour.
std::string only_gpu_gauges_ini() {
    // Drives, disks and fans are listed for every letter and number in these ranges whether or not
    // the machine has them, so that none of them can colour the ring or widen the panel. gpu_temp
    // and gpu_fan are left out of the list and stay shown.
    std::string hidden = "cpu,ram,gpu,cpu_temp,board_temp,battery,net_down,net_up";
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        hidden += std::string(",disk_") + letter;
    for (int disk = 0; disk < 8; ++disk)
        hidden += ",drive" + std::to_string(disk);
    for (int fan = 0; fan < 16; ++fan)
        hidden += ",fan" + std::to_string(fan);
    return "x=900\ny=500\npinned=1\nflow=ltr\nhidden=" + hidden + "\n";
}

// Runs brimlight.exe with a settings folder of its own. If the program does not start or shows no
// window, hwnd stays null, which the tests assert on before using the dock.
struct RunningDock {
    std::wstring appdata = fresh_folder(L"gpurun");
    Process process;
    HWND hwnd = nullptr;
    RECT handle{};  // where the closed window, the handle alone, stands

    explicit RunningDock(const Scenario& scenario) {
        CreateDirectoryW((appdata + L"\\Brimlight").c_str(), nullptr);
        // Written before the program starts, so that the settings are there when it first looks
        // for them.
        write_file(appdata + L"\\Brimlight\\dock.ini", only_gpu_gauges_ini());
        if (auto p = start(program_path(L"brimlight.exe"), L"",
                           {{L"APPDATA", appdata}, {L"BRIM_GPU_SCENARIO", scenario.path}})) {
            process = std::move(*p);
            hwnd = wait_for_window(dock_class(), process.pid, start_wait_ms);
        }
        // Waits until the window is visible and has a real width, because the rectangle measured
        // next is what open() and handle_pixels() go by. It has to be taken while the panel is
        // still closed.
        eventually(start_wait_ms, [&] { return IsWindowVisible(hwnd) && width() > 1; });
        GetWindowRect(hwnd, &handle);
    }
    // Waits for the process to end after asking it to close, so that a PlacedLibrary declared
    // before the dock can then delete a file no longer in use.
    ~RunningDock() {
        if (hwnd && IsWindow(hwnd)) {
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
            process.wait(start_wait_ms);
        }
    }
    RunningDock(const RunningDock&) = delete;
    RunningDock& operator=(const RunningDock&) = delete;

    int width() const {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r.right - r.left;
    }
    // Opens the panel as a click on the tray icon does.
    bool open() const {
        PostMessageW(hwnd, MSG_TRAY, 1, WM_LBUTTONUP);
        // The window grows when the panel opens, so a width beyond that of the handle alone means
        // it is open.
        return eventually(3000, [&] { return width() > handle.right - handle.left; });
    }
    // How many of the handle's pixels show a colour (within a blending step or so).
    int handle_pixels(std::uint32_t rgb) const {
        // Captures the screen where the closed handle stood, so the panel's own pixels beside it
        // are not counted.
        const Image shot = capture_screen({handle.left, handle.top, handle.right, handle.bottom});
        return static_cast<int>(std::count_if(shot.words.begin(), shot.words.end(), [&](auto w) {
            for (int shift : {0, 8, 16}) {
                // Red, green and blue must each lie within 12 of the wanted value; the top byte is
                // ignored. For a blue of 0x5E, which is 94, the values 82 to 106 pass.
                const int d =
                    static_cast<int>((w >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF);
                if (d < -12 || d > 12) return false;
            }
            return true;
        }));
    }
};

// The ring's colours as the test expects them: grey without a level, green for the normal
// temperature of 45 and red for the critical 96.
constexpr std::uint32_t grey = 0x6B7280, green = 0x22C55E, red = 0xEF4444;
// A ring 3 pixels wide around a 48-pixel handle has some 400 pixels; most are fully covered.
constexpr int ring_pixels = 150;

// A first run without a library gives the panel's width with no gauges and the grey ring. The
// second run, with NVML in place, is measured against that width and followed from waiting to
// green to red.
TEST(GpuProgram, TheDockColoursItsHandleByTheLibrarysTemperatureOnTheGpuCadence) {
    int width_without = 0;
    {
        const Scenario scenario("");
        RunningDock dock(scenario);
        ASSERT_NE(dock.hwnd, nullptr);
        ASSERT_TRUE(dock.open());
        width_without = dock.width();
        EXPECT_TRUE(eventually(3000, [&] { return dock.handle_pixels(grey) > ring_pixels; }))
            << "no gauge shown, no level";
        EXPECT_EQ(dock.handle_pixels(green) + dock.handle_pixels(red), 0);
    }

    const Scenario scenario("nvml.temperature=0 45\nnvml.fan=0 37\n");
    const PlacedLibrary library(L"nvml.dll", system_folder());
    ASSERT_TRUE(library.placed());
    RunningDock dock(scenario);
    ASSERT_NE(dock.hwnd, nullptr);
    // Checked before the panel is opened, since the reads that follow would add lines to the log.
    EXPECT_EQ(scenario.calls(), (Log{"nvmlInit_v2", "nvmlDeviceGetHandleByIndex_v2 index=0"}))
        << "opened at start-up, read only while the panel is open";
    ASSERT_TRUE(dock.open());
    // The difference from width_without is the width of one gauge. If the widths were 300 and 360,
    // the fan gauge would have to bring the panel to 360 + 60 = 420.
    const int width_waiting = dock.width();
    EXPECT_GT(width_waiting, width_without) << "the temperature gauge waits for its reading";

    // The first GPU group comes 4.5 s after the panel opened.
    EXPECT_TRUE(eventually(15000, [&] { return dock.handle_pixels(green) > ring_pixels; }));
    EXPECT_TRUE(scenario.called("nvmlDeviceGetTemperature device=gpu0 sensor=0"));
    EXPECT_TRUE(eventually(3000, [&] {
        return dock.width() == width_waiting + (width_waiting - width_without);
    })) << "the fan gauge joins the temperature gauge";

    // The answers change while the program runs, so the ring can turn red only if a later GPU
    // group asks the library again.
    scenario.set("nvml.temperature=0 96\nnvml.fan=0 37\n");
    EXPECT_TRUE(eventually(15000, [&] { return dock.handle_pixels(red) > ring_pixels; }));
}

}  // namespace
}  // namespace brim::test
