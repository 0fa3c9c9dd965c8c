// A stand-in for the CPU temperature service in the Wine tests: it runs under the service
// manager with the real service's name and answers every client of the real pipe with one
// crafted reply, chosen by the word after the program path:
//   full     a temperature and three fans
//   nan9     the 9-byte "no reading" reply
//   cutfan   three fans announced, cut off inside the third
//   count20  a count byte of 20 with 16 fans' worth of bytes (57 bytes)
//   empty    hangs up on every client without writing a byte
//   nopipe   runs, but serves no pipe (so another process can hold the pipe name)
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/names.hpp"
#include "core/wire.hpp"
#include "win/win32.hpp"

namespace brim::fake {
namespace {

std::wstring mode;
SERVICE_STATUS_HANDLE status_handle = nullptr;
std::atomic<bool> stopping{false};
HANDLE stop_asked = nullptr;  // set by the stop control

std::vector<std::uint8_t> crafted_reply() {
    const std::vector<FanReading> three = {{0x00, 1200}, {0x41, 870}, {0xC0, 3100}};
    if (mode == L"nan9") return encode_reply(std::nan(""), {});
    if (mode == L"cutfan") {
        std::vector<std::uint8_t> bytes = encode_reply(50.0, three);
        bytes.resize(17);
        return bytes;
    }
    if (mode == L"count20") {
        std::vector<FanReading> sixteen;
        for (std::uint8_t i = 0; i < 16; ++i)
            sixteen.push_back({i, static_cast<std::uint16_t>(1000 + i)});
        std::vector<std::uint8_t> bytes = encode_reply(61.0, sixteen);
        bytes[8] = 20;
        return bytes;
    }
    return encode_reply(47.25, three);
}

void report(DWORD state) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    SetServiceStatus(status_handle, &status);
}

// Wakes the accept loop by connecting to the pipe once.
void wake_server() {
    UniqueHandle self = owned_file(CreateFileW(wide(cpu_temp_pipe_name).c_str(), GENERIC_READ, 0,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
}

DWORD WINAPI control(DWORD code, DWORD, void*, void*) {
    if (code == SERVICE_CONTROL_STOP || code == SERVICE_CONTROL_SHUTDOWN) {
        report(SERVICE_STOP_PENDING);
        stopping = true;
        SetEvent(stop_asked);
        wake_server();
    }
    return NO_ERROR;
}

void serve() {
    const std::vector<std::uint8_t> reply = crafted_reply();
    UniqueHandle pipe = owned_file(CreateNamedPipeW(
        wide(cpu_temp_pipe_name).c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64, 64, 0, nullptr));
    if (!pipe) return;
    while (!stopping) {
        if (!ConnectNamedPipe(pipe.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
            Sleep(10);
            continue;
        }
        if (!stopping && mode != L"empty") {
            DWORD written = 0;
            WriteFile(pipe.get(), reply.data(), static_cast<DWORD>(reply.size()), &written,
                      nullptr);
            FlushFileBuffers(pipe.get());
        }
        DisconnectNamedPipe(pipe.get());
    }
}

void WINAPI service_main(DWORD, wchar_t**) {
    status_handle =
        RegisterServiceCtrlHandlerExW(wide(cpu_temp_service_name).c_str(), control, nullptr);
    if (!status_handle) return;
    report(SERVICE_RUNNING);
    if (mode == L"nopipe") {
        WaitForSingleObject(stop_asked, INFINITE);
    } else {
        serve();
    }
    report(SERVICE_STOPPED);
}

}  // namespace
}  // namespace brim::fake

int main() {
    using namespace brim::fake;
    const std::wstring command = GetCommandLineW();
    const std::size_t space = command.find_last_of(L' ');
    mode = space == std::wstring::npos ? L"full" : command.substr(space + 1);
    const brim::UniqueHandle stop_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    stop_asked = stop_event.get();
    std::wstring name = brim::wide(brim::cpu_temp_service_name);
    SERVICE_TABLE_ENTRYW table[] = {{name.data(), service_main}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
