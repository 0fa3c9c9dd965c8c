// The WLAN profile for any SSID octets and passphrase: well-formed XML (checked by a small reader
// of the subset the profile uses) whose hex SSID reads back to the octets, and xml_escape output
// that holds no markup of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/secret.hpp"
#include "core/text.hpp"
#include "core/wifi.hpp"

namespace {

using brim::Utf8Step;

bool xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Character data: valid UTF-8 of XML characters, no '<', and '&' only as one of the five entities.
bool character_data(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = brim::decode_utf8_at(text, pos);
        if (!step.valid || !xml_char(step.code_point) || text[pos] == '<') return false;
        if (text[pos] == '&') {
            bool known = false;
            for (std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
                known = known || text.substr(pos, entity.size()) == entity;
            if (!known) return false;
        }
        pos += step.length;
    }
    return true;
}

std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : {std::pair<std::string_view, char>{"&amp;", '&'},
                                        {"&lt;", '<'},
                                        {"&gt;", '>'},
                                        {"&quot;", '"'},
                                        {"&apos;", '\''}}) {
            if (text.substr(pos, entity.size()) == entity) {
                out += c;
                pos += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[pos++];
    }
    return out;
}

bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Reads the profile: the declaration, one root element with one double-quoted attribute at most
// per tag, nested elements, and character data. Collects each element's text by path.
struct Reader {
    std::string_view xml;
    std::size_t pos = 0;
    std::vector<std::pair<std::string, std::string>> texts;  // path, unescaped text

    bool take(std::string_view s) {
        if (xml.substr(pos, s.size()) != s) return false;
        pos += s.size();
        return true;
    }
    std::optional<std::string> name() {
        const std::size_t start = pos;
        while (pos < xml.size() && name_char(xml[pos]))
            ++pos;
        if (pos == start) return std::nullopt;
        return std::string(xml.substr(start, pos - start));
    }
    bool attribute() {
        if (!take(" ")) return true;
        if (!name() || !take("=\"")) return false;
        const std::size_t end = xml.find('"', pos);
        if (end == std::string_view::npos || !character_data(xml.substr(pos, end - pos)))
            return false;
        pos = end + 1;
        return true;
    }
    bool element(const std::string& parent) {
        if (!take("<")) return false;
        const auto tag = name();
        if (!tag || !attribute() || !take(">")) return false;
        const std::string path = parent + "/" + *tag;
        while (pos < xml.size() && xml.substr(pos, 2) != "</") {
            if (xml[pos] == '<') {
                if (!element(path)) return false;
                continue;
            }
            const std::size_t end = xml.find('<', pos);
            if (end == std::string_view::npos) return false;
            const std::string_view text = xml.substr(pos, end - pos);
            if (!character_data(text)) return false;
            texts.emplace_back(path, unescape(text));
            pos = end;
        }
        return take("</") && take(*tag) && take(">");
    }
    bool document() { return take("<?xml version=\"1.0\"?>") && element("") && pos == xml.size(); }
    std::vector<std::string> text_of(std::string_view path) const {
        std::vector<std::string> found;
        for (const auto& [p, t] : texts)
            if (p == path) found.push_back(t);
        return found;
    }
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower case is not what the profile writes
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::span<const std::uint8_t> input(data, size);
    const std::size_t ssid_length = std::min<std::size_t>(input[0] % 33, size - 2);
    const std::uint8_t security_pick = input[1];
    const std::span<const std::uint8_t> octets = input.subspan(2, ssid_length);
    const std::span<const std::uint8_t> rest = input.subspan(2 + ssid_length);

    // The passphrase as the prompt hands it over (UTF-16 from the box, decoded); characters that
    // XML cannot carry at all are not part of what the profile can express.
    const std::string_view raw(reinterpret_cast<const char*>(rest.data()), rest.size());
    const brim::SecretText decoded = brim::secret_utf8(brim::secret_utf16(raw).view());
    std::string passphrase;
    for (std::size_t pos = 0; pos < decoded.size();) {
        const Utf8Step step = brim::decode_utf8_at(decoded.view(), pos);
        passphrase.append(xml_char(step.code_point) ? decoded.view().substr(pos, step.length)
                                                    : std::string_view("?"));
        pos += step.length;
    }

    static constexpr std::uint32_t pairs[][2] = {{1, 0}, {4, 4}, {4, 2}, {7, 2}, {7, 4}, {9, 4}};
    const auto& pair = pairs[security_pick % std::size(pairs)];
    brim::WifiNetwork network;
    network.ssid = brim::wifi_display_name(octets);
    network.ssid_bytes.assign(octets.begin(), octets.end());
    network.auth = pair[0];
    network.cipher = pair[1];
    const auto security = brim::wifi_security(network.auth, network.cipher);
    if (!security) std::abort();

    const brim::SecretText profile = brim::wifi_profile_xml(network, *security, passphrase);
    Reader reader;
    reader.xml = profile.view();
    if (!reader.document()) std::abort();

    // The SSID's hex reads back to the octets.
    const auto hex = reader.text_of("/WLANProfile/SSIDConfig/SSID/hex");
    const std::string hex_text = hex.empty() ? std::string() : hex.front();
    if (hex.size() > 1 || hex_text.size() != 2 * octets.size()) std::abort();
    for (std::size_t i = 0; i < octets.size(); ++i) {
        const int high = hex_digit(hex_text[2 * i]), low = hex_digit(hex_text[2 * i + 1]);
        if (high < 0 || low < 0 || high * 16 + low != octets[i]) std::abort();
    }
    // The names read back to the profile's name and the SSID's; the key material is the
    // passphrase, when there is one.
    const std::pair<std::string_view, std::string> names[] = {
        {"/WLANProfile/name", brim::wifi_profile_name(network)},
        {"/WLANProfile/SSIDConfig/SSID/name", brim::wifi_ssid_name(network)}};
    for (const auto& [path, name] : names) {
        const auto found = reader.text_of(path);
        if (found.size() > 1 || (found.empty() ? std::string() : found.front()) != name)
            std::abort();
    }
    const auto key = reader.text_of("/WLANProfile/MSM/security/sharedKey/keyMaterial");
    if (security->passphrase ? (passphrase.empty() ? !key.empty() : key != std::vector{passphrase})
                             : !key.empty())
        std::abort();

    // Escaped text never opens markup, and reads back to itself.
    const std::string_view ssid_text = network.ssid;
    const std::string escaped = brim::xml_escape(ssid_text);
    if (escaped.find_first_of("<>\"'") != std::string::npos || unescape(escaped) != ssid_text)
        std::abort();
    return 0;
}
