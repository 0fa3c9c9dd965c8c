// Counter folding and the raw-to-gauge rules of the GPU engines and the thermal zones.
#include "core/counters.hpp"

#include <algorithm>
#include <cmath>

namespace brim {

void add_counter_item(CounterFold& fold, std::uint32_t status, double value) {
    if (status != counter_status_valid && status != counter_status_new_data) return;
    if (!fold.result) {
        fold.result = value;
    } else if (fold.fold == Fold::sum) {
        *fold.result += value;
    } else if (value > *fold.result || (std::isnan(*fold.result) && !std::isnan(value))) {
        *fold.result = value;
    }
}

std::size_t counter_buffer_words(std::uint64_t bytes) {
    return static_cast<std::size_t>(bytes / 8 + (bytes % 8 != 0 ? 1 : 0));
}

std::optional<double> board_temp_from_kelvin(std::optional<double> kelvin) {
    if (!kelvin || !(*kelvin > 200.0 && *kelvin < 450.0)) return std::nullopt;
    return *kelvin - 273.15;
}

std::optional<double> gpu_load_from_sum(std::optional<double> sum) {
    // A sum that is not a number would show as "NaN%": it is no reading.
    if (!sum || std::isnan(*sum)) return std::nullopt;
    return std::clamp(*sum, 0.0, 100.0);
}

}  // namespace brim
