#pragma once

#include "win32/Control.h"
#include "form/Layout.h"
#include "win32/OpenDialog.h"
#include "form/Toolkit.h"
#include "form/Unit1.h"
#include "win32/WebBrowserHost.h"
#include "files/WinApi.h"

#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quendrel {

class ListBox;
class PageControl;

// What the window needs of the system beyond its own controls: the calls
// that show a box or the dialog, or reach beyond the window. Each defaults
// to the real thing; tests answer the boxes and the dialog, and record what
// the shell and the browser control were asked.
struct Win32Seams {
    // MessageBoxW: owner, text, title, style.
    std::function<int(HWND, const std::wstring&, const std::wstring&, UINT)> messageBox =
        [](HWND owner, const std::wstring& text, const std::wstring& title, UINT style) {
            return ::MessageBoxW(owner, text.c_str(), title.c_str(), style);
        };
    OpenDialogSeam openDialog = RunSystemOpenDialog;
    // ShellExecuteW with the owner, no verb, no parameters or folder, SW_SHOWNORMAL.
    std::function<void(HWND, const std::wstring&)> shellOpen = [](HWND owner, const std::wstring& address) {
        ::ShellExecuteW(owner, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
    // Sends WebBrowser1's control to the address.
    std::function<HRESULT(IWebBrowser2&, const std::wstring&)> navigate = NavigateBrowser;
    // Pixels per inch to lay the window out at; 0: the system's.
    int dpi = 0;
};

// The Win32 renderer of TForm1: a borderless popup window with a taskbar
// button, built from the layout table at the system's DPI, one Control per
// row (Panel, SpeedButton, ListBox, Edit, PageControl; the WebBrowserHost
// once it is needed). The form window routes each message about a control
// to that control, sends the controls' events to the form's handlers by the
// binding table, moves the focus by form/'s keyboard rules, and does what
// the form asks of a toolkit with the Windows API. Needs OLE initialised on
// the thread (OleInitialize) and the common controls registered.
class Win32Window final : public Toolkit, private ControlHost {
public:
    explicit Win32Window(Win32Seams seams = {}, FormSeams formSeams = {});
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Shows the window; the first show runs FormShow.
    void show(int showCommand = SW_SHOWNORMAL);

    // A control's window by its name in the layout table (Form1: the form
    // window; WebBrowser1: the browser control's own window, once it
    // exists); nullptr for none.
    HWND control(std::string_view name) const;

    // Toolkit
    void showMessage(const std::string& text) override;
    void showErrorBox(const std::string& text) override;
    std::optional<std::vector<std::string>> chooseFiles(const std::string& filter) override;
    std::string text(const char* control) override;
    void setCaption(const char* control, const std::string& text) override;
    std::string activePage(const char* pageControl) override;
    void setActivePage(const char* pageControl, const char* page) override;
    void showControl(const char* control) override;
    void enableControl(const char* control) override;
    void setItems(const char* listBox, const std::vector<std::string>& items) override;
    void navigate(const char* browser, const std::string& address) override;
    void openAddress(const std::string& address) override;
    void startWindowDrag() override;
    void minimise() override;
    void close() override;

private:
    // One row of the table and its control (none for the form itself, the
    // browser and the open dialog).
    struct Entry {
        const ControlRow* row;
        std::unique_ptr<Control> control;
        HWND window() const { return control ? control->window() : nullptr; }
    };

    static LRESULT CALLBACK formProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT formMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // A length of the layout table (pixels at 96 dpi) at this window's DPI.
    int scaled(int pixels) const { return m_style.scaled(pixels); }
    void build();
    std::unique_ptr<Control> makeControl(const ControlRow& row);
    // Places the docked children of parent in its client area (form/'s DockChildren).
    void dockChildren(std::string_view parent);
    // Moves the focus from the control named from to the next (forward) or
    // previous tab stop that can take it; byKeyboard: shows the focus cues.
    void moveFocus(std::string_view from, bool forward, bool byKeyboard);
    bool canFocus(const ControlRow& row) const;

    // ControlHost
    void fire(const Control& control, Event event) override;
    bool childMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void tabKey(const Control& from, bool backward, bool pages) override;
    void filesDropped(const Control& page, const std::vector<std::string>& paths) override;
    void pageShown(bool focusWasOnOldPage) override;
    HBRUSH backgroundOf(HWND window) const override;

    const Entry* find(std::string_view name) const;
    Control* find(HWND window) const;
    template <class T>
    T& require(std::string_view name, Kind kind) const;
    std::wstring boxTitle() const;

    Win32Seams m_seams;
    ControlStyle m_style;
    HWND m_window = nullptr;
    HBRUSH m_formBrush = nullptr;
    std::vector<Entry> m_entries; // in the table's order
    PageControl* m_pageControl = nullptr;
    HWND m_lastFocus = nullptr; // the control that had the focus when the window was last active
    std::unique_ptr<WebBrowserHost> m_browser;
    bool m_destroying = false;
    TForm1 m_form;
};

// The program: the main window shown with showCommand and the message loop
// until it closes. Returns the program's exit status.
int RunMainWindow(int showCommand);

} // namespace quendrel
