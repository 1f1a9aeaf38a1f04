#include "ListBox.h"

#include "win32/TextsW.h"

#include <commctrl.h>

#include <algorithm>

namespace quendrel {

namespace {

// The list box draws an item's text one pixel in from its left; as much
// again behind the text keeps the last letter clear of the edge.
constexpr int ItemMargin = 2;

// The font's measures as drawn into window.
class FontDc {
public:
    FontDc(HWND window, HFONT font)
        : m_window(window)
        , m_dc(::GetDC(window))
        , m_old(::SelectObject(m_dc, font))
    {
    }
    ~FontDc()
    {
        ::SelectObject(m_dc, m_old);
        ::ReleaseDC(m_window, m_dc);
    }
    FontDc(const FontDc&) = delete;
    FontDc& operator=(const FontDc&) = delete;

    HDC dc() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
    HGDIOBJ m_old;
};

} // namespace

void ListBox::create(HWND parent, const Rect& place, int id)
{
    m_window = makeWindow(0, WC_LISTBOXW, L"", childStyle() | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT,
                          parent, place, id);
    takeTabKeys();
    ::SendMessageW(m_window, LB_SETITEMHEIGHT, 0,
                   MAKELPARAM(ListRowHeight(m_style.scaled(ListItemHeight), fontLineHeight()), 0));
}

int ListBox::fontLineHeight() const
{
    const FontDc measure(m_window, font());
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(measure.dc(), &metrics);
    return static_cast<int>(metrics.tmHeight);
}

void ListBox::setItems(const std::vector<std::string>& items)
{
    ::SendMessageW(m_window, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(m_window, LB_RESETCONTENT, 0, 0);
    ::SendMessageW(m_window, LB_INITSTORAGE, items.size(), static_cast<LPARAM>(items.size() * 64));
    int widest = 0;
    {
        const FontDc measure(m_window, font());
        for (const std::string& item : items) {
            const std::wstring text = Wide(item);
            ::SendMessageW(m_window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            SIZE size{};
            ::GetTextExtentPoint32W(measure.dc(), text.c_str(), static_cast<int>(text.size()), &size);
            widest = std::max(widest, static_cast<int>(size.cx));
        }
    }
    // The list shows its horizontal scroll bar while this is wider than it.
    ::SendMessageW(m_window, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest ? widest + ItemMargin : 0), 0);
    ::SendMessageW(m_window, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_window, nullptr, TRUE);
}

} // namespace quendrel
