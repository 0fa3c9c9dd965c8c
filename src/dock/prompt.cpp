// The password prompt window: its class, its five controls, its procedure and its loop. The
// passphrase lives only in secret buffers here, and the box is emptied as soon as it is read.
#include "dock/prompt.hpp"

#include <shellscalingapi.h>

#include "core/prompt.hpp"
#include "dock/nested_loop.hpp"
#include "dock/system_library.hpp"
#include "win/win32.hpp"

namespace brim {
namespace {

static_assert((WS_EX_DLGMODALFRAME | WS_EX_TOPMOST) == 0x9);
static_assert((WS_POPUP | WS_CAPTION | WS_SYSMENU) == 0x80C80000);
static_assert(SS_NOPREFIX == prompt_label_style);
static_assert((WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD) == prompt_edit_style);
static_assert((WS_TABSTOP | BS_AUTOCHECKBOX) == prompt_check_style);
static_assert((WS_TABSTOP | BS_DEFPUSHBUTTON) == prompt_default_style);
static_assert((WS_TABSTOP | BS_PUSHBUTTON) == prompt_button_style);
static_assert(prompt_id::connect == IDOK && prompt_id::cancel == IDCANCEL);
static_assert(COLOR_BTNFACE + 1 == 16 && DEFAULT_GUI_FONT == 17);
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// The prompt's answer, one per call: the window holds its call's slot, so that a prompt opened
// while another is open (or after one ended) never takes that one's answer.
struct PromptSlot {
    enum class State { pending, cancelled, text };
    State state = State::pending;
    SecretText text;
};

PromptSlot* slot_of(HWND prompt) {
    return reinterpret_cast<PromptSlot*>(GetWindowLongPtrW(prompt, GWLP_USERDATA));
}

void answer(HWND prompt, PromptSlot::State state, SecretText text = {}) {
    PromptSlot* slot = slot_of(prompt);
    if (!slot || slot->state != PromptSlot::State::pending) return;
    slot->text = std::move(text);
    slot->state = state;
}

// Reads the box into a secret buffer and empties it, so the passphrase does not stay in the
// control.
SecretText take_passphrase(HWND box) {
    SecretUnits units = SecretUnits::zeroed(passphrase_read_units);
    const int n = GetWindowTextW(box, reinterpret_cast<wchar_t*>(units.data()),
                                 static_cast<int>(passphrase_read_units));
    units.truncate(n > 0 ? static_cast<std::size_t>(n) : 0);
    SetWindowTextW(box, L"");
    return secret_utf8(units.view());
}

LRESULT CALLBACK prompt_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCCREATE:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams));
            break;
        case WM_CLOSE:
            answer(hwnd, PromptSlot::State::cancelled);
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            // Destroyed from elsewhere (with its owner, say): the prompt still ends. A pending
            // slot only: an answer given stays.
            answer(hwnd, PromptSlot::State::cancelled);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            return 0;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case prompt_id::connect:
                    answer(hwnd, PromptSlot::State::text,
                           take_passphrase(GetDlgItem(hwnd, prompt_id::passphrase)));
                    DestroyWindow(hwnd);
                    return 0;
                case prompt_id::cancel:
                    answer(hwnd, PromptSlot::State::cancelled);
                    DestroyWindow(hwnd);
                    return 0;
                case prompt_id::show: {
                    HWND box = GetDlgItem(hwnd, prompt_id::passphrase);
                    const bool shown = SendMessageW(GetDlgItem(hwnd, prompt_id::show), BM_GETCHECK,
                                                    0, 0) == BST_CHECKED;
                    SendMessageW(box, EM_SETPASSWORDCHAR, shown ? 0 : password_mask, 0);
                    InvalidateRect(box, nullptr, TRUE);
                    return 0;
                }
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void register_prompt_class(HINSTANCE instance) {
    const std::wstring name = wide(prompt_class_name);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = prompt_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = name.c_str();
    RegisterClassExW(&wc);  // already registered by an earlier prompt: fine
}

std::optional<Rect> work_area_at(POINT p) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &info)) return std::nullopt;
    return Rect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

