// Bluetooth on Windows: the Bluetooth API calls, their structures turned into core records, and
// the pairing that the pairing job calls. Every radio handle and every search handle the API hands
// out is owned and closed on every path, including a radio delivered by a radio search that
// reports failure.
#include "dock/bluetooth_calls.hpp"

#include <bluetoothapis.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "dock/system_library.hpp"

namespace brim {

static_assert(sizeof(BLUETOOTH_FIND_RADIO_PARAMS) == bt::radio_params_size);
static_assert(sizeof(BLUETOOTH_DEVICE_SEARCH_PARAMS) == bt::search_params_size);
static_assert(sizeof(BLUETOOTH_DEVICE_INFO) == bt::device_info_size);
static_assert(BLUETOOTH_MAX_NAME_SIZE == bt::max_name_units);
static_assert(MITMProtectionNotRequiredGeneralBonding == bt::general_bonding);
static_assert(sizeof(GUID) == 16);
// MinGW's headers lack the service state flags; the Windows SDK's must agree with ours.
#ifdef BLUETOOTH_SERVICE_ENABLE
static_assert(BLUETOOTH_SERVICE_DISABLE == bt::service_disable &&
              BLUETOOTH_SERVICE_ENABLE == bt::service_enable);
#endif

namespace {

// bthprops.cpl from the system directory, and the entry points the dock calls. The Bluetooth
// calls, the pairing dialogs among them, all come from it: Windows hands them on to
// BluetoothApis.dll, and Wine's BluetoothApis.dll does not implement them.
struct BluetoothApi {
    SystemLibrary library{L"bthprops.cpl"};
    BRIM_ENTRY_POINT(library, find_first_radio, BluetoothFindFirstRadio);
    BRIM_ENTRY_POINT(library, find_radio_close, BluetoothFindRadioClose);
    BRIM_ENTRY_POINT(library, find_first_device, BluetoothFindFirstDevice);
    BRIM_ENTRY_POINT(library, find_next_device, BluetoothFindNextDevice);
    BRIM_ENTRY_POINT(library, find_device_close, BluetoothFindDeviceClose);
    BRIM_ENTRY_POINT(library, get_device_info, BluetoothGetDeviceInfo);
    BRIM_ENTRY_POINT(library, authenticate_device, BluetoothAuthenticateDeviceEx);
    BRIM_ENTRY_POINT(library, installed_services, BluetoothEnumerateInstalledServices);
    BRIM_ENTRY_POINT(library, set_service_state, BluetoothSetServiceState);
};

// Nothing when the library or one of its entry points is missing: then there is no radio, and
// every call below starts from a radio.
const BluetoothApi* bluetooth() {
    static const BluetoothApi api;
    return api.library.complete() ? &api : nullptr;
}

void close_radio_search(HBLUETOOTH_RADIO_FIND search) {
    bluetooth()->find_radio_close(search);
}
void close_device_search(HBLUETOOTH_DEVICE_FIND search) {
    bluetooth()->find_device_close(search);
}
using RadioSearch = Owned<HBLUETOOTH_RADIO_FIND, close_radio_search>;
using DeviceSearch = Owned<HBLUETOOTH_DEVICE_FIND, close_device_search>;

// A record for the API to fill: its size and, when given, the address; every other byte zero.
BLUETOOTH_DEVICE_INFO device_info(std::uint64_t address = 0) {
    BLUETOOTH_DEVICE_INFO info;
    ZeroMemory(&info, sizeof info);
    info.dwSize = sizeof info;
    info.Address.ullLong = address;
    return info;
}

RawBluetoothDevice raw_device(const BLUETOOTH_DEVICE_INFO& info) {
    return {info.Address.ullLong,
            info.ulClassofDevice,
            info.fConnected != FALSE,
            info.fRemembered != FALSE,
            info.fAuthenticated != FALSE,
            std::u16string_view(reinterpret_cast<const char16_t*>(info.szName),
                                std::size(info.szName))};
}

ServiceUuid service_uuid(const GUID& g) {
    ServiceUuid u{g.Data1, g.Data2, g.Data3, {}};
    std::copy(std::begin(g.Data4), std::end(g.Data4), u.data4.begin());
    return u;
}

GUID guid(const ServiceUuid& u) {
    GUID g{u.data1, u.data2, u.data3, {}};
    std::copy(u.data4.begin(), u.data4.end(), std::begin(g.Data4));
    return g;
}

std::string no_radio_text() {
    return std::string(bluetooth_error_text(BluetoothListError::no_radio));
}

// Pairs through the system's dialogs; nothing when the device is paired, else the message.
std::optional<std::string> pair_device(std::uint64_t address, HWND owner) {
    {
        const UniqueHandle radio = first_bluetooth_radio();
        if (!radio) return no_radio_text();
        BLUETOOTH_DEVICE_INFO info = device_info(address);
        // Fills in what Windows knows; pairing is asked for either way.
        bluetooth()->get_device_info(radio.get(), &info);
        // The call blocks this worker while Windows shows its pairing dialogs.
        const auto code = static_cast<std::uint32_t>(bluetooth()->authenticate_device(
            owner, radio.get(), &info, nullptr, MITMProtectionNotRequiredGeneralBonding));
        if (std::optional<std::string> failure = pairing_failure(code)) return failure;
    }
    // The fresh pairing stands even when its services do not come on at once.
    enable_bluetooth_services(address);
    return std::nullopt;
}

}  // namespace

UniqueHandle first_bluetooth_radio() {
    const BluetoothApi* api = bluetooth();
    if (!api) return {};
    BLUETOOTH_FIND_RADIO_PARAMS params{};
    params.dwSize = sizeof params;
    HANDLE delivered = nullptr;
    const RadioSearch search(api->find_first_radio(&params, &delivered));
    // Owned at once: a radio handed out by a search that then reports failure is closed too.
    UniqueHandle radio(delivered);
    if (!search) return {};
    return radio;
}

BluetoothList list_bluetooth_devices(bool inquiry) {
    const UniqueHandle radio = first_bluetooth_radio();
    if (!radio) return {{}, BluetoothListError::no_radio};

    BLUETOOTH_DEVICE_SEARCH_PARAMS params{};
    params.dwSize = sizeof params;
    params.fReturnAuthenticated = TRUE;
    params.fReturnRemembered = TRUE;
    params.fReturnUnknown = inquiry ? TRUE : FALSE;
    params.fReturnConnected = TRUE;
    params.fIssueInquiry = inquiry ? TRUE : FALSE;
    params.cTimeoutMultiplier = inquiry ? bt::inquiry_timeout_multiplier : 0;
    params.hRadio = radio.get();

    BluetoothRecords records;
    BLUETOOTH_DEVICE_INFO info = device_info();
    // A search that finds nothing or does not start is an empty list, not an error; one that goes
    // on past the records' bound is ended there.
    if (const DeviceSearch search(bluetooth()->find_first_device(&params, &info)); search) {
        bool more = true;
        while (more) {
            more = records.take(raw_device(info));
            info = device_info();
            more = more && bluetooth()->find_next_device(search.get(), &info);
        }
    }
    sort_bluetooth_devices(records.devices);
    return {std::move(records.devices), BluetoothListError::none};
}

bool bluetooth_device_connected() {
    return any_device_connected(list_bluetooth_devices(false));
}

std::optional<std::string> enable_bluetooth_services(std::uint64_t address) {
    const UniqueHandle radio = first_bluetooth_radio();
    if (!radio) return no_radio_text();
    BLUETOOTH_DEVICE_INFO info = device_info(address);
    if (bluetooth()->get_device_info(radio.get(), &info) != ERROR_SUCCESS)
        return std::string(unknown_device_text());

    std::array<GUID, bt::max_services> installed{};
    DWORD count = static_cast<DWORD>(installed.size());
    const DWORD code =
        bluetooth()->installed_services(radio.get(), &info, &count, installed.data());
    std::array<ServiceUuid, bt::max_services> reported{};
    for (std::size_t i = 0; i < installed.size(); ++i)
        reported[i] = service_uuid(installed[i]);
    const ServicePlan plan = services_to_cycle(code, reported, count, info.ulClassofDevice);
    if (plan.failure) return plan.failure;

    // Switching a service off and on again makes Windows connect it anew.
    std::size_t enabled = 0;
    for (const ServiceUuid& service : plan.services) {
        GUID id = guid(service);
        bluetooth()->set_service_state(radio.get(), &info, &id, bt::service_disable);
        if (bluetooth()->set_service_state(radio.get(), &info, &id, bt::service_enable) ==
            ERROR_SUCCESS)
            ++enabled;
    }
    return services_failure(enabled);
}

JobEnd pair_bluetooth_device(const BluetoothDevice& device, HWND owner) {
    const std::optional<std::string> failure = device.paired
                                                   ? enable_bluetooth_services(device.address)
                                                   : pair_device(device.address, owner);
    return {!failure, failure ? *failure : device.name};
}

}  // namespace brim
