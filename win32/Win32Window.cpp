#include "Win32Window.h"

#include "Boxes.h"
#include "TextsW.h"
#include "Utf16.h"
#include "WebBrowserHost.h"

#include <commctrl.h>
#include <ole2.h>

#include <stdexcept>
#include <utility>

namespace quendrel {

namespace {

constexpr const wchar_t* FormClass = L"TForm1";
constexpr const wchar_t* PanelClass = L"TPanel";
constexpr const wchar_t* SheetClass = L"TTabSheet";
constexpr int FirstControlId = 100;
constexpr UINT_PTR SpeedButtonSubclass = 1;

HINSTANCE instance() { return ::GetModuleHandleW(nullptr); }

// The window classes of our own controls, registered once per process.
void registerClasses(WNDPROC formProc, WNDPROC containerProc)
{
    static const bool registered = [&] {
        WNDCLASSEXW form{};
        form.cbSize = sizeof form;
        form.lpfnWndProc = formProc;
        form.hInstance = instance();
        form.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        form.lpszClassName = FormClass;
        ::RegisterClassExW(&form);
        // No CS_DBLCLKS: every press on a panel is a button-down message.
        WNDCLASSEXW container = form;
        container.lpfnWndProc = containerProc;
        container.lpszClassName = PanelClass;
        ::RegisterClassExW(&container);
        container.lpszClassName = SheetClass;
        ::RegisterClassExW(&container);
        return true;
    }();
    (void)registered;
}

COLORREF colourRef(TColor colour)
{
    return IsSystemColour(colour) ? ::GetSysColor(SystemColourIndex(colour)) : static_cast<COLORREF>(colour);
}

// The colour of a control class where the row gives none.
TColor classColour(Kind kind)
{
    switch (kind) {
    case Kind::TListBox:
    case Kind::TEdit:
    case Kind::TMemo:
        return clWindow;
    default:
        return clBtnFace;
    }
}

std::wstring memoText(const char* lines)
{
    std::wstring text;
    for (const wchar_t c : Wide(lines)) {
        if (c == L'\n')
            text += L'\r';
        text += c;
    }
    return text;
}

std::wstring windowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring programFileName()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

Win32Window::Win32Window(Win32Seams seams, FormSeams formSeams)
    : m_seams(std::move(seams))
    , m_form(*this, std::move(formSeams))
{
    try {
        build();
    } catch (...) {
        m_destroying = true;
        if (m_window)
            ::DestroyWindow(m_window);
        throw;
    }
}

Win32Window::~Win32Window()
{
    m_destroying = true;
    m_browser.reset(); // the control lets go of its site while the host window still exists
    if (m_window && ::IsWindow(m_window))
        ::DestroyWindow(m_window);
    for (Control& control : m_controls)
        if (control.background)
            ::DeleteObject(control.background);
    if (m_formFont)
        ::DeleteObject(m_formFont);
    if (m_systemBoldFont)
        ::DeleteObject(m_systemBoldFont);
}

int Win32Window::scaled(int pixels) const { return ::MulDiv(pixels, m_dpi, 96); }

void Win32Window::build()
{
    m_dpi = m_seams.dpi;
    if (m_dpi <= 0) {
        HDC screen = ::GetDC(nullptr);
        m_dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
    }
    m_formFont = ::CreateFontW(-scaled(FormFontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                               Wide(FormFontName).c_str());
    m_systemBoldFont = ::CreateFontW(-scaled(SystemFontHeight), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, Wide(SystemFontName).c_str());
    registerClasses(formProc, containerProc);

    const auto rows = MainWindowControls();
    m_controls.reserve(rows.size());
    for (const ControlRow& row : rows) {
        Control control{&row};
        if (row.colour != clDefault)
            control.background = ::CreateSolidBrush(colourRef(row.colour));
        m_controls.push_back(control);
    }
    for (std::size_t i = 0; i < m_controls.size(); ++i)
        createControl(m_controls[i], i);

    // Parents come before their children: each is in its final place when
    // its own aligned children are docked into it.
    for (Control& control : m_controls) {
        if (!control.window)
            continue;
        if (control.row->kind == Kind::TPageControl) {
            RECT area{};
            ::GetClientRect(control.window, &area);
            TabCtrl_AdjustRect(control.window, FALSE, &area);
            for (const std::size_t page : m_pages)
                ::MoveWindow(m_controls[page].window, area.left, area.top, area.right - area.left,
                             area.bottom - area.top, FALSE);
        }
        RECT client{};
        ::GetClientRect(control.window, &client);
        dockChildren(control.row->name, {0, 0, client.right, client.bottom});
    }
    selectPage(0);
}

void Win32Window::createControl(Control& control, std::size_t index)
{
    const ControlRow& row = *control.row;
    const std::wstring caption = Wide(row.caption);
    const bool visible = !(row.flags & Hidden);
    const DWORD child = WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0u) | (row.flags & Disabled ? WS_DISABLED : 0u);
    const Rect place{scaled(row.left), scaled(row.top), scaled(row.width), scaled(row.height)};

    if (row.kind == Kind::TForm) {
        m_window = ::CreateWindowExW(WS_EX_APPWINDOW, FormClass, caption.c_str(),
                                     WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, place.left, place.top,
                                     place.width, place.height, nullptr, nullptr, instance(), this);
        if (!m_window)
            throw std::runtime_error("cannot create the main window (error " + std::to_string(::GetLastError()) + ")");
        control.window = m_window;
        return;
    }

    const Control* parent = find(row.parent);
    if (!parent || !parent->window)
        throw std::logic_error(std::string("a control before its parent: ") + row.name);
    HWND parentWindow = parent->window;
    const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(FirstControlId + index));
    auto create = [&](DWORD exStyle, const wchar_t* windowClass, const std::wstring& text, DWORD style) {
        HWND window = ::CreateWindowExW(exStyle, windowClass, text.c_str(), style, place.left, place.top, place.width,
                                        place.height, parentWindow, id, instance(), this);
        if (!window)
            throw std::runtime_error(std::string("cannot create the control ") + row.name);
        // Later rows lie above their earlier siblings.
        ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        control.font = row.font == FontKind::SystemBold ? m_systemBoldFont : m_formFont;
        ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(control.font), FALSE);
        return window;
    };

