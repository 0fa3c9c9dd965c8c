// The password prompt's lettering, in this process, where its controls' font can be read: the
// system's message font for the DPI of the monitor it stands on, as message boxes have it, not
// the stock GUI font.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <string>
#include <thread>

#include "core/prompt.hpp"
#include "dock/prompt.hpp"
#include "support/processes.hpp"
#include "support/windows.hpp"

namespace brim::test {
namespace {

// The system's message font changed for one test, for this process only (the settings are not
// written), and put back afterwards: Wine's own is the stock GUI font.
class MessageFont {
public:
    MessageFont(const wchar_t* face, LONG height) {
        old_.cbSize = sizeof old_;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof old_, &old_, 0);
        NONCLIENTMETRICSW changed = old_;
        wcsncpy(changed.lfMessageFont.lfFaceName, face, LF_FACESIZE - 1);
        changed.lfMessageFont.lfHeight = height;
        set_ = SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof changed, &changed, 0);
    }
    ~MessageFont() {
        if (set_) SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof old_, &old_, 0);
    }
    MessageFont(const MessageFont&) = delete;
    MessageFont& operator=(const MessageFont&) = delete;
    bool set() const { return set_; }

private:
    NONCLIENTMETRICSW old_{};
    bool set_ = false;
};

TEST(Prompt, ItsControlsShowTheMessageFontOfItsMonitor) {
    const MessageFont changed(L"Tahoma", -15);
    ASSERT_TRUE(changed.set());
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                           GetDpiForSystem()));
    const LOGFONTW& expected = metrics.lfMessageFont;
    ASSERT_EQ(std::wstring(expected.lfFaceName), L"Tahoma");

    // The prompt runs its own loop on this thread; a second thread reads its controls and
    // cancels it.
    std::atomic<bool> seen{false};
    LOGFONTW label{}, box{};
    std::thread reader([&] {
        HWND prompt = nullptr;
        eventually(10000, [&] {
            return (prompt = visible_window_of(L"QuorrelDockPrompt", GetCurrentProcessId())) !=
                   nullptr;
        });
        if (prompt) {
            const auto font_of = [&](int id, LOGFONTW& out) {
                const auto font =
                    reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(prompt, id), WM_GETFONT, 0, 0));
                return font && GetObjectW(font, sizeof out, &out) == sizeof out;
            };
            seen = font_of(prompt_id::label, label) && font_of(prompt_id::passphrase, box);
            PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
        }
    });
    EXPECT_FALSE(prompt_wifi_password(nullptr, "Home").has_value());
    reader.join();
    ASSERT_TRUE(seen) << "the prompt showed, and its controls have a font";
    for (const LOGFONTW* font : {&label, &box}) {
        EXPECT_EQ(std::wstring(font->lfFaceName), std::wstring(expected.lfFaceName));
        EXPECT_EQ(font->lfHeight, expected.lfHeight);
        EXPECT_EQ(font->lfWeight, expected.lfWeight);
    }
}

}  // namespace
}  // namespace brim::test
