// The probe report's lines, in their fixed order, from the readers' raw results. Values use the
// dump notation unless a line says otherwise: percentages and sizes of drives with one decimal,
// texts for the user written plainly.
#include "core/probe.hpp"

#include <utility>

#include "core/counters.hpp"
#include "core/drives.hpp"
#include "core/dump.hpp"
#include "core/catalogue.hpp"
#include "core/labels.hpp"
#include "core/number.hpp"

namespace brim {
namespace {

// 2^30, so free_gb counts binary gigabytes: 1610612736 free bytes print as 1.5.
constexpr double bytes_per_gib = 1073741824.0;

// Each report line passes through here, so the line feed is added in one place and callers pass
// text without one.
void line(std::string& out, std::string text) {
    out += text;
    out += '\n';
}

std::string letter(const DriveSpace& drive) {
    return std::string(1, drive.letter);
}

// The sizes are unsigned, so a free count above the total gives 0 instead of wrapping to a huge
// number; total 100 and free 30 give 70.
std::uint64_t used_bytes(const DriveSpace& drive) {
    return drive.free > drive.total ? 0 : drive.total - drive.free;
}

std::string text_of(const MemoryUse& memory) {
    return dump(std::pair(memory.used, memory.total));
}

std::string text_of(const NetRate& rate) {
    return dump(std::pair(rate.down, rate.up));
}

std::string text_of(const Battery& battery) {
    return "Battery { percent: " + format_int(battery.percent) + ", on_ac: " + dump(battery.on_ac) +
           " }";
}

// Picks the text_of overload by the record's type. Those overloads sit in the unnamed namespace,
// where argument-dependent lookup does not find them, so one for a new record type must be
// declared above this template.
template <typename T>
std::string record_text(const std::optional<T>& value) {
    if (!value) return "None";
    return "Some(" + text_of(*value) + ")";
}

// Without a reply the error code becomes the Err form. With one, the temperature and the fans form
// a single Ok pair; a reply without fans is still Ok, with an empty list.
std::string text_of(const CpuTempQuery& query) {
    if (!query.reply) return dump_err(format_int(query.error));
    std::vector<std::pair<std::uint8_t, std::uint16_t>> fans;
    // Copied into plain pairs, in the reply's order, so that dump gets standard types rather than
    // FanReading.
    for (const FanReading& fan : query.reply->fans)
        fans.emplace_back(fan.tag, fan.rpm);
    return dump_ok(dump(std::pair(query.reply->temperature_c, fans)));
}

void drive_space_lines(std::string& out, const std::vector<DriveSpace>& drives) {
    for (const DriveSpace& d : drives) {
        line(out, "disk " + letter(d) + ": used_pct=" + format_fixed(drive_used_percent(d), 1) +
                      " free_gb=" + format_fixed(static_cast<double>(d.free) / bytes_per_gib, 1));
    }
}

// Writes one line either way; without a vendor name, the temperature and fan readings are left out
// even if they are set.
void gpu_lines(std::string& out, const ProbeInput& in) {
    const std::optional<std::string_view> source = gpu_vendor_name(in.gpu_vendor);
    if (!source) {
        line(out, "gpu_temp_c=None (no NVIDIA or AMD driver library)");
        return;
    }
    line(out, "gpu_temp_c=" + dump(in.gpu_temp) + " gpu_fan=" + dump(in.gpu_fan_text) +
                  " source=" + std::string(*source));
}

// An error line stands in for the whole device list. A list that succeeded but is empty adds no
// line at all.
void bluetooth_lines(std::string& out, const BluetoothList& list) {
    if (list.error != BluetoothListError::none) {
        line(out, "bluetooth=" + std::string(bluetooth_error_text(list.error)));
        return;
    }
    for (const BluetoothDevice& d : list.devices) {
        line(out, "bluetooth paired=" + dump(d.paired) + " connected=" + dump(d.connected) +
                      " class=" + dump_hex8(d.class_of_device) + " name=" + dump(d.name));
    }
}

void wifi_lines(std::string& out, const WifiList& list) {
    if (list.error != WifiListError::none) {
        line(out, "wifi=" + std::string(wifi_error_text(list.error)));
        return;
    }
    // Both limits apply: 12 networks give 8 lines, 3 give 3. Only the presence of a saved profile
    // is printed, not its content.
    for (std::size_t i = 0; i < list.networks.size() && i < probe_wifi_lines; ++i) {
        const WifiNetwork& n = list.networks[i];
        line(out, "wifi connected=" + dump(n.connected) + " saved=" + dump(n.profile.has_value()) +
                      " signal=" + format_int(n.signal) +
                      " kind=" + std::string(wifi_access_name(wifi_access(n.auth, n.cipher))) +
                      " ssid=" + dump(n.ssid));
    }
}

// A second line per drive, kept apart from the space line and written at the end of the report.
void drive_kind_lines(std::string& out, const std::vector<DriveSpace>& drives) {
    for (const DriveSpace& d : drives) {
        line(out, "disk " + letter(d) + ": kind=" + dump(d.kind) +
                      " label=" + format_size(used_bytes(d), d.total));
    }
}

}  // namespace

std::string probe_report(const ProbeInput& in) {
    std::string out;
    line(out, "cpu_pct=" + dump(in.cpu_load));
    line(out, "ram_used_total=" + record_text(in.memory));
    drive_space_lines(out, in.drives);
    line(out, "thermal_c=" + dump(board_temp_from_kelvin(in.thermal_kelvin)));
    line(out, "gpu3d_pct=" + dump(in.gpu_3d_sum));
    line(out, "net_bytes_per_s=" + record_text(in.net_rate));
    line(out, "battery=" + record_text(in.battery));

    std::vector<std::pair<std::uint32_t, double>> temps;
    for (const DriveTemp& t : in.drive_temps)
        temps.emplace_back(t.disk, t.celsius);
    line(out, "drive_temps_c=" + dump(temps));

    line(out, "cpu_package_c_and_fans=" + text_of(in.cpu_temp));

    // Built in the order of adapter_names, so the entry at an index in both printed lists belongs
    // to the same adapter.
    std::vector<std::string> labels;
    for (const std::string& name : in.adapter_names)
        labels.push_back(graphics_label(name));
    line(out, "gpus=" + dump(in.adapter_names) + " short=" + dump(labels));

    gpu_lines(out, in);
    bluetooth_lines(out, in.bluetooth);
    wifi_lines(out, in.wifi);
    // A missing name is still dumped as missing, while its short label is worked out from an empty
    // text.
    line(out, "cpu_name=" + dump(in.cpu_name) +
                  " short=" + dump(processor_label(in.cpu_name.value_or(std::string()))));
    // Missing memory drops this line entirely, whereas ram_used_total above still prints None.
    if (in.memory) line(out, "ram_label=" + format_size(in.memory->used, in.memory->total));
    drive_kind_lines(out, in.drives);
    return out;
}

}  // namespace brim
