/*
 * Wraps the system tab control. addPage adds a tab for each page in order, so tab index and
 * m_pages index agree, and placePages fits every page to the area under the tabs. A tab chosen by
 * the user (TCN_SELCHANGE) or by select runs showSelected. showSelected shows that page, hides the
 * rest and tells the host whether the focus had been on a page now hidden.
 */
#include "PageControl.h"

#include "Panel.h"
#include "win32/TextsW.h"

#include <commctrl.h>

namespace quendrel {

void PageControl::create(HWND parent, const Rect& place, int id)
{
    m_window = makeWindow(0, WC_TABCONTROLW, L"", childStyle() | WS_CLIPCHILDREN | TCS_MULTILINE, parent, place, id);
    takeTabKeys();
}

bool PageControl::reflect(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message != WM_NOTIFY)
        return Control::reflect(message, wParam, lParam, result);
    if (reinterpret_cast<const NMHDR*>(lParam)->code == TCN_SELCHANGE)
        showSelected();
    // Every WM_NOTIFY is answered 0 and counted as handled, whatever its code.
    result = 0;
    return true;
}

void PageControl::addPage(Panel& page)
{
    std::wstring text = Wide(page.row().caption);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    ::SendMessageW(m_window, TCM_INSERTITEMW, m_pages.size(), reinterpret_cast<LPARAM>(&item));
    m_pages.push_back(&page);
}

void PageControl::placePages()
{
    RECT area{};
    ::GetClientRect(m_window, &area);
    // With FALSE, this turns the window's client rectangle into the display area below the tabs.
    TabCtrl_AdjustRect(m_window, FALSE, &area);
    for (Panel* page : m_pages)
        ::MoveWindow(page->window(), area.left, area.top, area.right - area.left, area.bottom - area.top, FALSE);
}

int PageControl::current() const
{
    const auto index = ::SendMessageW(m_window, TCM_GETCURSEL, 0, 0);
    // TCM_GETCURSEL gives -1 when no tab is chosen; an index past the pages also gives -1.
    return index >= 0 && index < pageCount() ? static_cast<int>(index) : -1;
}

const Panel* PageControl::page(int index) const
{
    return index >= 0 && index < pageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

void PageControl::select(int index)
{
    ::SendMessageW(m_window, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    showSelected();
}

void PageControl::showSelected()
{
    const int shown = current();
    HWND focus = ::GetFocus();
    bool focusWasOnOldPage = false;
    // The new page first, then the others hidden.
    if (const Panel* page = this->page(shown))
        ::ShowWindow(page->window(), SW_SHOW);
    for (int i = 0; i < pageCount(); ++i) {
        if (i == shown)
            continue;
        HWND old = m_pages[static_cast<std::size_t>(i)]->window();
        // Only a page that was visible counts, so focus on a page already hidden is not reported.
        focusWasOnOldPage = focusWasOnOldPage || (focus && (focus == old || ::IsChild(old, focus)) && ::IsWindowVisible(old));
        ::ShowWindow(old, SW_HIDE);
    }
    m_host.pageShown(focusWasOnOldPage);
}

} // namespace quendrel