// The DPI of the monitor the prompt is placed on, from shcore.dll (loaded from the system
// directory); nothing when the system cannot tell, and then the owner's DPI stands.
std::optional<std::uint32_t> monitor_dpi(HMONITOR monitor) {
    struct Shcore {
        SystemLibrary library{L"shcore.dll"};
        decltype(&GetDpiForMonitor) dpi_for_monitor =
            library.entry<decltype(GetDpiForMonitor)>("GetDpiForMonitor");
    };
    static const Shcore shcore;
    UINT x = 0, y = 0;
    if (!shcore.library.complete() ||
        shcore.dpi_for_monitor(monitor, MDT_EFFECTIVE_DPI, &x, &y) != S_OK || x == 0)
        return std::nullopt;
    return x;
}

// The system's message font at the DPI, as message boxes show it; nothing when the system has
// none to give (before Windows 10 1607), and then the stock GUI font stands.
UniqueFont message_font(std::uint32_t dpi) {
    struct User {
        SystemLibrary library{L"user32.dll"};
        decltype(&SystemParametersInfoForDpi) parameters_for_dpi =
            library.entry<decltype(SystemParametersInfoForDpi)>("SystemParametersInfoForDpi");
    };
    static const User user;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!user.library.complete() ||
        !user.parameters_for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return UniqueFont();
    return UniqueFont(CreateFontIndirectW(&metrics.lfMessageFont));
}

// The five controls in table order, each in the font given.
void create_controls(HWND prompt, HINSTANCE instance, std::uint32_t dpi, HFONT font,
                     std::string_view network_name) {
    for (const PromptControl& c : prompt_controls) {
        const Rect r = prompt_control_rect(dpi, c);
        const std::wstring text =
            wide(c.id == prompt_id::label ? prompt_label(network_name) : std::string(c.text));
        HWND control = CreateWindowExW(
            0, wide(c.class_name).c_str(), text.c_str(), c.style | WS_CHILD | WS_VISIBLE, r.left,
            r.top, r.right - r.left, r.bottom - r.top, prompt,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    HWND box = GetDlgItem(prompt, prompt_id::passphrase);
    SendMessageW(box, EM_SETPASSWORDCHAR, password_mask, 0);
    SendMessageW(box, EM_LIMITTEXT, passphrase_box_limit, 0);
}

}  // namespace

std::optional<SecretText> prompt_wifi_password(HWND owner, std::string_view network_name) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    register_prompt_class(instance);
    POINT pointer{0, 0};
    if (!GetCursorPos(&pointer)) pointer = {0, 0};
    // Sized and lettered for the monitor it is placed on, the pointer's.
    const std::uint32_t dpi =
        prompt_dpi(monitor_dpi(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST))
                       .value_or(owner ? GetDpiForWindow(owner) : 0));
    const Rect r = prompt_window_rect(dpi, pointer.x, pointer.y, work_area_at(pointer));
    // Outlives the prompt's controls, which are gone before this function returns.
    const UniqueFont font = message_font(dpi);

    PromptSlot slot;
    HWND prompt =
        CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, wide(prompt_class_name).c_str(),
                        wide(prompt_title).c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, r.left,
                        r.top, r.right - r.left, r.bottom - r.top, owner, nullptr, instance, &slot);
    if (!prompt) return std::nullopt;
    create_controls(prompt, instance, dpi,
                    font ? font.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)),
                    network_name);

    // One of the dock's modal loops, whoever calls it: no quick menu opens inside it.
    const ModalLoop loop(owner);
    // Left disabled at the end when it was disabled before: by a prompt still open around this
    // one, say.
    const bool owner_was_disabled = EnableWindow(owner, FALSE) != FALSE;
    ShowWindow(prompt, SW_SHOW);
    SetForegroundWindow(prompt);
    SetFocus(GetDlgItem(prompt, prompt_id::passphrase));

    std::optional<int> quit;
    while (slot.state == PromptSlot::State::pending) {
        MSG msg;
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            quit = static_cast<int>(msg.wParam);
            break;
        }
        if (got < 0) break;
        if (!IsDialogMessageW(prompt, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (!owner_was_disabled) EnableWindow(owner, TRUE);
    if (IsWindow(prompt)) DestroyWindow(prompt);
    // The quit belongs to the loop that called us: it must end too.
    if (quit) PostQuitMessage(*quit);

    std::optional<SecretText> result;
    if (slot.state == PromptSlot::State::text) result = std::move(slot.text);
    return result;
}

}  // namespace brim