    switch (row.kind) {
    case Kind::TPanel:
        control.window = create(0, PanelClass, caption, child | WS_CLIPCHILDREN);
        break;
    case Kind::TSpeedButton:
        control.window = create(0, WC_BUTTONW, caption, child | BS_OWNERDRAW);
        ::SetWindowSubclass(control.window, speedButtonProc, SpeedButtonSubclass, reinterpret_cast<DWORD_PTR>(this));
        break;
    case Kind::TPageControl:
        control.window = create(0, WC_TABCONTROLW, L"", child | WS_CLIPCHILDREN | TCS_MULTILINE);
        break;
    case Kind::TTabSheet: {
        if (parent->row->kind != Kind::TPageControl)
            throw std::logic_error(std::string("a page outside a page control: ") + row.name);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        std::wstring text = caption;
        item.pszText = text.data();
        const int position = static_cast<int>(m_pages.size());
        ::SendMessageW(parentWindow, TCM_INSERTITEMW, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&item));
        control.window = create(0, SheetClass, caption, (child & ~WS_VISIBLE) | WS_CLIPCHILDREN);
        m_pages.push_back(index);
        break;
    }
    case Kind::TListBox:
        control.window = create(0, WC_LISTBOXW, L"", child | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT);
        ::SendMessageW(control.window, LB_SETITEMHEIGHT, 0, MAKELPARAM(scaled(ListItemHeight), 0));
        break;
    case Kind::TEdit:
        control.window = create(WS_EX_CLIENTEDGE, WC_EDITW, caption, child | WS_TABSTOP | ES_AUTOHSCROLL);
        break;
    case Kind::TMemo:
        control.window = create(0, WC_EDITW, memoText(row.caption),
                                child | ES_MULTILINE | ES_AUTOVSCROLL | (row.flags & ReadOnly ? ES_READONLY : 0u));
        break;
    case Kind::TWebBrowser: // made in its panel when it is first sent to a page
    case Kind::TOpenDialog: // no window of its own
        break;
    case Kind::TForm:
        throw std::logic_error(std::string("a second form in the layout: ") + row.name);
    }
}

void Win32Window::dockChildren(const char* parent, Rect area)
{
    for (const Align pass : DockingOrder) {
        for (const Control& control : m_controls) {
            const ControlRow& row = *control.row;
            if (!control.window || row.align != pass || !row.parent || std::string_view(row.parent) != parent)
                continue;
            const Rect place = Dock(area, row.align, scaled(row.extent()));
            ::MoveWindow(control.window, place.left, place.top, place.width, place.height, FALSE);
        }
    }
}

