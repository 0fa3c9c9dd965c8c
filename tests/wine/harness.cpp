// Helpers for the Wine integration tests.
#include "harness.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/dock.hpp"
#include "core/names.hpp"

namespace brim::test {

// Cuts the running program's own path after its last separator and appends the name: from
// "C:\t\a.exe", index 4 is the last backslash, so five characters, "C:\t\", are kept. With no
// separator at all, npos + 1 wraps to 0 and only exe_name remains.
std::wstring program_path(const wchar_t* exe_name) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    path.resize(path.find_last_of(L"\\/") + 1);
    return path + exe_name;
}

std::wstring fresh_folder(std::wstring_view name) {
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so none is added here.
    const std::wstring root = std::wstring(temp, n) + L"brimtests\\";
    CreateDirectoryW(root.c_str(), nullptr);
    // Wine soon gives a new process the id of an old one, whose folders are still there: only a
    // folder made here is new and empty.
    const std::wstring stem =
        root + std::wstring(name) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (;;) {
        std::wstring folder = stem + std::to_wstring(counter++);
        // Only a name already taken moves on to the next number. Any other failure leaves the loop
        // as well, since a missing root, for example, would fail for each number without end.
        if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS)
            return folder;
    }
}

// Sharing read, write and delete lets a test read a file that another process still has open. An
// empty file gives an empty string; nullopt means that the file could not be opened.
std::optional<std::string> read_file(const std::wstring& path) {
    UniqueHandle file = owned_file(CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, 0, nullptr));
    if (!file) return std::nullopt;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so its result alone would not end the
    // loop.
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

// Replaces whatever the file held. The handle is closed on return, so a program started afterwards
// can open the file despite the share mode of 0.
bool write_file(const std::wstring& path, std::string_view bytes) {
    UniqueHandle file =
        owned_file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return false;
    DWORD written = 0;
    // The count is compared with the full size because the cast keeps only 32 bits: for 2^32 + 5
    // bytes, 5 would be written and the result is false.
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

Process::~Process() {
    // A wait of 0 ms only asks whether the process still runs; one that has ended is left alone.
    if (handle && WaitForSingleObject(handle.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(handle.get(), 1);
        // TerminateProcess returns before the process is gone. This wait gives it up to five
        // seconds to let go of its files and windows before the test continues.
        WaitForSingleObject(handle.get(), 5000);
    }
}

// The exit code is read only after the handle is signalled, because a running process reports
// STILL_ACTIVE (259) as its code. With ms = 0 this is a plain poll.
std::optional<DWORD> Process::wait(DWORD ms) const {
    if (WaitForSingleObject(handle.get(), ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(handle.get(), &code);
    return code;
}

namespace {

// The current environment block with the overrides applied, sorted as Windows wants it.
std::wstring environment_block(const Environment& overrides) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // The block is a run of null-terminated strings closed by an empty one, such as
        // "A=1\0B=2\0\0"; each step skips a string and its terminator.
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1)
            entries.emplace_back(p);
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : overrides) {
        // The "=" keeps longer names apart: an override of TEMP must not remove TEMPLATE=x. The
        // comparison below ignores case, as Windows does for variable names.
        const std::wstring prefix = name + L"=";
        std::erase_if(entries, [&](const std::wstring& e) {
            return CompareStringOrdinal(e.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                        static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
        });
        // The old entry is already gone here, so an empty value unsets the variable and any other
        // value replaces it without a duplicate.
        if (!value.empty()) entries.push_back(prefix + value);
    }
    std::wstring out;
    for (const auto& e : entries)
        out += e + L'\0';
    // A second null after the last string's own marks the end of the block.
    out += L'\0';
    return out;
}

}  // namespace

std::optional<Process> start(const std::wstring& exe, const std::wstring& arguments,
                             const Environment& overrides, const std::wstring& stdout_path) {
    // The quotes keep a path with spaces together as the program's first argument.
    std::wstring command = L"\"" + exe + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    std::wstring env = environment_block(overrides);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    UniqueHandle out;
    if (!stdout_path.empty()) {
        // The TRUE makes the handle inheritable; the child can write to the file only through an
        // inherited handle.
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        // Read sharing lets the test look at the output while the child still writes; read_file in
        // turn shares writing, which that open needs. This process's copy closes on return and the
        // child keeps its own.
        out = owned_file(CreateFileW(stdout_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                                     CREATE_ALWAYS, 0, nullptr));
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out.get();
        si.hStdError = out.get();
        si.hStdInput = nullptr;
    }
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, hence a mutable buffer. Inheritance is on
    // only when there is an output file to pass, and the flag is needed because the block holds
    // wide characters.
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, out ? TRUE : FALSE,
                        CREATE_UNICODE_ENVIRONMENT, env.data(), nullptr, &si, &pi))
        return std::nullopt;
    // Only the process handle is kept; its owner, p, ends the process if the test does not.
    CloseHandle(pi.hThread);
    Process p;
    p.handle = UniqueHandle(pi.hProcess);
    p.pid = pi.dwProcessId;
    return p;
}

