#include "SpeedButton.h"

#include "win32/TextsW.h"

#include <commctrl.h>

namespace quendrel {

namespace {

constexpr UINT_PTR SpeedButtonSubclass = 1;

} // namespace

void SpeedButton::create(HWND parent, const Rect& place, int id)
{
    m_window = makeWindow(0, WC_BUTTONW, Wide(row().caption), childStyle() | BS_OWNERDRAW, parent, place, id);
    ::SetWindowSubclass(m_window, buttonProc, SpeedButtonSubclass, reinterpret_cast<DWORD_PTR>(this));
}

bool SpeedButton::reflect(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            return false;
        // A heading is a disabled button: it never reacts, however it is pressed.
        if (::IsWindowEnabled(m_window))
            m_host.fire(*this, Event::Click);
        result = 0;
        return true;
    case WM_DRAWITEM:
        draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK SpeedButton::buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR selfPointer)
{
    auto* self = reinterpret_cast<SpeedButton*>(selfPointer);
    switch (message) {
    case WM_LBUTTONDBLCLK:
        // The second press of a double-click presses the button again (the
        // button class would only tell BN_DOUBLECLICKED); its release clicks.
        return ::DefSubclassProc(window, WM_LBUTTONDOWN, wParam, lParam);
    case WM_SETFOCUS:
        // Pressed with the mouse, the button class takes the focus: it goes
        // back where it was, and the press goes on.
        if (auto previous = reinterpret_cast<HWND>(wParam); previous && ::IsWindow(previous) && previous != window)
            ::SetFocus(previous);
        else
            ::SetFocus(::GetAncestor(window, GA_ROOT));
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        return 0; // no key presses a speed button, should it ever have the focus
    case WM_GETDLGCODE:
        return DLGC_STATIC; // no tab stop
    case WM_MOUSEMOVE:
        if (!self->m_hot) {
            self->m_hot = true;
            TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, window, 0};
            ::TrackMouseEvent(&leave);
            ::InvalidateRect(window, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        if (self->m_hot) {
            self->m_hot = false;
            ::InvalidateRect(window, nullptr, FALSE);
        }
        break;
    case WM_SETCURSOR:
        if (self->row().flags & HandPoint) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, buttonProc, SpeedButtonSubclass);
        self->forget();
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

void SpeedButton::draw(const DRAWITEMSTRUCT& item) const
{
    HDC dc = item.hDC;
    RECT area = item.rcItem;
    ::FillRect(dc, &area, m_host.backgroundOf(::GetParent(m_window))); // flat: the parent shows through
    const bool disabled = item.itemState & ODS_DISABLED;
    const bool pressed = item.itemState & ODS_SELECTED;
    if (!disabled && pressed)
        ::DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
    else if (!disabled && m_hot)
        ::DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);

    const std::wstring caption = WindowText(m_window);
    HGDIOBJ oldFont = ::SelectObject(dc, font());
    ::SetBkMode(dc, TRANSPARENT);
    RECT text = area;
    if (pressed)
        ::OffsetRect(&text, 1, 1);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    const int length = static_cast<int>(caption.size());
    if (disabled) {
        // Greyed: the caption engraved, a light copy one pixel below right.
        RECT light = text;
        ::OffsetRect(&light, 1, 1);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        ::DrawTextW(dc, caption.c_str(), length, &light, format);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
    } else {
        ::SetTextColor(dc, row().font == FontKind::SystemBold ? ColourRef(clBlack) : ::GetSysColor(COLOR_WINDOWTEXT));
    }
    ::DrawTextW(dc, caption.c_str(), length, &text, format);
    ::SelectObject(dc, oldFont);
}

} // namespace quendrel
