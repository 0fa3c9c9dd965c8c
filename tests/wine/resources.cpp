// The resources compiled into the two programs, read back the way Windows reads them: the dock's
// icon group and its images, the version records of both programs, and the dock's manifest.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.hpp"
#include "support/pictures.hpp"
#include "win/win32.hpp"

namespace brim::test {
namespace {

// Maps a program file as data, finds a resource in it by type and name, and decodes the raw bytes
// with small bounds-checked readers instead of the version API. The icon test walks the group
// directory, then follows each entry's id to the image and compares the two. A second test lets
// the system load the icon and checks a few pixels. The version test parses the record into a tree
// of nodes that view the mapped bytes, so the module handle has to outlive them. The sizes here
// are in the group's own order, because entries are compared index by index.
constexpr std::array<int, 15> icon_sizes{16, 20, 24, 30, 32, 36,  40, 45,
                                         48, 60, 64, 72, 96, 128, 256};

// The program file mapped for its resources only: nothing of it runs.
UniqueModule open_resources(const wchar_t* exe) {
    return UniqueModule(LoadLibraryExW(program_path(exe).c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// The bytes of one resource; empty when it is missing.
std::string_view resource(HMODULE module, const wchar_t* type, const wchar_t* name) {
    // FindResourceW takes the name before the type, the reverse of this function's own parameters.
    HRSRC info = FindResourceW(module, name, type);
    if (!info) return {};
    HGLOBAL loaded = LoadResource(module, info);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return {};
    // A view into the mapped module, not a copy: it dangles once the module handle is closed.
    // Resource memory belongs to the module, so there is nothing to free.
    return {static_cast<const char*>(bytes), SizeofResource(module, info)};
}

// Little-endian, copied with memcpy because the offset may be unaligned. A read past the end gives
// 0 instead of touching foreign memory, so a truncated record shows up as a failed comparison or a
// refused length.
std::uint32_t read16(std::string_view bytes, std::size_t at) {
    std::uint16_t v = 0;
    if (at + 2 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

std::uint32_t read32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// PNG stores its numbers with the highest byte first: 00 00 01 00 gives 256. The cast to an
// unsigned byte keeps a byte of 0x80 or more from being sign-extended over the bits already
// gathered.
std::uint32_t read32_big(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
        v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return v;
}

// One entry of an icon group: the image's size (256 is stored as 0), colour depth and the id of
// the RT_ICON resource that holds it.
struct GroupEntry {
    int width = 0;
    int height = 0;
    std::uint32_t planes = 0;
    std::uint32_t bits = 0;
    std::uint32_t bytes = 0;
    std::uint32_t id = 0;
};

std::optional<std::vector<GroupEntry>> group_entries(std::string_view group) {
    // The six-byte header holds a reserved 0, the type (1 means icon) and the image count.
    if (group.size() < 6 || read16(group, 0) != 0 || read16(group, 2) != 1) return std::nullopt;
    const std::size_t count = read16(group, 4);
    // Checked once for all entries, so the loop can index the group directly. Fifteen images need
    // 6 + 14 * 15 = 216 bytes.
    if (group.size() < 6 + 14 * count) return std::nullopt;
    std::vector<GroupEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + 14 * i;
        // The cast matters where char is signed: a stored 128 would otherwise come out as -128.
        const auto side = [](char c) { return c == 0 ? 256 : static_cast<std::uint8_t>(c); };
        // Bytes 2 and 3 of an entry, the palette size and a reserved byte, are skipped.
        entries.push_back({side(group[at]), side(group[at + 1]), read16(group, at + 4),
                           read16(group, at + 6), read32(group, at + 8), read16(group, at + 12)});
    }
    return entries;
}

TEST(Resources, DockIconGroupHoldsEverySizeAsA32BitImage) {
    UniqueModule dock = open_resources(L"brimlight.exe");
    ASSERT_TRUE(dock);
    const auto entries = group_entries(resource(dock.get(), RT_GROUP_ICON, MAKEINTRESOURCEW(1)));
    ASSERT_TRUE(entries);
    // Must stop the test on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(entries->size(), icon_sizes.size());

    for (std::size_t i = 0; i < entries->size(); ++i) {
        const GroupEntry& entry = (*entries)[i];
        const int size = icon_sizes[i];
        SCOPED_TRACE("image of " + std::to_string(size) + " px");
        EXPECT_EQ(entry.width, size);
        EXPECT_EQ(entry.height, size);
        EXPECT_EQ(entry.planes, 1u);
        EXPECT_EQ(entry.bits, 32u);

        // The image itself must be what its group entry promises.
        const std::string_view image = resource(dock.get(), RT_ICON, MAKEINTRESOURCEW(entry.id));
        ASSERT_EQ(image.size(), entry.bytes);
        if (image.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) {
            // After the 8-byte signature comes the first chunk: 4 bytes of length, then its type
            // at 12, width at 16, height at 20, bit depth at 24 and colour type at 25.
            EXPECT_EQ(image.substr(12, 4), "IHDR");
            EXPECT_EQ(read32_big(image, 16), static_cast<std::uint32_t>(size));
            EXPECT_EQ(read32_big(image, 20), static_cast<std::uint32_t>(size));
            EXPECT_EQ(static_cast<int>(image[24]), 8) << "bits per channel";
            EXPECT_EQ(static_cast<int>(image[25]), 6) << "colour type RGBA";
        } else {
            EXPECT_EQ(read32(image, 0), 40u) << "BITMAPINFOHEADER";
            EXPECT_EQ(read32(image, 4), static_cast<std::uint32_t>(size));
            // An icon's bitmap header counts the rows of the colour image and of the mask
            // together, so a 16 px image states a height of 32.
            EXPECT_EQ(read32(image, 8), static_cast<std::uint32_t>(2 * size)) << "colour + mask";
            EXPECT_EQ(read16(image, 14), 32u);
            // The mask has one bit per pixel and each row is padded to 32 bits: 16 px takes 4
            // bytes a row, 48 px takes 8. The whole 16 px image is then 40 + 1024 + 64 = 1128
            // bytes.
            const std::size_t mask_stride = (static_cast<std::size_t>(size) + 31) / 32 * 4;
            EXPECT_EQ(image.size(), 40 + static_cast<std::size_t>(size) * size * 4 +
                                        mask_stride * static_cast<std::size_t>(size));
        }
    }
}

// What Windows makes of the icon: the colour bitmap's pixels as 0xAARRGGBB, rows top to bottom.
std::vector<std::uint32_t> icon_pixels(HICON icon, int size) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return {};
    // GetIconInfo hands over new bitmaps that the caller must delete, so both are owned before the
    // first return that could leak them.
    UniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
    BITMAP shape{};
    if (!colour || !GetObjectW(colour.get(), sizeof shape, &shape)) return {};
    // The buffer below is sized from the requested side, so a bitmap of another size is refused.
    // As with the other failures the result is empty, which the caller's size check catches.
    if (shape.bmWidth != size || shape.bmHeight != size) return {};

    BITMAPINFO format = top_down_32bit(size, size);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
    const WindowDc screen(nullptr);
    const int rows = GetDIBits(screen.get(), colour.get(), 0, static_cast<UINT>(size),
                               pixels.data(), &format, DIB_RGB_COLORS);
    if (rows != size) return {};
    return pixels;
}

// Without zero padding: 0xff22c55e gives eight digits, but a pixel with zero alpha gives fewer.
// Eight characters are enough for 32 bits, and to_chars writes no terminator, hence the end
// pointer.
std::string hex(std::uint32_t pixel) {
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, pixel, 16).ptr;
    return "0x" + std::string(digits, end);
}

TEST(Resources, DockIconLoadsAtTheSizeAskedForWithItsTransparencyAndColours) {
    UniqueModule dock = open_resources(L"brimlight.exe");
    ASSERT_TRUE(dock);
    struct Case {
        int size;
        int ring_column;  // a pixel well inside the ring on the middle row
    };
    // 16 is the tray's size, 32 the desktop's; 256 is the one image stored as PNG.
    for (const Case c : {Case{16, 1}, Case{32, 1}, Case{256, 8}}) {
        SCOPED_TRACE("icon of " + std::to_string(c.size) + " px");
        // Loaded without LR_SHARED, so the icon is the caller's to destroy.
        UniqueIcon icon(static_cast<HICON>(LoadImageW(dock.get(), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                      c.size, c.size, LR_DEFAULTCOLOR)));
        ASSERT_TRUE(icon);
        const std::vector<std::uint32_t> pixels = icon_pixels(icon.get(), c.size);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(c.size) * c.size);
        const auto at = [&](int x, int y) {
            return pixels[static_cast<std::size_t>(y * c.size + x)];
        };
        const int middle = c.size / 2;
        // Only alpha is compared; the colour under a fully transparent pixel does not matter.
        EXPECT_EQ(at(0, 0) >> 24, 0u) << "the corners are transparent";
        EXPECT_EQ(at(c.size - 1, c.size - 1) >> 24, 0u);
        // Opaque pixels as 0xAARRGGBB.
        EXPECT_EQ(hex(at(middle, middle)), "0xffe4e4e7") << "the plus sign";
        EXPECT_EQ(hex(at(c.ring_column, middle)), "0xff22c55e") << "the green ring";
        // An eighth of the size up and left of the centre: (6, 6) at 16 px, (12, 12) at 32 and
        // (96, 96) at 256, clear of the plus sign.
        EXPECT_EQ(hex(at(middle - c.size / 8, middle - c.size / 8)), "0xff232326") << "the disc";
    }
}

// A node of a version record: its key, its value bytes and its children.
struct VersionNode {
    std::wstring key;
    // Points into the record, unlike the key, which is copied.
    std::string_view value;
    bool text = false;
    std::vector<VersionNode> children;
};

// Rounds up to a multiple of four: 38 becomes 40, and 40 stays. Version records align values and
// children this way, counted from the start of the record, which is why version_node takes the
// whole record and an offset.
std::size_t align4(std::size_t at) {
    return (at + 3) & ~std::size_t{3};
}

// Reads the node at `at` of the whole record `all`; nothing when it does not fit.
std::optional<VersionNode> version_node(std::string_view all, std::size_t at) {
    const std::size_t length = read16(all, at);
    const std::size_t value_length = read16(all, at + 2);
    const std::uint32_t type = read16(all, at + 4);
    const std::size_t end = at + length;
    // The length covers the header, key, value and children. Refusing less than 6 also rejects a
    // missing record, whose fields read as 0, and guarantees that the parent's loop moves forward
    // past each child.
    if (length < 6 || end > all.size()) return std::nullopt;
    VersionNode node;
    node.text = type == 1;
    std::size_t p = at + 6;
    for (; p + 2 <= end; p += 2) {
        const wchar_t c = static_cast<wchar_t>(read16(all, p));
        if (c == 0) break;
        node.key += c;
    }
    // Skips the key's terminator and the padding. For the root, "VS_VERSION_INFO" ends at 36, so
    // its value starts at align4(38) = 40.
    p = align4(p + 2);
    // Text values count UTF-16 units, binary ones bytes.
    const std::size_t value_bytes = node.text ? 2 * value_length : value_length;
    if (p + value_bytes > end) return std::nullopt;
    node.value = all.substr(p, value_bytes);
    p = align4(p + value_bytes);
    // Fewer than six bytes left cannot hold another header and are taken as padding.
    while (p + 6 <= end) {
        auto child = version_node(all, p);
        // One unreadable child refuses the whole record, so a test never sees a partial tree.
        if (!child) return std::nullopt;
        p = align4(p + read16(all, p));
        node.children.push_back(std::move(*child));
    }
    return node;
}

// Passes null through, so lookups can be chained without a check at each level. The result points
// into the parent's children and lives only as long as the tree.
const VersionNode* child(const VersionNode* node, std::wstring_view key) {
    if (!node) return nullptr;
    for (const VersionNode& c : node->children) {
        if (c.key == key) return &c;
    }
    return nullptr;
}

// The placeholder differs from the expected texts, so a missing or binary value fails with a
// readable message. Otherwise the text ends at its first zero unit or at the end of the value.
std::string text_value(const VersionNode* node) {
    if (!node || !node->text) return "<missing>";
    std::wstring value;
    for (std::size_t i = 0; i + 1 < node->value.size(); i += 2) {
        const wchar_t c = static_cast<wchar_t>(read16(node->value, i));
        if (c == 0) break;
        value += c;
    }
    return narrow(value);
}

std::string dotted(std::uint32_t major, std::uint32_t minor, std::uint32_t patch) {
    std::string out;
    for (const std::uint32_t part : {major, minor, patch}) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, part).ptr;
        if (!out.empty()) out += '.';
        out.append(digits, end);
    }
    return out;
}

TEST(Resources, BothProgramsCarryAVersionRecordOfTheSameRelease) {
    struct Case {
        const wchar_t* exe;
        const char* original_filename;
    };
    // Empty only on the first pass, so the dock has to stay first in the list: its version becomes
    // the reference for the other program.
    std::optional<std::string> dock_version;
    for (const Case c : {Case{L"brimlight.exe", "brimlight.exe"},
                         Case{L"brimlight_cpu_temp.exe", "brimlight_cpu_temp.exe"}}) {
        SCOPED_TRACE(narrow(c.exe));
        UniqueModule module = open_resources(c.exe);
        ASSERT_TRUE(module);
        const std::string_view record =
            resource(module.get(), RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO));
        const auto root = version_node(record, 0);
        ASSERT_TRUE(root) << "a readable version record";
        EXPECT_EQ(root->key, L"VS_VERSION_INFO");
        ASSERT_EQ(root->value.size(), sizeof(VS_FIXEDFILEINFO));
        VS_FIXEDFILEINFO fixed{};
        // Copied out because the view gives no alignment guarantee for the structure.
        std::memcpy(&fixed, root->value.data(), sizeof fixed);
        EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);

