#pragma once

#include "form/Layout.h"

#include <functional>
#include <span>
#include <string_view>

namespace quendrel {

// Whether a control of this class takes the focus from the keyboard: the
// VCL's windowed controls that are tab stops (list boxes, edit boxes, memos,
// page controls). Panels and pages only hold others; speed buttons are no
// windows there and never take the focus.
bool IsTabStop(Kind kind);

// Where Tab (forward) or Shift+Tab moves the focus from the control named
// current: the next tab stop of rows in the table's order, round from the
// end to the start, that canFocus accepts (it shows, with every control
// that holds it, and is enabled). From a control that is no tab stop, or
// from none, forward gives the first, backward the last. nullptr when no
// control can take the focus.
const ControlRow* NextTabStop(std::span<const ControlRow> rows, std::string_view current, bool forward,
                              const std::function<bool(const ControlRow&)>& canFocus);

// The page that Ctrl+Tab (forward) or Ctrl+Shift+Tab shows after page
// current of count pages, round from the last to the first and back.
int NextPage(int current, int count, bool forward);

} // namespace quendrel