namespace {

struct WindowSearch {
    const wchar_t* class_name;
    DWORD pid;  // 0: any process
    std::vector<HWND> found;
};

BOOL CALLBACK collect_window(HWND hwnd, LPARAM lparam) {
    auto* search = reinterpret_cast<WindowSearch*>(lparam);
    wchar_t name[256];
    // A window that vanished during the enumeration has no class name and is skipped. Returning
    // TRUE here and below keeps the enumeration going, so all matches are collected.
    if (!GetClassNameW(hwnd, name, 256) || wcscmp(name, search->class_name) != 0) return TRUE;
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (search->pid == 0 || owner == search->pid) search->found.push_back(hwnd);
    return TRUE;
}

}  // namespace

std::vector<HWND> windows_of_class(const wchar_t* class_name) {
    // The search can live on the stack because EnumWindows makes all its callbacks before it
    // returns.
    WindowSearch search{class_name, 0, {}};
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Looks once without waiting, and skips hidden windows, which wait_for_window accepts.
HWND visible_window_of(const wchar_t* class_name, DWORD pid) {
    for (HWND w : windows_of_class(class_name)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

ScopedAppData::ScopedAppData(const std::wstring& value) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    // GetEnvironmentVariableW returns 0 for an unset variable and the size needed when the value
    // does not fit; only in between does the buffer hold the value.
    had_ = n > 0 && n < MAX_PATH;
    if (had_) old_.assign(buffer, n);
    // A null value removes the variable. Programs launched by start() see the change too, since
    // environment_block begins from this process's current environment.
    SetEnvironmentVariableW(L"APPDATA", value.empty() ? nullptr : value.c_str());
}

ScopedAppData::~ScopedAppData() {
    SetEnvironmentVariableW(L"APPDATA", had_ ? old_.c_str() : nullptr);
}

// The shell identifies an icon by window and number together. All other fields stay zero, so a
// caller sets uFlags for the fields it fills in.
NOTIFYICONDATAW tray_record(HWND hwnd) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = hwnd;
    nid.uID = 1;
    return nid;
}

bool tray_icon_present(HWND hwnd) {
    NOTIFYICONDATAW nid = tray_record(hwnd);
    nid.uFlags = NIF_TIP;
    // copy() adds no terminator; stopping one short of the array leaves the zero from tray_record
    // in the last place.
    wide(window_title).copy(nid.szTip, std::size(nid.szTip) - 1);
    return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

HWND wait_for_window(const wchar_t* class_name, DWORD pid, DWORD ms) {
    HWND hwnd = nullptr;
    eventually(ms, [&] {
        // Each poll starts with an empty list, so a window found is one that existed at that
        // moment, shown or not.
        WindowSearch search{class_name, pid, {}};
        EnumWindows(collect_window, reinterpret_cast<LPARAM>(&search));
        if (!search.found.empty()) hwnd = search.found.front();
        return hwnd != nullptr;
    });
    return hwnd;
}

// Fetches the system-wide listing into a growing buffer and counts the entries with this process's
// id. A result of 0 means that the listing could not be had.
std::size_t open_handles() {
    // The listing of SystemHandleInformation (16): a count, then one entry per handle of every
    // process.
    struct Entry {
        ULONG process;
        BYTE type;
        BYTE flags;
        USHORT handle;
        void* object;
        ACCESS_MASK access;
    };
    struct Listing {
        ULONG count;
        Entry entries[1];
    };
    using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 0;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        ULONG needed = 0;
        const LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) break;
        // Only this status is answered with a larger buffer. From 64 KiB, ten doublings reach the
        // 64 MiB limit, where the search gives up.
        if (status != static_cast<LONG>(0xC0000004) || buffer.size() >= (1u << 26)) return 0;
        // Handles may be opened between two calls, so the reported size can be too small by the
        // next one; doubling at least guarantees progress.
        buffer.resize(std::max<std::size_t>(needed, buffer.size() * 2));
    }
    ULONG count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    // The pointer in Entry sets its alignment, so the entries do not directly follow the 4-byte
    // count everywhere: in a 64-bit build they begin at 8 and take 24 bytes each.
    const std::size_t first = offsetof(Listing, entries);
    std::size_t ours = 0;
    // An entry is read only if it ends inside the buffer, whatever count says: with those sizes,
    // 65536 bytes hold at most 2730 entries.
    for (ULONG i = 0; i < count && first + (i + 1) * sizeof(Entry) <= buffer.size(); ++i) {
        Entry entry;
        std::memcpy(&entry, buffer.data() + first + i * sizeof(Entry), sizeof entry);
        if (entry.process == GetCurrentProcessId()) ++ours;
    }
    return ours;
}

