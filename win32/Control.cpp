/*
 * Gives each child control a font chosen by its row and, when the row names a colour, a solid
 * brush it owns until destruction. reflect hands that brush and colour back for the WM_CTLCOLOR
 * messages. A derived control builds its window through makeWindow, which passes the control as
 * the creation parameter, raises the window above its earlier siblings and sets the font.
 * takeTabKeys subclasses the window so that a Tab press goes to the host's tabKey, so m_window
 * must be set before it is called.
 */
#include "win32/Control.h"

#include "form/Keyboard.h"

#include <commctrl.h>

#include <stdexcept>

namespace quendrel {

namespace {

constexpr UINT_PTR TabKeysSubclass = 2;

} // namespace

COLORREF ColourRef(TColor colour)
{
    // System colours are looked up now through GetSysColor; any other value is taken as a COLORREF
    // as it stands.
    return IsSystemColour(colour) ? ::GetSysColor(SystemColourIndex(colour)) : static_cast<COLORREF>(colour);
}

std::wstring WindowText(HWND window)
{
    // The buffer is the length plus one for the terminator, then cut to the count actually copied:
    // for "abc", a buffer of 4 is resized to 3.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

Control::Control(const ControlRow& row, ControlHost& host, const ControlStyle& style)
    : m_host(host)
    , m_style(style)
    , m_row(row)
    , m_font(row.font == FontKind::SystemBold ? style.systemBoldFont : style.formFont)
{
    if (row.colour != clDefault)
        m_ownBackground = ::CreateSolidBrush(ColourRef(row.colour));
}

Control::~Control()
{
    if (m_ownBackground)
        ::DeleteObject(m_ownBackground);
}

HBRUSH Control::background() const
{
    // Without a colour of its own, the class's: a system colour.
    return m_ownBackground ? m_ownBackground : ::GetSysColorBrush(SystemColourIndex(ColourOf(m_row)));
}

bool Control::reflect(UINT message, WPARAM wParam, LPARAM, LRESULT& result)
{
    switch (message) {
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
        // Without a brush of its own, the control leaves the colours to the caller of reflect.
        if (!m_ownBackground)
            return false;
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetBkColor(dc, ColourRef(m_row.colour));
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        // The brush stays the control's, and the destructor deletes it.
        result = reinterpret_cast<LRESULT>(m_ownBackground);
        return true;
    }
    default:
        return false;
    }
}

DWORD Control::childStyle() const
{
    return WS_CHILD | WS_CLIPSIBLINGS | (m_row.flags & Hidden ? 0u : WS_VISIBLE) |
           (m_row.flags & Disabled ? WS_DISABLED : 0u) | (IsTabStop(m_row.kind) ? WS_TABSTOP : 0u);
}

HWND Control::makeWindow(DWORD exStyle, const wchar_t* windowClass, const std::wstring& text, DWORD style,
                         HWND parent, const Rect& place, int id)
{
    // The control pointer becomes lpCreateParams, which Panel::windowProc reads on WM_NCCREATE;
    // the id travels in the menu argument, as for any child window.
    HWND window = ::CreateWindowExW(exStyle, windowClass, text.c_str(), style, place.left, place.top, place.width,
                                    place.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                    ::GetModuleHandleW(nullptr), this);
    if (!window)
        throw std::runtime_error(std::string("cannot create the control ") + m_row.name);
    // Later rows lie above their earlier siblings.
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    return window;
}

void Control::takeTabKeys()
{
    ::SetWindowSubclass(m_window, tabKeysProc, TabKeysSubclass, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK Control::tabKeysProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR selfPointer)
{
    auto* self = reinterpret_cast<Control*>(selfPointer);
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_TAB) {
            // GetKeyState is negative while the key is held down.
            self->m_host.tabKey(*self, ::GetKeyState(VK_SHIFT) < 0, ::GetKeyState(VK_CONTROL) < 0);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == L'\t')
            return 0; // the key moved the focus; it types nothing
        break;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, tabKeysProc, TabKeysSubclass);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

} // namespace quendrel
