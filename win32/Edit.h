#pragma once

#include "win32/Control.h"

namespace quendrel {

// A TEdit (one line, sunken) or a TMemo (its lines, read-only, no border).
// Tab moves the focus on from either and types nothing. A memo whose lines
// do not fit in the font it draws with gets a vertical scroll bar, so that
// all of its text can be read.
class Edit final : public Control {
public:
    using Control::Control;

    void create(HWND parent, const Rect& place, int id) override;

private:
    HWND makeEdit(HWND parent, const Rect& place, int id, DWORD scrollBars);
    bool linesFit() const;
};

} // namespace quendrel