LRESULT CALLBACK Win32Window::formProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_window = window;
    }
    auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->formMessage(message, wParam, lParam);
}

LRESULT Win32Window::formMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (childMessage(m_window, message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_NOTIFY: {
        const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
        const Control* from = find(notice->hwndFrom);
        if (notice->code == TCN_SELCHANGE && from && from->row->kind == Kind::TPageControl)
            selectPage(static_cast<int>(::SendMessageW(notice->hwndFrom, TCM_GETCURSEL, 0, 0)));
        return 0;
    }
    case WM_ERASEBKGND: {
        RECT area{};
        ::GetClientRect(m_window, &area);
        ::FillRect(reinterpret_cast<HDC>(wParam), &area, backgroundOf(m_controls.front()));
        return 1;
    }
    case WM_SHOWWINDOW:
        // Shown by the program (not restored, not uncovered): the form's show event.
        if (wParam && lParam == 0)
            fire(m_controls.front(), Event::Shown);
        return 0;
    case WM_DESTROY:
        // The browser control lets go of its site while its host still exists.
        m_browser.reset();
        for (Control& control : m_controls)
            if (control.row->kind == Kind::TWebBrowser)
                control.window = nullptr;
        // The main window: the program ends with it.
        if (!m_destroying)
            ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(m_window, message, wParam, lParam);
    }
}

LRESULT CALLBACK Win32Window::containerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    Control* control = self ? self->find(window) : nullptr;
    if (!control)
        return ::DefWindowProcW(window, message, wParam, lParam);

    LRESULT result = 0;
    if (self->childMessage(window, message, wParam, lParam, result))
        return result;
    const bool panel = control->row->kind == Kind::TPanel;
    switch (message) {
    case WM_ERASEBKGND:
        if (!panel) {
            RECT area{};
            ::GetClientRect(window, &area);
            ::FillRect(reinterpret_cast<HDC>(wParam), &area, self->backgroundOf(*control));
        }
        return 1; // a panel paints all of itself
    case WM_PAINT:
        if (panel) {
            PAINTSTRUCT paint;
            HDC dc = ::BeginPaint(window, &paint);
            self->paintPanel(*control, dc);
            ::EndPaint(window, &paint);
            return 0;
        }
        break;
    case WM_PRINTCLIENT:
        if (panel) {
            self->paintPanel(*control, reinterpret_cast<HDC>(wParam));
        } else {
            RECT area{};
            ::GetClientRect(window, &area);
            ::FillRect(reinterpret_cast<HDC>(wParam), &area, self->backgroundOf(*control));
        }
        return 0;
    case WM_SETFONT:
        control->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            ::InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(control->font);
    case WM_SETTEXT:
        result = ::DefWindowProcW(window, message, wParam, lParam);
        ::InvalidateRect(window, nullptr, TRUE);
        return result;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
        // Any button, whatever the shift keys; a press on a child control
        // goes to that control, not here.
        self->fire(*control, Event::MouseDown);
        return message == WM_XBUTTONDOWN ? TRUE : 0;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool Win32Window::childMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_COMMAND: {
        const Control* from = find(reinterpret_cast<HWND>(lParam));
        if (!from || HIWORD(wParam) != BN_CLICKED)
            return false;
        // A heading is a disabled button: it never reacts, however it is pressed.
        if (from->row->kind == Kind::TSpeedButton && ::IsWindowEnabled(from->window))
            fire(*from, Event::Click);
        result = 0;
        return true;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType != ODT_BUTTON || !find(item->hwndItem))
            return false;
        drawSpeedButton(*item);
        result = TRUE;
        return true;
    }
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
        const Control* from = find(reinterpret_cast<HWND>(lParam));
        if (!from || !from->background)
            return false;
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetBkColor(dc, colourRef(from->row->colour));
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        result = reinterpret_cast<LRESULT>(from->background);
        return true;
    }
    default:
        return false;
    }
}

