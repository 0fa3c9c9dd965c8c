// Processes for the Wine tests.
#include "support/processes.hpp"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace brim::test {

// Runs other programs for the tests and counts kernel handles by owner. start() merges the
// overrides into a copy of this process's environment and hands that to the child, so the test
// program's own variables stay as they are; ScopedAppData changes those instead, and puts APPDATA
// back at its end. The Process that start() returns owns the process handle, and its destructor
// kills a child that is still running, then waits up to 5 seconds for it to end.
Process::~Process() {
    if (handle && WaitForSingleObject(handle.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(handle.get(), 1);
        WaitForSingleObject(handle.get(), 5000);
    }
}

std::optional<DWORD> Process::wait(DWORD ms) const {
    // Anything but a signalled handle gives nothing, a failed wait included.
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
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1)
            entries.emplace_back(p);
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : overrides) {
        const std::wstring prefix = name + L"=";
        // The name is compared without regard to case and with its "=", so an override of Path
        // removes PATH=... but leaves PATHEXT=... alone.
        std::erase_if(entries, [&](const std::wstring& e) {
            return CompareStringOrdinal(e.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                        static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
        });
        // An empty value unsets the variable, since its old entry is already gone.
        if (!value.empty()) entries.push_back(prefix + value);
    }
    std::wstring out;
    for (const auto& e : entries)
        out += e + L'\0';
    // Each entry ends with a zero and one more ends the block: A=1 and B=2 become A=1\0B=2\0\0.
    out += L'\0';
    return out;
}

}  // namespace

std::optional<Process> start(const std::wstring& exe, const std::wstring& arguments,
                             const Environment& overrides, const std::wstring& stdout_path) {
    // The quotes keep a path with spaces in one piece. The string is not const because
    // CreateProcessW may write into its command line.
    std::wstring command = L"\"" + exe + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    std::wstring env = environment_block(overrides);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    UniqueHandle out;
    if (!stdout_path.empty()) {
        // TRUE makes the handle inheritable, which the child needs besides the inherit flag given
        // to CreateProcessW. This process's own copy closes when start() returns.
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        out = owned_file(CreateFileW(stdout_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                                     CREATE_ALWAYS, 0, nullptr));
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out.get();
        si.hStdError = out.get();
        si.hStdInput = nullptr;
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, out ? TRUE : FALSE,
                        CREATE_UNICODE_ENVIRONMENT, env.data(), nullptr, &si, &pi))
        return std::nullopt;
    // Only the process handle is kept; this one, left open, would add to what open_handles()
    // counts.
    CloseHandle(pi.hThread);
    Process p;
    p.handle = UniqueHandle(pi.hProcess);
    p.pid = pi.dwProcessId;
    return p;
}

ScopedAppData::ScopedAppData(const std::wstring& value) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    had_ = n > 0 && n < MAX_PATH;
    if (had_) old_.assign(buffer, n);
    SetEnvironmentVariableW(L"APPDATA", value.empty() ? nullptr : value.c_str());
}

ScopedAppData::~ScopedAppData() {
    SetEnvironmentVariableW(L"APPDATA", had_ ? old_.c_str() : nullptr);
}

// Fetches the list for the whole system and counts the entries owned by pid. The list's size
// changes as processes open handles, so the buffer starts at 1 MiB and grows until the list fits.
std::optional<std::size_t> listed_handles(DWORD pid) {
    // SystemExtendedHandleInformation (64): a count, then one entry per handle of every process,
    // with the owner's id and the handle's value in full.
    struct Entry {
        void* object;
        ULONG_PTR process;
        ULONG_PTR handle;
        ULONG access;
        USHORT creator_back_trace;
        USHORT type;
        ULONG attributes;
        ULONG reserved;
    };
    struct Listing {
        ULONG_PTR count;
        ULONG_PTR reserved;
        Entry entries[1];
    };
    using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return std::nullopt;
    constexpr ULONG extended_handle_information = 64;
    constexpr LONG length_mismatch = static_cast<LONG>(0xC0000004);
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        ULONG needed = 0;
        const LONG status = query(extended_handle_information, buffer.data(),
                                  static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) break;
        // A buffer of 256 MiB that is still too small ends the attempts, as does any other error.
        if (status != length_mismatch || buffer.size() >= (1u << 28)) return std::nullopt;
        // The 65536 spare bytes leave room for handles opened before the next try. From 1 MiB with
        // 3000000 bytes needed, the next size is 3065536, as doubling gives only 2097152.
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 65536));
    }
    ULONG_PTR count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    // In a 64-bit build the two leading fields take 16 bytes and an Entry 40, so entry 2 starts at
    // byte 96.
    const std::size_t first = offsetof(Listing, entries);
    std::size_t held = 0;
    for (ULONG_PTR i = 0; i < count && first + (i + 1) * sizeof(Entry) <= buffer.size(); ++i) {
        Entry entry;
        std::memcpy(&entry, buffer.data() + first + i * sizeof(Entry), sizeof entry);
        if (entry.process == pid) ++held;
    }
    return held;
}

std::size_t open_handles() {
    return listed_handles(GetCurrentProcessId()).value_or(0);
}

}  // namespace brim::test