void pump(DWORD ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        // The queue is emptied before the clock is checked, so even pump(0) handles one full
        // batch, including messages that the handlers post.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;  // a test window's end; the test goes on
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= until) return;
        // The time left is above 0 here. MWMO_INPUTAVAILABLE also wakes the wait for input that is
        // already queued, which would otherwise sit until the timeout.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(until - now), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
}

const wchar_t* dock_class() {
    // Static, so the returned pointer stays valid after the call.
    static const std::wstring name = wide(window_class_name);
    return name.c_str();
}

bool AppDataFolder::write_ini(std::string_view text) const {
    // The result is not needed: an existing folder is fine, and without a folder write_file
    // returns false.
    CreateDirectoryW((path + L"\\Brimlight").c_str(), nullptr);
    return write_file(ini_path(), text);
}

std::optional<Process> start_dock_program(const std::wstring& appdata,
                                          const std::wstring& arguments) {
    // An empty appdata starts the dock with no APPDATA at all, because environment_block drops
    // empty values.
    return start(program_path(L"brimlight.exe"), arguments, {{L"APPDATA", appdata}});
}

// Runs before the destructor of process, so the dock first gets dock_wait_ms to close by itself
// and is then ended by force if it still runs. A dock with no hwnd goes straight to that second
// step.
DockProcess::~DockProcess() {
    if (process.handle && hwnd && IsWindow(hwnd)) close();
}

std::optional<DWORD> DockProcess::close() const {
    // Posted rather than sent, so a busy dock cannot hold up the test here; the wait below sets
    // the limit. hwnd must be set.
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return process.wait(dock_wait_ms);
}

DockProcess start_dock(const std::wstring& appdata, const std::wstring& arguments) {
    DockProcess dock;
    auto started = start_dock_program(appdata, arguments);
    if (!started) return dock;
    dock.process = std::move(*started);
    const ULONGLONG begun = GetTickCount64();
    HWND hwnd = wait_for_window(dock_class(), dock.process.pid, dock_wait_ms);
    // Both waits share one budget: a window found after 3000 ms leaves 7000 for showing it. The
    // min keeps the unsigned subtraction from wrapping once the time is used up.
    const DWORD left = static_cast<DWORD>(
        dock_wait_ms - std::min<ULONGLONG>(dock_wait_ms, GetTickCount64() - begun));
    const bool shown =
        hwnd && eventually(left, [&] {
            RECT r{};
            return IsWindowVisible(hwnd) && GetWindowRect(hwnd, &r) && r.right - r.left > 1;
        });
    // On a timeout hwnd stays null but process is still filled in, so the caller can tell this
    // from a failed start and the destructor still ends the program.
    if (shown) dock.hwnd = hwnd;
    return dock;
}

bool dock_caught_up(HWND hwnd) {
    DWORD_PTR answer = 0;
    // WM_NULL asks nothing of the window; only the nonzero return, meaning that it was processed
    // in time, counts.
    return SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, dock_wait_ms, &answer) != 0;
}

ServiceHandle open_service(DWORD access) {
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    // An empty handle stands for both an unreachable manager and a service that cannot be opened.
    // The service handle outlives the manager handle, which closes on return.
    if (!manager) return ServiceHandle();
    return ServiceHandle(OpenServiceW(manager.get(), wide(cpu_temp_service_name).c_str(), access));
}

std::optional<SERVICE_STATUS_PROCESS> service_status() {
    ServiceHandle service = open_service(SERVICE_QUERY_STATUS);
    if (!service) return std::nullopt;
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&status), sizeof status, &needed))
        return std::nullopt;
    return status;
}

// False when no service is registered, so waiting for SERVICE_STOPPED does not succeed on a
// missing one.
bool service_in_state(DWORD state) {
    const auto status = service_status();
    return status && status->dwCurrentState == state;
}

bool wait_for_service_state(DWORD state, DWORD ms) {
    return eventually(ms, [state] { return service_in_state(state); });
}