LRESULT CALLBACK Win32Window::speedButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                              DWORD_PTR selfPointer)
{
    auto* self = reinterpret_cast<Win32Window*>(selfPointer);
    Control* control = self->find(window);
    switch (message) {
    case WM_MOUSEMOVE:
        if (control && !control->hot) {
            control->hot = true;
            TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, window, 0};
            ::TrackMouseEvent(&leave);
            ::InvalidateRect(window, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        if (control && control->hot) {
            control->hot = false;
            ::InvalidateRect(window, nullptr, FALSE);
        }
        break;
    case WM_SETCURSOR:
        if (control && (control->row->flags & HandPoint)) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, speedButtonProc, SpeedButtonSubclass);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

void Win32Window::paintPanel(Control& panel, HDC dc)
{
    RECT area{};
    ::GetClientRect(panel.window, &area);
    ::FillRect(dc, &area, backgroundOf(panel));
    if (!(panel.row->flags & NoBevel)) {
        ::DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
        ::InflateRect(&area, -1, -1);
    }
    const std::wstring caption = windowText(panel.window);
    HGDIOBJ oldFont = ::SelectObject(dc, panel.font ? panel.font : m_formFont);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    const UINT alignment = panel.row->flags & LeftJustify ? DT_LEFT : DT_CENTER;
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &area,
                alignment | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, oldFont);
}

void Win32Window::drawSpeedButton(const DRAWITEMSTRUCT& item)
{
    const Control* button = find(item.hwndItem);
    const Control* parent = find(::GetParent(item.hwndItem));
    HDC dc = item.hDC;
    RECT area = item.rcItem;
    // Flat: the parent shows through; a thin frame only while the mouse is
    // over the button, sunken while it is held down.
    ::FillRect(dc, &area, parent ? backgroundOf(*parent) : ::GetSysColorBrush(COLOR_BTNFACE));
    const bool disabled = item.itemState & ODS_DISABLED;
    const bool pressed = item.itemState & ODS_SELECTED;
    if (!disabled && pressed)
        ::DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
    else if (!disabled && button->hot)
        ::DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);

    const std::wstring caption = windowText(item.hwndItem);
    HGDIOBJ oldFont = ::SelectObject(dc, button->font);
    ::SetBkMode(dc, TRANSPARENT);
    RECT text = area;
    if (pressed)
        ::OffsetRect(&text, 1, 1);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    const int length = static_cast<int>(caption.size());
    if (disabled) {
        // Greyed: the caption engraved, a light copy one pixel below right.
        RECT light = text;
        ::OffsetRect(&light, 1, 1);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        ::DrawTextW(dc, caption.c_str(), length, &light, format);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
    } else {
        ::SetTextColor(dc, button->row->font == FontKind::SystemBold ? colourRef(clBlack)
                                                                      : ::GetSysColor(COLOR_WINDOWTEXT));
    }
    ::DrawTextW(dc, caption.c_str(), length, &text, format);
    ::SelectObject(dc, oldFont);
}

void Win32Window::selectPage(int index)
{
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        ::ShowWindow(m_controls[m_pages[i]].window, static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
}

void Win32Window::fire(const Control& control, Event event)
{
    for (const Binding& binding : TForm1Bindings()) {
        if (binding.event != event || std::string_view(binding.control) != control.row->name)
            continue;
        // Nothing may unwind through the system's message dispatch: what the
        // handler's own guard did not catch gets the error box here.
        try {
            (m_form.*binding.handler)();
        } catch (const std::exception& error) {
            showErrorBox(WithFullStop(error.what()));
        }
        return;
    }
}

Win32Window::Control* Win32Window::find(std::string_view name)
{
    for (Control& control : m_controls)
        if (name == control.row->name)
            return &control;
    return nullptr;
}

const Win32Window::Control* Win32Window::find(std::string_view name) const
{
    return const_cast<Win32Window*>(this)->find(name);
}

Win32Window::Control* Win32Window::find(HWND window)
{
    if (!window)
        return nullptr;
    for (Control& control : m_controls)
        if (control.window == window)
            return &control;
    return nullptr;
}

Win32Window::Control& Win32Window::require(std::string_view name, Kind kind)
{
    Control* control = find(name);
    if (!control || control->row->kind != kind)
        throw std::logic_error("the layout has no control " + std::string(name) + " of the class the window needs");
    return *control;
}

HBRUSH Win32Window::backgroundOf(const Control& control) const
{
    return control.background ? control.background : ::GetSysColorBrush(SystemColourIndex(classColour(control.row->kind)));
}

HWND Win32Window::control(std::string_view name) const
{
    const Control* control = find(name);
    return control ? control->window : nullptr;
}

int Win32Window::controlId(std::string_view name) const
{
    for (std::size_t i = 1; i < m_controls.size(); ++i)
        if (name == m_controls[i].row->name && m_controls[i].window)
            return FirstControlId + static_cast<int>(i);
    return 0;
}

void Win32Window::show(int showCommand)
{
    ::ShowWindow(m_window, showCommand);
    ::UpdateWindow(m_window);
}

std::wstring Win32Window::boxTitle() const { return Wide(DefaultTitle(Utf8FromUtf16(programFileName()))); }

void Win32Window::showMessage(const std::string& text) { m_seams.messageBox(m_window, Wide(text), boxTitle(), MB_OK); }

void Win32Window::showErrorBox(const std::string& text)
{
    m_seams.messageBox(m_window, Wide(text), boxTitle(), MB_OK | MB_ICONERROR);
}

std::optional<std::vector<std::string>> Win32Window::chooseFiles(const std::string& filter)
{
    return ChooseFiles(m_window, filter, m_seams.openDialog);
}

std::string Win32Window::text(const char* name) { return Utf8FromUtf16(windowText(require(name, Kind::TEdit).window)); }

void Win32Window::setCaption(const char* name, const std::string& text)
{
    ::SetWindowTextW(require(name, Kind::TPanel).window, Wide(text).c_str());
}

std::string Win32Window::activePage(const char* pageControl)
{
    const auto index = ::SendMessageW(require(pageControl, Kind::TPageControl).window, TCM_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= m_pages.size())
        return {};
    return m_controls[m_pages[static_cast<std::size_t>(index)]].row->name;
}

void Win32Window::setActivePage(const char* pageControl, const char* page)
{
    Control& pages = require(pageControl, Kind::TPageControl);
    require(page, Kind::TTabSheet);
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (std::string_view(m_controls[m_pages[i]].row->name) == page) {
            ::SendMessageW(pages.window, TCM_SETCURSEL, i, 0);
            selectPage(static_cast<int>(i));
        }
    }
}

