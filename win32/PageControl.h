#pragma once

#include "win32/Control.h"

#include <vector>

namespace quendrel {

class Panel;

// A TPageControl: the system's tab control with a tab for each page, the
// page of the tab chosen shown below the tabs and the others hidden.
class PageControl final : public Control {
public:
    using Control::Control;

    void create(HWND parent, const Rect& place, int id) override;
    // WM_NOTIFY: a tab chosen with the mouse or the arrow keys shows its page.
    bool reflect(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Adds page's tab after the others; page is made in this control.
    void addPage(Panel& page);
    // Lays the pages out in the area below the tabs.
    void placePages();

    int pageCount() const { return static_cast<int>(m_pages.size()); }
    // The page showing; -1 for none.
    int current() const;
    const Panel* page(int index) const;
    // Chooses the tab and shows its page (and tells the host).
    void select(int index);

private:
    void showSelected();

    std::vector<Panel*> m_pages;
};

} // namespace quendrel
