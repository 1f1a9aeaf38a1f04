/*
 * Makes either a one-line edit or a multi-line memo from its row, with memo text given CR LF line
 * ends. A memo is made without a scroll bar, measured, and remade with WS_VSCROLL if its lines do
 * not fit. Either kind then takes the Tab key.
 */
#include "Edit.h"

#include "win32/TextsW.h"

#include <commctrl.h>

namespace quendrel {

namespace {

std::wstring memoText(const char* lines)
{
    std::wstring text;
    for (const wchar_t c : Wide(lines)) {
        // "a\nb" becomes "a\r\nb", the line break a multi-line edit control shows.
        if (c == L'\n')
            text += L'\r';
        text += c;
    }
    return text;
}

} // namespace

void Edit::create(HWND parent, const Rect& place, int id)
{
    m_window = makeEdit(parent, place, id, 0);
    if (row().kind == Kind::TMemo && !linesFit()) {
        // An edit control takes its scroll bars when it is made.
        ::DestroyWindow(m_window);
        m_window = makeEdit(parent, place, id, WS_VSCROLL);
    }
    takeTabKeys();
}

HWND Edit::makeEdit(HWND parent, const Rect& place, int id, DWORD scrollBars)
{
    if (row().kind == Kind::TEdit)
        return makeWindow(WS_EX_CLIENTEDGE, WC_EDITW, Wide(row().caption), childStyle() | ES_AUTOHSCROLL, parent,
                          place, id);
    return makeWindow(0, WC_EDITW, memoText(row().caption),
                      childStyle() | scrollBars | ES_MULTILINE | ES_AUTOVSCROLL |
                          (row().flags & ReadOnly ? ES_READONLY : 0u),
                      parent, place, id);
}

bool Edit::linesFit() const
{
    HDC dc = ::GetDC(m_window);
    HGDIOBJ old = ::SelectObject(dc, font());
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_window, dc);
    RECT text{};
    ::SendMessageW(m_window, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    const auto lines = ::SendMessageW(m_window, EM_GETLINECOUNT, 0, 0);
    // For example, 5 lines of 16 pixels need 80, which fits a text rectangle 100 high.
    return lines * metrics.tmHeight <= text.bottom - text.top;
}

} // namespace quendrel
