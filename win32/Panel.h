#pragma once

#include "win32/Control.h"

#include <shellapi.h>

namespace quendrel {

// A TPanel (a coloured area with an optional raised bevel and its caption
// on one line) or a TTabSheet (a page of the page control): a window of our
// own class that holds other controls, hands the messages about them to the
// host, and tells it of mouse buttons going down on it and of files dropped
// on it (the pages that take them).
class Panel final : public Control {
public:
    Panel(const ControlRow& row, ControlHost& host, const ControlStyle& style);

    void create(HWND parent, const Rect& place, int id) override;

private:
    // Paints the panel, as WM_PAINT does, into dc.
    void paint(HDC dc);

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT message(UINT message, WPARAM wParam, LPARAM lParam);
    void drop(HDROP files);
    bool isPage() const { return row().kind == Kind::TTabSheet; }

    HFONT m_captionFont = nullptr; // as WM_SETFONT last set it
};

} // namespace quendrel
