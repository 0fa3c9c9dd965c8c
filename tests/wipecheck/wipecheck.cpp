// Proves that a Wi-Fi passphrase leaves no copy behind: every block this program frees through
// operator delete is searched for the passphrase's UTF-8 and UTF-16 bytes before it goes back to
// the heap, and once the connect worker has ended, the whole committed private memory of the
// process is searched too (every heap, freed blocks and all, the stacks, the edit control's
// buffer), which also sees the copies that Windows' controls and libraries could keep. The
// stand-in WLAN library wipes its own copies of the profile text, so any copy found is one the
// dock left or one that Wine's controls keep. The passphrase is
// typed into the real prompt, and the real connect worker joins the network through the stand-in
// WLAN library in the system directory, once with the profile refused and once with it accepted.
// Exit code 0 when no freed block held it; the findings go to standard output.
#include <windows.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/worker.hpp"
#include "dock/mailbox.hpp"
#include "dock/prompt.hpp"
#include "dock/quick_jobs.hpp"
#include "dock/wifi.hpp"

namespace {

// Static, so that the pattern itself never sits in a freed block. No character that XML escapes,
// so that the profile text holds it as typed.
constexpr char passphrase_utf8[] = "Wipe-Check-7f3a9c";
constexpr wchar_t passphrase_utf16[] = L"Wipe-Check-7f3a9c";

std::atomic<unsigned> found_blocks{0};
std::atomic<std::size_t> last_found_size{0};

bool holds(const unsigned char* block, std::size_t size, const void* pattern, std::size_t length) {
    for (std::size_t i = 0; i + length <= size; ++i)
        if (std::memcmp(block + i, pattern, length) == 0) return true;
    return false;
}

void inspect(void* p) {
    if (!p) return;
    const std::size_t size = _msize(p);
    const auto* block = static_cast<const unsigned char*>(p);
    if (holds(block, size, passphrase_utf8, sizeof passphrase_utf8 - 1) ||
        holds(block, size, passphrase_utf16, sizeof passphrase_utf16 - sizeof(wchar_t))) {
        ++found_blocks;
        last_found_size = size;
        // Counted once: the memory scan afterwards looks for what no freed block explains.
        SecureZeroMemory(p, size);
    }
}

// Every copy of the passphrase in the committed private memory of the process (heaps, stacks,
// the controls' buffers, the libraries' blocks; not the program's image, whose constant the
// typist reads): their addresses. The needles are put together only now, from two halves, in a
// region of their own that the scan skips.
std::vector<const void*> copies_in_memory() {
    const std::size_t units = std::wcslen(passphrase_utf16), half = units / 2;
    auto* needles = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!needles) return {nullptr};
    unsigned char* utf8 = needles;
    std::memcpy(utf8, passphrase_utf8, half);
    std::memcpy(utf8 + half, passphrase_utf8 + half, units - half);
    auto* utf16 = needles + 256;
    std::memcpy(utf16, passphrase_utf16, half * 2);
    std::memcpy(utf16 + half * 2, passphrase_utf16 + half, (units - half) * 2);

    std::vector<const void*> found;
    found.reserve(256);  // no allocation while the scan runs
    const DWORD unreadable = PAGE_NOACCESS | PAGE_GUARD;
    MEMORY_BASIC_INFORMATION info{};
    for (auto* at = static_cast<const unsigned char*>(nullptr);
         VirtualQuery(at, &info, sizeof info) == sizeof info;
         at = static_cast<const unsigned char*>(info.BaseAddress) + info.RegionSize) {
        const auto* base = static_cast<const unsigned char*>(info.BaseAddress);
        if (info.State != MEM_COMMIT || info.Type != MEM_PRIVATE || (info.Protect & unreadable) ||
            info.Protect == 0 || base == needles)
            continue;
        for (std::size_t i = 0; i + units <= info.RegionSize; ++i) {
            if (std::memcmp(base + i, utf8, units) == 0 ||
                (i + units * 2 <= info.RegionSize && std::memcmp(base + i, utf16, units * 2) == 0))
                if (found.size() < found.capacity()) found.push_back(base + i);
        }
    }
    SecureZeroMemory(needles, 4096);
    VirtualFree(needles, 0, MEM_RELEASE);
    return found;
}

}  // namespace

