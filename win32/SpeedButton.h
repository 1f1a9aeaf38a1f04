#pragma once

#include "win32/Control.h"

namespace quendrel {

// A TSpeedButton: an owner-drawn push button, flat (its parent shows
// through; a thin frame while the mouse is over it, sunken while it is held
// down), greyed when disabled. As the VCL's, it is no tab stop and never
// takes the keyboard focus, so that no Space presses it again; a
// double-click is two clicks.
class SpeedButton final : public Control {
public:
    using Control::Control;

    void create(HWND parent, const Rect& place, int id) override;
    // WM_COMMAND: a click fires the Click event; WM_DRAWITEM: draws it.
    bool reflect(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    static LRESULT CALLBACK buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self);
    void draw(const DRAWITEMSTRUCT& item) const;

    bool m_hot = false; // the mouse is over it
};

} // namespace quendrel
