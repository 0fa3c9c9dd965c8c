// A stand-in for the system's wlanapi.dll, loaded by the dock under Wine in place of Wine's own
// (which lists no interface). It answers from a scenario file that the test writes and logs every
// call with its arguments, one line per call, so that a test can follow what the dock asked.
//
// Scenario (path in BRIM_WLAN_SCENARIO), one "key=value" a line, read again on every call:
//   interfaces=N         wireless interfaces (default 1)
//   interface_items=N    the count the interface list claims, whatever it holds (default: its
//                        length); interface_items_after_connect=N the same once a WlanConnect
//                        has succeeded
//   open=CODE            WlanOpenHandle's answer (default 0)
//   enum=CODE            WlanEnumInterfaces's answer
//   list=CODE            WlanGetAvailableNetworkList's answer
//   query=CODE           WlanQueryInterface's answer for the interface state
//   interface_state=N    the state it reports (default: connected, 1, when the network list
//                        would show a connected network now, else disconnected, 4)
//   list_after_connect=CODE   its answer once a WlanConnect has succeeded
//   items=N              the count the network list claims, whatever it holds (default: its
//                        length); items_after_connect=N the same once a WlanConnect has succeeded
//   set_profile=CODE     WlanSetProfile's answer; set_profile_reason=N its reason code
//   connect=CODE         WlanConnect's answer
//   delete_profile=CODE  WlanDeleteProfile's answer (default: 0 for a profile stored with
//                        WlanSetProfile or named by a network line, else ERROR_NOT_FOUND)
//   disconnect=CODE      WlanDisconnect's answer
//   profiles=CODE        WlanGetProfileList's answer; it lists the network lines' profiles, the
//                        stored ones, each saved=NAME (a profile of no network in range) and each
//                        policy=NAME (a group-policy profile of no network in range, listed with
//                        WLAN_PROFILE_GROUP_POLICY; WlanDeleteProfile refuses it with
//                        ERROR_ACCESS_DENIED)
//   connect_after=N      list calls after a successful WlanConnect before its network shows as
//                        connected (default 1); -1: never
//   network=SSIDHEX|FLAGS|QUALITY|AUTH|CIPHER|BSS|PROFILE   one list entry; PROFILE is UTF-8 and
//                        runs to the end of the line
// WlanSetProfile without overwrite refuses a name that WlanGetProfileList would list
// (ERROR_ALREADY_EXISTS). A profile stored with WlanSetProfile is listed from then on with the
// network whose octets its <hex> element holds, until WlanDeleteProfile deletes it; a network
// line's profile that WlanDeleteProfile deleted is listed no more. After a successful
// WlanDisconnect no network is connected until the next WlanConnect. Log (path in BRIM_WLAN_LOG):
// each line written whole with one append.
#include <windows.h>
#include <wlanapi.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../scenario.hpp"

// Answers the Wi-Fi client calls from two sources: a Scenario, parsed afresh by the calls that
// depend on it, and State, which remembers open handles, allocations, stored and deleted profiles
// and the last connect for the life of the process. listed and profiles_now merge the two, so the
// network list, the interface state and the profile list agree. WlanOpenHandle has to succeed
// first, because the calls that take a handle refuse one that is not open. Buffers come from
// allocate and go back through WlanFreeMemory. Each exported call holds one exclusive lock while
// it logs, so the log order within a process is the order in which the calls took effect.
static_assert(sizeof(WLAN_AVAILABLE_NETWORK) == 628);
// The caller walks the returned arrays with its own idea of these layouts, so a difference in
// packing would shift every entry after the first. Here the size is a 16-byte GUID, 256 two-byte
// characters and a 4-byte state: 16 + 512 + 4 = 532.
static_assert(sizeof(WLAN_INTERFACE_INFO) == 532);
static_assert(sizeof(DOT11_SSID) == 36);
// Holds for 64-bit builds only: the mode with its padding takes 8 bytes, three pointers take 24,
// and the BSS type and flags take 8, which makes 40.
static_assert(sizeof(WLAN_CONNECTION_PARAMETERS) == 40);
// Two DWORDs, the count and the index, come before the first entry in both lists.
static_assert(offsetof(WLAN_AVAILABLE_NETWORK_LIST, Network) == 8);
static_assert(offsetof(WLAN_INTERFACE_INFO_LIST, InterfaceInfo) == 8);

