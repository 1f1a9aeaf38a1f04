/*
 * Builds and runs the program's main window from a layout table, and does what the form asks of a
 * toolkit with the Windows API. Construction works in passes: it makes fonts and registers the
 * window class, then makes a control object for each row with a parent, then creates the form
 * window and each child window in table order, then docks aligned children parent by parent and
 * selects the first page. formProc ties the HWND to its object and hands messages to formMessage.
 * formMessage first offers notifications about a child to that child's control through
 * childMessage and reflect. The toolkit calls look up controls by name through find and require,
 * and throw logic_error when the layout lacks the row or kind a call needs. RunMainWindow sets up
 * OLE and the common controls, runs the message loop and turns any escaping exception into an
 * error box.
 */
#include "win32/Win32Window.h"

#include "form/Boxes.h"
#include "Edit.h"
#include "form/Keyboard.h"
#include "ListBox.h"
#include "PageControl.h"
#include "Panel.h"
#include "SpeedButton.h"
#include "win32/TextsW.h"
#include "files/Utf16.h"
#include "win32/WebBrowserHost.h"

#include <commctrl.h>
#include <ole2.h>

#include <stdexcept>
#include <utility>

namespace quendrel {

namespace {

constexpr const wchar_t* FormClass = L"TForm1";
// Child ids are this base plus the row's index in m_entries, so the row at index 3 gets id 103,
// and ids never repeat.
constexpr int FirstControlId = 100;

// Used both to register the class and to create the window, so both name the same module.
HINSTANCE instance() { return ::GetModuleHandleW(nullptr); }

void registerFormClass(WNDPROC formProc)
{
    // The function-local static runs the lambda only on the first call, so the class is registered
    // once per process. RegisterClassExW's result is not checked: a failure shows up only as
    // CreateWindowExW failing in build.
    static const bool registered = [&] {
        WNDCLASSEXW form{};
        form.cbSize = sizeof form;
        form.lpfnWndProc = formProc;
        form.hInstance = instance();
        form.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        form.lpszClassName = FormClass;
        ::RegisterClassExW(&form);
        return true;
    }();
    (void)registered;
}

std::wstring programFileName()
{
    // GetModuleFileNameW returns the buffer's size when it truncates, so n < size means the whole
    // path fit. For example, a 300-character path in the 260-character buffer returns 260; the
    // buffer grows to 520 and the next call returns 300.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    // Either separator counts; with none, the whole path is the file name.
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

HFONT makeFont(int height, int weight, BYTE charset, const char* face)
{
    // A negative height asks GDI to match the character height rather than the cell height.
    return ::CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(face).c_str());
}

} // namespace

Win32Window::Win32Window(Win32Seams seams, FormSeams formSeams)
    : m_seams(std::move(seams))
    , m_form(*this, std::move(formSeams))
{
    // If build throws after the form window exists, m_destroying is set first so WM_DESTROY posts
    // no quit message; the window is destroyed and the exception goes on to the caller.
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
    // Set before DestroyWindow so that this destruction, done by the program, does not end the
    // message loop.
    m_destroying = true;
    m_browser.reset(); // the control lets go of its site while the host window still exists
    if (m_window && ::IsWindow(m_window))
        ::DestroyWindow(m_window);
    // The control objects go only after the window is destroyed, since their windows die with it.
    // The brush and fonts go last, because the windows may draw with them until then.
    m_entries.clear();
    if (m_formBrush)
        ::DeleteObject(m_formBrush);
    if (m_style.formFont)
        ::DeleteObject(m_style.formFont);
    if (m_style.systemBoldFont)
        ::DeleteObject(m_style.systemBoldFont);
}

void Win32Window::build()
{
    // A positive dpi from the seams wins; otherwise the screen's vertical pixels per inch are
    // used.
    m_style.dpi = m_seams.dpi;
    if (m_style.dpi <= 0) {
        HDC screen = ::GetDC(nullptr);
        m_style.dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
    }
    // The fonts exist before any control is made, because every control keeps a reference to
    // m_style.
    m_style.formFont = makeFont(scaled(FormFontHeight), FW_NORMAL, GB2312_CHARSET, FormFontName);
    m_style.systemBoldFont = makeFont(scaled(SystemFontHeight), FW_BOLD, DEFAULT_CHARSET, SystemFontName);
    registerFormClass(formProc);

    // First pass: a control object for each row with a parent; the parentless form row gets none.
    const auto rows = MainWindowControls();
    CheckControlTable(rows);
    m_entries.reserve(rows.size());
    for (const ControlRow& row : rows)
        m_entries.push_back({&row, row.parent ? makeControl(row) : nullptr});

    // Second pass, in table order: a child's parent window is looked up by name, so it has to have
    // been made by an earlier row. Passing this as the create parameter lets formProc attach the
    // object during creation.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const ControlRow& row = *m_entries[i].row;
        // For example, at 144 dpi a layout length of 10 becomes 15, as with ControlStyle::scaled's
        // MulDiv(10, 144, 96).
        const Rect place{scaled(row.left), scaled(row.top), scaled(row.width), scaled(row.height)};
        if (!row.parent) {
            // Kept for WM_ERASEBKGND and backgroundOf, and deleted in the destructor.
            m_formBrush = ::CreateSolidBrush(ColourRef(ColourOf(row)));
            m_window = ::CreateWindowExW(WS_EX_APPWINDOW, FormClass, Wide(row.caption).c_str(),
                                         WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, place.left,
                                         place.top, place.width, place.height, nullptr, nullptr, instance(), this);
            if (!m_window)
                throw std::runtime_error("cannot create the main window (error " + std::to_string(::GetLastError()) +
                                         ")");
            continue;
        }
        // Rows that makeControl answered with nullptr get no window here.
        if (!m_entries[i].control)
            continue;
        m_entries[i].control->create(control(row.parent), place, FirstControlId + static_cast<int>(i));
        // makeControl makes a Panel for every TTabSheet, so the cast holds. Pages join their page
        // control in table order, and require throws if the parent is not a page control.
        if (row.kind == Kind::TTabSheet)
            require<PageControl>(row.parent, Kind::TPageControl).addPage(static_cast<Panel&>(*m_entries[i].control));
    }