        const VersionNode* strings = child(child(&*root, L"StringFileInfo"), L"040904b0");
        ASSERT_NE(strings, nullptr);
        EXPECT_EQ(text_value(child(strings, L"CompanyName")), "Brimlight");
        EXPECT_EQ(text_value(child(strings, L"ProductName")), "Brimlight");
        EXPECT_EQ(text_value(child(strings, L"OriginalFilename")), c.original_filename);

        // The numbers Explorer shows and the text must name the same release.
        const std::string version =
            dotted(HIWORD(fixed.dwFileVersionMS), LOWORD(fixed.dwFileVersionMS),
                   HIWORD(fixed.dwFileVersionLS));
        // The text has three parts: 0x00010002 and 0x00030000 must read "1.2.3". The fourth number
        // is left out here but still takes part in the file and product comparison below.
        EXPECT_EQ(text_value(child(strings, L"FileVersion")), version);
        EXPECT_EQ(fixed.dwFileVersionMS, fixed.dwProductVersionMS);
        EXPECT_EQ(fixed.dwFileVersionLS, fixed.dwProductVersionLS);
        if (!dock_version) {
            EXPECT_EQ(text_value(child(strings, L"FileDescription")), "Brimlight system dock");
            dock_version = version;
        } else {
            EXPECT_EQ(version, *dock_version) << "both programs ship as one release";
        }
    }
}

