// The drive pass against Wine's drives: a pass with nothing changed asks no volume's name, and a
// volume arriving or gone, announced to the dock's window, makes the next pass ask again.
#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/drives.hpp"
#include "dock/drives.hpp"
#include "dock/syscalls.hpp"
#include "support/failing_syscalls.hpp"
#include "support/localdock.hpp"
#include "support/windows.hpp"

namespace brim {
namespace {

using test::LocalDock;
using test::never_fails;
using test::Replaced;

// The volume-name look-ups made on this thread: a drive worker left running by another test asks
// through the same table.
struct NameLookups {
    Replaced<&Syscalls::volume_name_for_mount_point> entry{never_fails};
    std::atomic<int> calls{0};

    NameLookups() {
        const DWORD me = GetCurrentThreadId();
        entry.watch([this, me](auto...) {
            if (GetCurrentThreadId() == me) ++calls;
        });
    }
    int take() { return calls.exchange(0); }
};

// A broadcast sent to the dock's window, as the system sends it to top-level windows (a volume
// record cannot be posted: the system refuses a message that carries a pointer).
void broadcast(HWND dock, WPARAM event, DWORD device_type) {
    DEV_BROADCAST_VOLUME record{};
    record.dbcv_size = sizeof record;
    record.dbcv_devicetype = device_type;
    record.dbcv_unitmask = 1u << ('E' - 'A');
    SendMessageW(dock, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&record));
}

TEST(DrivePass, AsksVolumeNamesAgainOnlyAfterAVolumeChange) {
    NameLookups names;
    DriveVolumes volumes;
    std::uint64_t now = GetTickCount64();
    const std::vector<DriveSpace> first = read_drive_space(volumes, now);
    ASSERT_FALSE(first.empty()) << "Wine has fixed drives";
    EXPECT_EQ(names.take(), static_cast<int>(first.size())) << "one look-up per fixed drive";

    now += drive_worker_pause_ms;
    const std::vector<DriveSpace> second = read_drive_space(volumes, now);
    EXPECT_EQ(names.take(), 0) << "nothing changed";
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].letter, first[i].letter);
        EXPECT_EQ(second[i].kind, first[i].kind) << first[i].letter;
    }

    LocalDock dock;
    ASSERT_NE(dock.hwnd, nullptr);
    const struct {
        const char* name;
        WPARAM event;
        DWORD device_type;
        bool asks_again;
    } cases[] = {
        {"a device interface arrived", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, false},
        {"a volume asked to be removed", DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_VOLUME, false},
        {"a volume arrived", DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, true},
        {"a volume is gone", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME, true},
    };
    for (const auto& c : cases) {
        broadcast(dock.hwnd, c.event, c.device_type);
        now += drive_worker_pause_ms;
        read_drive_space(volumes, now);
        EXPECT_EQ(names.take(), c.asks_again ? static_cast<int>(first.size()) : 0) << c.name;
        now += drive_worker_pause_ms;
        read_drive_space(volumes, now);
        EXPECT_EQ(names.take(), 0) << c.name << ", the pass after";
    }
}

}  // namespace
}  // namespace brim