    // Parents come before their children: each is in its final place when
    // its own aligned children are docked into it.
    for (const Entry& entry : m_entries) {
        // The form row is always docked into; a child row is skipped when it has no window.
        if (entry.row->parent && !entry.window())
            continue;
        // Pages are sized to their page control before their own children are docked into them.
        if (entry.row->kind == Kind::TPageControl)
            static_cast<PageControl&>(*entry.control).placePages();
        dockChildren(entry.row->name);
    }
    // The layout must have PageControlName as a TPageControl, or the constructor fails with
    // logic_error.
    m_pageControl = &require<PageControl>(PageControlName, Kind::TPageControl);
    m_pageControl->select(0);
}

// TPanel and TTabSheet share Panel, and TEdit and TMemo share Edit; every other kind gets no
// object.
std::unique_ptr<Control> Win32Window::makeControl(const ControlRow& row)
{
    ControlHost& host = *this;
    switch (row.kind) {
    case Kind::TPanel:
    case Kind::TTabSheet:
        return std::make_unique<Panel>(row, host, m_style);
    case Kind::TSpeedButton:
        return std::make_unique<SpeedButton>(row, host, m_style);
    case Kind::TPageControl:
        return std::make_unique<PageControl>(row, host, m_style);
    case Kind::TListBox:
        return std::make_unique<ListBox>(row, host, m_style);
    case Kind::TEdit:
    case Kind::TMemo:
        return std::make_unique<Edit>(row, host, m_style);
    case Kind::TWebBrowser: // made in its panel when it is first sent to a page
    case Kind::TOpenDialog: // no window of its own
    case Kind::TForm:       // the first row alone (CheckControlTable): the form window
        break;
    }
    return nullptr;
}

