#pragma once

#include "files/WinApi.h"

#include <exdisp.h>
#include <ole2.h>

#include <string>

namespace quendrel {

class BrowserSite;

// IWebBrowser2::Navigate with the address, the other four arguments empty.
HRESULT NavigateBrowser(IWebBrowser2& browser, const std::wstring& address);

// The system's WebBrowser control (CLSID_WebBrowser), in place in a host
// window that it fills, through a minimal OLE site. Needs OLE initialised
// on the thread.
class WebBrowserHost {
public:
    // Throws std::runtime_error when the control cannot be made.
    explicit WebBrowserHost(HWND host);
    ~WebBrowserHost();
    WebBrowserHost(const WebBrowserHost&) = delete;
    WebBrowserHost& operator=(const WebBrowserHost&) = delete;

    IWebBrowser2& browser() const { return *m_browser; }
    // The control's own window inside the host; nullptr until it has one.
    HWND window() const;

private:
    // Follows the host's client area.
    void fitHost();
    void release();

    HWND m_host;
    BrowserSite* m_site = nullptr;
    IOleObject* m_object = nullptr;
    IWebBrowser2* m_browser = nullptr;
};

} // namespace quendrel
