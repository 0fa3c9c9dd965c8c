// The Windows numbers that the portable core keeps copies of (it never includes a Windows header),
// checked here against the system's own headers, so that a copy that is wrong fails the build.
// Nothing in this file runs.
#include <windows.h>
#include <winioctl.h>
#include <ifdef.h>
#include <ipifcons.h>
#include <pdhmsg.h>

#include <cstddef>
#include <cstdint>

#include "core/access.hpp"
#include "core/bluetooth.hpp"
#include "core/counters.hpp"
#include "core/drives.hpp"
#include "core/messages.hpp"
#include "core/refresh.hpp"
#include "core/samplers.hpp"
#include "core/scene.hpp"

namespace brim {
namespace {

// The system's constants come as int, long, DWORD or enumerators; compare them as our own type.
template <typename T>
constexpr std::uint64_t value(T v) {
    return static_cast<std::uint64_t>(v);
}

// Window messages of the dock: WM_APP + n.
static_assert(value(MSG_RELAYOUT) == value(WM_APP + 1));
static_assert(value(MSG_DEACTIVATED) == value(WM_APP + 2));
static_assert(value(MSG_SHOW_MENU) == value(WM_APP + 3));
static_assert(value(MSG_DRIVE_REPORT) == value(WM_APP + 4));
static_assert(value(MSG_BLUETOOTH_MENU) == value(WM_APP + 5));
static_assert(value(MSG_WIFI_MENU) == value(WM_APP + 6));
static_assert(value(MSG_WORKER_RESULT) == value(WM_APP + 7));
static_assert(value(MSG_SUMMON) == value(WM_APP + 8));
static_assert(value(MSG_TRAY) == value(WM_APP + 9));
static_assert(value(MSG_FULLSCREEN_CHECK) == value(WM_APP + 10));
static_assert(value(MSG_PRESS_ELEMENT) == value(WM_APP + 11));

// The keys the open panel answers.
static_assert(value(key::tab) == value(VK_TAB));
static_assert(value(key::enter) == value(VK_RETURN));
static_assert(value(key::escape) == value(VK_ESCAPE));
static_assert(value(key::space) == value(VK_SPACE));
static_assert(value(key::left) == value(VK_LEFT));
static_assert(value(key::up) == value(VK_UP));
static_assert(value(key::right) == value(VK_RIGHT));
static_assert(value(key::down) == value(VK_DOWN));
static_assert(value(key::apps) == value(VK_APPS));
static_assert(value(key::f10) == value(VK_F10));

// The CPU temperature client: a pipe whose only instance is taken, a service that hung up
// without a byte.
static_assert(value(pipe_busy_error) == value(ERROR_PIPE_BUSY));
static_assert(value(pipe_closing_error) == value(ERROR_NO_DATA));

// The installed-services call of a device with more services than the buffer holds.
static_assert(value(bt::more_data_error) == value(ERROR_MORE_DATA));

// Text formats of the painter's DrawTextW calls.
static_assert(value(text_centred) == value(DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX));
static_assert(value(text_centred_ellipsis) == value(text_centred | DT_END_ELLIPSIS));

// Performance counter instance statuses that carry data.
static_assert(value(counter_status_valid) == value(PDH_CSTATUS_VALID_DATA));
static_assert(value(counter_status_new_data) == value(PDH_CSTATUS_NEW_DATA));

// Storage property answers: bus types and the layout of the two records read.
static_assert(value(bus_type_usb) == value(BusTypeUsb));
static_assert(value(bus_type_sd) == value(BusTypeSd));
static_assert(value(bus_type_mmc) == value(BusTypeMmc));
static_assert(value(bus_type_virtual) == value(BusTypeVirtual));
static_assert(value(bus_type_file_backed_virtual) == value(BusTypeFileBackedVirtual));
static_assert(value(bus_type_nvme) == value(BusTypeNvme));
static_assert(device_descriptor_bytes == sizeof(STORAGE_DEVICE_DESCRIPTOR));
static_assert(device_descriptor_bus_type_offset == offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType));
static_assert(sizeof(STORAGE_BUS_TYPE) == 4, "the bus type is read as 4 bytes");
static_assert(seek_penalty_bytes == sizeof(DEVICE_SEEK_PENALTY_DESCRIPTOR));
static_assert(seek_penalty_offset == offsetof(DEVICE_SEEK_PENALTY_DESCRIPTOR, IncursSeekPenalty));

// Power status bytes.
static_assert(value(ac_line_online) == value(AC_LINE_ONLINE));
static_assert(value(battery_flag_no_battery) == value(BATTERY_FLAG_NO_BATTERY));

// Network interface rows.
static_assert(value(if_oper_status_up) == value(IfOperStatusUp));
static_assert(value(if_type_software_loopback) == value(IF_TYPE_SOFTWARE_LOOPBACK));

}  // namespace
}  // namespace brim