void Win32Window::dockChildren(std::string_view parent)
{
    HWND parentWindow = control(parent);
    if (!parentWindow)
        return;
    // The two vectors grow together, so places[i] is the place of children[i].
    std::vector<const Entry*> children;
    std::vector<DockChild> docking;
    for (const Entry& entry : m_entries) {
        if (!entry.row->parent || parent != entry.row->parent || !entry.window())
            continue;
        children.push_back(&entry);
        // Each child's visibility is read from its style bit, so a hidden child is passed to
        // DockChildren as not visible.
        const bool visible = ::GetWindowLongW(entry.window(), GWL_STYLE) & WS_VISIBLE;
        docking.push_back({entry.row->align, scaled(entry.row->extent()), visible});
    }
    RECT client{};
    ::GetClientRect(parentWindow, &client);
    // The area is the parent's client rectangle from its origin. A child whose place is empty is
    // not moved, and FALSE skips repainting here.
    const auto places = DockChildren(docking, {0, 0, client.right, client.bottom});
    for (std::size_t i = 0; i < places.size(); ++i)
        if (const auto& place = places[i])
            ::MoveWindow(children[i]->window(), place->left, place->top, place->width, place->height, FALSE);
}

// WM_NCCREATE stores the object in GWLP_USERDATA and sets m_window, so messages sent before
// CreateWindowExW returns already reach formMessage. Messages that come earlier find no object and
// get default handling.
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
    // A child's control answers first; only unanswered messages reach the switch below.
    LRESULT result = 0;
    if (childMessage(message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_ERASEBKGND: {
        RECT area{};
        ::GetClientRect(m_window, &area);
        ::FillRect(reinterpret_cast<HDC>(wParam), &area, m_formBrush);
        // Nonzero tells the system the background is erased, with the form's brush over the whole
        // client area.
        return 1;
    }
    case WM_SHOWWINDOW:
        // Shown by the program (not restored, not uncovered): the form's show event.
        if (wParam && lParam == 0)
            m_form.Fire(m_entries.front().row->name, Event::Shown);
        return 0;
    case WM_ACTIVATE:
        // The focused child is remembered on deactivation, so WM_SETFOCUS can give the focus back
        // to it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = ::GetFocus();
            if (focus && ::IsChild(m_window, focus))
                m_lastFocus = focus;
        }
        return ::DefWindowProcW(m_window, message, wParam, lParam);
    case WM_SETFOCUS:
        // The window itself takes no keys: the focus goes back to the control
        // that had it, or to the first tab stop.
        if (m_lastFocus && ::IsWindow(m_lastFocus) && ::IsWindowVisible(m_lastFocus) && ::IsWindowEnabled(m_lastFocus))
            ::SetFocus(m_lastFocus);
        else
            moveFocus({}, true, false);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_TAB) {
            // GetKeyState is negative while the key is down, as of the message being handled.
            const bool backward = ::GetKeyState(VK_SHIFT) < 0;
            if (::GetKeyState(VK_CONTROL) < 0)
                m_pageControl->select(NextPage(m_pageControl->current(), m_pageControl->pageCount(), !backward));
            else
                moveFocus({}, !backward, true);
            return 0;
        }
        return ::DefWindowProcW(m_window, message, wParam, lParam);
    // DestroyWindow from the destructor or a failed constructor sets m_destroying first, so only
    // other destruction ends the program.
    case WM_DESTROY:
        // The browser control lets go of its site while its host still exists.
        m_browser.reset();
        // The main window: the program ends with it.
        if (!m_destroying)
            ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(m_window, message, wParam, lParam);
    }
}

bool Win32Window::childMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // Each message carries the child's handle in its own place: lParam for WM_COMMAND and
    // WM_CTLCOLOR..., hwndItem in DRAWITEMSTRUCT, and hwndFrom in NMHDR. Any other message returns
    // false at once.
    HWND about = nullptr;
    switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        about = reinterpret_cast<HWND>(lParam);
        break;
    case WM_DRAWITEM:
        about = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
        break;
    case WM_NOTIFY:
        about = reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
        break;
    default:
        return false;
    }
    // A null or unknown handle finds no control, and the message falls through to formMessage's
    // own handling.
    Control* control = find(about);
    return control && control->reflect(message, wParam, lParam, result);
}