void operator delete(void* p) noexcept {
    inspect(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    inspect(p);
    std::free(p);
}
void operator delete[](void* p) noexcept {
    inspect(p);
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    inspect(p);
    std::free(p);
}

namespace {

void write_scenario(const char* text) {
    wchar_t path[1024];
    const DWORD n = GetEnvironmentVariableW(L"BRIM_WLAN_SCENARIO", path, 1024);
    if (n == 0 || n >= 1024) return;
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    CloseHandle(file);
}

// Types the passphrase into the prompt once it shows, and presses Enter.
void type_into_prompt() {
    HWND prompt = nullptr;
    // Shown only once its controls are made.
    for (int i = 0; i < 500 && !prompt; ++i) {
        prompt = FindWindowW(L"QuorrelDockPrompt", nullptr);
        if (prompt && !IsWindowVisible(prompt)) prompt = nullptr;
        if (!prompt) Sleep(20);
    }
    if (!prompt) return;
    HWND box = GetDlgItem(prompt, 10);
    for (const wchar_t* u = passphrase_utf16; *u; ++u)
        PostMessageW(box, WM_CHAR, *u, 1);
    PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
}

// One join of "Flat 3" with a typed passphrase, through the prompt and the connect worker.
std::unique_ptr<brim::WorkerResult> join_once(HWND owner) {
    std::thread typist(type_into_prompt);
    std::optional<brim::SecretText> password = brim::prompt_wifi_password(owner, "Flat 3");
    typist.join();
    if (!password) return nullptr;

    const std::string ssid = "Flat 3";
    brim::WifiNetwork network{ssid, {ssid.begin(), ssid.end()}, std::nullopt,
                              52,   brim::dot11::auth_rsna_psk, brim::dot11::cipher_ccmp,
                              false};
    brim::start_quick_job(owner, {brim::WifiJob::Kind::connect, network, std::move(password)});
    const ULONGLONG until = GetTickCount64() + 40000;
    while (GetTickCount64() < until) {
        if (auto result = brim::worker_results().take()) return result;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(20);
    }
    return nullptr;
}

}  // namespace

int wmain() {
    // The search itself must find a copy that is plainly left behind.
    { std::string planted(passphrase_utf8); }
    if (found_blocks.exchange(0) == 0) {
        std::printf("the search did not find a planted copy\n");
        return 2;
    }

    // And the memory scan must find a copy that is plainly there.
    {
        auto* planted = static_cast<char*>(
            VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!planted) return 2;
        std::memcpy(planted + 100, passphrase_utf8, sizeof passphrase_utf8);
        const bool seen = copies_in_memory().size() == 1;
        SecureZeroMemory(planted, 4096);
        VirtualFree(planted, 0, MEM_RELEASE);
        if (!seen || !copies_in_memory().empty()) {
            std::printf("the memory scan did not find exactly the planted copy\n");
            return 2;
        }
    }

    // Secret text that grows moves to a bigger buffer and wipes the one it leaves.
    {
        brim::SecretText grown{std::string_view(passphrase_utf8)};
        for (int i = 0; i < 100; ++i)
            grown.append("and some more text");
        brim::SecretUnits units = brim::secret_utf16(grown.view());
        for (int i = 0; i < 100; ++i)
            units.append(u"and more units");
        brim::SecretText assigned{std::string_view(passphrase_utf8)};
        assigned = brim::secret_utf8(units.view());
    }

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"WipeCheckOwner";
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    if (!owner) return 2;

    const struct {
        const char* scenario;
        const char* expected;
    } runs[] = {
        {"set_profile=1206\nset_profile_reason=7\nnetwork=466C61742033|0|52|7|4|1|\n",
         "Windows did not accept the network settings (error 1206, reason 7)."},
        {"connect_after=1\nnetwork=466C61742033|0|52|7|4|1|\n", "Flat 3"},
    };
    int status = 0;
    for (const auto& run : runs) {
        write_scenario(run.scenario);
        std::unique_ptr<brim::WorkerResult> result = join_once(owner);
        if (!result) {
            std::printf("no result\n");
            status = 2;
            continue;
        }
        std::printf("result: kind %u, %s\n", static_cast<unsigned>(result->kind),
                    result->text.c_str());
        if (result->text != run.expected) status = 2;
    }
    DestroyWindow(owner);

    const std::vector<const void*> in_memory = copies_in_memory();
    std::printf("copies in private memory: %zu\n", in_memory.size());
    for (const void* at : in_memory) {
        MEMORY_BASIC_INFORMATION info{};
        VirtualQuery(at, &info, sizeof info);
        std::printf("  at %p in region %p of %zu bytes\n", at, info.BaseAddress, info.RegionSize);
    }
    const unsigned found = found_blocks.load();
    std::printf("freed blocks holding the passphrase: %u", found);
    if (found) std::printf(" (the last of %zu bytes)", last_found_size.load());
    std::printf("\n");
    std::fflush(stdout);
    return found || !in_memory.empty() ? 1 : status;
}
