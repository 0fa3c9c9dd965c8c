// A stand-in for the system's bthprops.cpl, loaded by the dock under Wine in place of Wine's own
// (which has no radio). It answers from a scenario file that the test writes and logs every call
// with its arguments, one line per call, so that a test can follow what the dock asked.
//
// Scenario (path in BRIM_BT_SCENARIO), one "key=value" a line, read again on every call:
//   radio=yes|no|broken   a radio (default); none; or a radio search that reports failure but
//                         still hands out a radio handle
//   inquiry_ms=N          how long a search with an inquiry blocks (default 0)
//   device=ADDRESS|CLASS|FLAGS|NAME   one device, in search order; ADDRESS and CLASS in hex, FLAGS
//                         letters c (connected), r (remembered), a (authenticated); a repeated
//                         line reports the device again. Without r or a the device is unknown,
//                         found only by an inquiry that returns unknown devices (or as connected)
//   endless=yes           after the listed devices, a device search goes on handing out new
//                         remembered devices ("Endless N" at address E0000+N) without end
//   get_info=CODE         BluetoothGetDeviceInfo's answer for a listed device (unlisted: 1168)
//   authenticate=CODE     BluetoothAuthenticateDeviceEx's answer (default 0)
//   installed=CODE|SERVICES[|COUNT]   BluetoothEnumerateInstalledServices's answer: its code,
//                         the services written into the buffer (as far as it holds them),
//                         comma-separated, each a 16-bit service class in hex or a whole GUID
//                         (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX), and the count given back (default
//                         the number of services). Code 0 with more services than the buffer
//                         holds answers 234 (ERROR_MORE_DATA). Default: 0 and none. The log line
//                         names the services written (services=GUID,GUID...)
//   enable=CODE[|SERVICES]   BluetoothSetServiceState's answer when enabling (default 0), except
//                         for the services listed (16-bit classes in hex), which are enabled
// Each radio handle is an event named "Local\brim-bt-radio-PID-N" (N as logged): once every
// handle to it is closed, the name is gone, which the test can see from outside.
// Log (path in BRIM_BT_LOG): each line written whole with one append.
#include <windows.h>
#include <bluetoothapis.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../scenario.hpp"

static_assert(sizeof(BLUETOOTH_DEVICE_INFO) == 560);
static_assert(sizeof(BLUETOOTH_DEVICE_SEARCH_PARAMS) == 40);
static_assert(sizeof(BLUETOOTH_FIND_RADIO_PARAMS) == 4);

namespace {

std::wstring utf16(const std::string& text) {
    return standin::widen(text);
}

void log_line(const std::string& line) {
    standin::append_line(standin::environment(L"BRIM_BT_LOG"), line);
}

std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
    return text;
}

std::string guid_text(const GUID* g) {
    if (!g) return "null";
    char text[40];
    std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(g->Data1), g->Data2, g->Data3, g->Data4[0],
                  g->Data4[1], g->Data4[2], g->Data4[3], g->Data4[4], g->Data4[5], g->Data4[6],
                  g->Data4[7]);
    return text;
}