// CREATEPROCESS_MANIFEST_RESOURCE_ID: the manifest the loader applies when the process starts.
constexpr ULONG_PTR process_manifest_id = 1;

// The last parameter carries the vector's address through the enumeration. A manifest with a
// string name is recorded as all ones, so it still counts and breaks the comparison with the
// single expected id. Returning TRUE keeps the enumeration going, so a second manifest is seen
// too.
BOOL CALLBACK collect_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    reinterpret_cast<std::vector<ULONG_PTR>*>(names)->push_back(
        IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : ~ULONG_PTR{0});
    return TRUE;
}

TEST(Resources, DockHasOneManifestAskingForPerMonitorV2AndCommonControls6) {
    UniqueModule dock = open_resources(L"brimlight.exe");
    ASSERT_TRUE(dock);
    std::vector<ULONG_PTR> names;
    EnumResourceNamesW(dock.get(), RT_MANIFEST, collect_name, reinterpret_cast<LONG_PTR>(&names));
    EXPECT_EQ(names, std::vector<ULONG_PTR>{process_manifest_id})
        << "exactly one manifest, the one the loader reads at process creation";

    const std::string_view manifest =
        resource(dock.get(), RT_MANIFEST, MAKEINTRESOURCEW(process_manifest_id));
    // A plain substring search, so spelling and spacing must match exactly. The angle brackets
    // around PerMonitorV2 require it to be the element's whole text; a list such as "PerMonitorV2,
    // PerMonitor" would fail.
    for (const std::string_view part :
         {std::string_view(">PerMonitorV2<"), std::string_view("Microsoft.Windows.Common-Controls"),
          std::string_view("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
          std::string_view("level=\"asInvoker\""),
          std::string_view("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                           "WindowsSettings\">true</longPathAware>")}) {
        EXPECT_NE(manifest.find(part), std::string_view::npos) << part;
    }
}

}  // namespace
}  // namespace brim::test
