/*
 * Embeds the system WebBrowser COM control in a host window. BrowserSite is the container side:
 * one object serving as client site, in-place site and frame, whose reference count starts at 1
 * for the WebBrowserHost that made it. The constructor creates the control, gives it the site,
 * activates it in place over the host's client area and fetches IWebBrowser2. release undoes all
 * of this in reverse, and fitHost and window work through the activated object.
 */
#include "win32/WebBrowserHost.h"

#include <oleidl.h>

#include <stdexcept>
#include <string>

namespace quendrel {

// The container's side of in-place activation: one window (the host), no
// menus, no toolbars, no status line, no undo. The control asks for the
// frame and its window; everything else it may do without.
class BrowserSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
public:
    explicit BrowserSite(HWND host)
        : m_host(host)
    {
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // IOleWindow is answered through the site and IOleInPlaceUIWindow through the frame. Both
        // give the same GetWindow, so the choice of base does not change the result.
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *object = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
            *object = static_cast<IOleInPlaceSite*>(this);
        else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
            *object = static_cast<IOleInPlaceFrame*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // A returned interface carries a reference that the caller must release.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        // The destructor is private, so the last Release is the only way the object is destroyed.
        if (left == 0)
            delete this;
        return left;
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override
    {
        // Out pointers are nulled even on failure.
        if (moniker)
            *moniker = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override
    {
        if (container)
            *container = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow, for the site and the frame alike
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        if (!window)
            return E_POINTER;
        *window = m_host;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override
    {
        // The frame is this object, with a reference added for the caller to release; there is no
        // separate document window.
        if (frame) {
            *frame = this;
            AddRef();
        }
        if (document)
            *document = nullptr;
        // Position and clip are both the whole client area of the host.
        if (position)
            ::GetClientRect(m_host, position);
        if (clip)
            ::GetClientRect(m_host, clip);
        if (info) {
            info->fMDIApp = FALSE;
            // The frame window is the host's top-level window, and no accelerator table is
            // offered.
            info->hwndFrame = ::GetAncestor(m_host, GA_ROOT);
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    // No border space is given for toolbars.
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return OLE_E_INVALIDRECT; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }

    // IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE: the frame translates no keys.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    ~BrowserSite() = default;

    HWND m_host;
    // This is the creator's reference, so BrowserSite starts out owned without an AddRef.
    ULONG m_references = 1;
};

namespace {

[[noreturn]] void fail(const char* what, HRESULT result)
{
    // The HRESULT is shown as an unsigned decimal number.
    throw std::runtime_error(std::string("the web browser control: ") + what + " failed (HRESULT " +
                             std::to_string(static_cast<unsigned long>(result)) + ")");
}

} // namespace

WebBrowserHost::WebBrowserHost(HWND host)
    : m_host(host)
    , m_site(new BrowserSite(host))
{
    // COM must already be initialised on the calling thread; otherwise CoCreateInstance fails and
    // the constructor throws.
    HRESULT result = ::CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                        reinterpret_cast<void**>(&m_object));
    if (FAILED(result)) {
        // A constructor that throws runs no destructor, so the site is released here by hand.
        m_site->Release();
        fail("CoCreateInstance", result);
    }
    RECT area{};
    ::GetClientRect(host, &area);
    // Each step runs only if the one before succeeded, and the first failing HRESULT is kept.
    result = m_object->SetClientSite(static_cast<IOleClientSite*>(m_site));
    if (SUCCEEDED(result))
        result = m_object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(m_site), 0, host,
                                  &area);
    if (SUCCEEDED(result))
        result = m_object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_browser));
    if (FAILED(result)) {
        // release copes with a part-built state because it checks each pointer; m_browser may
        // still be null here.
        release();
        fail("in-place activation", result);
    }
    fitHost();
}

WebBrowserHost::~WebBrowserHost() { release(); }

void WebBrowserHost::release()
{
    if (m_browser) {
        m_browser->Release();
        m_browser = nullptr;
    }
    if (m_object) {
        // The object is closed without saving and cut from its site before its last reference is
        // dropped.
        m_object->Close(OLECLOSE_NOSAVE);
        m_object->SetClientSite(nullptr);
        m_object->Release();
        m_object = nullptr;
    }
    if (m_site) {
        // This drops the reference held since construction.
        m_site->Release();
        m_site = nullptr;
    }
}

HRESULT NavigateBrowser(IWebBrowser2& browser, const std::wstring& address)
{
    // The address is copied into a BSTR of its exact length, which is freed once Navigate returns.
    BSTR url = ::SysAllocStringLen(address.data(), static_cast<UINT>(address.size()));
    if (!url)
        return E_OUTOFMEMORY;
    // One VT_EMPTY variant stands for each optional argument of Navigate.
    VARIANT empty;
    ::VariantInit(&empty);
    const HRESULT result = browser.Navigate(url, &empty, &empty, &empty, &empty);
    ::SysFreeString(url);
    return result;
}

void WebBrowserHost::fitHost()
{
    RECT area{};
    ::GetClientRect(m_host, &area);
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(m_object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
        // The control is placed over, and clipped to, the whole client area of the host.
        inPlace->SetObjectRects(&area, &area);
        inPlace->Release();
    }
}

HWND WebBrowserHost::window() const
{
    HWND window = nullptr;
    IOleWindow* oleWindow = nullptr;
    // The window stays null when there is no object or the object has no IOleWindow.
    if (m_object && SUCCEEDED(m_object->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&oleWindow)))) {
        oleWindow->GetWindow(&window);
        oleWindow->Release();
    }
    return window;
}

} // namespace quendrel