void Win32Window::showControl(const char* name)
{
    Control* control = find(name);
    if (!control || !control->window)
        throw std::logic_error(std::string("the layout has no control ") + name + " with a window");
    ::ShowWindow(control->window, SW_SHOW);
}

void Win32Window::enableControl(const char* name)
{
    Control* control = find(name);
    if (!control || !control->window)
        throw std::logic_error(std::string("the layout has no control ") + name + " with a window");
    ::EnableWindow(control->window, TRUE);
}

void Win32Window::setItems(const char* listBox, const std::vector<std::string>& items)
{
    HWND list = require(listBox, Kind::TListBox).window;
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    ::SendMessageW(list, LB_INITSTORAGE, items.size(), static_cast<LPARAM>(items.size() * 64));
    for (const std::string& item : items)
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

void Win32Window::navigate(const char* browser, const std::string& address)
{
    Control& control = require(browser, Kind::TWebBrowser);
    if (!m_browser) {
        m_browser = std::make_unique<WebBrowserHost>(require(control.row->parent, Kind::TPanel).window);
        control.window = m_browser->window();
    }
    const HRESULT result = m_browser->navigate(Wide(address));
    if (FAILED(result))
        throw std::runtime_error("the web browser control did not take the address (HRESULT " +
                                 std::to_string(static_cast<unsigned long>(result)) + ")");
}

void Win32Window::openAddress(const std::string& address) { m_seams.shellOpen(m_window, Wide(address)); }

void Win32Window::startWindowDrag()
{
    // The system's move command, with its lowest bit set, as a press on a
    // caption gives it: the window follows the mouse until the button is up.
    ::ReleaseCapture();
    ::SendMessageW(m_window, WM_SYSCOMMAND, 0xF011, 0);
}

void Win32Window::minimise() { ::ShowWindow(m_window, SW_MINIMIZE); }

void Win32Window::close() { ::PostMessageW(m_window, WM_CLOSE, 0, 0); }

int RunMainWindow(int showCommand)
{
    const HRESULT ole = ::OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    int status = 0;
    try {
        Win32Window window;
        window.show(showCommand);
        MSG message{};
        BOOL got = 0;
        while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        status = got < 0 ? 1 : static_cast<int>(message.wParam);
    } catch (const std::exception& error) {
        ::MessageBoxW(nullptr, Wide(error.what()).c_str(), Wide(DefaultTitle(Utf8FromUtf16(programFileName()))).c_str(),
                      MB_OK | MB_ICONERROR);
        status = 1;
    }
    if (SUCCEEDED(ole))
        ::OleUninitialize();
    return status;
}

} // namespace quendrel
