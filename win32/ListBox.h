#pragma once

#include "win32/Control.h"

#include <string>
#include <vector>

namespace quendrel {

// A TListBox without the 3-D border: its rows as high as the lines of the
// font it draws with (ListRowHeight: where a taller font stands in for
// SimSun, the rows grow with it), and a horizontal scroll bar whenever its
// widest item is wider than the list.
class ListBox final : public Control {
public:
    using Control::Control;

    void create(HWND parent, const Rect& place, int id) override;

    void setItems(const std::vector<std::string>& items);

private:
    // The height of the lines of the list's font, in pixels (ascent and descent).
    int fontLineHeight() const;
};

} // namespace quendrel