// Nothing unwinds through the system's message dispatch: the form runs
// each event and each drop under its error guard.
void Win32Window::fire(const Control& control, Event event) { m_form.Fire(control.name(), event); }

bool Win32Window::canFocus(const ControlRow& row) const
{
    HWND window = control(row.name);
    return window && ::IsWindowVisible(window) && ::IsWindowEnabled(window);
}

void Win32Window::moveFocus(std::string_view from, bool forward, bool byKeyboard)
{
    // The search runs over the layout table from the row named from, where empty means from the
    // table's start, and takes only rows whose window is visible and enabled.
    const ControlRow* to =
        NextTabStop(MainWindowControls(), from, forward, [this](const ControlRow& row) { return canFocus(row); });
    if (!to)
        return;
    ::SetFocus(control(to->name));
    // Moved from the keyboard: the controls show where the focus is.
    if (byKeyboard)
        ::SendMessageW(m_window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

// With pages, Ctrl+Tab moves to the next page and Ctrl+Shift+Tab to the previous one; otherwise
// the focus moves along the tab stops.
void Win32Window::tabKey(const Control& from, bool backward, bool pages)
{
    if (pages)
        m_pageControl->select(NextPage(m_pageControl->current(), m_pageControl->pageCount(), !backward));
    else
        moveFocus(from.name(), !backward, true);
}

void Win32Window::pageShown(bool focusWasOnOldPage)
{
    // The focus stays where it is unless it was on the page just hidden.
    if (!focusWasOnOldPage)
        return;
    // The focus goes to the first tab stop of the new page, or to the tabs.
    const Panel* page = m_pageControl->page(m_pageControl->current());
    // The search starts after the page control's row. Its result counts only if it lies inside the
    // new page; otherwise the page control's own window takes the focus.
    const ControlRow* first = NextTabStop(MainWindowControls(), m_pageControl->name(), true,
                                          [this](const ControlRow& row) { return canFocus(row); });
    HWND to = first ? control(first->name) : nullptr;
    ::SetFocus(page && to && ::IsChild(page->window(), to) ? to : m_pageControl->window());
}

void Win32Window::filesDropped(const Control& page, const std::vector<std::string>& paths)
{
    m_form.FilesDropped(page.name(), paths);
}

HBRUSH Win32Window::backgroundOf(HWND window) const
{
    if (window == m_window)
        return m_formBrush;
    const Control* control = find(window);
    // A window that is neither the form nor a control gets the system's button-face brush.
    return control ? control->background() : ::GetSysColorBrush(COLOR_BTNFACE);
}

const Win32Window::Entry* Win32Window::find(std::string_view name) const
{
    // A linear search in which the first row with the name wins.
    for (const Entry& entry : m_entries)
        if (name == entry.row->name)
            return &entry;
    return nullptr;
}

Control* Win32Window::find(HWND window) const
{
    // Without this, a null handle would match a control that has no window.
    if (!window)
        return nullptr;
    for (const Entry& entry : m_entries)
        if (entry.control && entry.control->window() == window)
            return entry.control.get();
    return nullptr;
}

template <class T>
T& Win32Window::require(std::string_view name, Kind kind) const
{
    const Entry* entry = find(name);
    // The kind is checked as well as existence, and each call site pairs T with a kind that
    // makeControl builds as T, so the static_cast holds.
    if (!entry || entry->row->kind != kind || !entry->control)
        throw std::logic_error("the layout has no control " + std::string(name) + " of the class the window needs");
    return static_cast<T&>(*entry->control);
}

HWND Win32Window::control(std::string_view name) const
{
    const Entry* entry = find(name);
    if (!entry)
        return nullptr;
    // The form row maps to the form window, and the browser row to its host's window, which is
    // null until navigate makes it.
    if (!entry->row->parent)
        return m_window;
    if (entry->row->kind == Kind::TWebBrowser)
        return m_browser ? m_browser->window() : nullptr;
    return entry->window();
}

void Win32Window::show(int showCommand)
{
    ::ShowWindow(m_window, showCommand);
    ::UpdateWindow(m_window);
}

// Built from the program's file name, so each box carries the executable's name.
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

std::string Win32Window::text(const char* name)
{
    // Only TEdit rows qualify; a TMemo row throws here even though it is an Edit too.
    return Utf8FromUtf16(WindowText(require<Edit>(name, Kind::TEdit).window()));
}

void Win32Window::setCaption(const char* name, const std::string& text)
{
    ::SetWindowTextW(require<Panel>(name, Kind::TPanel).window(), Wide(text).c_str());
}

std::string Win32Window::activePage(const char* pageControl)
{
    const auto& pages = require<PageControl>(pageControl, Kind::TPageControl);
    // With no current page, the answer is an empty string.
    const Panel* page = pages.page(pages.current());
    return page ? page->name() : std::string();
}

void Win32Window::setActivePage(const char* pageControl, const char* page)
{
    auto& pages = require<PageControl>(pageControl, Kind::TPageControl);
    // This validates that the name is a tab sheet and throws if not. If the sheet is not among
    // this page control's pages, nothing is selected.
    require<Panel>(page, Kind::TTabSheet);
    for (int i = 0; i < pages.pageCount(); ++i)
        if (std::string_view(pages.page(i)->name()) == page)
            pages.select(i);
}

void Win32Window::showControl(const char* name)
{
    const Entry* entry = find(name);
    // The entry's own window is used, so the browser row and windowless rows throw here.
    if (!entry || !entry->window())
        throw std::logic_error(std::string("the layout has no control ") + name + " with a window");
    ::ShowWindow(entry->window(), SW_SHOW);
    // Shown, a docked control takes its room again.
    if (entry->row->align != Align::alNone)
        dockChildren(entry->row->parent);
}

void Win32Window::enableControl(const char* name)
{
    HWND window = control(name);
    // The form's own row is rejected as well as unknown names.
    if (!window || window == m_window)
        throw std::logic_error(std::string("the layout has no control ") + name + " with a window");
    ::EnableWindow(window, TRUE);
}

void Win32Window::setItems(const char* listBox, const std::vector<std::string>& items)
{
    require<ListBox>(listBox, Kind::TListBox).setItems(items);
}

void Win32Window::navigate(const char* browser, const std::string& address)
{
    const Entry* entry = find(browser);
    if (!entry || entry->row->kind != Kind::TWebBrowser)
        throw std::logic_error(std::string("the layout has no control ") + browser + " of the class the window needs");
    // The host is made on the first navigate, inside the browser row's parent, which must be a
    // TPanel; later calls reuse it.
    if (!m_browser)
        m_browser = std::make_unique<WebBrowserHost>(require<Panel>(entry->row->parent, Kind::TPanel).window());
    const HRESULT result = m_seams.navigate(m_browser->browser(), Wide(address));
    // A failing HRESULT becomes a runtime_error carrying its value as an unsigned number.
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

// Posted, not sent, so it is handled after the current handler returns; the default WM_CLOSE
// handling destroys the window, and WM_DESTROY then ends the loop.
void Win32Window::close() { ::PostMessageW(m_window, WM_CLOSE, 0, 0); }

int RunMainWindow(int showCommand)
{
    // OleUninitialize is called only when this call succeeded, which keeps the two calls balanced.
    const HRESULT ole = ::OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    int status = 0;
    try {
        // Construction errors reach the error box below. The window is destroyed at the end of
        // this scope, while OLE is still initialised.
        Win32Window window;
        window.show(showCommand);
        MSG message{};
        BOOL got = 0;
        // GetMessageW returns 0 for WM_QUIT and -1 on error. The status is WM_QUIT's wParam, which
        // is 0 as posted by formMessage, or 1 after an error.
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
