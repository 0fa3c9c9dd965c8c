// The Wine prefix's test glyph font: the dock's icon font finds it under the name the dock asks
// for, with a drawing of its own for each code point the dock draws, so that screenshots and the
// screen golden frames show the glyphs rather than empty boxes.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "dock/paint.hpp"
#include "win/win32.hpp"

namespace brim::test {
namespace {

// The glyph's 8-bit coverage as GetGlyphOutlineW draws it; empty when there is none.
std::vector<unsigned char> coverage(HDC dc, wchar_t code) {
    GLYPHMETRICS metrics{};
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    const DWORD size =
        GetGlyphOutlineW(dc, code, GGO_GRAY8_BITMAP, &metrics, 0, nullptr, &identity);
    if (size == GDI_ERROR || size == 0) return {};
    std::vector<unsigned char> bits(size);
    if (GetGlyphOutlineW(dc, code, GGO_GRAY8_BITMAP, &metrics, size, bits.data(), &identity) ==
        GDI_ERROR)
        return {};
    return bits;
}

TEST(GlyphFont, TheIconFontHasADrawingForEveryGlyphTheDockDraws) {
    const PaintResources resources = create_paint_resources(2.0f);
    ASSERT_TRUE(resources.icon_font);
    const UniqueDc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    SelectObject(dc.get(), resources.icon_font.get());
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc.get(), LF_FACESIZE, face);
    EXPECT_STREQ(face, L"Segoe MDL2 Assets") << "the system gave another font for the icon font";

    // The three buttons' glyphs and the menus' check mark.
    const struct {
        const char* name;
        wchar_t code;
    } glyphs[] = {
        {"menu", 0xE713}, {"Bluetooth", 0xE702}, {"Wi-Fi", 0xE701}, {"check mark", 0xE73E}};
    std::vector<std::vector<unsigned char>> drawings;
    for (const auto& g : glyphs) {
        WORD index = 0;
        ASSERT_EQ(GetGlyphIndicesW(dc.get(), &g.code, 1, &index, GGI_MARK_NONEXISTING_GLYPHS), 1u)
            << g.name;
        EXPECT_NE(index, 0xFFFF) << g.name << ": no glyph in the font";
        EXPECT_NE(index, 0) << g.name << ": the font's empty box";
        drawings.push_back(coverage(dc.get(), g.code));
        EXPECT_FALSE(drawings.back().empty()) << g.name << ": nothing drawn";
    }
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        for (std::size_t j = i + 1; j < drawings.size(); ++j)
            EXPECT_NE(drawings[i], drawings[j]) << glyphs[i].name << " and " << glyphs[j].name;
    }
}

}  // namespace
}  // namespace brim::test
