#pragma once

#include "Layout.h"
#include "OpenDialog.h"
#include "Toolkit.h"
#include "Unit1.h"
#include "WinApi.h"

#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quendrel {

class WebBrowserHost;

// What the window needs of the system beyond its own controls. Each
// defaults to the real thing; tests answer the boxes and the dialog, and
// record what the shell was asked to open.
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
    // Pixels per inch to lay the window out at; 0: the system's.
    int dpi = 0;
};

// The Win32 renderer of TForm1: a borderless popup window with a taskbar
// button, built from the layout table at the system's DPI, its controls'
// events sent to the form's handlers by the binding table, and what the form
// asks of a toolkit done with the Windows API. Needs OLE initialised on the
// thread (OleInitialize) and the common controls registered.
class Win32Window final : public Toolkit {
public:
    explicit Win32Window(Win32Seams seams = {}, FormSeams formSeams = {});
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Shows the window; the first show runs FormShow.
    void show(int showCommand = SW_SHOWNORMAL);

    TForm1& form() { return m_form; }
    HWND handle() const { return m_window; }
    // A control by its name in the layout table (WebBrowser1: the browser
    // control's own window, once it exists); nullptr for none.
    HWND control(std::string_view name) const;
    // The control id of a child control; 0 for none.
    int controlId(std::string_view name) const;
    int dpi() const { return m_dpi; }
    // WebBrowser1's control, once ShowDatedWebPage has made it.
    WebBrowserHost* webBrowser() const { return m_browser.get(); }
    // A length of the layout table (pixels at 96 dpi) at this window's DPI.
    int scaled(int pixels) const;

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
    struct Control {
        const ControlRow* row;
        HWND window = nullptr;
        HBRUSH background = nullptr; // its own colour, or nullptr for the class's
        HFONT font = nullptr;
        bool hot = false;            // the mouse is over a speed button
    };

    static LRESULT CALLBACK formProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK containerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK speedButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR id, DWORD_PTR self);

    void build();
    void createControl(Control& control, std::size_t index);
    // Children of parent with an Align, docked the VCL's way into area.
    void dockChildren(const char* parent, Rect area);
    LRESULT formMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Messages that the form and the containers (panels, pages) handle alike.
    bool childMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void paintPanel(Control& panel, HDC dc);
    void drawSpeedButton(const DRAWITEMSTRUCT& item);
    void selectPage(int index);
    void fire(const Control& control, Event event);

    Control* find(std::string_view name);
    const Control* find(std::string_view name) const;
    Control* find(HWND window);
    Control& require(std::string_view name, Kind kind);
    HBRUSH backgroundOf(const Control& control) const;
    std::wstring boxTitle() const;

    Win32Seams m_seams;
    int m_dpi = 96;
    HFONT m_formFont = nullptr;
    HFONT m_systemBoldFont = nullptr;
    HWND m_window = nullptr;
    std::vector<Control> m_controls;
    std::vector<std::size_t> m_pages; // indexes into m_controls, in tab order
    std::unique_ptr<WebBrowserHost> m_browser;
    bool m_destroying = false;
    TForm1 m_form;
};

// The program: the main window shown with showCommand and the message loop
// until it closes. Returns the program's exit status.
int RunMainWindow(int showCommand);

} // namespace quendrel
