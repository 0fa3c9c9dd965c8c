// The accessible object of the dock window: one object for the client area with the published
// elements as its simple children (child id = place in the tree + 1). It reads only what the last
// frame published, never the dock's state, so that a screen reader's call that arrives inside a
// menu's loop or while a handler holds the state still gets an answer. oleacc is loaded from the
// system directory on the first WM_GETOBJECT: a dock nobody reads never maps it.
#include "dock/access.hpp"

#include <oleacc.h>

#include <string>
#include <string_view>
#include <utility>

#include "core/messages.hpp"
#include "core/names.hpp"
#include "dock/system_library.hpp"
#include "win/win32.hpp"

namespace brim {

namespace {

// IID_IAccessible, spelled out: MinGW's import library names it as an entry of oleacc.dll, which
// would both import the library at start-up and hand the address of a jump as the interface id.
constexpr IID accessible_iid = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct Published {
    std::vector<Element> tree;
    std::optional<std::size_t> focus;
    bool asked = false;  // a WM_GETOBJECT for the client object came
};

Published& published() {
    thread_local Published p;
    return p;
}

struct Oleacc {
    SystemLibrary library{L"oleacc.dll"};
    decltype(LresultFromObject)* lresult_from_object =
        library.entry<decltype(LresultFromObject)>("LresultFromObject");
    decltype(CreateStdAccessibleObject)* create_std_object =
        library.entry<decltype(CreateStdAccessibleObject)>("CreateStdAccessibleObject");
};

Oleacc& oleacc() {
    static Oleacc o;
    return o;
}

BSTR bstr(std::string_view utf8) {
    const std::wstring w = wide(utf8);
    return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// The element a child id names; nothing for the object itself or an id past the tree.
const Element* element_of(const VARIANT& child) {
    if (child.vt != VT_I4 || child.lVal <= 0) return nullptr;
    const auto& tree = published().tree;
    const auto index = static_cast<std::size_t>(child.lVal - 1);
    return index < tree.size() ? &tree[index] : nullptr;
}

bool is_self(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

bool is_known(const VARIANT& child) {
    return is_self(child) || element_of(child);
}

LONG role_of(const Element& e) {
    switch (e.role) {
        case ElementRole::button:
            return ROLE_SYSTEM_PUSHBUTTON;
        case ElementRole::meter:
            return ROLE_SYSTEM_PROGRESSBAR;
        case ElementRole::text:
            return ROLE_SYSTEM_STATICTEXT;
    }
    return ROLE_SYSTEM_STATICTEXT;
}

class DockAccessible final : public IAccessible {
public:
    explicit DockAccessible(HWND hwnd) : hwnd_(hwnd) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == accessible_iid) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const long left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: the object is reached through its interface only.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (!oleacc().create_std_object) return S_FALSE;
        return oleacc().create_std_object(hwnd_, OBJID_WINDOW, IID_IDispatch,
                                          reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(published().tree.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return element_of(child) ? S_FALSE : E_INVALIDARG;  // simple elements, no objects
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (is_self(child)) {
            *out = bstr(window_title);
            return S_OK;
        }
        const Element* e = element_of(child);
        if (!e) return E_INVALIDARG;
        *out = bstr(e->name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
        return text_of(child, out, &Element::value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        return text_of(child, out, &Element::description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (!is_known(child)) return E_INVALIDARG;
        out->vt = VT_I4;
        const Element* e = element_of(child);
        out->lVal = e ? role_of(*e) : ROLE_SYSTEM_CLIENT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (!is_known(child)) return E_INVALIDARG;
        out->vt = VT_I4;
        out->lVal = 0;
        const Element* e = element_of(child);
        if (!e) return S_OK;
        if (e->kind != ElementKind::handle) out->lVal |= STATE_SYSTEM_FOCUSABLE;
        if (e->kind == ElementKind::gauge) out->lVal |= STATE_SYSTEM_READONLY;
        if (e->busy) out->lVal |= STATE_SYSTEM_BUSY;
        if (published().focus && *published().focus + 1 == static_cast<std::size_t>(child.lVal))
            out->lVal |= STATE_SYSTEM_FOCUSED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (GetForegroundWindow() != hwnd_) return S_FALSE;
        out->vt = VT_I4;
        out->lVal = published().focus ? static_cast<LONG>(*published().focus + 1) : CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const Element* e = element_of(child);
        if (!e && !is_self(child)) return E_INVALIDARG;
        if (!e || e->kind == ElementKind::gauge) return S_FALSE;
        *out = bstr("Press");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (!left || !top || !width || !height) return E_POINTER;
        RECT window{};
        if (!GetWindowRect(hwnd_, &window)) return E_FAIL;
        Rect r{0, 0, window.right - window.left, window.bottom - window.top};
        if (const Element* e = element_of(child)) {
            r = e->rect;
        } else if (!is_self(child)) {
            return E_INVALIDARG;
        }
        *left = window.left + r.left;
        *top = window.top + r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        const LONG count = static_cast<LONG>(published().tree.size());
        LONG to = 0;
        if (direction == NAVDIR_FIRSTCHILD && is_self(start)) {
            to = 1;
        } else if (direction == NAVDIR_LASTCHILD && is_self(start)) {
            to = count;
        } else if (element_of(start) && (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN ||
                                         direction == NAVDIR_RIGHT)) {
            to = start.lVal + 1;
        } else if (element_of(start) && (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP ||
                                         direction == NAVDIR_LEFT)) {
            to = start.lVal - 1;
        }
        if (to < 1 || to > count) return S_FALSE;
        out->vt = VT_I4;
        out->lVal = to;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        RECT window{};
        if (!GetWindowRect(hwnd_, &window) || x < window.left || x >= window.right ||
            y < window.top || y >= window.bottom)
            return S_FALSE;
        out->vt = VT_I4;
        out->lVal = CHILDID_SELF;
        const auto& tree = published().tree;
        for (std::size_t i = 0; i < tree.size(); ++i) {
            const Rect& r = tree[i].rect;
            const LONG cx = x - window.left;
            const LONG cy = y - window.top;
            if (cx >= r.left && cx < r.right && cy >= r.top && cy < r.bottom) {
                out->lVal = static_cast<LONG>(i + 1);
                break;
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        const Element* e = element_of(child);
        if (!e) return is_self(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
        if (e->kind == ElementKind::gauge) return DISP_E_MEMBERNOTFOUND;
        PostMessageW(hwnd_, MSG_PRESS_ELEMENT, static_cast<WPARAM>(child.lVal - 1), 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    ~DockAccessible() = default;

    static HRESULT text_of(const VARIANT& child, BSTR* out, std::string Element::*field) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (is_self(child)) return S_FALSE;
        const Element* e = element_of(child);
        if (!e) return E_INVALIDARG;
        if ((e->*field).empty()) return S_FALSE;
        *out = bstr(e->*field);
        return S_OK;
    }

    HWND hwnd_;
    long refs_ = 1;  // one thread only: the window's
};

void raise(HWND hwnd, DWORD event, std::size_t index) {
    NotifyWinEvent(event, hwnd, OBJID_CLIENT, static_cast<LONG>(index + 1));
}

}  // namespace

void publish_access(HWND hwnd, std::vector<Element>& tree, std::optional<std::size_t> focus) {
    Published& p = published();
    const TreeChanges changes = tree_changes(p.tree, tree);
    std::swap(p.tree, tree);
    const bool focus_moved = p.focus != focus;
    p.focus = focus;
    if (changes.reordered) {
        NotifyWinEvent(EVENT_OBJECT_REORDER, hwnd, OBJID_CLIENT, CHILDID_SELF);
    }
    for (const ElementChange& c : changes.elements) {
        if (c.name) raise(hwnd, EVENT_OBJECT_NAMECHANGE, c.index);
        if (c.value) raise(hwnd, EVENT_OBJECT_VALUECHANGE, c.index);
        if (c.description) raise(hwnd, EVENT_OBJECT_DESCRIPTIONCHANGE, c.index);
        if (c.state) raise(hwnd, EVENT_OBJECT_STATECHANGE, c.index);
    }
    if (focus_moved && focus) raise(hwnd, EVENT_OBJECT_FOCUS, *focus);
}

std::optional<LRESULT> answer_get_object(HWND hwnd, WPARAM wparam, LPARAM lparam) {
    if (static_cast<LONG>(lparam) != static_cast<LONG>(OBJID_CLIENT)) return std::nullopt;
    published().asked = true;
    Oleacc& o = oleacc();
    if (!o.library.complete()) return std::nullopt;
    // The object is handed over through COM; the window's thread joins a single-threaded
    // apartment once, the first time anyone asks (it stays until the thread ends).
    thread_local const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) return std::nullopt;
    auto* object = new DockAccessible(hwnd);
    const LRESULT result = o.lresult_from_object(accessible_iid, wparam, object);
    object->Release();
    return result;
}

void forget_access() {
    published() = Published{};
}

bool access_wanted() {
    return published().asked;
}

std::span<const Element> published_tree() {
    return published().tree;
}

}  // namespace brim