DWORD install_service(const std::wstring& command_line) {
    // Comes first because CreateServiceW fails while the name is taken.
    remove_service();
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) return GetLastError();
    // command_line is registered unchanged, so a program path with spaces must bring its own
    // quotes. The new service stays stopped until start_service.
    ServiceHandle service(CreateServiceW(
        manager.get(), wide(cpu_temp_service_name).c_str(), nullptr, SERVICE_QUERY_STATUS,
        SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command_line.c_str(),
        nullptr, nullptr, nullptr, nullptr, nullptr));
    return service ? DWORD{ERROR_SUCCESS} : GetLastError();
}

DWORD start_service() {
    ServiceHandle service = open_service(SERVICE_START);
    if (!service) return GetLastError();
    // Success means that the start was accepted, not that the service is running;
    // wait_for_service_state covers the rest.
    return StartServiceW(service.get(), 0, nullptr) ? DWORD{ERROR_SUCCESS} : GetLastError();
}

void remove_service() {
    // The handle lives only in this block. It has to be closed before the last wait, or it would
    // itself keep the name in use.
    if (ServiceHandle service = open_service(SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE)) {
        SERVICE_STATUS status{};
        // The result is ignored: a service that is already stopped refuses the request, and the
        // wait below checks the state in either case.
        ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        const auto stopped = [] {
            const auto s = service_status();
            // A service that has disappeared counts as stopped.
            return !s || s->dwCurrentState == SERVICE_STOPPED;
        };
        if (!eventually(service_wait_ms, stopped)) {
            if (const auto s = service_status()) {
                UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, s->dwProcessId));
                if (process) TerminateProcess(process.get(), 1);
            }
        }
        DeleteService(service.get());
    }
    // The manager lets the name go once the last handle to the service is closed.
    eventually(service_wait_ms, [] { return !open_service(SERVICE_QUERY_STATUS); });
}

bool service_pipe_exists() {
    // Success means a free instance and ERROR_SEM_TIMEOUT one that stayed busy; a missing pipe
    // fails at once with another error. The timeout is 1 ms because 0 would select the pipe's
    // default.
    return WaitNamedPipeW(wide(cpu_temp_pipe_name).c_str(), 1) ||
           GetLastError() == ERROR_SEM_TIMEOUT;
}

BITMAPINFO top_down_32bit(std::int32_t width, std::int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first: for height 20 this is -20, and the first word is
    // the top left pixel.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

DibCanvas::DibCanvas(std::int32_t w, std::int32_t h)
    : dc(CreateCompatibleDC(nullptr)), width(w), height(h) {
    const BITMAPINFO info = top_down_32bit(w, h);
    void* pixels = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    // bits stays null, which makes the canvas test false; the destructor then has only the device
    // context to delete.
    if (!bitmap) return;
    bits = static_cast<std::uint32_t*>(pixels);
    previous_ = SelectObject(dc, bitmap);
}

DibCanvas::~DibCanvas() {
    // A bitmap cannot be deleted while selected into a device context, so the earlier one goes
    // back first.
    if (previous_) SelectObject(dc, previous_);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
}

Image capture_screen(const Rect& r) {
    Image image;
    image.width = r.right - r.left;
    image.height = r.bottom - r.top;
    DibCanvas canvas(image.width, image.height);
    // On failure the image keeps its width and height but has no words.
    if (!canvas) return image;
    HDC screen = GetDC(nullptr);
    // CAPTUREBLT includes layered windows in the copy.
    BitBlt(canvas.dc, 0, 0, image.width, image.height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
    ReleaseDC(nullptr, screen);
    // GDI may batch drawing calls; the flush completes them before bits is read directly.
    GdiFlush();
    image.words.assign(canvas.bits,
                       canvas.bits + static_cast<std::size_t>(image.width) * image.height);
    // The copy gives no dependable top byte, so it is forced to opaque: 0x00123456 becomes
    // 0xFF123456.
    for (std::uint32_t& w : image.words)
        w = 0xFF000000u | (w & 0xFFFFFFu);
    return image;
}

std::optional<int> menu_steps_to(std::uint32_t id) {
    int steps = 0;
    for (const MenuItem& item : context_menu({}, Settings{}, false)) {
        if (item.kind == MenuItem::Kind::separator) continue;
        // Only text items can match, while other kinds still count as a stop: in a menu of header,
        // separator, command, the header raises steps to 1, the separator adds nothing, and the
        // command returns 1.
        if (item.kind == MenuItem::Kind::text && item.id == id) return steps;
        ++steps;
    }
    return std::nullopt;
}

}  // namespace brim::test