// Whether every byte of the record after its size is zero, as a fresh record must be.
bool zeroed(const BLUETOOTH_DEVICE_INFO* info) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(info);
    for (std::size_t i = sizeof info->dwSize; i < sizeof *info; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

std::string info_text(const BLUETOOTH_DEVICE_INFO* info) {
    if (!info) return "info=null";
    return "info_size=" + std::to_string(info->dwSize) + " zeroed=" + (zeroed(info) ? "1" : "0");
}

struct Device {
    std::uint64_t address = 0;
    ULONG class_of_device = 0;
    bool connected = false, remembered = false, authenticated = false;
    std::wstring name;
};

struct Scenario {
    std::string radio = "yes";
    DWORD inquiry_ms = 0;
    std::vector<Device> devices;
    bool endless = false;
    DWORD get_info = 0, authenticate = 0, installed_code = 0, enable = 0;
    std::vector<GUID> installed;
    std::optional<DWORD> installed_count;
    std::vector<GUID> enabled;  // enabled whatever `enable` says
};

DWORD number(const std::string& text, int base = 10) {
    return standin::dword_of(text, base);
}

GUID service_guid(std::uint16_t service_class) {
    return GUID{service_class, 0, 0x1000, {0x80, 0, 0, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};
}

// A 16-bit service class in hex or a whole GUID.
GUID service_of(const std::string& text) {
    if (text.size() <= 4) return service_guid(static_cast<std::uint16_t>(number(text, 16)));
    unsigned long d1 = 0;
    unsigned d[10] = {};
    std::sscanf(text.c_str(), "%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d[0], &d[1], &d[2],
                &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9]);
    GUID g{d1, static_cast<WORD>(d[0]), static_cast<WORD>(d[1]), {}};
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<BYTE>(d[2 + i]);
    return g;
}

std::vector<GUID> services_of(const std::string& list) {
    std::vector<GUID> services;
    if (!list.empty())
        for (const std::string& c : standin::split(list, ','))
            services.push_back(service_of(c));
    return services;
}

Scenario read_scenario() {
    Scenario s;
    for (const auto& [key, value] : standin::scenario_lines(L"BRIM_BT_SCENARIO")) {
        if (key == "radio") {
            s.radio = value;
        } else if (key == "inquiry_ms") {
            s.inquiry_ms = number(value);
        } else if (key == "device") {
            const std::vector<std::string> f = standin::split(value, '|', 4);
            if (f.size() < 4) continue;
            Device d;
            d.address = std::strtoull(f[0].c_str(), nullptr, 16);
            d.class_of_device = number(f[1], 16);
            d.connected = f[2].find('c') != std::string::npos;
            d.remembered = f[2].find('r') != std::string::npos;
            d.authenticated = f[2].find('a') != std::string::npos;
            d.name = utf16(f[3]);
            s.devices.push_back(d);
        } else if (key == "endless") {
            s.endless = value == "yes";
        } else if (key == "get_info") {
            s.get_info = number(value);
        } else if (key == "authenticate") {
            s.authenticate = number(value);
        } else if (key == "installed") {
            const std::vector<std::string> f = standin::split(value, '|', 3);
            s.installed_code = number(f[0]);
            if (f.size() > 1) s.installed = services_of(f[1]);
            if (f.size() > 2) s.installed_count = number(f[2]);
        } else if (key == "enable") {
            const std::vector<std::string> f = standin::split(value, '|', 2);
            s.enable = number(f[0]);
            if (f.size() > 1) s.enabled = services_of(f[1]);
        }
    }
    return s;
}

// The radios and searches handed out, by handle, with the numbers the log calls them by.
std::mutex handles_mutex;
std::map<HANDLE, int> radios;
int next_radio = 1;
struct Search {
    int number = 0;
    std::vector<Device> devices;
    std::size_t next = 0;
    bool endless = false;
};

// The endless search's device after the listed ones.
Device endless_device(std::size_t n) {
    return {0xE0000 + n, 0x240404, false, true, false, L"Endless " + std::to_wstring(n)};
}
std::map<void*, Search*> searches;
int next_search = 1;

std::string radio_text(HANDLE radio) {
    std::lock_guard lock(handles_mutex);
    const auto at = radios.find(radio);
    return at == radios.end() ? "foreign" : "r" + std::to_string(at->second);
}

HANDLE new_radio(int* number) {
    std::lock_guard lock(handles_mutex);
    *number = next_radio++;
    const std::wstring name = L"Local\\brim-bt-radio-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(*number);
    HANDLE radio = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    if (radio) radios[radio] = *number;
    return radio;
}

void fill(BLUETOOTH_DEVICE_INFO* info, const Device& d) {
    info->Address.ullLong = d.address;
    info->ulClassofDevice = d.class_of_device;
    info->fConnected = d.connected;
    info->fRemembered = d.remembered;
    info->fAuthenticated = d.authenticated;
    d.name.copy(info->szName, BLUETOOTH_MAX_NAME_SIZE - 1);
}

WINBOOL close_search(const char* call, void* find) {
    std::unique_ptr<Search> search;
    {
        std::lock_guard lock(handles_mutex);
        const auto at = searches.find(find);
        if (at != searches.end()) {
            search.reset(at->second);
            searches.erase(at);
        }
    }
    log_line(std::string(call) +
             " search=" + (search ? "s" + std::to_string(search->number) : std::string("foreign")));
    return search ? TRUE : FALSE;
}

const Device* listed(const Scenario& s, std::uint64_t address) {
    for (const Device& d : s.devices)
        if (d.address == address) return &d;
    return nullptr;
}

}  // namespace

