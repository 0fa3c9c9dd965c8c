// The Bluetooth quick menu's choice: what the line the user picked means, the Add a device
// wizard it opens itself, and the job it leaves for the runner.
#include "dock/bluetooth.hpp"

#include <string>

#include "dock/quick_menu.hpp"

namespace brim {

BluetoothJob choose_bluetooth_job(HWND window, const BluetoothList& list, bool after_scan,
                                  MenuAnchor anchor) {
    UniqueMenu menu = build_quick_menu(bluetooth_menu(list, after_scan));
    if (!menu) return {};
    const BluetoothChoice choice =
        bluetooth_choice(list, after_scan, track_menu(window, std::move(menu), anchor));
    switch (choice.action) {
        case BluetoothChoice::Action::nothing:
            return {};
        case BluetoothChoice::Action::wizard:
            open_add_device_wizard();
            return {};
        case BluetoothChoice::Action::scan:
            return {BluetoothJob::Kind::scan, {}};
        case BluetoothChoice::Action::pair:
            return {BluetoothJob::Kind::pair, list.devices[choice.device]};
    }
    return {};
}

void open_add_device_wizard() {
    wchar_t directory[MAX_PATH];
    const UINT n = GetSystemDirectoryW(directory, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    launch(std::wstring(directory, n) + L"\\DevicePairingWizard.exe", L"");
}

}  // namespace brim