namespace {

// A null string becomes the text "null", so that it can be logged and compared like any other; a
// null name and a name spelled "null" therefore look the same from here on.
std::string utf8(const wchar_t* text) {
    return text ? standin::narrow(text) : std::string("null");
}
std::wstring utf16(const std::string& text) {
    return standin::widen(text);
}

void log_line(const std::string& line) {
    standin::append_line(standin::environment(L"BRIM_WLAN_LOG"), line);
}

// A line that holds a key, newline included, written from the one buffer the caller wipes: the
// passphrase check then sees only the copies the dock leaves, none of this library's.
void log_secret_line(const std::string& whole) {
    // Opened as standin::append_line does it. That helper is not used because it joins the line
    // and its newline in a string of its own, a second copy of the key that the caller could not
    // wipe.
    HANDLE file = CreateFileW(standin::environment(L"BRIM_WLAN_LOG").c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
    CloseHandle(file);
}

std::string pointer(const void* p) {
    return p ? "set" : "null";
}

// Only the first three fields are written, which is enough to tell the interfaces apart, since
// interface_guid varies Data1 alone. The second interface reads 5CA1AB1F-0001-0002.
std::string guid_text(const GUID* g) {
    if (!g) return "null";
    char text[40];
    std::snprintf(text, sizeof text, "%08lX-%04X-%04X", static_cast<unsigned long>(g->Data1),
                  g->Data2, g->Data3);
    return text;
}

struct Network {
    std::vector<std::uint8_t> ssid;
    DWORD flags = 0, quality = 0, auth = 0, cipher = 0, bss = 1;
    std::string profile;
};

// The defaults are what a call answers when the scenario file is missing or lacks the key: one
// interface, no networks, and success for each plain code.
struct Scenario {
    DWORD interfaces = 1;
    DWORD open = 0, enumerate = 0, list = 0, set_profile = 0, set_profile_reason = 0, connect = 0;
    DWORD query = 0, disconnect = 0, profiles = 0;
    std::vector<std::string> saved, policy;
    // The optional fields tell a missing key from a zero. items=0 claims an empty list, whereas no
    // items line claims the real length.
    std::optional<DWORD> interface_state;
    std::optional<DWORD> list_after_connect;
    std::optional<DWORD> items, items_after_connect;
    std::optional<DWORD> interface_items, interface_items_after_connect;
    std::optional<DWORD> delete_profile;
    // Signed, unlike the other numbers, because a negative value means that the network never
    // joins.
    long connect_after = 1;
    std::vector<Network> networks;
};

// Base 0 lets a scenario write codes either way: "5" and "0x5" are both 5, but "010" is octal and
// gives 8. Text that starts with no number gives 0, which as an answer code means success.
DWORD number(const std::string& text) {
    return standin::dword_of(text, 0);
}

// Each line is compared with every key. A single-valued key that appears twice keeps its last
// value, while saved, policy and network lines add up in file order. Unknown keys are ignored.
Scenario read_scenario() {
    Scenario s;
    for (const auto& [key, value] : standin::scenario_lines(L"BRIM_WLAN_SCENARIO")) {
        if (key == "interfaces") s.interfaces = number(value);
        if (key == "open") s.open = number(value);
        if (key == "enum") s.enumerate = number(value);
        if (key == "list") s.list = number(value);
        if (key == "query") s.query = number(value);
        if (key == "interface_state") s.interface_state = number(value);
        if (key == "list_after_connect") s.list_after_connect = number(value);
        if (key == "items") s.items = number(value);
        if (key == "items_after_connect") s.items_after_connect = number(value);
        if (key == "interface_items") s.interface_items = number(value);
        if (key == "interface_items_after_connect") s.interface_items_after_connect = number(value);
        if (key == "delete_profile") s.delete_profile = number(value);
        if (key == "set_profile") s.set_profile = number(value);
        if (key == "set_profile_reason") s.set_profile_reason = number(value);
        if (key == "connect") s.connect = number(value);
        if (key == "disconnect") s.disconnect = number(value);
        if (key == "profiles") s.profiles = number(value);
        if (key == "saved") s.saved.push_back(value);
        if (key == "policy") s.policy.push_back(value);
        if (key == "connect_after") s.connect_after = std::strtol(value.c_str(), nullptr, 0);
        if (key == "network") {
            // The limit of seven parts leaves any '|' inside the profile name alone:
            // "4142|2|80|7|4|1|a|b" gives the octets 41 42 and the profile "a|b".
            const auto f = standin::split(value, '|', 7);
            // A network without a profile still needs its last '|', which yields an empty seventh
            // part; without it the line has six parts and is skipped.
            if (f.size() < 7) continue;
            Network n;
            // Two hex digits make one octet, and a last digit without a partner is dropped: "414"
            // gives the single octet 41. The field must hold hex digits, since std::stoul throws
            // on a pair that starts with none.
            for (std::size_t i = 0; i + 1 < f[0].size(); i += 2)
                n.ssid.push_back(
                    static_cast<std::uint8_t>(std::stoul(f[0].substr(i, 2), nullptr, 16)));
            n.flags = number(f[1]);
            n.quality = number(f[2]);
            n.auth = number(f[3]);
            n.cipher = number(f[4]);
            n.bss = number(f[5]);
            n.profile = f[6];
            s.networks.push_back(std::move(n));
        }
    }
    return s;
}

// What the calls have done so far in this process.
struct State {
    // Guards all the fields below; the helpers that read or change them expect the caller to hold
    // a Locked.
    SRWLOCK lock = SRWLOCK_INIT;
    // Starts at 1 and only goes up, so a null handle is never a known one and a closed handle's
    // number is not given out again.
    std::uintptr_t next_handle = 1;
    std::set<std::uintptr_t> open_handles;
    // The numbers behind the M names in the log. The heap may reuse an address, but a number stays
    // with one allocation, so a test can pair each list with its release.
    int next_memory = 1;
    std::map<void*, int> memory;
    // Being a map, it is walked in name order, which decides the profile listed picks when several
    // were stored for the same octets.
    std::map<std::string, std::vector<std::uint8_t>> stored_profiles;  // name (UTF-8): octets
    std::set<std::string> deleted_profiles;                            // of network lines, UTF-8
    bool disconnected = false;              // by WlanDisconnect, since the last WlanConnect
    std::optional<std::string> connecting;  // the profile of the last successful WlanConnect
    // Counts WlanGetAvailableNetworkList calls, failed ones included, and restarts at each
    // successful WlanConnect; joined compares it with connect_after.
    long lists_since_connect = 0;
};

// Built on first use and shared by all threads; C++ makes that first construction thread-safe, so
// it needs no lock of its own.
State& state() {
    static State s;
    return s;
}

// Releases the lock on every way out, early returns included. An SRW lock cannot be taken twice by
// one thread, so nothing that runs under a Locked may create another or call an exported function.
// Callers read the scenario before they create it, which keeps that file access outside the lock.
struct Locked {
    Locked() { AcquireSRWLockExclusive(&state().lock); }
    ~Locked() { ReleaseSRWLockExclusive(&state().lock); }
};

std::string handle_name(HANDLE h) {
    return "H" + std::to_string(reinterpret_cast<std::uintptr_t>(h));
}

bool known(HANDLE h) {
    return state().open_handles.count(reinterpret_cast<std::uintptr_t>(h)) != 0;
}

// Remembers the block so that WlanFreeMemory can recognise it, and returns its log name through
// name. The zeroed memory matters: fields the callers do not set read as 0, and names copied with
// at most 255 characters into 256-character arrays stay terminated.
void* allocate(std::size_t bytes, std::string& name) {
    void* p = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
    const int id = state().next_memory++;
    state().memory[p] = id;
    name = "M" + std::to_string(id);
    return p;
}

// Depends on the index alone, so an interface keeps its GUID from one call to the next.
GUID interface_guid(DWORD index) {
    return GUID{0x5CA1AB1E + index, 0x0001, 0x0002, {0, 1, 2, 3, 4, 5, 6, 7}};
}

// The profile's name: the text of its first name element, entities read back.
std::string profile_name(const std::string& xml) {
    // Returns an empty name when the element is missing; profiles_now never lists an empty name,
    // so such a profile cannot collide with an existing one.
    const std::size_t start = xml.find("<name>");
    const std::size_t end = xml.find("</name>");
    if (start == std::string::npos || end == std::string::npos || end < start) return {};
    std::string name = xml.substr(start + 6, end - start - 6), out;
    const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    // One pass from left to right, in which replaced text is not looked at again: "&amp;lt;"
    // becomes "&lt;" and not "<". An ampersand that starts none of the five entities is copied as
    // it is.
    for (std::size_t i = 0; i < name.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : entities) {
            const std::string e(entity);
            if (name.compare(i, e.size(), e) == 0) {
                out += c;
                i += e.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += name[i++];
    }
    return out;
}

// The raw octets, not converted, so that they can be compared with the UTF-8 name given to
// WlanConnect.
std::string ssid_text(const Network& n) {
    return std::string(n.ssid.begin(), n.ssid.end());
}

// Whether the network a successful WlanConnect asked for shows as connected by now.
bool joined(const Scenario& s) {
    // With connect_after=2 the first list call after the connect raises the count to 1 and shows
    // the old state, and the second raises it to 2 and shows the network as connected. With 0 it
    // is joined at once, before any list call.
    const State& st = state();
    return st.connecting && s.connect_after >= 0 && st.lists_since_connect >= s.connect_after;
}

// A network's profile and flags as the list shows them now.
struct Listed {
    std::string profile;
    DWORD flags = 0;
};

// Starts from the scenario line and lays the calls made so far over it. Bit 1 of the flags means
// connected and bit 2 means that a profile exists. joined_now may be true only while
// state().connecting holds a name, because that name is read without a check.
Listed listed(const Network& n, bool joined_now) {
    Listed out{n.profile, n.flags};
    // Runs before the search through the stored profiles, so that a network whose own profile was
    // deleted can take up a stored one. A line with flags 3 drops to 1 here, and to 0 after a
    // WlanDisconnect, and gets bit 2 back if a stored profile has its octets.
    if (!out.profile.empty() && state().deleted_profiles.count(out.profile)) {
        out.profile.clear();
        out.flags &= ~2u;
    }
    if (state().disconnected) out.flags &= ~1u;
    if (out.profile.empty()) {
        // Reached only when the line has no profile left of its own: a stored profile never
        // displaces the one that the scenario names.
        for (const auto& [name, octets] : state().stored_profiles) {
            if (octets != n.ssid) continue;
            out.profile = name;
            out.flags |= 2;
            break;
        }
    }
    // Once joined, the connected bit is decided anew for every network, so the one the scenario
    // marked as connected loses it. Until then that one goes on showing as connected, as during a
    // real switch. The connect name may match either the profile or the SSID.
    if (joined_now) {
        const bool target =
            *state().connecting == out.profile || *state().connecting == ssid_text(n);
        out.flags = target ? (out.flags | 1) : (out.flags & ~1u);
    }
    return out;
}

// WLAN_PROFILE_GROUP_POLICY, which MinGW's headers lack.
constexpr DWORD profile_group_policy = 1;

// The octets of a profile's <hex> element.
std::vector<std::uint8_t> profile_octets(const std::string& xml) {
    const std::size_t start = xml.find("<hex>");
    const std::size_t end = xml.find("</hex>");
    std::vector<std::uint8_t> octets;
    if (start == std::string::npos || end == std::string::npos || end < start) return octets;
    // Skips the 5 characters of "<hex>" and reads pairs up to the closing tag; a missing element
    // leaves the octets empty.
    for (std::size_t i = start + 5; i + 1 < end; i += 2)
        octets.push_back(static_cast<std::uint8_t>(std::stoul(xml.substr(i, 2), nullptr, 16)));
    return octets;
}

// The profiles WlanGetProfileList lists now, in its order, with their flags.
std::vector<std::pair<std::string, DWORD>> profiles_now(const Scenario& s) {
    std::vector<std::pair<std::string, DWORD>> profiles;
    // The first entry of a name wins along with its flags: a name given by both a network line and
    // a policy line is listed once, with flags 0. That makes the order of the four loops below
    // part of the result.
    const auto add = [&](const std::string& name, DWORD flags) {
        if (!name.empty() && !state().deleted_profiles.count(name) &&
            std::none_of(profiles.begin(), profiles.end(),
                         [&](const auto& p) { return p.first == name; }))
            profiles.emplace_back(name, flags);
    };
    for (const Network& n : s.networks)
        add(n.profile, 0);
    for (const auto& stored : state().stored_profiles)
        add(stored.first, 0);
    for (const std::string& name : s.saved)
        add(name, 0);
    for (const std::string& name : s.policy)
        add(name, profile_group_policy);
    return profiles;
}

// Asks the same list that WlanGetProfileList returns, so a refused name is always one the caller
// could have seen there.
bool profile_exists(const Scenario& s, const std::string& name) {
    const auto profiles = profiles_now(s);
    return std::any_of(profiles.begin(), profiles.end(),
                       [&](const auto& p) { return p.first == name; });
}

}  // namespace

extern "C" {

DWORD WINAPI WlanOpenHandle(DWORD dwClientVersion, PVOID pReserved, PDWORD pdwNegotiatedVersion,
                            PHANDLE phClientHandle) {
    const Scenario s = read_scenario();
    Locked locked;
    std::string line = "WlanOpenHandle version=" + std::to_string(dwClientVersion) +
                       " reserved=" + pointer(pReserved) + " -> " + std::to_string(s.open);
    // On any other code no handle is made and the caller's outputs stay untouched.
    if (s.open == 0) {
        const std::uintptr_t h = state().next_handle++;
        state().open_handles.insert(h);
        if (pdwNegotiatedVersion) *pdwNegotiatedVersion = 2;
        *phClientHandle = reinterpret_cast<HANDLE>(h);
        line += " handle=" + handle_name(*phClientHandle);
    }
    log_line(line);
    return s.open;
}

DWORD WINAPI WlanCloseHandle(HANDLE hClientHandle, PVOID pReserved) {
    Locked locked;
    // erase returns how many entries it removed, 0 or 1, so closing a handle a second time gives
    // ERROR_INVALID_HANDLE.
    const bool was_open =
        state().open_handles.erase(reinterpret_cast<std::uintptr_t>(hClientHandle));
    const DWORD code = was_open ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    log_line("WlanCloseHandle handle=" + handle_name(hClientHandle) +
             " reserved=" + pointer(pReserved) + " -> " + std::to_string(code));
    return code;
}

VOID WINAPI WlanFreeMemory(PVOID pMemory) {
    Locked locked;
    // Only blocks that allocate handed out reach HeapFree. Null, a foreign pointer or a second
    // release of the same block is logged as unknown and otherwise ignored, so a test can find it
    // in the log.
    const auto found = state().memory.find(pMemory);
    if (found == state().memory.end()) {
        log_line(std::string("WlanFreeMemory unknown=") + pointer(pMemory));
        return;
    }
    log_line("WlanFreeMemory M" + std::to_string(found->second));
    state().memory.erase(found);
    HeapFree(GetProcessHeap(), 0, pMemory);
}

DWORD WINAPI WlanEnumInterfaces(HANDLE hClientHandle, PVOID pReserved,
                                PWLAN_INTERFACE_INFO_LIST* ppInterfaceList) {
    const Scenario s = read_scenario();
    Locked locked;
    std::string line = "WlanEnumInterfaces handle=" + handle_name(hClientHandle) +
                       " reserved=" + pointer(pReserved);
    // A handle that is not open outranks whatever the scenario asks for.
    DWORD code = known(hClientHandle) ? s.enumerate : ERROR_INVALID_HANDLE;
    line += " -> " + std::to_string(code);
    if (code == ERROR_SUCCESS) {
        std::string name;
        // Sized for the entries that really exist; interface_items changes only the count reported
        // further down.
        auto* list = static_cast<WLAN_INTERFACE_INFO_LIST*>(
            allocate(offsetof(WLAN_INTERFACE_INFO_LIST, InterfaceInfo) +
                         s.interfaces * sizeof(WLAN_INTERFACE_INFO),
                     name));
        // The first interface is listed as disconnected and the others as connected, whatever the
        // network list shows. interface_state has no effect here; it belongs to
        // WlanQueryInterface.
        for (DWORD i = 0; i < s.interfaces; ++i) {
            list->InterfaceInfo[i].InterfaceGuid = interface_guid(i);
            const std::wstring description = L"Stand-in Wi-Fi " + std::to_wstring(i + 1);
            description.copy(list->InterfaceInfo[i].strInterfaceDescription, 255);
            list->InterfaceInfo[i].isState =
                i == 0 ? wlan_interface_state_disconnected : wlan_interface_state_connected;
        }
        // With interfaces=1 and interface_items=500 the list holds one entry but says 500, which
        // tests how far a caller trusts the count. The after-connect value takes over while a
        // connect is remembered, and WlanDisconnect brings the plain one back.
        std::optional<DWORD> claimed = s.interface_items;
        if (state().connecting && s.interface_items_after_connect)
            claimed = s.interface_items_after_connect;
        list->dwNumberOfItems = claimed.value_or(s.interfaces);
        *ppInterfaceList = list;
        line += " list=" + name + " items=" + std::to_string(list->dwNumberOfItems);
    }
    log_line(line);
    return code;
}

DWORD WINAPI WlanScan(HANDLE hClientHandle, const GUID* pInterfaceGuid,
                      const PDOT11_SSID pDot11Ssid, const PWLAN_RAW_DATA pIeData, PVOID pReserved) {
    // Takes no answer from the scenario and changes no state: a scan neither alters the networks
    // nor counts towards connect_after.
    Locked locked;
    const DWORD code = known(hClientHandle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    log_line("WlanScan handle=" + handle_name(hClientHandle) +
             " interface=" + guid_text(pInterfaceGuid) + " ssid=" + pointer(pDot11Ssid) + " ie=" +
             pointer(pIeData) + " reserved=" + pointer(pReserved) + " -> " + std::to_string(code));
    return code;
}

DWORD WINAPI WlanGetAvailableNetworkList(HANDLE hClientHandle, const GUID* pInterfaceGuid,
                                         DWORD dwFlags, PVOID pReserved,
                                         PWLAN_AVAILABLE_NETWORK_LIST* ppAvailableNetworkList) {
    const Scenario s = read_scenario();
    Locked locked;
    State& st = state();
    // Later rules override earlier ones: the plain list code, then list_after_connect while a
    // connect is remembered, then the handle check.
    DWORD code = s.list;
    if (st.connecting) {
        // Counted before joined is asked below, so with the default connect_after=1 the very first
        // list after a connect already shows the network as connected.
        ++st.lists_since_connect;
        if (s.list_after_connect) code = *s.list_after_connect;
    }
    if (!known(hClientHandle)) code = ERROR_INVALID_HANDLE;
    std::string line = "WlanGetAvailableNetworkList handle=" + handle_name(hClientHandle) +
                       " interface=" + guid_text(pInterfaceGuid) +
                       " flags=" + std::to_string(dwFlags) + " reserved=" + pointer(pReserved) +
                       " -> " + std::to_string(code);
    if (code == ERROR_SUCCESS) {
        const bool joined_now = joined(s);
        std::string name;
        const std::size_t count = s.networks.size();
        // Room for at least one entry, because the list type itself declares one; an empty list is
        // then still a whole structure.
        auto* list = static_cast<WLAN_AVAILABLE_NETWORK_LIST*>(
            allocate(offsetof(WLAN_AVAILABLE_NETWORK_LIST, Network) +
                         std::max<std::size_t>(count, 1) * sizeof(WLAN_AVAILABLE_NETWORK),
                     name));
        // Network is declared with a single element, so the entries are reached through a pointer
        // worked out from its offset instead of by indexing past that bound.
        auto* entries = reinterpret_cast<WLAN_AVAILABLE_NETWORK*>(
            reinterpret_cast<BYTE*>(list) + offsetof(WLAN_AVAILABLE_NETWORK_LIST, Network));
        for (std::size_t i = 0; i < count; ++i) {
            const Network& n = s.networks[i];
            WLAN_AVAILABLE_NETWORK& e = entries[i];
            const auto [profile, flags] = listed(n, joined_now);
            const std::wstring wide_profile = utf16(profile);
            wide_profile.copy(e.strProfileName, 255);
            // The length is passed on as the scenario gives it, but at most 32 octets are copied,
            // the size of ucSSID. A line with 33 octets therefore reports 33 and fills 32.
            e.dot11Ssid.uSSIDLength = static_cast<ULONG>(n.ssid.size());
            std::copy_n(n.ssid.begin(), std::min<std::size_t>(n.ssid.size(), 32),
                        e.dot11Ssid.ucSSID);
            e.dot11BssType = static_cast<DOT11_BSS_TYPE>(n.bss);
            e.uNumberOfBssids = 1;
            e.bNetworkConnectable = TRUE;
            e.wlanSignalQuality = n.quality;
            // Decided by the AUTH field alone, where 1 is DOT11_AUTH_ALGO_80211_OPEN; the cipher
            // plays no part.
            e.bSecurityEnabled = n.auth != 1;
            e.dot11DefaultAuthAlgorithm = static_cast<DOT11_AUTH_ALGORITHM>(n.auth);
            e.dot11DefaultCipherAlgorithm = static_cast<DOT11_CIPHER_ALGORITHM>(n.cipher);
            e.dwFlags = flags;
        }
        std::optional<DWORD> claimed = s.items;
        if (st.connecting && s.items_after_connect) claimed = s.items_after_connect;
        list->dwNumberOfItems = claimed.value_or(static_cast<DWORD>(count));
        *ppAvailableNetworkList = list;
        line += " list=" + name + " items=" + std::to_string(list->dwNumberOfItems);
    }
    log_line(line);
    return code;
}

DWORD WINAPI WlanQueryInterface(HANDLE hClientHandle, const GUID* pInterfaceGuid,
                                WLAN_INTF_OPCODE OpCode, PVOID pReserved, PDWORD pdwDataSize,
                                PVOID* ppData, PWLAN_OPCODE_VALUE_TYPE pWlanOpcodeValueType) {
    const Scenario s = read_scenario();
    Locked locked;
    DWORD code = known(hClientHandle) ? s.query : ERROR_INVALID_HANDLE;
    // The interface state is the only opcode answered. An error from the handle or the scenario is
    // kept, since this applies only when the code was still success.
    if (code == ERROR_SUCCESS && OpCode != wlan_intf_opcode_interface_state)
        code = ERROR_NOT_SUPPORTED;
    std::string line = "WlanQueryInterface handle=" + handle_name(hClientHandle) +
                       " interface=" + guid_text(pInterfaceGuid) +
                       " opcode=" + std::to_string(OpCode) + " reserved=" + pointer(pReserved) +
                       " -> " + std::to_string(code);
    if (code == ERROR_SUCCESS) {
        // Worked out through listed, as in the network list, but without raising the list count:
        // polling the state never brings a join nearer. With connect_after=1 the new network shows
        // here only after one list call.
        bool connected = false;
        for (const Network& n : s.networks)
            connected = connected || (listed(n, joined(s)).flags & 1) != 0;
        // A given interface_state wins over the networks, so a scenario can make the two disagree.
        const DWORD reported = s.interface_state.value_or(
            connected ? wlan_interface_state_connected : wlan_interface_state_disconnected);
        std::string name;
        auto* value =
            static_cast<WLAN_INTERFACE_STATE*>(allocate(sizeof(WLAN_INTERFACE_STATE), name));
        *value = static_cast<WLAN_INTERFACE_STATE>(reported);
        *pdwDataSize = sizeof(WLAN_INTERFACE_STATE);
        *ppData = value;
        if (pWlanOpcodeValueType) *pWlanOpcodeValueType = wlan_opcode_value_type_query_only;
        line += " data=" + name + " state=" + std::to_string(reported);
    }
    log_line(line);
    return code;
}

DWORD WINAPI WlanSetProfile(HANDLE hClientHandle, const GUID* pInterfaceGuid, DWORD dwFlags,
                            LPCWSTR strProfileXml, LPCWSTR strAllUserProfileSecurity,
                            WINBOOL bOverwrite, PVOID pReserved, DWORD* pdwReasonCode) {
    const Scenario s = read_scenario();
    Locked locked;
    std::string xml = utf8(strProfileXml);
    DWORD code = known(hClientHandle) ? s.set_profile : ERROR_INVALID_HANDLE;
    if (code == ERROR_SUCCESS && !bOverwrite && profile_exists(s, profile_name(xml)))
        code = ERROR_ALREADY_EXISTS;
    // Built before the reason code is overwritten below, so that reason_in shows what the caller
    // passed in.
    std::string line =
        "WlanSetProfile handle=" + handle_name(hClientHandle) +
        " interface=" + guid_text(pInterfaceGuid) + " flags=" + std::to_string(dwFlags) +
        " security=" + pointer(strAllUserProfileSecurity) +
        " overwrite=" + std::to_string(bOverwrite) + " reserved=" + pointer(pReserved) +
        " reason_in=" + (pdwReasonCode ? std::to_string(*pdwReasonCode) : std::string("null"));
    // Any failure reports the scenario's reason, including a bad handle or an existing name.
    if (pdwReasonCode) *pdwReasonCode = code == ERROR_SUCCESS ? 0 : s.set_profile_reason;
    if (code == ERROR_SUCCESS) {
        // Storing a name again replaces its octets.
        state().stored_profiles[profile_name(xml)] = profile_octets(xml);
        // Undoes an earlier deletion. Otherwise profiles_now would go on leaving the name out
        // although it has just been stored.
        state().deleted_profiles.erase(profile_name(xml));
    }
    std::string whole;
    // The 32 spare bytes cover what is added around the two texts: 4 for the arrow, up to 10
    // digits of code, 5 for " xml=" and 1 for the newline, 20 in all. If more is ever added to the
    // line, this has to grow with it.
    whole.reserve(line.size() + xml.size() + 32);  // never moves, so no copy is left behind
    whole.append(line).append(" -> ").append(std::to_string(code)).append(" xml=").append(xml);
    whole.append("\n");
    log_secret_line(whole);
    // Wiped only after the write, and with SecureZeroMemory because the compiler may drop a plain
    // memset on a buffer that is about to be destroyed.
    SecureZeroMemory(whole.data(), whole.size());
    SecureZeroMemory(xml.data(), xml.size());
    return code;
}

DWORD WINAPI WlanConnect(HANDLE hClientHandle, const GUID* pInterfaceGuid,
                         const PWLAN_CONNECTION_PARAMETERS pConnectionParameters, PVOID pReserved) {
    const Scenario s = read_scenario();
    Locked locked;
    const DWORD code = known(hClientHandle) ? s.connect : ERROR_INVALID_HANDLE;
    // Read for the log even when the call is going to fail, so the parameters must never be null.
    const WLAN_CONNECTION_PARAMETERS& p = *pConnectionParameters;
    const std::string profile = utf8(p.strProfile);
    log_line("WlanConnect handle=" + handle_name(hClientHandle) +
             " interface=" + guid_text(pInterfaceGuid) +
             " mode=" + std::to_string(p.wlanConnectionMode) + " profile=" + profile +
             " ssid=" + pointer(p.pDot11Ssid) + " bssids=" + pointer(p.pDesiredBssidList) +
             " bss=" + std::to_string(p.dot11BssType) + " flags=" + std::to_string(p.dwFlags) +
             " reserved=" + pointer(pReserved) + " -> " + std::to_string(code));
    // A failed connect leaves the earlier connection state as it was. The name is not checked
    // against any profile: if it matches no network, every network loses its connected bit once
    // joined turns true.
    if (code == ERROR_SUCCESS) {
        state().connecting = profile;
        state().lists_since_connect = 0;
        // From here until the join, the connected bits of the scenario's own lines show again.
        state().disconnected = false;
    }
    return code;
}

DWORD WINAPI WlanDisconnect(HANDLE hClientHandle, const GUID* pInterfaceGuid, PVOID pReserved) {
    const Scenario s = read_scenario();
    Locked locked;
    const DWORD code = known(hClientHandle) ? s.disconnect : ERROR_INVALID_HANDLE;
    log_line("WlanDisconnect handle=" + handle_name(hClientHandle) +
             " interface=" + guid_text(pInterfaceGuid) + " reserved=" + pointer(pReserved) +
             " -> " + std::to_string(code));
    if (code == ERROR_SUCCESS) {
        state().disconnected = true;
        // Forgetting the name also ends the after-connect answers, so list, items and
        // interface_items go back to their plain values.
        state().connecting.reset();
    }
    return code;
}

DWORD WINAPI WlanGetProfileList(HANDLE hClientHandle, const GUID* pInterfaceGuid, PVOID pReserved,
                                PWLAN_PROFILE_INFO_LIST* ppProfileList) {
    const Scenario s = read_scenario();
    Locked locked;
    const DWORD code = known(hClientHandle) ? s.profiles : ERROR_INVALID_HANDLE;
    std::string line = "WlanGetProfileList handle=" + handle_name(hClientHandle) +
                       " interface=" + guid_text(pInterfaceGuid) +
                       " reserved=" + pointer(pReserved) + " -> " + std::to_string(code);
    if (code == ERROR_SUCCESS) {
        const auto names = profiles_now(s);
        std::string memory;
        auto* list = static_cast<WLAN_PROFILE_INFO_LIST*>(
            allocate(offsetof(WLAN_PROFILE_INFO_LIST, ProfileInfo) +
                         std::max<std::size_t>(names.size(), 1) * sizeof(WLAN_PROFILE_INFO),
                     memory));
        // The names and the count come from the same snapshot; unlike the other two lists, this
        // one has no key that makes the count differ from the contents.
        for (std::size_t i = 0; i < names.size(); ++i) {
            utf16(names[i].first).copy(list->ProfileInfo[i].strProfileName, 255);
            list->ProfileInfo[i].dwFlags = names[i].second;
        }
        list->dwNumberOfItems = static_cast<DWORD>(names.size());
        *ppProfileList = list;
        line += " list=" + memory + " items=" + std::to_string(names.size());
    }
    log_line(line);
    return code;
}

DWORD WINAPI WlanDeleteProfile(HANDLE hClientHandle, const GUID* pInterfaceGuid,
                               LPCWSTR strProfileName, PVOID pReserved) {
    const Scenario s = read_scenario();
    Locked locked;
    const std::string name = utf8(strProfileName);
    const bool stored = state().stored_profiles.count(name) != 0;
    // A name deleted before no longer counts, so deleting it a second time ends in ERROR_NOT_FOUND
    // unless it has been stored again.
    const bool listed_profile =
        !state().deleted_profiles.count(name) &&
        (std::any_of(s.networks.begin(), s.networks.end(),
                     [&](const Network& n) { return !n.profile.empty() && n.profile == name; }) ||
         std::find(s.saved.begin(), s.saved.end(), name) != s.saved.end());
    const bool policy = std::find(s.policy.begin(), s.policy.end(), name) != s.policy.end();
    // delete_profile overrides everything but the handle check. Without it a policy line comes
    // first, so a name that is both stored and set by policy is refused with ERROR_ACCESS_DENIED
    // and stays stored.
    DWORD code = s.delete_profile.value_or(policy                     ? ERROR_ACCESS_DENIED
                                           : stored || listed_profile ? ERROR_SUCCESS
                                                                      : ERROR_NOT_FOUND);
    if (!known(hClientHandle)) code = ERROR_INVALID_HANDLE;
    if (code == ERROR_SUCCESS) {
        // A stored profile can simply be dropped, but a name from a network or saved line comes
        // back each time the scenario is read, so its deletion has to be remembered. A name that
        // is both needs both steps.
        state().stored_profiles.erase(name);
        if (listed_profile) state().deleted_profiles.insert(name);
    }
    // The name goes last because it may contain spaces, so a test can take the rest of the line as
    // the name.
    log_line("WlanDeleteProfile handle=" + handle_name(hClientHandle) +
             " interface=" + guid_text(pInterfaceGuid) + " reserved=" + pointer(pReserved) +
             " -> " + std::to_string(code) + " name=" + name);
    return code;
}

}  // extern "C"
