// Hardware name shortening: trademark marks removed, noise words dropped, the rest joined with
// single spaces. Word lists are data; the comparisons are on UTF-8 bytes.
#include "core/labels.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>

#include "core/text.hpp"

namespace brim {
namespace {

// Turns raw UTF-16 hardware names into UTF-8 and cuts them down to gauge labels. Raw names pass
// first through the two _from_units functions; adapter names are then gathered by add_adapter_name
// and reordered by sort_adapters, which has to run before gpu_label_for, since that reads only the
// first entry. The two label functions strip trademark marks, split the rest into words and join
// those that are not noise. The words are views into a local string, which must outlive them.
constexpr std::string_view adapter_skip_words[] = {
    "Microsoft Basic", "Microsoft Remote", "Parsec", "Virtual", "Mirage", "Citrix", "DisplayLink",
};
// Searched as substrings of the raw name, with case and marks intact: "AMD Radeon RX 6800"
// matches, while "AMD Radeon(TM) Graphics" does not and is sorted behind the matches.
constexpr std::string_view discrete_adapter_words[] = {
    "NVIDIA", "GeForce", "Quadro", "Radeon RX", "Radeon Pro", "Arc",
};
constexpr std::string_view processor_noise_words[] = {
    "AMD", "CPU", "Gen", "Core", "Intel", "Processor",
};
constexpr std::string_view ordinal_suffixes[] = {"th", "st", "nd", "rd"};
constexpr std::string_view graphics_noise_words[] = {
    "NVIDIA", "GeForce",  "AMD",   "ATI",    "Intel",  "Graphics", "GPU",
    "Laptop", "Notebook", "Max-Q", "Design", "Series", "Adapter",
};
// Removed in this order, each everywhere, before the words are looked at.
constexpr std::string_view trademark_marks[] = {"(R)", "(TM)", "(tm)", "\u00AE", "\u2122"};

bool contains_any(std::string_view text, std::span<const std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [text](std::string_view w) {
        return text.find(w) != std::string_view::npos;
    });
}

// The search resumes where the cut was made, so a mark formed by the cut itself stays: "((R)R)"
// becomes "(R)". The text to remove must not be empty, or the loop would never end.
void remove_all(std::string& text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.erase(at, what.size());
    }
}

std::string without_trademarks(std::string_view name) {
    std::string text(name);
    for (std::string_view mark : trademark_marks)
        remove_all(text, mark);
    return text;
}

std::string_view cut_at(std::string_view text, std::string_view separator) {
    const std::size_t at = text.find(separator);
    return at == std::string_view::npos ? text : text.substr(0, at);
}

// The words between runs of white space; bytes that are not valid UTF-8 belong to words.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0, pos = 0;
    while (pos < text.size()) {
        const Utf8Step step = decode_utf8_at(text, pos);
        if (step.valid && is_white_space(step.code_point)) {
            // A second white space character in a row finds pos equal to start, so no empty word
            // is stored.
            if (pos > start) words.push_back(text.substr(start, pos - start));
            start = pos + step.length;
        }
        pos += step.length;
    }
    if (pos > start) words.push_back(text.substr(start, pos - start));
    return words;
}

std::string join_words(const std::vector<std::string_view>& words) {
    std::string joined;
    for (std::string_view w : words) {
        if (!joined.empty()) joined += ' ';
        joined += w;
    }
    return joined;
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// 12th, 1st, 2nd, 3rd, and also 2th: digits and an ordinal suffix, nothing else.
bool is_ordinal(std::string_view word) {
    for (std::string_view suffix : ordinal_suffixes) {
        // A bare "th" is skipped here, because all_of would return true for its empty digit part.
        if (word.size() <= suffix.size() || !word.ends_with(suffix)) continue;
        const std::string_view digits = word.substr(0, word.size() - suffix.size());
        if (std::all_of(digits.begin(), digits.end(), is_ascii_digit)) return true;
    }
    return false;
}

bool is_processor_noise(std::string_view word) {
    if (std::find(std::begin(processor_noise_words), std::end(processor_noise_words), word) !=
        std::end(processor_noise_words)) {
        return true;
    }
    if (word.size() >= 5 && word.ends_with("-Core")) return true;  // 8-Core, Six-Core
    return is_ordinal(word);
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many bytes from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

bool is_graphics_noise(std::string_view word) {
    return std::any_of(std::begin(graphics_noise_words), std::end(graphics_noise_words),
                       [word](std::string_view n) { return equal_ignoring_ascii_case(word, n); });
}

std::string trimmed_utf8(std::u16string_view units) {
    // The string is built while the temporary from to_utf8 is still alive, so it holds its own
    // copy even if trim hands back a view.
    return std::string(trim(to_utf8(units)));
}

}  // namespace

std::string processor_name_from_units(std::u16string_view units) {
    // A NUL inside the text stays, unlike in adapter_name_from_units, which cuts at the first one.
    while (!units.empty() && units.back() == u'\0')
        units.remove_suffix(1);
    return trimmed_utf8(units);
}

std::string processor_label(std::string_view name) {
    const std::string clean = without_trademarks(name);
    // The separators include their spaces, so the cuts must come before the split: "Intel(R)
    // Core(TM) i5-8250U CPU @ 1.60GHz" becomes "Intel Core i5-8250U CPU", and the filter below
    // leaves "i5-8250U".
    const std::string_view cut = cut_at(cut_at(clean, " @ "), " with ");
    const std::vector<std::string_view> all = split_words(cut);
    std::vector<std::string_view> kept;
    for (std::string_view w : all) {
        if (!is_processor_noise(w)) kept.push_back(w);
    }
    std::string label = join_words(kept);
    if (label.empty()) label = join_words(all);  // only noise words: keep them rather than nothing
    if (label.empty()) label = "CPU";
    return label;
}

std::string adapter_name_from_units(std::u16string_view device_string) {
    const std::size_t nul = device_string.find(u'\0');
    if (nul != std::u16string_view::npos) device_string = device_string.substr(0, nul);
    return trimmed_utf8(device_string);
}

void add_adapter_name(std::vector<std::string>& names, std::string name) {
    if (name.empty() || contains_any(name, adapter_skip_words)) return;
    // The match is exact, so two identical cards also share one entry.
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    names.push_back(std::move(name));
}

void sort_adapters(std::vector<std::string>& names) {
    // A stable partition keeps the system's order within both groups, which decides which of two
    // discrete adapters gives the label.
    std::stable_partition(names.begin(), names.end(), [](const std::string& n) {
        return contains_any(n, discrete_adapter_words);
    });
}

std::string graphics_label(std::string_view name) {
    const std::string clean = without_trademarks(name);
    std::vector<std::string_view> kept;
    for (std::string_view w : split_words(clean)) {
        if (!is_graphics_noise(w)) kept.push_back(w);
    }
    // "AMD Radeon RX 6800" becomes "RX 6800", but a lone "Radeon", as left from "AMD Radeon(TM)
    // Graphics", is kept because nothing else would name the card.
    if (kept.size() >= 2 && kept.front() == "Radeon") kept.erase(kept.begin());
    std::string label = join_words(kept);
    if (label.empty()) label = "GPU";
    return label;
}

std::string gpu_label_for(const std::vector<std::string>& names) {
    return names.empty() ? std::string("GPU") : graphics_label(names.front());
}

}  // namespace brim