extern "C" {

HBLUETOOTH_RADIO_FIND WINAPI BluetoothFindFirstRadio(BLUETOOTH_FIND_RADIO_PARAMS* params,
                                                     HANDLE* radio) {
    const Scenario s = read_scenario();
    const std::string call =
        "BluetoothFindFirstRadio size=" + std::to_string(params ? params->dwSize : 0) + " -> ";
    if (s.radio == "no" || !radio) {
        log_line(call + "none");
        SetLastError(ERROR_NO_MORE_ITEMS);
        return nullptr;
    }
    int number = 0;
    *radio = new_radio(&number);
    if (s.radio == "broken") {
        log_line(call + "none radio=r" + std::to_string(number));
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    auto* search = new Search;
    {
        std::lock_guard lock(handles_mutex);
        search->number = next_search++;
        searches[search] = search;
    }
    log_line(call + "search=s" + std::to_string(search->number) + " radio=r" +
             std::to_string(number));
    return search;
}

WINBOOL WINAPI BluetoothFindRadioClose(HBLUETOOTH_RADIO_FIND find) {
    return close_search("BluetoothFindRadioClose", find);
}

HBLUETOOTH_DEVICE_FIND WINAPI BluetoothFindFirstDevice(BLUETOOTH_DEVICE_SEARCH_PARAMS* params,
                                                       BLUETOOTH_DEVICE_INFO* info) {
    const Scenario s = read_scenario();
    if (!params || !info) return nullptr;
    std::string call = "BluetoothFindFirstDevice size=" + std::to_string(params->dwSize) +
                       " authenticated=" + std::to_string(params->fReturnAuthenticated) +
                       " remembered=" + std::to_string(params->fReturnRemembered) +
                       " unknown=" + std::to_string(params->fReturnUnknown) +
                       " connected=" + std::to_string(params->fReturnConnected) +
                       " inquiry=" + std::to_string(params->fIssueInquiry) +
                       " multiplier=" + std::to_string(params->cTimeoutMultiplier) +
                       " radio=" + radio_text(params->hRadio) + " " + info_text(info);
    if (params->fIssueInquiry && s.inquiry_ms > 0) Sleep(s.inquiry_ms);
    auto search = std::make_unique<Search>();
    for (const Device& d : s.devices) {
        const bool unknown = !d.remembered && !d.authenticated;
        if ((d.connected && params->fReturnConnected) ||
            (d.authenticated && params->fReturnAuthenticated) ||
            (d.remembered && params->fReturnRemembered) ||
            (unknown && params->fReturnUnknown && params->fIssueInquiry))
            search->devices.push_back(d);
    }
    search->endless = s.endless;
    if (search->devices.empty() && s.endless) search->devices.push_back(endless_device(0));
    if (search->devices.empty()) {
        log_line(call + " -> none");
        SetLastError(ERROR_NO_MORE_ITEMS);
        return nullptr;
    }
    fill(info, search->devices[search->next++]);
    {
        std::lock_guard lock(handles_mutex);
        search->number = next_search++;
        searches[search.get()] = search.get();
    }
    log_line(call + " -> search=s" + std::to_string(search->number));
    return search.release();
}

WINBOOL WINAPI BluetoothFindNextDevice(HBLUETOOTH_DEVICE_FIND find, BLUETOOTH_DEVICE_INFO* info) {
    Search* search = nullptr;
    {
        std::lock_guard lock(handles_mutex);
        const auto at = searches.find(find);
        if (at != searches.end()) search = at->second;
    }
    const std::string call =
        "BluetoothFindNextDevice search=" +
        (search ? "s" + std::to_string(search->number) : std::string("foreign")) + " " +
        info_text(info);
    if (!search || !info || (search->next >= search->devices.size() && !search->endless)) {
        log_line(call + " -> 0");
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    const std::size_t n = search->next++;
    fill(info, n < search->devices.size() ? search->devices[n] : endless_device(n));
    log_line(call + " -> 1");
    return TRUE;
}

WINBOOL WINAPI BluetoothFindDeviceClose(HBLUETOOTH_DEVICE_FIND find) {
    return close_search("BluetoothFindDeviceClose", find);
}

DWORD WINAPI BluetoothGetDeviceInfo(HANDLE radio, BLUETOOTH_DEVICE_INFO* info) {
    const Scenario s = read_scenario();
    if (!info) return ERROR_INVALID_PARAMETER;
    const std::uint64_t address = info->Address.ullLong;
    const Device* d = listed(s, address);
    const DWORD code = !d ? ERROR_NOT_FOUND : s.get_info;
    if (d && code == ERROR_SUCCESS) fill(info, *d);
    log_line("BluetoothGetDeviceInfo radio=" + radio_text(radio) +
             " size=" + std::to_string(info->dwSize) + " address=" + hex(address) + " -> " +
             std::to_string(code));
    return code;
}

HRESULT WINAPI BluetoothAuthenticateDeviceEx(HWND parent, HANDLE radio, BLUETOOTH_DEVICE_INFO* info,
                                             PBLUETOOTH_OOB_DATA_INFO oob,
                                             BLUETOOTH_AUTHENTICATION_REQUIREMENTS requirement) {
    const Scenario s = read_scenario();
    log_line("BluetoothAuthenticateDeviceEx parent=" +
             hex(reinterpret_cast<std::uintptr_t>(parent)) + " radio=" + radio_text(radio) +
             " address=" + (info ? hex(info->Address.ullLong) : std::string("null")) +
             " oob=" + (oob ? "set" : "null") +
             " requirement=" + std::to_string(static_cast<int>(requirement)) + " -> " +
             std::to_string(s.authenticate));
    return static_cast<HRESULT>(s.authenticate);
}

DWORD WINAPI BluetoothEnumerateInstalledServices(HANDLE radio, BLUETOOTH_DEVICE_INFO* info,
                                                 DWORD* count, GUID* services) {
    const Scenario s = read_scenario();
    const DWORD room = count ? *count : 0;
    DWORD code = s.installed_code;
    std::string written;
    if (count) {
        if (code == ERROR_SUCCESS && s.installed.size() > room) code = ERROR_MORE_DATA;
        for (std::size_t i = 0; i < s.installed.size() && i < room && services; ++i) {
            services[i] = s.installed[i];
            written += (written.empty() ? "" : ",") + guid_text(&services[i]);
        }
        *count = s.installed_count.value_or(static_cast<DWORD>(s.installed.size()));
    }
    log_line("BluetoothEnumerateInstalledServices radio=" + radio_text(radio) +
             " address=" + (info ? hex(info->Address.ullLong) : std::string("null")) +
             " count=" + std::to_string(room) + " -> " + std::to_string(code) +
             " reported=" + std::to_string(count ? *count : 0) + " services=" + written);
    return code;
}

DWORD WINAPI BluetoothSetServiceState(HANDLE radio, BLUETOOTH_DEVICE_INFO* info, GUID* service,
                                      DWORD state) {
    const Scenario s = read_scenario();
    const bool listed_on =
        service && std::any_of(s.enabled.begin(), s.enabled.end(),
                               [&](const GUID& g) { return IsEqualGUID(g, *service); });
    const DWORD code = state == 1 && !listed_on ? s.enable : 0;
    log_line("BluetoothSetServiceState radio=" + radio_text(radio) +
             " address=" + (info ? hex(info->Address.ullLong) : std::string("null")) +
             " service=" + guid_text(service) + " state=" + std::to_string(state) + " -> " +
             std::to_string(code));
    return code;
}

}  // extern "C"
