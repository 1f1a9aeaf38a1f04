#pragma once

#include "form/Layout.h"
#include "form/Unit1.h"
#include "files/WinApi.h"

#include <string>
#include <vector>

namespace quendrel {

class Control;

// What a control tells the form window that holds it, and asks of it.
class ControlHost {
public:
    virtual ~ControlHost() = default;

    // The event of the control happened: the binding table's handler runs.
    virtual void fire(const Control& control, Event event) = 0;
    // A message that a container (the form, a panel, a page) got about one of
    // its children: the child's own control answers it. True when it did.
    virtual bool childMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
    // Tab (backward: Shift+Tab) was pressed in a control; pages: Ctrl was held.
    virtual void tabKey(const Control& from, bool backward, bool pages) = 0;
    // Files dropped from a file manager on a page, in the order dropped.
    virtual void filesDropped(const Control& page, const std::vector<std::string>& paths) = 0;
    // The page control shows another page; focusWasOnOldPage: the control
    // with the focus was on the page now hidden.
    virtual void pageShown(bool focusWasOnOldPage) = 0;
    // The colour a control of the window paints its background with.
    virtual HBRUSH backgroundOf(HWND window) const = 0;
};

// What every control is drawn with: the window's two fonts at its DPI.
struct ControlStyle {
    int dpi = 96;
    HFONT formFont = nullptr;
    HFONT systemBoldFont = nullptr;

    // A length of the layout table (pixels at 96 dpi) at this DPI.
    int scaled(int pixels) const { return ::MulDiv(pixels, dpi, 96); }
};

// COLORREF of a VCL colour; a system colour is the system's.
COLORREF ColourRef(TColor colour);

// A window's text.
std::wstring WindowText(HWND window);

// One control of the window around its HWND, made from its row of the
// layout table, as 7-Zip's thin wrappers around a window: it makes its
// window, answers the messages its parent gets about it (reflect) and does
// what the toolkit asks of a control of its kind. The form window owns every
// control and routes each message to the control it is about.
class Control {
public:
    Control(const ControlRow& row, ControlHost& host, const ControlStyle& style);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const ControlRow& row() const { return m_row; }
    const char* name() const { return m_row.name; }
    HWND window() const { return m_window; }
    HFONT font() const { return m_font; }
    // The brush of the control's own colour, or the class's where the row
    // gives none.
    HBRUSH background() const;

    // Makes the window as a child of parent at place (pixels of this DPI),
    // with the control id id. Controls without a window of their own
    // (WebBrowser1 until it is needed, OpenDialog1) make none.
    virtual void create(HWND parent, const Rect& place, int id) = 0;
    // A message that the parent got about this control (WM_COMMAND,
    // WM_DRAWITEM, WM_CTLCOLOR..., WM_NOTIFY); true when it is answered.
    virtual bool reflect(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The window is gone (it and its children die with the form).
    virtual void forget() { m_window = nullptr; }

protected:
    // CreateWindowExW with the row's name for errors, the font of the row, the
    // place, and later rows above their earlier siblings.
    HWND makeWindow(DWORD exStyle, const wchar_t* windowClass, const std::wstring& text, DWORD style, HWND parent,
                    const Rect& place, int id);
    // The style bits every child has: visible unless hidden, disabled when the row says.
    DWORD childStyle() const;
    // Tab, Shift+Tab, Ctrl+Tab and Ctrl+Shift+Tab go to the host; the tab
    // character they would make is never typed.
    void takeTabKeys();

    ControlHost& m_host;
    const ControlStyle& m_style;
    HWND m_window = nullptr;

private:
    static LRESULT CALLBACK tabKeysProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);

    const ControlRow& m_row;
    HFONT m_font;
    HBRUSH m_ownBackground = nullptr;
};

} // namespace quendrel
